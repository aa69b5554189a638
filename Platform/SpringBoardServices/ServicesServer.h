#pragma once
// The home-screen services' server: the home-screen process (and tests) serve launch
// requests on the main run loop.
//
// Wire format (one SOCK_SEQPACKET Unix socket "springboard-services.sock" in the
// device's run folder; one request per connection):
//   request  binary property list {"request": "launch", "identifier": string,
//            "suspended": boolean}, at most 4096 bytes
//   reply    binary property list {"status": integer}, 0 = launched
// The server accepts connections only from processes of its own user. A request that
// is oversized, no binary property list, of an unknown kind or wrongly shaped is
// dropped with a warning: the connection is closed without a reply.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace SpringBoardServices {

class ServicesServer {
public:
    // Returns the launch status for the client (0 = launched).
    using LaunchHandler = std::function<int(const std::string& identifier, bool suspended)>;

    explicit ServicesServer(LaunchHandler handler);
    ~ServicesServer();
    ServicesServer(const ServicesServer&) = delete;
    ServicesServer& operator=(const ServicesServer&) = delete;

    // Binds the socket (replacing a stale one left by a dead server) and serves it on
    // Foundation::RunLoop::main(). False, logged, when another server is live or the
    // socket cannot be made. Calling it again restarts the server when the device root
    // moved or the socket file vanished, and watches the socket anew otherwise (the run
    // loop may have been reset meanwhile). Main thread only, like stop().
    bool start();
    void stop();
    bool isServing() const;
    // Takes the connections and requests already waiting, without the run loop: for a
    // caller that holds the run loop while it waits on a process that may be asking
    // for a launch. Main thread only.
    void serveWaiting();

    // When this process serves the socket and the caller is on the main run loop's
    // thread (where a round trip through the socket could never be answered), calls
    // the launch handler directly and returns its status; nothing otherwise.
    static std::optional<int> launchInThisProcess(const std::string& identifier, bool suspended);

    // Connections accepted and waiting for their request.
    std::size_t openConnectionCount() const;

    // Most connections kept waiting at once; the oldest is closed to make room.
    static constexpr std::size_t kMaxOpenConnections = 32;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace SpringBoardServices

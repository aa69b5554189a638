#pragma once
// The home-screen services' server: the home-screen process (and tests) serve launch
// requests on the main run loop.
//
// Wire format (one SOCK_SEQPACKET Unix socket "springboard-services.sock" in the
// device's run folder; one request per connection; ServicesSocket.h):
//   request  binary property list {"request": "launch", "identifier": string,
//            "suspended": boolean}, or {"request": "respring" | "rebuild-icon-cache",
//            "token": data}, at most 4096 bytes
//   reply    binary property list {"status": integer}, 0 = done
// The server accepts connections only from processes of its own user. A request that
// is oversized, no binary property list, of an unknown kind or wrongly shaped is
// dropped with a warning: the connection is closed without a reply. Anyone can send
// junk, so these warnings (refused connections, dropped and refused requests) are
// limited: at most 50 in 60 s of the shared clock; the rest are counted, and one line
// says how many were not logged (at the next warning written, when the 60 s end, or
// when the server stops). AppSupport/LimitedWarnings.h.
//
// "respring" and "rebuild-icon-cache" are the home screen's own: they are taken only
// from the settings app's executable (Paths::settingsAppBundlePath() + "/Zenvarin"),
// or one trusted by setting (setTrustedExecutables, ZENVARIN_TRUSTED_SENDERS read when
// the server starts), running the image whose token the request carries (the
// messaging centre's sender check, AppSupport/SenderCheck.h, on the pid the socket's
// peer credentials give). Any other sender is refused: logged, closed without a
// reply. A respring is answered first and then handed to its handler (which ends
// the process); an icon-cache rebuild is answered once its handler has returned.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SpringBoardServices {

class ServicesServer {
public:
    // Returns the launch status for the client (0 = launched).
    using LaunchHandler = std::function<int(const std::string& identifier, bool suspended)>;

    // The home screen's own requests; without a handler they are answered kSBSLaunchErrorRefused.
    using SystemHandler = std::function<void()>;

    explicit ServicesServer(LaunchHandler handler);
    void setRespringHandler(SystemHandler handler);
    void setRebuildIconCacheHandler(SystemHandler handler);
    // Executables trusted for the home screen's own requests besides the settings
    // app's (taken at once when serving, else when the server starts).
    void setTrustedExecutables(std::vector<std::string> paths);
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

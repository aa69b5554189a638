#pragma once
// The named messaging centre: one-way messages from a client process to the process
// that serves the centre, on the server's main run loop, in the order sent.
//
// Protocol (the datagrams themselves: MessageWire.h)
//   One SOCK_DGRAM Unix socket per centre name in the device's run folder
//   ("var/run", mode 0700), named "msg-" and the 16 hexadecimal digits of the 64-bit
//   FNV-1a hash of the centre name; the socket file is mode 0600. When the full path
//   does not fit a socket address, both sides go through the folder's descriptor.
//
//   The client keeps one socket per centre, connected to the server, with
//   SO_PASSCRED set so that the kernel gives it an abstract address of its own. Each
//   message carries a sequence number and the sender's exec token. A process that
//   ends (exit, or a return from main) first sends a sync and waits, at most
//   kFlushTimeoutSeconds in all, for the server to acknowledge it to that address:
//   the server has then taken every message sent before it, so a message sent just
//   before the end reaches the server's check while the sender still lives. The wait
//   stops at once when no server runs. flushPendingMessages does the same on demand.
//
// Serving
//   The server binds the socket (Foundation::BoundUnixSocket: a stale socket file is
//   replaced), sets SO_PASSCRED and reads it on Foundation::RunLoop::main(). Each
//   datagram is checked as it is read, in this order, and a failing one is dropped
//   with a warning:
//     1. control data: the kernel's SCM_CREDENTIALS present, nothing truncated, no
//        descriptors passed (those are closed at once);
//     2. size: at most kMaxMessageBytes; a header (a sync, which has nothing more,
//        is acknowledged at once and checked no further);
//     3. the sender: same user as the server, and a trusted sender as SenderCheck.h
//        defines it: the settings app's executable or one trusted by setting (those of
//        setTrustedExecutables and of ZENVARIN_TRUSTED_SENDERS, read when the server
//        starts), running the very image that sent the datagram;
//     4. the payload: a binary property list {"name": string, "userInfo": {string:
//        string}} within the bounds of MessageWire.h, read without recursion.
//   It hands an accepted message to the handlers registered for its name, in
//   registration order. Anyone can send junk, so the drop warnings are limited: at
//   most kDropWarningBurst in kDropWarningIntervalSeconds (on the shared clock); the
//   rest are counted, and a later line says how many were not logged (at the next
//   warning written, at the window's end, when the server stops, or when the process
//   ends: LimitedWarnings.h).
//
// Handlers
//   registerForMessageName keeps one handler per (message name, target); registering
//   the same pair again replaces its handler. A handler runs only while its target
//   lives (the target is held during the call); an empty weak pointer (no target at
//   all) keeps its handler for the centre's lifetime.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

namespace AppSupport {

namespace detail {
struct CenterClient;  // a centre's sending side (MessagingCenter.cpp)
}

class MessagingCenter : public std::enable_shared_from_this<MessagingCenter> {
public:
    using Handler = std::function<void(const std::string& name, const Foundation::Dictionary* userInfo)>;

    // The centre of that name (one object per name and process).
    static std::shared_ptr<MessagingCenter> centerNamed(const std::string& name);

    const std::string& name() const { return name_; }

    // Sends one message; never blocks for long. The user info, if any, holds strings
    // only. False, with a log line, when it could not be sent (no server, queue full,
    // too large, wrongly shaped).
    bool sendMessageName(const std::string& name, const Foundation::Dictionary* userInfo = nullptr);
    // Waits, at most `timeoutSeconds`, until the server has acknowledged every message
    // this centre sent. True when none is left unacknowledged (or the server is this
    // process itself, whose run loop cannot answer while the caller waits); false when
    // the time ran out or the server went away.
    bool flushPendingMessages(double timeoutSeconds = kFlushTimeoutSeconds);
    // The same for every centre of this process, within one shared time limit; runs
    // when the process exits.
    static void flushAllPendingMessages(double timeoutSeconds = kFlushTimeoutSeconds);

    // Binds the socket and serves it on the calling thread's (main) run loop. Calling
    // it again while serving restarts the server when its socket file is gone or the
    // device root has moved (as between tests); otherwise it only adds the read source
    // again (the run loop may have been reset meanwhile). Main thread only, like
    // stopServer.
    bool runServerOnCurrentThread();
    void stopServer();
    bool isServing() const;
    // Takes what has arrived at every centre this process serves, as the run loop
    // would: for the main thread while it waits for something else (a process that
    // ends, whose exit waits for the acknowledgement of its messages). Main thread only.
    static void serveQueuedMessages();

    // Calls `handler` for each accepted message of that name while `target` lives.
    void registerForMessageName(const std::string& messageName, std::weak_ptr<void> target,
                                Handler handler);

    // Executables trusted as senders besides the settings app's (taken at once when
    // serving, else when the server starts).
    void setTrustedExecutables(std::vector<std::string> paths);
    // The settings app's executable, as its bundle names it; by default
    // Paths::settingsAppBundlePath() + "/Zenvarin".
    static std::string settingsAppExecutablePath();

    // The socket path for a centre name.
    static std::string socketPathForName(const std::string& name);
    // Largest datagram (header and payload), in bytes.
    static constexpr std::size_t kMaxMessageBytes = 8 * 1024;
    // Drop warnings written at most per window of the shared clock (see Serving).
    static constexpr std::size_t kDropWarningBurst = 50;
    static constexpr double kDropWarningIntervalSeconds = 60;
    // Another limit than the default (a test that counts every drop lifts it). Main
    // thread only.
    void setDropWarningLimit(std::size_t burst, double intervalSeconds);
    // Longest a send waits for room in a full server queue.
    static constexpr double kSendTimeoutSeconds = 0.25;
    // Longest a process waits for its messages to be acknowledged when it ends.
    static constexpr double kFlushTimeoutSeconds = 1.0;
    // Environment variable read when a server starts: further trusted executables,
    // as paths separated by colons (for tests and the device driver).
    static constexpr const char* kTrustedSendersEnvironmentVariable = "ZENVARIN_TRUSTED_SENDERS";
    // Keys of the property-list dictionary that carries one message.
    static constexpr const char* kMessageNameKey = "name";
    static constexpr const char* kMessageUserInfoKey = "userInfo";

    explicit MessagingCenter(std::string name);
    ~MessagingCenter();

private:
    std::uint64_t addSource();  // the run loop's source id, 0 on failure
    void receiveQueuedMessages();
    bool receiveOneMessage();  // false when nothing was queued
    void dispatch(const std::string& messageName, const Foundation::Dictionary* userInfo);

    struct Impl;
    std::string name_;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<detail::CenterClient> client_;
};

}  // namespace AppSupport

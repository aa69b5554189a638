#pragma once
// The named messaging centre: one-way messages from a client process to the process
// that serves the centre. One Unix socket per centre name under the device root's
// "var/run" (mode 0700); messages are binary property lists; the server handles them
// on its main run loop, in the order sent.
//
// The server accepts a message only from a peer of its own user whose executable is
// the settings app (or one of the executables trusted by setting, for tests).
// Anything else, and any malformed, oversized or wrongly shaped message, is dropped
// with a log line.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

namespace AppSupport {

class MessagingCenter : public std::enable_shared_from_this<MessagingCenter> {
public:
    using Handler = std::function<void(const std::string& name, const Foundation::Dictionary* userInfo)>;

    // The centre of that name (one object per name and process).
    static std::shared_ptr<MessagingCenter> centerNamed(const std::string& name);

    const std::string& name() const { return name_; }

    // Sends one message; never blocks for long. False when it could not be sent
    // (no server, queue full, too large).
    bool sendMessageName(const std::string& name, const Foundation::Dictionary* userInfo = nullptr);

    // Binds the socket and serves it on the calling thread's (main) run loop.
    bool runServerOnCurrentThread();
    void stopServer();
    bool isServing() const;

    // Calls `handler` for each accepted message of that name while `target` lives.
    // One handler per (name, target): registering the pair again replaces it. An
    // empty `target` (no owner at all) keeps the handler for the centre's lifetime.
    void registerForMessageName(const std::string& messageName, std::weak_ptr<void> target,
                                Handler handler);

    // Executables (real paths) trusted as senders besides the settings app's.
    void setTrustedExecutables(std::vector<std::string> paths);
    // The settings app's executable, as its bundle names it; by default
    // Paths::settingsAppBundlePath() + "/Zenvarin".
    static std::string settingsAppExecutablePath();

    // The socket path for a centre name.
    static std::string socketPathForName(const std::string& name);
    // Largest accepted message, in bytes.
    static constexpr std::size_t kMaxMessageBytes = 64 * 1024;
    // Longest a send waits for room in a full server queue.
    static constexpr double kSendTimeoutSeconds = 0.25;
    // Environment variable read when a server starts: further trusted executables,
    // as real paths separated by colons (for tests and the device driver).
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
    bool isTrustedExecutable(const std::string& executable) const;
    void dispatch(const std::string& messageName, const Foundation::Dictionary* userInfo);

    struct Impl;
    std::string name_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace AppSupport

#pragma once
// The remote configuration container: values the maker's configuration server sets
// (integers and strings by key), fetched into a container that the app opens by its
// identifier and refreshes on demand. Here the server's last answer is the
// container's file on the device (RemoteConfigStore.h), written by the device driver.
//
//   auto manager = RemoteConfigManager::sharedInstance();
//   manager->setLogger(myLogger);
//   RemoteConfigContainerOpener::openContainerWithId("GTM-XXXX", manager,
//       RemoteConfigOpenType::PreferFresh, std::nullopt, notifier);
//   ...  notifier->containerAvailable(container), on a thread of the opener's own
//   container->refresh();
//   std::int64_t latest = container->int64ForKey("latest_bundle_version");
//
// Threads: the opener reads the file on a global queue (a real thread) and calls the
// notifier there, as the real service calls back on a thread of its own. A
// container's methods may be called from any thread. The manager's logger gets the
// messages of every thread; a message goes to it only when its level is at or above
// the logger's logLevel (Verbose, the lowest, lets everything through).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace Services {

enum class RemoteConfigLogLevel { Verbose = 0, Debug = 1, Info = 2, Warning = 3, Error = 4, None = 5 };

// Where the container's own messages go.
class RemoteConfigLogger {
public:
    virtual ~RemoteConfigLogger() = default;
    virtual void error(const std::string& message) = 0;
    virtual void warning(const std::string& message) = 0;
    virtual void info(const std::string& message) = 0;
    virtual void debug(const std::string& message) = 0;
    virtual void verbose(const std::string& message) = 0;
    virtual void setLogLevel(RemoteConfigLogLevel level) = 0;
    virtual RemoteConfigLogLevel logLevel() const = 0;
};

// The logger a manager starts with: the process log, warnings and errors.
class RemoteConfigDefaultLogger : public RemoteConfigLogger {
public:
    void error(const std::string& message) override;
    void warning(const std::string& message) override;
    void info(const std::string& message) override;
    void debug(const std::string& message) override;
    void verbose(const std::string& message) override;
    void setLogLevel(RemoteConfigLogLevel level) override;
    RemoteConfigLogLevel logLevel() const override;

private:
    mutable std::mutex mutex_;
    RemoteConfigLogLevel level_ = RemoteConfigLogLevel::Warning;
};

class RemoteConfigManager {
public:
    // Preview links: "<scheme>://preview/<anything>?id=<container identifier>[&...]".
    static constexpr const char* kPreviewHost = "preview";
    static constexpr const char* kPreviewIdParameter = "id";
    static constexpr const char* kRecordPreview = "remoteConfig.preview";

    static std::shared_ptr<RemoteConfigManager> sharedInstance();

    std::shared_ptr<RemoteConfigLogger> logger() const;
    // Null puts the default logger back.
    void setLogger(std::shared_ptr<RemoteConfigLogger> logger);

    // A preview link opens a container's draft on the server; here it is recorded
    // ("remoteConfig.preview", the URL). True when `url` is a preview link.
    bool previewWithUrl(const std::string& url);

    // Hands `message` to the logger when its level lets it through.
    void log(RemoteConfigLogLevel level, const std::string& message) const;

    RemoteConfigManager();

private:
    mutable std::mutex mutex_;
    std::shared_ptr<RemoteConfigLogger> logger_;
};

enum class RemoteConfigOpenType {
    // A saved container at once when there is one.
    PreferNonDefault = 0,
    // A freshly fetched container, unless the fetch takes longer than the time-out.
    PreferFresh = 1,
};

class RemoteConfigContainer {
public:
    // The longest string value a container holds, in bytes: the server's values are
    // short (a version, a URL); a longer one is left out when the file is read
    // (logged), as if the server had not set it.
    static constexpr std::size_t kMaxStringValueBytes = 4 * 1024;

    const std::string& containerId() const { return containerId_; }
    // Reads the container's file again; a missing or corrupt file gives an empty
    // container (logged through the manager's logger).
    void refresh();
    // 0 when absent or not an integer.
    std::int64_t int64ForKey(const std::string& key) const;
    // None when absent or not a string.
    std::optional<std::string> stringForKey(const std::string& key) const;
    // Whether it holds no values (no file, or an empty one).
    bool isDefault() const;

    RemoteConfigContainer(std::string containerId, std::shared_ptr<RemoteConfigManager> manager);

private:
    std::string containerId_;
    std::weak_ptr<RemoteConfigManager> manager_;
    mutable std::mutex mutex_;
    Foundation::Dictionary values_;
};

class RemoteConfigContainerNotifier {
public:
    virtual ~RemoteConfigContainerNotifier() = default;
    // Called once, on the opener's thread.
    virtual void containerAvailable(const std::shared_ptr<RemoteConfigContainer>& container) = 0;
};

class RemoteConfigContainerOpener {
public:
    // Seconds the opener waits for a fresh container when none is given.
    static constexpr double kDefaultTimeout = 2.0;

    // Opens the container on a global queue and calls `notifier` there with it (an
    // empty one, logged, when its file is missing or corrupt). The notifier is kept
    // until it has been called. Nothing happens without a manager or a notifier, or
    // with a bad identifier (logged).
    static void openContainerWithId(const std::string& containerId, const std::shared_ptr<RemoteConfigManager>& manager,
                                    RemoteConfigOpenType openType, std::optional<double> timeout,
                                    const std::shared_ptr<RemoteConfigContainerNotifier>& notifier);
};

}  // namespace Services

/*
 * Implements the remote configuration flow: a logger that filters messages by level, a shared
 * manager that owns the current logger and recognizes preview links, containers that load a
 * dictionary of values through RemoteConfigStore, and an opener that builds and refreshes a
 * container on a global queue. Every message goes through the manager: containers hold it weakly
 * and call log, which compares the level with the logger's logLevel before calling the matching
 * method. Each refresh replaces a container's whole dictionary under its mutex, so the getters see
 * either the old values or the new ones.
 */
#include "Platform/Services/RemoteConfig.h"

#include <string_view>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Services/RemoteConfigStore.h"

namespace Services {

namespace {

constexpr std::string_view kSchemeSeparator = "://";

// A message passes when its level is at or above the logger's threshold. With the default Warning
// (3), Warning and Error pass and Info (2) is dropped.
bool passes(RemoteConfigLogLevel level, const RemoteConfigLogger& logger) { return level >= logger.logLevel(); }

// The value of `name` in the URL's query, or none.
std::optional<std::string> queryParameter(std::string_view url, std::string_view name) {
    const auto q = url.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    auto query = url.substr(q + 1);
    if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return std::nullopt;
}

}  // namespace

// ---- the default logger ----

void RemoteConfigDefaultLogger::error(const std::string& m) {
    // Each method checks its own level against this logger's threshold, so the filter also holds
    // when the logger is called directly and not through the manager.
    if (passes(RemoteConfigLogLevel::Error, *this)) ZLOG_ERROR("{}", m);
}
void RemoteConfigDefaultLogger::warning(const std::string& m) {
    if (passes(RemoteConfigLogLevel::Warning, *this)) ZLOG_WARN("{}", m);
}
void RemoteConfigDefaultLogger::info(const std::string& m) {
    if (passes(RemoteConfigLogLevel::Info, *this)) ZLOG_INFO("{}", m);
}
void RemoteConfigDefaultLogger::debug(const std::string& m) {
    if (passes(RemoteConfigLogLevel::Debug, *this)) ZLOG_DEBUG("{}", m);
}
void RemoteConfigDefaultLogger::verbose(const std::string& m) {
    if (passes(RemoteConfigLogLevel::Verbose, *this)) ZLOG_VERBOSE("{}", m);
}
void RemoteConfigDefaultLogger::setLogLevel(RemoteConfigLogLevel level) {
    std::lock_guard lock(mutex_);
    level_ = level;
}
RemoteConfigLogLevel RemoteConfigDefaultLogger::logLevel() const {
    std::lock_guard lock(mutex_);
    return level_;
}

// ---- the manager ----

RemoteConfigManager::RemoteConfigManager() : logger_(std::make_shared<RemoteConfigDefaultLogger>()) {}

std::shared_ptr<RemoteConfigManager> RemoteConfigManager::sharedInstance() {
    // The heap-allocated pointer is never deleted, so the manager stays usable during static
    // destruction, for example from a queue task that is still running at exit.
    static auto* manager = new std::shared_ptr<RemoteConfigManager>(std::make_shared<RemoteConfigManager>());
    return *manager;
}

std::shared_ptr<RemoteConfigLogger> RemoteConfigManager::logger() const {
    std::lock_guard lock(mutex_);
    return logger_;
}

void RemoteConfigManager::setLogger(std::shared_ptr<RemoteConfigLogger> logger) {
    std::lock_guard lock(mutex_);
    // A manager always has a logger, so log only finds none if a custom logger's own calls fail
    // it.
    logger_ = logger ? std::move(logger) : std::make_shared<RemoteConfigDefaultLogger>();
}

void RemoteConfigManager::log(RemoteConfigLogLevel level, const std::string& message) const {
    // The logger is copied out under the lock and called without it, so a logger that logs through
    // the manager or calls setLogger does not deadlock on mutex_.
    auto l = logger();
    // None is the highest level, so it would pass any threshold; it is refused here so that it is
    // never dispatched.
    if (!l || level == RemoteConfigLogLevel::None || !passes(level, *l)) return;
    switch (level) {
        case RemoteConfigLogLevel::Verbose: l->verbose(message); break;
        case RemoteConfigLogLevel::Debug: l->debug(message); break;
        case RemoteConfigLogLevel::Info: l->info(message); break;
        case RemoteConfigLogLevel::Warning: l->warning(message); break;
        case RemoteConfigLogLevel::Error: l->error(message); break;
        case RemoteConfigLogLevel::None: break;
    }
}

bool RemoteConfigManager::previewWithUrl(const std::string& url) {
    const auto scheme = url.find(kSchemeSeparator);
    // An empty scheme is refused, as in "://preview?id=1", as well as a URL without "://".
    if (scheme == std::string::npos || scheme == 0) return false;
    std::string_view rest(url);
    rest.remove_prefix(scheme + kSchemeSeparator.size());
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (host != kPreviewHost) return false;
    const auto id = queryParameter(url, kPreviewIdParameter);
    // A link that names the preview host but has no id, or has an empty one as in "?id=", is still
    // logged and counted as not a preview.
    if (!id || id->empty()) {
        log(RemoteConfigLogLevel::Warning, "Preview link without a container identifier: " + url);
        return false;
    }
    log(RemoteConfigLogLevel::Info, "Previewing container " + *id);
    Foundation::Recorder::record(kRecordPreview, url);
    return true;
}

// ---- the container ----

RemoteConfigContainer::RemoteConfigContainer(std::string containerId, std::shared_ptr<RemoteConfigManager> manager)
    : containerId_(std::move(containerId)), manager_(std::move(manager)) {}

void RemoteConfigContainer::refresh() {
    // The file is read and filtered before the lock is taken, so getters on other threads are not
    // blocked by the file read.
    auto contents = RemoteConfigStore::read(containerId_);
    // The manager is held weakly. Once it is gone, refresh still runs but its messages are
    // dropped.
    auto manager = manager_.lock();
    auto say = [&](RemoteConfigLogLevel level, const std::string& message) {
        if (manager) manager->log(level, message);
    };
    switch (contents.status) {
        case RemoteConfigStore::Status::Read:
            say(RemoteConfigLogLevel::Verbose,
                "Container " + containerId_ + " refreshed: " + std::to_string(contents.values.size()) + " values");
            break;
        case RemoteConfigStore::Status::Missing:
            say(RemoteConfigLogLevel::Info, "Container " + containerId_ + " has not been fetched yet; it is empty");
            break;
        case RemoteConfigStore::Status::Corrupt:
            say(RemoteConfigLogLevel::Error,
                "Container " + containerId_ + " is unreadable (" + contents.error + "); it is empty");
            break;
        case RemoteConfigStore::Status::BadIdentifier:
            say(RemoteConfigLogLevel::Error, "Cannot refresh container: " + contents.error);
            break;
    }
    // Oversized strings are removed before the values are stored, so a getter never returns one.
    // Integers and other types are kept whatever their size.
    for (auto it = contents.values.begin(); it != contents.values.end();) {
        const std::string* text = it->second.stringValue();
        if (text && text->size() > kMaxStringValueBytes) {
            say(RemoteConfigLogLevel::Warning, "Container " + containerId_ + ": the value of " + it->first + " is " +
                                                   std::to_string(text->size()) + " bytes, more than " +
                                                   std::to_string(kMaxStringValueBytes) + "; it is left out");
            it = contents.values.erase(it);
        } else {
            ++it;
        }
    }
    std::lock_guard lock(mutex_);
    // Every status other than Read comes with an empty dictionary, so a failed read empties a
    // container that held values before.
    values_ = std::move(contents.values);
}

std::int64_t RemoteConfigContainer::int64ForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // A stored 0 and a missing or non-integer key give the same result, so callers cannot tell
    // them apart here.
    if (it == values_.end() || !it->second.integerValue()) return 0;
    return *it->second.integerValue();
}

std::optional<std::string> RemoteConfigContainer::stringForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end() || !it->second.stringValue()) return std::nullopt;
    return *it->second.stringValue();
}

bool RemoteConfigContainer::isDefault() const {
    std::lock_guard lock(mutex_);
    return values_.empty();
}

// ---- the opener ----

void RemoteConfigContainerOpener::openContainerWithId(const std::string& containerId,
                                                      const std::shared_ptr<RemoteConfigManager>& manager,
                                                      RemoteConfigOpenType openType, std::optional<double> timeout,
                                                      const std::shared_ptr<RemoteConfigContainerNotifier>& notifier) {
    if (!manager || !notifier) {
        ZLOG_ERROR("A remote configuration container is opened without {}", manager ? "a notifier" : "a manager");
        return;
    }
    // An identifier is checked before any work is queued, so the notifier is never called for a
    // bad one.
    if (!RemoteConfigStore::pathForContainer(containerId)) {
        manager->log(RemoteConfigLogLevel::Error, "Cannot open container: '" + containerId + "' is no identifier");
        return;
    }
    double waitFor = timeout.value_or(kDefaultTimeout);
    // The test is written negated so that NaN fails it as well as negative values. The time-out is
    // only used in the log message below.
    if (!(waitFor >= 0)) {
        manager->log(RemoteConfigLogLevel::Warning, "Bad time-out; the default is used");
        waitFor = kDefaultTimeout;
    }
    manager->log(RemoteConfigLogLevel::Debug,
                 "Opening container " + containerId +
                     (openType == RemoteConfigOpenType::PreferFresh ? ", fresh preferred" : ", saved preferred") +
                     ", time-out " + std::to_string(waitFor) + " s");
    // The saved answer is the freshest there is here, so both open types read it now
    // and never wait for the time-out.
    Foundation::DispatchQueue::global(Foundation::QueuePriority::Default).async([containerId, manager, notifier] {
        // The lambda holds the manager and notifier by shared_ptr until it runs, so the notifier
        // outlives the call. The container is created here, so each open gives a new one.
        auto container = std::make_shared<RemoteConfigContainer>(containerId, manager);
        container->refresh();
        notifier->containerAvailable(container);
    });
}

}  // namespace Services

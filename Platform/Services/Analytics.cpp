/*
 * Keeps one process-wide default tracker and turns each analytics hit into a Foundation::Recorder
 * entry of its own kind, logging it at debug level first.
 */
#include "Platform/Services/Analytics.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Recorder.h"

namespace Services {

namespace {
std::optional<AnalyticsTracker>& storedTracker() {
    // Created on the first call and empty until setUpDefaultTracker fills it; resetDefaultTracker
    // empties it again.
    static std::optional<AnalyticsTracker> tracker;
    return tracker;
}
}  // namespace

void Analytics::setUpDefaultTracker(AnalyticsTracker tracker) {
    ZLOG_DEBUG("Analytics tracker {} for client {}", tracker.trackingId, tracker.clientId);
    storedTracker() = std::move(tracker);
}

const std::optional<AnalyticsTracker>& Analytics::defaultTracker() { return storedTracker(); }

void Analytics::resetDefaultTracker() { storedTracker().reset(); }

void Analytics::sendScreenView(const std::string& screenName) {
    ZLOG_DEBUG("Analytics screen view {}", screenName);
    Foundation::Recorder::record(kRecordScreen, screenName);
}

void Analytics::sendEvent(const std::string& category, const std::string& action, const std::string& label,
                          std::optional<std::int64_t> value) {
    // Example: ("usage", "apps_locked", "3") gives "usage|apps_locked|3", and a value of 1 makes
    // it "usage|apps_locked|3|1"; without a value the label is the last field.
    std::string detail = category + kSeparator + action + kSeparator + label;
    if (value) detail += kSeparator + std::to_string(*value);
    ZLOG_DEBUG("Analytics event {}", detail);
    Foundation::Recorder::record(kRecordEvent, detail);
}

void Analytics::sendException(const std::string& description, bool fatal) {
    ZLOG_DEBUG("Analytics {}exception {}", fatal ? "fatal " : "", description);
    // The fatal flag chooses the record kind; the description is passed on unchanged.
    Foundation::Recorder::record(fatal ? kRecordFatalException : kRecordException, description);
}

}  // namespace Services

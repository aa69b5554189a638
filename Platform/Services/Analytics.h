#pragma once
// The usage-analytics client's hits. Nothing is sent from this machine: each hit is
// recorded through Foundation::Recorder, so that tests and the driver see it:
//   screen view  kind "analytics.screen", detail: the screen name
//   event        kind "analytics.event",  detail: "category|action|label" and, with
//                a value, "|value" ("usage|apps_locked|3", "promotion|promote_tarnwick|get_it|1")
//   exception    kind "analytics.exception.fatal" (or "analytics.exception"), detail: the
//                description

#include <cstdint>
#include <optional>
#include <string>

namespace Services {

// What a process set its default tracker up with at start (the settings app and the
// lock agent each set up their own, the same way).
struct AnalyticsTracker {
    bool tracksUncaughtExceptions = false;
    double dispatchInterval = 0;
    bool verbose = false;  // the client's own log level: verbose in debug mode, else silent
    std::string trackingId;
    std::string clientId;
    std::optional<std::string> appVersion;
};

class Analytics {
public:
    static constexpr const char* kRecordScreen = "analytics.screen";
    static constexpr const char* kRecordEvent = "analytics.event";
    static constexpr const char* kRecordFatalException = "analytics.exception.fatal";
    static constexpr const char* kRecordException = "analytics.exception";
    static constexpr char kSeparator = '|';

    static void sendScreenView(const std::string& screenName);
    static void sendEvent(const std::string& category, const std::string& action, const std::string& label,
                          std::optional<std::int64_t> value = std::nullopt);
    static void sendException(const std::string& description, bool fatal);

    // The default tracker: set up once at start, on the main thread; none before.
    static void setUpDefaultTracker(AnalyticsTracker tracker);
    static const std::optional<AnalyticsTracker>& defaultTracker();
    static void resetDefaultTracker();  // tests
};

}  // namespace Services

#pragma once
// Warnings of one kind that outside input can set off at will (a refused message, a
// junk request), written at most `burst` in a window of `intervalSeconds` on the
// shared clock (WarningLimiter.h). The ones past the limit are counted, and one line
// tells the count:
//
//   "<subject>: N more <what> not logged (at most B warnings in I s)"
//
// before the next warning that is written, when the window ends (on the main run
// loop), when the owner stops (writePendingCount), and when the process ends
// (writeEveryPendingCount), so that nothing that stops within the window keeps its
// count to itself.
//
//   LimitedWarnings warnings("Home-screen services", "warning(s)");
//   warnings.warn(fmt::format("dropped a request: {}", why));  // "Home-screen services: dropped a request: ..."
//   warnings.writePendingCount();                               // when serving stops
//
// Made and destroyed on any thread; used on the main thread only.

#include <cstddef>
#include <string>
#include <string_view>

#include "Platform/AppSupport/WarningLimiter.h"

namespace AppSupport {

class LimitedWarnings {
public:
    static constexpr std::size_t kDefaultBurst = 50;
    static constexpr double kDefaultIntervalSeconds = 60;

    LimitedWarnings(std::string subject, std::string what, std::size_t burst = kDefaultBurst,
                    double intervalSeconds = kDefaultIntervalSeconds);
    ~LimitedWarnings();  // drops the count line still scheduled
    LimitedWarnings(const LimitedWarnings&) = delete;
    LimitedWarnings& operator=(const LimitedWarnings&) = delete;

    // Writes "<subject>: <message>" as a warning, or counts it when over the limit.
    void warn(std::string_view message);
    // Writes the count of the warnings left out and not told yet, if any, now.
    void writePendingCount();
    // Another limit (a test that counts every warning lifts it); the count starts again.
    void setLimit(std::size_t burst, double intervalSeconds);

    // writePendingCount for every one of this process: for a process about to end,
    // before its log is flushed.
    static void writeEveryPendingCount();

private:
    std::string subject_;
    std::string what_;
    WarningLimiter limiter_;
};

}  // namespace AppSupport

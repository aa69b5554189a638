#pragma once
// A limit on warnings of one kind that outside input can set off at will (a refused
// message): at most `burst` lines in a window of `intervalSeconds`; the ones past it
// are counted instead, and whoever writes the warnings reports the count in a later
// line ("N more ... not logged"). Times are the caller's clock readings (seconds), so
// that a virtual clock drives it in tests. LimitedWarnings.h writes the warnings and
// their count through one.
//
//   if (limiter.admit(clock->now())) {
//       if (auto left = limiter.takeSuppressed()) ZLOG_WARN("... {} more not logged", left);
//       ZLOG_WARN("...");
//   }
//
// Not thread-safe: one thread writes the warnings.

#include <cstddef>

namespace AppSupport {

class WarningLimiter {
public:
    WarningLimiter(std::size_t burst, double intervalSeconds) : burst_(burst), interval_(intervalSeconds) {}

    // Whether a warning may be written at `now`; when not, it is counted as suppressed.
    bool admit(double now) {
        if (!started_ || now >= windowStart_ + interval_ || now < windowStart_) {
            started_ = true;
            windowStart_ = now;
            written_ = 0;
        }
        if (written_ < burst_) {
            ++written_;
            return true;
        }
        ++suppressed_;
        return false;
    }
    // The warnings suppressed since the count was last taken; the count starts again.
    std::size_t takeSuppressed() {
        const std::size_t count = suppressed_;
        suppressed_ = 0;
        return count;
    }
    std::size_t suppressed() const { return suppressed_; }
    // When the current window ends (a warning is admitted again from then on).
    double windowEnd() const { return windowStart_ + interval_; }
    std::size_t burst() const { return burst_; }
    double interval() const { return interval_; }

private:
    std::size_t burst_;
    double interval_;
    bool started_ = false;
    double windowStart_ = 0;
    std::size_t written_ = 0;
    std::size_t suppressed_ = 0;
};

}  // namespace AppSupport

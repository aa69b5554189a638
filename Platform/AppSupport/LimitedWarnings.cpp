#include "Platform/AppSupport/LimitedWarnings.h"

#include <utility>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"

namespace AppSupport {

LimitedWarnings::LimitedWarnings(std::string subject, std::string what, std::size_t burst, double intervalSeconds)
    : subject_(std::move(subject)), what_(std::move(what)), limiter_(burst, intervalSeconds) {}

LimitedWarnings::~LimitedWarnings() { Foundation::RunLoop::main().cancelPreviousPerformRequests(this); }

void LimitedWarnings::warn(std::string_view message) {
    const double now = Foundation::Clock::shared()->now();
    if (!limiter_.admit(now)) {
        // The first one left out: its count is told when the window ends, at the latest.
        if (limiter_.suppressed() == 1) {
            Foundation::RunLoop::main().performAfterDelay(this, limiter_.windowEnd() - now,
                                                          [this] { writePendingCount(); });
        }
        return;
    }
    if (limiter_.suppressed() > 0) writePendingCount();
    ZLOG_WARN("{}: {}", subject_, message);
}

void LimitedWarnings::writePendingCount() {
    Foundation::RunLoop::main().cancelPreviousPerformRequests(this);
    if (const std::size_t count = limiter_.takeSuppressed(); count > 0) {
        ZLOG_WARN("{}: {} more {} not logged (at most {} warnings in {} s)", subject_, count, what_, limiter_.burst(),
                  limiter_.interval());
    }
}

void LimitedWarnings::setLimit(std::size_t burst, double intervalSeconds) {
    Foundation::RunLoop::main().cancelPreviousPerformRequests(this);
    limiter_ = WarningLimiter(burst, intervalSeconds);
}

}  // namespace AppSupport

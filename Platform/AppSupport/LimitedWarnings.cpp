/*
 * Keeps a registry of every live LimitedWarnings under one mutex and drives each one's
 * WarningLimiter with the shared clock. warn either writes a message or counts it. The first one
 * counted schedules writePendingCount on the main run loop for the end of the window. Writing the
 * count, setLimit and the destructor cancel whatever is scheduled for the object, and
 * writeEveryPendingCount walks the registry on the main thread.
 */
#include "Platform/AppSupport/LimitedWarnings.h"

#include <cassert>
#include <mutex>
#include <set>
#include <utility>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"

namespace AppSupport {
namespace {

// Every LimitedWarnings alive, for writeEveryPendingCount. Never destroyed: one may
// go away during the process's own exit.
std::mutex& allMutex() {
    // Heap-allocated and never deleted, so no static destructor runs for it at process exit.
    static auto* mutex = new std::mutex();
    return *mutex;
}
std::set<LimitedWarnings*>& all() {
    static auto* set = new std::set<LimitedWarnings*>();
    return *set;
}

}  // namespace

// Registers itself under the mutex, so writeEveryPendingCount sees it from construction on.
LimitedWarnings::LimitedWarnings(std::string subject, std::string what, std::size_t burst, double intervalSeconds)
    : subject_(std::move(subject)), what_(std::move(what)), limiter_(burst, intervalSeconds) {
    std::lock_guard lock(allMutex());
    all().insert(this);
}

LimitedWarnings::~LimitedWarnings() {
    {
        std::lock_guard lock(allMutex());
        all().erase(this);
    }
    // A scheduled count line captures this, so it is cancelled once the object has left the
    // registry.
    Foundation::RunLoop::main().cancelPreviousPerformRequests(this);
}

void LimitedWarnings::warn(std::string_view message) {
    const double now = Foundation::Clock::shared()->now();
    if (!limiter_.admit(now)) {
        // The first one left out: its count is told when the window ends, at the latest.
        if (limiter_.suppressed() == 1) {
            // Delay is the time left in the window: with the window ending at 100 and now at 97.5,
            // the count is written 2.5 s later.
            Foundation::RunLoop::main().performAfterDelay(this, limiter_.windowEnd() - now,
                                                          [this] { writePendingCount(); });
        }
        return;
    }
    // A warning that is admitted first writes the count of those left out before it, so the count
    // line comes first.
    if (limiter_.suppressed() > 0) writePendingCount();
    ZLOG_WARN("{}: {}", subject_, message);
}

void LimitedWarnings::writePendingCount() {
    // Cancels the scheduled call, because the count it would write is taken here.
    Foundation::RunLoop::main().cancelPreviousPerformRequests(this);
    if (const std::size_t count = limiter_.takeSuppressed(); count > 0) {
        ZLOG_WARN("{}: {} more {} not logged (at most {} warnings in {} s)", subject_, count, what_, limiter_.burst(),
                  limiter_.interval());
    }
}

void LimitedWarnings::setLimit(std::size_t burst, double intervalSeconds) {
    Foundation::RunLoop::main().cancelPreviousPerformRequests(this);
    // The new limiter starts with no count, so anything counted under the old one is not written.
    limiter_ = WarningLimiter(burst, intervalSeconds);
}

void LimitedWarnings::writeEveryPendingCount() {
    assert(Foundation::RunLoop::main().isCurrentThread() && "warnings are written on the main thread");
    // Held throughout, so that none is destroyed meanwhile.
    std::lock_guard lock(allMutex());
    for (LimitedWarnings* warnings : all()) warnings->writePendingCount();
}

}  // namespace AppSupport

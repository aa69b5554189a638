/*
 * Keeps the process's clock in a shared slot that tests can swap for a virtual one. It provides
 * the real clock, and a virtual clock that moves only when told to.
 */
#include "Platform/Foundation/Clock.h"

#include <chrono>
#include <mutex>

namespace Foundation {
namespace {

struct SharedClock {
    std::mutex mutex;
    std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
};

SharedClock& sharedClock() {
    // Never destroyed: the clock is read from background threads and static destructors.
    static SharedClock* instance = new SharedClock();
    return *instance;
}

}  // namespace

std::shared_ptr<Clock> Clock::shared() {
    auto& s = sharedClock();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.clock;
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
    // Passing null puts the real clock back instead of leaving no clock.
    if (!clock) clock = std::make_shared<RealClock>();
    auto& s = sharedClock();
    std::shared_ptr<Clock> previous;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The old clock is moved out under the lock and destroyed after the lock is released. A
        // destructor that calls shared() therefore does not block on this non-recursive mutex.
        previous = std::move(s.clock);
        s.clock = std::move(clock);
    }
    // `previous` goes away here, outside the lock.
}

double RealClock::now() const {
    using namespace std::chrono;
    // Wall-clock time from system_clock, so it follows changes to the system's time.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

struct VirtualClock::State {
    mutable std::mutex mutex;
    double now = 0;
};

VirtualClock::VirtualClock(double start) : state_(std::make_shared<State>()) { state_->now = start; }

double VirtualClock::now() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->now;
}

void VirtualClock::advance(double seconds) {
    if (!(seconds > 0)) return;   // time never runs backwards (NaN included)
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->now += seconds;
}

void VirtualClock::set(double secondsSince1970) {
    // Unlike advance, set may move the clock backwards. Only NaN is refused, found as the one
    // value that is unequal to itself.
    if (secondsSince1970 != secondsSince1970) return;   // NaN
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->now = secondsSince1970;
}

Date currentDate() { return Date{Clock::shared()->now()}; }

}  // namespace Foundation

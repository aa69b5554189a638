/*
 * Keeps the process's single biometric monitor and forwards sensor events to whichever observers
 * are still alive. One mutex guards the table of weak observer references, the matching flag and
 * the count of matching starts. Observers are compared by the shared_ptr that owns them, not by
 * address, so a weak reference still finds its entry while the owner is being destroyed.
 * handleBiometricEvent checks the flag, copies the live observers under the lock and then calls
 * them with the lock released, so an observer may add or remove observers during delivery without
 * deadlocking.
 */
#include "Platform/BiometricKit/SBUIBiometricEventMonitor.h"

#include <algorithm>
#include <atomic>

#include "Platform/Foundation/Log.h"

namespace BiometricKit {
namespace {

std::atomic<bool> gFrameworkAvailable{true};

bool sameOwner(const std::weak_ptr<SBUIBiometricEventMonitor::Observer>& a,
               const std::weak_ptr<SBUIBiometricEventMonitor::Observer>& b) {
    // Neither pointer orders before the other only when both share one control block, and this
    // still holds after the observer expires.
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

SBUIBiometricEventMonitor::SBUIBiometricEventMonitor(Foundation::Class* isa) : Foundation::Object(isa) {}

std::shared_ptr<SBUIBiometricEventMonitor> SBUIBiometricEventMonitor::sharedInstance() {
    // Never destroyed, so that observers released late in the process's exit still
    // find it.
    static auto* shared = new std::shared_ptr<SBUIBiometricEventMonitor>(
        std::make_shared<SBUIBiometricEventMonitor>(Foundation::Class::registerClass(kClassName)));
    // The monitor is built on the first call even when the framework is off. The flag is read on
    // every call, so switching it back on returns the same monitor.
    if (!gFrameworkAvailable.load()) return nullptr;
    return *shared;
}

void SBUIBiometricEventMonitor::setFrameworkAvailable(bool available) { gFrameworkAvailable.store(available); }

bool SBUIBiometricEventMonitor::isFrameworkAvailable() { return gFrameworkAvailable.load(); }

std::vector<std::shared_ptr<SBUIBiometricEventMonitor::Observer>> SBUIBiometricEventMonitor::observers() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Observer>> live;
    live.reserve(observers_.size());
    for (const auto& observer : observers_) {
        // Expired entries are skipped but stay in the table; only addObserver erases them.
        if (auto strong = observer.lock()) live.push_back(std::move(strong));
    }
    return live;
}

void SBUIBiometricEventMonitor::addObserver(const std::weak_ptr<Observer>& observer) {
    if (observer.expired()) {
        ZLOG_WARN("Ignoring a biometric event observer that is already gone");
        return;
    }
    std::lock_guard lock(mutex_);
    // Expired entries are pruned first, so a table that only ever gains observers does not fill
    // with dead entries.
    std::erase_if(observers_, [](const auto& entry) { return entry.expired(); });
    for (const auto& entry : observers_) {
        if (sameOwner(entry, observer)) return;
    }
    observers_.push_back(observer);
}

void SBUIBiometricEventMonitor::removeObserver(const std::weak_ptr<Observer>& observer) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [&observer](const auto& entry) { return sameOwner(entry, observer); });
}

bool SBUIBiometricEventMonitor::hasObserver(const std::weak_ptr<Observer>& observer) const {
    std::lock_guard lock(mutex_);
    return std::any_of(observers_.begin(), observers_.end(),
                       [&observer](const auto& entry) { return !entry.expired() && sameOwner(entry, observer); });
}

bool SBUIBiometricEventMonitor::matchingEnabled() const {
    std::lock_guard lock(mutex_);
    return matchingEnabled_;
}

void SBUIBiometricEventMonitor::setMatchingEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    matchingEnabled_ = enabled;
}

void SBUIBiometricEventMonitor::startMatching() {
    std::lock_guard lock(mutex_);
    ++matchingStarts_;
}

std::uint64_t SBUIBiometricEventMonitor::matchingStartCount() const {
    std::lock_guard lock(mutex_);
    return matchingStarts_;
}

void SBUIBiometricEventMonitor::handleBiometricEvent(std::uint32_t event) {
    // The flag is read when the posted event runs, not when the sensor posted it.
    if (!matchingEnabled()) {
        ZLOG_DEBUG("Biometric event {} dropped: matching is off", event);
        return;
    }
    // Observers are held strongly for the delivery, so that one that is released by
    // an earlier observer's reaction still hears this event safely.
    auto targets = observers();
    ZLOG_DEBUG("Biometric event {} to {} observer(s)", event, targets.size());
    for (const auto& observer : targets) {
        observer->biometricEventMonitorHandleBiometricEvent(*this, event);
    }
}

void SBUIBiometricEventMonitor::reset() {
    std::lock_guard lock(mutex_);
    observers_.clear();
    // The framework-available flag is left as it is.
    matchingEnabled_ = false;
    matchingStarts_ = 0;
}

}  // namespace BiometricKit

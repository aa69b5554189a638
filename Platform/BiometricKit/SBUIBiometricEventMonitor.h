#pragma once
// The home-screen services' biometric event monitor: the one object of the process
// that hears the fingerprint sensor and hands each of its events to its observers.
//
//   auto monitor = BiometricKit::SBUIBiometricEventMonitor::sharedInstance();
//   monitor->addObserver(myObserver);          // held weakly
//   monitor->setMatchingEnabled(true);         // the platform's _setMatchingEnabled:
//   monitor->startMatching();                  // the platform's _startMatching
//
// The sensor reports events only while matching is enabled; with matching off a
// finger on the sensor gives no event at all. Events arrive on the main run loop
// (see BiometricKit.h for how the sensor is driven here) and reach the observers in
// the order they were added; an observer added or removed during a delivery takes
// effect from the next event.
//
// Observers are held weakly, as the platform's observer table holds them: an
// observer whose owner lets it go drops out of the table by itself. Identity is the
// observer's ownership (the shared_ptr it is owned by), so that an observer can be
// removed through a weak reference even while its owner is destroying it.
//
// The monitor is a runtime object (class "SBUIBiometricEventMonitor"), so that it can
// stand as the biometric manager's delegate. It is meant for the main thread; its
// table is guarded anyway, and no lock is held while an observer runs.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Foundation/Runtime.h"

namespace BiometricKit {

class SBUIBiometricEventMonitor;

// What the monitor calls on each observer (the platform's
// biometricEventMonitor:handleBiometricEvent:).
class SBUIBiometricEventMonitorDelegate {
public:
    virtual ~SBUIBiometricEventMonitorDelegate() = default;
    virtual void biometricEventMonitorHandleBiometricEvent(SBUIBiometricEventMonitor& monitor,
                                                           std::uint32_t event) = 0;
};

class SBUIBiometricEventMonitor : public Foundation::Object {
public:
    using Observer = SBUIBiometricEventMonitorDelegate;

    static constexpr const char* kClassName = "SBUIBiometricEventMonitor";

    // The process's monitor; nullptr on a system without the home-screen services
    // framework (see setFrameworkAvailable).
    static std::shared_ptr<SBUIBiometricEventMonitor> sharedInstance();
    // Whether the home-screen services framework (and so the monitor) is present. It
    // is, unless a test or the driver says otherwise.
    static void setFrameworkAvailable(bool available);
    static bool isFrameworkAvailable();

    // The live observers, in the order they were added (the platform's "observers").
    std::vector<std::shared_ptr<Observer>> observers() const;
    // Adds an observer at the end; an observer already in the table, or one that is
    // already gone, changes nothing.
    void addObserver(const std::weak_ptr<Observer>& observer);
    void removeObserver(const std::weak_ptr<Observer>& observer);
    bool hasObserver(const std::weak_ptr<Observer>& observer) const;

    // The platform's "_matchingEnabled" and _setMatchingEnabled:.
    bool matchingEnabled() const;
    void setMatchingEnabled(bool enabled);
    // The platform's _startMatching: arms the sensor. Counted, for inspection.
    void startMatching();
    std::uint64_t matchingStartCount() const;

    // Hands `event` to every observer now, when matching is enabled (on the main
    // thread; the sensor posts its events there).
    void handleBiometricEvent(std::uint32_t event);

    // Back to the state of a fresh process: no observers, matching off (tests).
    void reset();

    explicit SBUIBiometricEventMonitor(Foundation::Class* isa);

private:
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<Observer>> observers_;
    bool matchingEnabled_ = false;
    std::uint64_t matchingStarts_ = 0;
};

}  // namespace BiometricKit

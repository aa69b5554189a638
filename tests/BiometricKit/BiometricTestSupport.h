#pragma once
// Helpers for the fingerprint tests: recording observers and delegates, the manager
// reached by name as a client of the system library reaches it, and a fixture that
// puts the sensor back to a fresh device around every test.

#include <any>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/BiometricKit/BiometricKit.h"
#include "Platform/BiometricKit/SBUIBiometricEventMonitor.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Runtime.h"
#include "ProductCommon/QVTouchIdController.h"
#include "support/TestSupport.h"

namespace zvtest {

using MonitorObserver = BiometricKit::SBUIBiometricEventMonitorDelegate;
using ObserverList = std::vector<std::shared_ptr<MonitorObserver>>;

// An earlier client of the sensor: records every event it hears.
class RecordingObserver : public MonitorObserver {
public:
    void biometricEventMonitorHandleBiometricEvent(BiometricKit::SBUIBiometricEventMonitor&,
                                                   std::uint32_t event) override {
        events.push_back(event);
    }
    std::vector<std::uint32_t> events;
};

class RecordingTouchIdDelegate : public QVTouchIdControllerDelegate {
public:
    void onTouchIdMatched() override { ++matched; }
    void onTouchIdNotmatched() override { ++notMatched; }
    int matched = 0;
    int notMatched = 0;
};

// The shared manager through the class found by name; nullptr when the class or its
// manager is missing.
inline std::shared_ptr<Foundation::Object> biometricManager() {
    Foundation::Class* cls = Foundation::Class::named(BiometricKit::kManagerClassName);
    if (cls == nullptr) return nullptr;
    std::any result = cls->classObject()->performSelector(BiometricKit::kManagerSelector);
    const auto* manager = std::any_cast<std::shared_ptr<Foundation::Object>>(&result);
    return manager ? *manager : nullptr;
}

inline std::shared_ptr<Foundation::Object> delegateOf(const std::shared_ptr<Foundation::Object>& manager) {
    std::any result = manager->performSelector(BiometricKit::kDelegateSelector);
    const auto* delegate = std::any_cast<std::shared_ptr<Foundation::Object>>(&result);
    return delegate ? *delegate : nullptr;
}

inline void setDelegateOf(const std::shared_ptr<Foundation::Object>& manager,
                          std::shared_ptr<Foundation::Object> delegate) {
    manager->performSelector(BiometricKit::kSetDelegateSelector, {std::move(delegate)});
}

// A fresh device root and virtual clock, and the sensor, its library and the Touch ID
// controller's process-wide state as in a fresh process (the library not yet opened
// by the controller).
class SensorTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        BiometricKit::reset();
        QVTouchIdController::forgetLibraryForTesting();
        monitor = BiometricKit::SBUIBiometricEventMonitor::sharedInstance();
        ASSERT_NE(monitor, nullptr);
    }
    void TearDown() override {
        BiometricKit::reset();
        QVTouchIdController::forgetLibraryForTesting();
        DeviceRootTest::TearDown();
    }

    // Runs what the sensor posted.
    static void deliver() { Foundation::RunLoop::main().drain(); }

    std::shared_ptr<BiometricKit::SBUIBiometricEventMonitor> monitor;
};

}  // namespace zvtest

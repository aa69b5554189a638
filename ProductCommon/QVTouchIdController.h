#pragma once
// Lets a lock answer to the fingerprint sensor. The controller takes over the
// home-screen services' biometric event monitor, so that it alone hears the sensor,
// tells its delegate about a matching finger (event 3) and a finger that does not
// match (event 9), and gives the monitor back to its earlier observers when it stops.
//
//   auto touchId = QVTouchIdController::initWithDelegate(weakSelf);
//   if (QVTouchIdController::doesDeviceSupportTouchId()) touchId->startMonitoringEvents();
//   ...
//   touchId->stopMonitoringEvents();
//
// Take-over: the controller keeps the biometric manager's delegate, the monitor's
// matching flag and its observers as it finds them, makes the monitor the manager's
// delegate, becomes the monitor's only observer and switches matching on. Give-back
// puts back exactly what it kept. The manager class is found by name at run time in
// the sensor's system library, which is opened on first use; the library's path and
// the class's name are enciphered literals.
//
// Take-overs stack. The controllers watching in this process form a chain in the
// order they started; the last one is the monitor's observer, each one's kept state
// is "the one before me is watching". Stopping the last gives the monitor back to the
// one before (or to the original observers). Stopping one that is not the last does
// not touch the monitor: the controller after it in the chain takes over what it
// kept, so the last one goes on hearing the sensor and the final give-back still ends
// with the monitor as it was before the first start, whatever the order of the stops.
// A controller destroyed while it watches stops first. When the library opens but the
// manager is missing, the take-over still takes the monitor, and the give-back still
// restores its observers and matching state (only the manager's delegate is left
// alone).
//
// Main thread only: create, start, stop and enable there; the monitor's events come
// there. A controller must be owned by a std::shared_ptr to start (it observes the
// monitor through a weak reference to itself).
//
// Delegates. QVTouchIdControllerDelegate's two operations are required. The product's
// delegate interfaces give each optional operation a query, `respondsTo<Operation>()`,
// false by default, beside the operation itself (an empty default body); a delegate
// that answers the operation overrides both, and a caller asks the query before it
// calls the operation.

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/BiometricKit/SBUIBiometricEventMonitor.h"
#include "Platform/Foundation/Runtime.h"

class QVTouchIdControllerDelegate {
public:
    virtual ~QVTouchIdControllerDelegate() = default;
    // The sensor reported a matching finger while the controller was enabled.
    virtual void onTouchIdMatched() = 0;
    // The sensor reported a finger that does not match while the controller was enabled.
    virtual void onTouchIdNotmatched() = 0;
};

class QVTouchIdController : public BiometricKit::SBUIBiometricEventMonitorDelegate,
                            public std::enable_shared_from_this<QVTouchIdController> {
public:
    using MonitorObserver = BiometricKit::SBUIBiometricEventMonitorDelegate;

    static constexpr std::uint32_t kEventMatched = 3;
    static constexpr std::uint32_t kEventNotMatched = 9;

    static constexpr const char* kLoadFailedMessage = "Load TouchId failed!";
    static constexpr const char* kLibraryNotAvailableMessage = "TouchId library is not available!";

    // Enabled, not watching.
    explicit QVTouchIdController(std::weak_ptr<QVTouchIdControllerDelegate> delegate = {});
    static std::shared_ptr<QVTouchIdController> initWithDelegate(std::weak_ptr<QVTouchIdControllerDelegate> delegate);
    // Gives the monitor back when it still watches.
    ~QVTouchIdController() override;

    QVTouchIdController(const QVTouchIdController&) = delete;
    QVTouchIdController& operator=(const QVTouchIdController&) = delete;

    // The monitor's call: event 3 tells the delegate onTouchIdMatched, event 9
    // onTouchIdNotmatched, each only while enabled and the delegate is there; any
    // other event is dropped.
    void biometricEventMonitorHandleBiometricEvent(BiometricKit::SBUIBiometricEventMonitor& monitor,
                                                   std::uint32_t event) override;

    // Whether the sensor's system library is open, opening it on the first call; a
    // failed open ("Load TouchId failed!") is tried again at the next call.
    static bool isLibraryAvailable();

    // Takes the monitor over; nothing when already watching; only a log line when the
    // library is not available.
    void startMonitoringEvents();
    // Gives the monitor back; nothing when not watching.
    void stopMonitoringEvents();
    bool isMonitoringEvents() const { return isMonitoringEvents_; }

    std::shared_ptr<QVTouchIdControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QVTouchIdControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    // While disabled the controller keeps the monitor but tells its delegate nothing.
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // The monitor's observers as found at the take-over (those still alive), in their
    // order; what the give-back adds back. They keep their content after a stop until
    // the next take-over.
    std::vector<std::shared_ptr<MonitorObserver>> monitorObservers() const;
    void setMonitorObservers(const std::vector<std::shared_ptr<MonitorObserver>>& observers);

    // Whether the device has a fingerprint sensor, by its platform string: an iPhone
    // from main version 6, an iPad from 5 or from 4 with minor version 7; nothing else.
    static bool doesDeviceSupportTouchId();

    // Forgets the process-wide library handle, decoded path and manager class, so that
    // the next use opens and looks up again (tests).
    static void forgetLibraryForTesting();

private:
    // The manager through the class operation "manager"; nullptr when the class or the
    // operation is missing.
    static std::shared_ptr<Foundation::Object> currentManager();
    // Puts back what this controller kept (or passes it on); leaves the chain.
    void giveBack();
    // Takes over what `leaving`, the controller just before this one in the chain, kept.
    void inheritFrom(const QVTouchIdController& leaving);

    std::weak_ptr<QVTouchIdControllerDelegate> delegate_;
    bool enabled_ = true;
    bool isMonitoringEvents_ = false;

    // What the take-over found, to be put back.
    std::shared_ptr<Foundation::Object> monitorDelegate_;
    bool keptManagerDelegate_ = false;  // the take-over found a manager
    bool wasMatching_ = false;
    std::vector<std::weak_ptr<MonitorObserver>> monitorObservers_;

    // The monitor taken over (nullptr when there was none) and this controller as its
    // observer; the reference's identity outlives the controller's owner, so that the
    // destructor can still remove it.
    std::shared_ptr<BiometricKit::SBUIBiometricEventMonitor> monitor_;
    std::weak_ptr<MonitorObserver> selfAsObserver_;
};

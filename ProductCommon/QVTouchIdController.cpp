/*
 * Lets a controller take over the system's biometric event monitor so that fingerprint match and
 * no-match events reach its delegate, then hand the monitor back as it found it.
 * startMonitoringEvents records the monitor's observers, its matching flag and the Touch ID
 * manager's delegate, then makes this controller the only observer and turns matching on. giveBack
 * restores those recorded values. Several controllers may take over in turn: a process-wide chain
 * records their order, and one leaving from the middle passes its record to the next, so only the
 * last to leave restores the original state.
 */
#include "ProductCommon/QVTouchIdController.h"

#include <algorithm>
#include <any>
#include <optional>
#include <string>

#include "Platform/BiometricKit/BiometricKit.h"
#include "Platform/Foundation/Log.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVScrambledLiterals.h"
#include "ProductCommon/QVStringDecrypter.h"

namespace {

using BiometricKit::SBUIBiometricEventMonitor;
using Foundation::Object;
using MonitorObserverRef = std::weak_ptr<QVTouchIdController::MonitorObserver>;

// Families of the platform string.
constexpr const char* kFamilyPhone = "iPhone";
constexpr const char* kFamilyPad = "iPad";

// Touch ID: an iPhone from this main version, an iPad from this main version or
// from the previous one with at least this minor version.
constexpr std::int64_t kFirstPhoneWithTouchId = 6;
// An iPad with main version 5 or later qualifies, and so does version 4 with minor 7 or above;
// iPad 4,6 does not.
constexpr std::int64_t kFirstPadWithTouchId = 5;
constexpr std::int64_t kFirstPadMinorWithTouchId = 7;

// Process-wide, shared by every controller and kept for the life of the process (or
// until a test forgets them). Main thread only.
struct ProcessState {
    // Stays null until an open succeeds, so a failed open is retried on the next call. libraryPath
    // is kept once deciphered, so a retry does not decipher it again.
    const BiometricKit::LibraryHandle* library = nullptr;
    std::optional<std::string> libraryPath;
    // A null class is not cached: each call to managerClass() retries the lookup.
    Foundation::Class* managerClass = nullptr;
    // The controllers that hold the monitor, in the order they took it over; the last
    // is the monitor's observer.
    std::vector<QVTouchIdController*> chain;
};

ProcessState& processState() {
    // Allocated and never deleted, so the state is not destroyed at exit while a late controller
    // destructor might still use the chain.
    static auto* state = new ProcessState;
    return *state;
}

bool sameObserver(const MonitorObserverRef& a, const MonitorObserverRef& b) {
    // Compares owners, not addresses: two weak references name the same observer when neither
    // orders before the other, which still works after the object has died.
    return !a.owner_before(b) && !b.owner_before(a);
}

void appendUnique(std::vector<MonitorObserverRef>& list, const MonitorObserverRef& observer) {
    // Expired references and duplicates are skipped, so the list holds each live observer once, in
    // first-seen order.
    if (observer.expired()) return;
    for (const auto& entry : list) {
        if (sameObserver(entry, observer)) return;
    }
    list.push_back(observer);
}

Foundation::Class* managerClass() {
    auto& state = processState();
    if (state.managerClass == nullptr) {
        auto name = QVStringDecrypter::decryptString(QVScrambledLiterals::kTouchIdManagerClassName,
                                                     QVScrambledLiterals::kTouchIdManagerClassNameLength);
        // A name that deciphers to an empty string is treated as a failure, like a refused length.
        if (!name || name->empty()) {
            ZLOG_ERROR("Cannot decode the name of the Touch ID manager class");
            return nullptr;
        }
        state.managerClass = Foundation::Class::named(*name);
        if (state.managerClass == nullptr) ZLOG_WARN("The Touch ID manager class is missing");
    }
    return state.managerClass;
}

// Any result that does not hold exactly a shared_ptr<Object> gives null.
std::shared_ptr<Object> objectResult(const std::any& result) {
    const auto* object = std::any_cast<std::shared_ptr<Object>>(&result);
    return object ? *object : nullptr;
}

std::shared_ptr<Object> managerDelegate(const std::shared_ptr<Object>& manager) {
    return objectResult(NWUtil::safePerformSelector(BiometricKit::kDelegateSelector, manager));
}

void setManagerDelegate(const std::shared_ptr<Object>& manager, std::shared_ptr<Object> delegate) {
    if (!manager->respondsToSelector(BiometricKit::kSetDelegateSelector)) {
        ZLOG_WARN("The Touch ID manager cannot take a delegate");
        return;
    }
    NWUtil::safePerformSelector(BiometricKit::kSetDelegateSelector, manager, std::any(std::move(delegate)));
}

}  // namespace

QVTouchIdController::QVTouchIdController(std::weak_ptr<QVTouchIdControllerDelegate> delegate)
    : delegate_(std::move(delegate)) {}

std::shared_ptr<QVTouchIdController> QVTouchIdController::initWithDelegate(
    std::weak_ptr<QVTouchIdControllerDelegate> delegate) {
    return std::make_shared<QVTouchIdController>(std::move(delegate));
}

QVTouchIdController::~QVTouchIdController() {
    // A controller destroyed while still watching hands the monitor back first, so the chain keeps
    // no pointer to it.
    if (isMonitoringEvents_) giveBack();
}

void QVTouchIdController::biometricEventMonitorHandleBiometricEvent(SBUIBiometricEventMonitor&, std::uint32_t event) {
    // Other event codes are ignored. A disabled controller, or one whose delegate is gone, stays
    // silent but keeps the monitor.
    if (event != kEventMatched && event != kEventNotMatched) return;
    if (!isMonitoringEvents_ || !enabled_) return;
    auto delegate = delegate_.lock();
    if (!delegate) return;
    if (event == kEventMatched) {
        delegate->onTouchIdMatched();
    } else {
        delegate->onTouchIdNotmatched();
    }
}

bool QVTouchIdController::isLibraryAvailable() {
    auto& state = processState();
    if (state.library != nullptr) return true;
    if (!state.libraryPath) {
        auto path = QVStringDecrypter::decryptString(QVScrambledLiterals::kTouchIdLibraryPath,
                                                     QVScrambledLiterals::kTouchIdLibraryPathLength);
        if (!path || path->empty()) {
            ZLOG_ERROR("Cannot decode the path of the Touch ID library");
            return false;
        }
        state.libraryPath = std::move(*path);
    }
    state.library = BiometricKit::openLibrary(*state.libraryPath);
    if (state.library == nullptr) {
        ZLOG_ERROR("{} {}", kLoadFailedMessage, BiometricKit::libraryError());
        return false;
    }
    return true;
}

std::shared_ptr<Object> QVTouchIdController::currentManager() {
    Foundation::Class* cls = managerClass();
    if (cls == nullptr) return nullptr;
    return objectResult(NWUtil::safePerformSelector(BiometricKit::kManagerSelector, cls->classObject()));
}

void QVTouchIdController::startMonitoringEvents() {
    // The library check comes before the already-watching check, so a missing library logs an
    // error on every call.
    if (!isLibraryAvailable()) {
        ZLOG_ERROR("{}", kLibraryNotAvailableMessage);
        return;
    }
    if (isMonitoringEvents_) return;
    std::weak_ptr<MonitorObserver> self = weak_from_this();
    // weak_from_this is empty when no shared_ptr owns the controller. Registering it then would
    // leave the monitor a reference that can never lock.
    if (self.expired()) {
        ZLOG_ERROR("A Touch ID controller that no shared pointer owns cannot watch the sensor");
        return;
    }
    // This is set before the monitor lookup. With no monitor, the controller counts as watching
    // but gets no chain entry, so giveBack later finds nothing to restore.
    isMonitoringEvents_ = true;

    auto monitor = SBUIBiometricEventMonitor::sharedInstance();
    if (!monitor) {
        ZLOG_WARN("No biometric event monitor on this system: no fingerprint events will come");
        return;
    }

    auto manager = currentManager();
    // Records whether a manager existed, not whether it had a delegate, so a null former delegate
    // is still put back later.
    keptManagerDelegate_ = manager != nullptr;
    monitorDelegate_ = manager ? managerDelegate(manager) : nullptr;
    if (manager) {
        // The monitor itself becomes the manager's delegate while this controller holds it.
        setManagerDelegate(manager, monitor);
    } else {
        ZLOG_WARN("No Touch ID manager: its delegate is left alone");
    }

    wasMatching_ = monitor->matchingEnabled();
    monitorObservers_.clear();
    // Each existing observer is saved, then removed, leaving this controller as the monitor's only
    // observer.
    for (const auto& observer : monitor->observers()) {
        monitorObservers_.push_back(observer);
        monitor->removeObserver(observer);
    }

    selfAsObserver_ = self;
    monitor->addObserver(selfAsObserver_);
    monitor->setMatchingEnabled(true);
    monitor->startMatching();
    monitor_ = std::move(monitor);
    // The newest take-over goes last in the chain, making it the controller that restores the
    // monitor.
    processState().chain.push_back(this);
}

void QVTouchIdController::stopMonitoringEvents() {
    if (!isMonitoringEvents_) {
        if (!isLibraryAvailable()) ZLOG_ERROR("{}", kLibraryNotAvailableMessage);
        return;
    }
    giveBack();
}

void QVTouchIdController::giveBack() {
    isMonitoringEvents_ = false;
    auto monitor = std::move(monitor_);
    monitor_ = nullptr;
    auto& chain = processState().chain;
    auto it = std::find(chain.begin(), chain.end(), this);
    // A controller that found no monitor was never added to the chain, so it has nothing to
    // restore.
    if (it == chain.end()) return;  // it never held the monitor

    // Example: A takes over, then B, giving the chain [A, B]. If A stops first, B inherits A's
    // record and the chain becomes [B]. When B stops, it restores the observers and delegate that
    // A had found.
    if (std::next(it) != chain.end()) {
        // A later take-over holds the monitor: it will put back what this one kept.
        (*std::next(it))->inheritFrom(*this);
        chain.erase(it);
        return;
    }
    chain.erase(it);

    monitor->removeObserver(selfAsObserver_);
    // Observers that died in the meantime are not re-added.
    for (const auto& observer : monitorObservers_) {
        if (!observer.expired()) monitor->addObserver(observer);
    }
    monitor->setMatchingEnabled(wasMatching_);
    // If no manager existed at take-over, the manager's delegate is left as it is.
    if (keptManagerDelegate_) {
        if (auto manager = currentManager()) {
            setManagerDelegate(manager, monitorDelegate_);
        } else {
            ZLOG_WARN("The Touch ID manager is gone: its former delegate cannot be put back");
        }
    }
}

void QVTouchIdController::inheritFrom(const QVTouchIdController& leaving) {
    // What this one found was "`leaving` is watching": in its place comes what
    // `leaving` found.
    std::vector<MonitorObserverRef> merged;
    bool replaced = false;
    // Example: B saved [A, X] and A saved [Y, X]. B's list becomes [Y, X]: A's own list takes A's
    // place, and the duplicate X is dropped.
    for (const auto& observer : monitorObservers_) {
        if (sameObserver(observer, leaving.selfAsObserver_)) {
            if (!replaced) {
                for (const auto& kept : leaving.monitorObservers_) appendUnique(merged, kept);
                replaced = true;
            }
        } else {
            appendUnique(merged, observer);
        }
    }
    // If `leaving` is not among the observers this one saved, its list is appended at the end.
    if (!replaced) {
        for (const auto& kept : leaving.monitorObservers_) appendUnique(merged, kept);
    }
    monitorObservers_ = std::move(merged);
    // The matching flag always comes from `leaving`, which saw the monitor before this controller
    // did.
    wasMatching_ = leaving.wasMatching_;
    // The delegate is replaced only when `leaving` recorded one; otherwise this controller's own
    // record stays.
    if (leaving.keptManagerDelegate_) {
        monitorDelegate_ = leaving.monitorDelegate_;
        keptManagerDelegate_ = true;
    }
}

std::vector<std::shared_ptr<QVTouchIdController::MonitorObserver>> QVTouchIdController::monitorObservers() const {
    std::vector<std::shared_ptr<MonitorObserver>> live;
    for (const auto& observer : monitorObservers_) {
        // Observers that have died are left out of the result.
        if (auto strong = observer.lock()) live.push_back(std::move(strong));
    }
    return live;
}

void QVTouchIdController::setMonitorObservers(const std::vector<std::shared_ptr<MonitorObserver>>& observers) {
    monitorObservers_.clear();
    // appendUnique drops duplicates and any observer that has already expired.
    for (const auto& observer : observers) appendUnique(monitorObservers_, observer);
}

bool QVTouchIdController::doesDeviceSupportTouchId() {
    auto model = NWUtil::systemPlatormModel();
    // Without a platform model the device counts as unsupported.
    if (!model) return false;
    const auto major = model->mainVersionCode();
    const auto minor = model->minerVersionCode();
    if (model->modelName() == kFamilyPhone) return major >= kFirstPhoneWithTouchId;
    if (model->modelName() == kFamilyPad) {
        return major >= kFirstPadWithTouchId || (major == kFirstPadWithTouchId - 1 && minor >= kFirstPadMinorWithTouchId);
    }
    return false;
}

void QVTouchIdController::forgetLibraryForTesting() {
    auto& state = processState();
    // Clears the cached handle, path and class so the next call looks everything up again; the
    // chain is left as it is.
    state.library = nullptr;
    state.libraryPath.reset();
    state.managerClass = nullptr;
}

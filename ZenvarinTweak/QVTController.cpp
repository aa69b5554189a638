#include "ZenvarinTweak/QVTController.h"

#include <mutex>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVTouchIdController.h"
#include "ZenvarinTweak/QVTStatusBarItemController.h"

namespace {

std::mutex gInstanceMutex;  // the lock on the class
std::shared_ptr<QVTController> gInstance;

// One-shot state; main thread only.
std::optional<std::string> gSkipLockingBundleId;  // set by "OpenApp"
bool gSkipNextActivatedLock = false;              // set by an unlock not at an activation

}  // namespace

// ---- Creation ----------------------------------------------------------------------

std::shared_ptr<QVTController> QVTController::sharedInstance() {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    if (!gInstance) {
        auto controller = std::make_shared<QVTController>(ConstructionKey{});
        controller->init();
        gInstance = std::move(controller);
    }
    return gInstance;
}

QVTController::QVTController(ConstructionKey)
    : wifiReachability_(SystemConfiguration::Reachability::reachabilityForLocalWiFi()) {}

void QVTController::init() {
    // The lock window's Touch ID controller is created here (it needs weak_from_this()).
}

QVTController::~QVTController() {
    if (wifiReachability_) wifiReachability_->stopNotifier();
    Foundation::RunLoop::main().cancelPreviousPerformRequests(delayLockTimerTarget());
}

void QVTController::resetForTesting() {
    std::shared_ptr<QVTController> old;
    {
        std::lock_guard<std::mutex> lock(gInstanceMutex);
        old = std::move(gInstance);
        gInstance.reset();
    }
    old.reset();  // destroyed outside the lock
    gSkipLockingBundleId.reset();
    gSkipNextActivatedLock = false;
}

// ---- Decisions ---------------------------------------------------------------------

bool QVTController::needToLockWithConfigHost(const std::string& bundleId,
                                             const std::shared_ptr<QVTConfigHost>& configHost) {
    if (!configHost) {
        ZLOG_WARN("No settings to decide the lock of {}: not locked", bundleId);
        return false;
    }
    if (!configHost->lockStatus()) return false;
    if (bundleId == kSettingsAppBundleId) return false;
    if (!configHost->isAppLockedWithBundleId(bundleId)) return false;

    if (gSkipLockingBundleId) {
        const bool excepted = (*gSkipLockingBundleId == bundleId);
        gSkipLockingBundleId.reset();
        if (excepted) {
            ZLOG_DEBUG("{} opened by the settings app: let through once", bundleId);
            return false;
        }
    }

    auto controller = sharedInstance();
    if (controller->inSafeWifi_) return false;
    return !controller->inDelayLockPeriod_;
}

bool QVTController::needToLockWithConfigHostForReason(const std::string& bundleId,
                                                      const std::shared_ptr<QVTConfigHost>& configHost,
                                                      QVTLaunchReason reason) {
    if (reason == QVTLaunchReasonActivated && gSkipNextActivatedLock) {
        gSkipNextActivatedLock = false;
        return false;
    }
    return needToLockWithConfigHost(bundleId, configHost);
}

bool QVTController::needToHideSnapshotForWithConfigHost(const std::string& bundleId,
                                                        const std::shared_ptr<QVTConfigHost>& configHost) {
    if (!configHost || !configHost->hideSnapshotEnabled()) return false;
    return needToLockWithConfigHost(bundleId, configHost);
}

// ---- Start-up ----------------------------------------------------------------------

void QVTController::updateConfig(std::shared_ptr<QVTConfigHost> configHost) {
    configHost_ = std::move(configHost);
    touchIdEnabled_ = configHost_ && QVTouchIdController::doesDeviceSupportTouchId() &&
                      configHost_->unlockWithTouchIdEnabled();
}

void QVTController::tweakDidLoad() {
    refreshDislockInSafeWifi();
    if (!wifiReachability_) return;
    std::weak_ptr<QVTController> weakSelf = weak_from_this();
    wifiReachability_->setChangeHandler([weakSelf](SystemConfiguration::Reachability&) {
        if (auto self = weakSelf.lock()) self->wifiReachabilityChanged();
    });
    wifiReachability_->startNotifier();
}

// ---- One-shot state ----------------------------------------------------------------

void QVTController::skipLockingForNextAppLaunchingWithBundleId(const std::string& bundleId) {
    gSkipLockingBundleId = bundleId;
}

std::optional<std::string> QVTController::skipLockingBundleId() { return gSkipLockingBundleId; }

bool QVTController::skipNextActivatedLock() { return gSkipNextActivatedLock; }

void QVTController::setSkipNextActivatedLock(bool skip) { gSkipNextActivatedLock = skip; }

// ---- Safe Wi-Fi --------------------------------------------------------------------

void QVTController::refreshDislockInSafeWifi() {
    bool safe = false;
    if (configHost_ && configHost_->dislockInSafeWifiEnabled() && wifiReachability_ &&
        wifiReachability_->currentReachabilityStatus() != SystemConfiguration::NetworkStatus::NotReachable) {
        safe = configHost_->doesSafeWifiListContainWifi(NWUtil::currentWiFiSSID());
    }
    setInSafeWifi(safe);
}

void QVTController::wifiReachabilityChanged() { refreshDislockInSafeWifi(); }

void QVTController::setInSafeWifi(bool inSafeWifi) {
    inSafeWifi_ = inSafeWifi;
    refreshLockStatusBarItem();
}

// ---- Delay lock --------------------------------------------------------------------

bool QVTController::startDelayLockPeriodIfEnabled() {
    if (!configHost_ || !configHost_->delayLockStatus()) return false;
    std::int64_t seconds = configHost_->delayLockSeconds();
    if (seconds < 0) {
        ZLOG_WARN("Negative delay-lock time {}: the period ends at once", seconds);
        seconds = 0;
    }
    auto& runLoop = Foundation::RunLoop::main();
    runLoop.cancelPreviousPerformRequests(delayLockTimerTarget());
    std::weak_ptr<QVTController> weakSelf = weak_from_this();
    runLoop.performAfterDelay(delayLockTimerTarget(), static_cast<double>(seconds), [weakSelf] {
        if (auto self = weakSelf.lock()) self->delayLockPeroidExpired();
    });
    setInDelayLockPeriod(true);
    return true;
}

void QVTController::resetDelayLock() {
    Foundation::RunLoop::main().cancelPreviousPerformRequests(delayLockTimerTarget());
    setInDelayLockPeriod(false);
}

void QVTController::delayLockPeroidExpired() { setInDelayLockPeriod(false); }

void QVTController::setInDelayLockPeriod(bool inPeriod) {
    inDelayLockPeriod_ = inPeriod;
    refreshLockStatusBarItem();
}

// ---- Status bar --------------------------------------------------------------------

void QVTController::refreshLockStatusBarItem() {
    auto item = QVTStatusBarItemController::sharedInstance();
    if (configHost_ && configHost_->lockStatus() && configHost_->statusBarIcon()) {
        item->showStatusBarItemWithOn(!inDelayLockPeriod_ && !inSafeWifi_);
    } else {
        item->hideStatusBarItem();
    }
}

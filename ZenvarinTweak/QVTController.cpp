/*
 * Decides whether an app launch must be locked and runs the lock window that asks for the code.
 * One controller is created lazily under a mutex; decisions combine the settings of a
 * QVTConfigHost with one-shot state kept in file-scope globals and with the safe Wi-Fi and
 * delay-lock flags. Showing builds a pattern or passcode window through loadLockWindow and holds
 * the launch callback; a success runs it once and starts the delay-lock period, while a cancel
 * runs the failure callback and fades the window out, which finishFadeOut completes. The status
 * bar item is refreshed whenever either flag changes.
 */
#include "ZenvarinTweak/QVTController.h"

#include <mutex>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIView.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWPasscodeLockViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLockViewController.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVTouchIdController.h"
#include "ZenvarinTweak/QVTHelper.h"
#include "ZenvarinTweak/QVTStatusBarItemController.h"

namespace {

// Constant-initialised: the library's load-time constructor reaches them before the
// library's own initialisers may have run.
constinit std::mutex gInstanceMutex;  // the lock on the class
// Created by the first sharedInstance call and cleared only by resetForTesting, both under
// gInstanceMutex.
constinit std::shared_ptr<QVTController> gInstance;

// One-shot state; main thread only.
constinit std::optional<std::string> gSkipLockingBundleId;  // set by "OpenApp"
// In seconds of Clock::shared(), the same clock skipLockingExpired reads.
constinit double gSkipLockingDeadline = 0;                  // when that exception lapses
// Only its address is used, as the perform-request target, so this timer can be cancelled without
// touching the controller's other timers.
constinit char gSkipLockingLapseToken = 0;                  // its address is the lapse timer's target
constinit bool gSkipNextActivatedLock = false;              // set by an unlock not at an activation
constinit bool gDismissingLockWindow = false;               // a cancel's fade-out runs

}  // namespace

// ---- Creation ----------------------------------------------------------------------

std::shared_ptr<QVTController> QVTController::sharedInstance() {
    // The lock spans construction and init, so two threads calling at once cannot create two
    // controllers.
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    if (!gInstance) {
        auto controller = std::make_shared<QVTController>(ConstructionKey{});
        // init runs after make_shared because weak_from_this is empty inside the constructor.
        controller->init();
        gInstance = std::move(controller);
    }
    return gInstance;
}

// The Wi-Fi reachability object may be null; every use checks it.
QVTController::QVTController(ConstructionKey)
    : wifiReachability_(SystemConfiguration::Reachability::reachabilityForLocalWiFi()) {}

void QVTController::init() {
    // The Touch ID controller gets a weak delegate, so it keeps no reference to this controller.
    std::weak_ptr<QVTouchIdControllerDelegate> delegate = weak_from_this();
    touchIdController_ = QVTouchIdController::initWithDelegate(std::move(delegate));
}

QVTController::~QVTController() {
    // Stops the callbacks and timers aimed at this controller before its windows are taken down;
    // queued blocks hold only weak references.
    if (wifiReachability_) wifiReachability_->stopNotifier();
    auto& runLoop = Foundation::RunLoop::main();
    runLoop.cancelPreviousPerformRequests(delayLockTimerTarget());
    runLoop.cancelPreviousPerformRequests(touchIdStartTarget());
    if (touchIdController_) touchIdController_->stopMonitoringEvents();
    takeDown(topWindow_);
    takeDown(fadingWindow_);
}

void QVTController::resetForTesting() {
    std::shared_ptr<QVTController> old;
    {
        std::lock_guard<std::mutex> lock(gInstanceMutex);
        // The instance is moved out under the lock and destroyed after it, so the destructor does
        // not run while the mutex is held.
        old = std::move(gInstance);
        gInstance.reset();
    }
    old.reset();  // destroyed outside the lock
    // The one-shot globals outlive the controller, so they are cleared separately.
    Foundation::RunLoop::main().cancelPreviousPerformRequests(&gSkipLockingLapseToken);
    gSkipLockingBundleId.reset();
    gSkipLockingDeadline = 0;
    gSkipNextActivatedLock = false;
    gDismissingLockWindow = false;
}

// ---- The one-time exception ----------------------------------------------------------

namespace {

void forgetSkipLockingBundleId() {
    Foundation::RunLoop::main().cancelPreviousPerformRequests(&gSkipLockingLapseToken);
    gSkipLockingBundleId.reset();
}

// Reaching the deadline exactly counts as expired.
bool skipLockingExpired() { return Foundation::Clock::shared()->now() >= gSkipLockingDeadline; }

// An exception no launch spent in time is dropped, so that a launch of the app that
// never happened cannot let a later one through.
void lapseSkipLockingBundleId() {
    // Already spent or forgotten: nothing to log.
    if (!gSkipLockingBundleId) return;
    ZLOG_INFO("No launch of {} within {} seconds of its opening by the settings app: it locks again",
              *gSkipLockingBundleId, QVTController::kSkipLockingLifetime);
    forgetSkipLockingBundleId();
}

}  // namespace

// ---- Decisions ---------------------------------------------------------------------

bool QVTController::needToLockWithConfigHost(const std::string& bundleId,
                                             const std::shared_ptr<QVTConfigHost>& configHost) {
    if (!configHost) {
        ZLOG_WARN("No settings to decide the lock of {}: not locked", bundleId);
        return false;
    }
    // The setting checks come first, and apps not in the list return before the exception below is
    // consumed, so launches of unlocked apps leave it intact.
    if (!configHost->lockStatus()) return false;
    // The settings app itself is never locked.
    if (bundleId == kSettingsAppBundleId) return false;
    if (!configHost->isAppLockedWithBundleId(bundleId)) return false;

    // The lapse timer may not have had its turn yet.
    if (gSkipLockingBundleId && skipLockingExpired()) lapseSkipLockingBundleId();
    if (gSkipLockingBundleId) {
        const bool excepted = (*gSkipLockingBundleId == bundleId);
        // Any locked launch spends the exception, matching or not: with an exception for A, a
        // launch of locked app B is judged normally and A's exception is gone.
        forgetSkipLockingBundleId();
        if (excepted) {
            ZLOG_DEBUG("{} opened by the settings app: let through once", bundleId);
            return false;
        }
    }

    // May create the controller when none exists yet.
    auto controller = sharedInstance();
    if (controller->inSafeWifi_) return false;
    // Inside the delay-lock period after an unlock nothing is locked.
    return !controller->inDelayLockPeriod_;
}

bool QVTController::needToLockWithConfigHostForReason(const std::string& bundleId,
                                                      const std::shared_ptr<QVTConfigHost>& configHost,
                                                      QVTLaunchReason reason) {
    // Only an activation consumes the flag, and only once.
    if (reason == QVTLaunchReasonActivated && gSkipNextActivatedLock) {
        gSkipNextActivatedLock = false;
        return false;
    }
    // A list asked to be read again (the settings app has just changed it) decides,
    // not the one it replaces.
    if (configHost) configHost->waitForPendingLockedAppsRead();
    return needToLockWithConfigHost(bundleId, configHost);
}

bool QVTController::needToHideSnapshotForWithConfigHost(const std::string& bundleId,
                                                        const std::shared_ptr<QVTConfigHost>& configHost) {
    // Without the hide-snapshot setting the answer is false; with it the full lock decision runs,
    // exception consumption included.
    if (!configHost || !configHost->hideSnapshotEnabled()) return false;
    return needToLockWithConfigHost(bundleId, configHost);
}

// ---- Start-up ----------------------------------------------------------------------

void QVTController::updateConfig(std::shared_ptr<QVTConfigHost> configHost) {
    configHost_ = std::move(configHost);
    // Recomputed on every update; loadLockWindow recomputes it again whenever a window is built.
    touchIdEnabled_ = configHost_ && QVTouchIdController::doesDeviceSupportTouchId() &&
                      configHost_->unlockWithTouchIdEnabled();
}

void QVTController::tweakDidLoad() {
    // Refreshes once before the notifier starts, so the flag matches the current network; without
    // reachability the safe flag stays false.
    refreshDislockInSafeWifi();
    if (!wifiReachability_) return;
    std::weak_ptr<QVTController> weakSelf = weak_from_this();
    // The handler holds the controller weakly.
    wifiReachability_->setChangeHandler([weakSelf](SystemConfiguration::Reachability&) {
        if (auto self = weakSelf.lock()) self->wifiReachabilityChanged();
    });
    wifiReachability_->startNotifier();
}

// ---- One-shot state ----------------------------------------------------------------

void QVTController::skipLockingForNextAppLaunchingWithBundleId(const std::string& bundleId) {
    auto& runLoop = Foundation::RunLoop::main();
    // A new exception replaces any earlier one and re-arms its lapse timer from now.
    runLoop.cancelPreviousPerformRequests(&gSkipLockingLapseToken);
    gSkipLockingBundleId = bundleId;
    // The deadline backs the timer: a decision made before the timer's turn still sees the
    // exception as lapsed.
    gSkipLockingDeadline = Foundation::Clock::shared()->now() + kSkipLockingLifetime;
    runLoop.performAfterDelay(&gSkipLockingLapseToken, kSkipLockingLifetime, [] { lapseSkipLockingBundleId(); });
}

std::optional<std::string> QVTController::skipLockingBundleId() {
    // An expired exception reports nothing but is left for the next decision or the timer to
    // clear.
    if (gSkipLockingBundleId && skipLockingExpired()) return std::nullopt;
    return gSkipLockingBundleId;
}

bool QVTController::skipNextActivatedLock() { return gSkipNextActivatedLock; }

void QVTController::setSkipNextActivatedLock(bool skip) { gSkipNextActivatedLock = skip; }

// ---- Safe Wi-Fi --------------------------------------------------------------------

void QVTController::refreshDislockInSafeWifi() {
    bool safe = false;
    // Safe only with the setting on, a reachability object and a reachable network; then the
    // current SSID must be in the list, and no SSID counts as not safe.
    if (configHost_ && configHost_->dislockInSafeWifiEnabled() && wifiReachability_ &&
        wifiReachability_->currentReachabilityStatus() != SystemConfiguration::NetworkStatus::NotReachable) {
        safe = configHost_->doesSafeWifiListContainWifi(NWUtil::currentWiFiSSID());
    }
    // Set even when unchanged, so the status bar item follows.
    setInSafeWifi(safe);
}

void QVTController::wifiReachabilityChanged() { refreshDislockInSafeWifi(); }

void QVTController::setInSafeWifi(bool inSafeWifi) {
    inSafeWifi_ = inSafeWifi;
    refreshLockStatusBarItem();
}

// ---- Delay lock --------------------------------------------------------------------

bool QVTController::startDelayLockPeriodIfEnabled() {
    // Without the setting no period starts and false is returned.
    if (!configHost_ || !configHost_->delayLockStatus()) return false;
    std::int64_t seconds = configHost_->delayLockSeconds();
    // A negative time is treated as zero.
    if (seconds < 0) {
        ZLOG_WARN("Negative delay-lock time {}: the period ends at once", seconds);
        seconds = 0;
    }
    auto& runLoop = Foundation::RunLoop::main();
    // Restarting cancels the running timer, so each unlock measures the period from now.
    runLoop.cancelPreviousPerformRequests(delayLockTimerTarget());
    std::weak_ptr<QVTController> weakSelf = weak_from_this();
    // The timer holds the controller weakly; the destructor also cancels it.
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
    // The item shows only when locking and the icon are both on, and "on" means a locked app would
    // be locked now; inside the delay period, for example, it shows as off.
    auto item = QVTStatusBarItemController::sharedInstance();
    if (configHost_ && configHost_->lockStatus() && configHost_->statusBarIcon()) {
        // An unreadable list locks nothing: never "on" then.
        item->showStatusBarItemWithOn(!inDelayLockPeriod_ && !inSafeWifi_ && !configHost_->lockedAppsUnreadable());
    } else {
        item->hideStatusBarItem();
    }
}

// ---- Lock window -------------------------------------------------------------------

namespace {

constexpr const char* kNoSettingsForLockWindow = "No settings to build a lock window from";
constexpr const char* kNoLockWindowFormat = "No lock window for {}: nothing shown";

// Wraps the picture at the main screen's scale; no picture gives null.
std::shared_ptr<UIKit::UIImage> screenImage(const std::shared_ptr<CoreGraphics::Image>& image) {
    if (!image) return nullptr;
    return UIKit::UIImage::imageWithCGImage(image, UIKit::UIScreen::mainScreen()->scale());
}

// The kit's navigation controller the storyboard starts with, and its first screen.
template <typename Screen>
std::pair<std::shared_ptr<UIKit::UINavigationController>, std::shared_ptr<Screen>> instantiateLock(
    const std::shared_ptr<UIKit::UIStoryboard>& storyboard) {
    // Any step that fails gives an empty pair, so callers need only check the screen.
    if (!storyboard) return {};
    auto nav = std::dynamic_pointer_cast<UIKit::UINavigationController>(storyboard->instantiateInitialViewController());
    if (!nav || nav->viewControllers().empty()) return {};
    auto screen = std::dynamic_pointer_cast<Screen>(nav->viewControllers().front());
    if (!screen) return {};
    return {nav, screen};
}

}  // namespace

double QVTController::windowLevelForReason(QVTLaunchReason reason) {
    // App switcher and activation windows go above alerts; every other reason just above the
    // status bar, each with its offset.
    if (reason == QVTLaunchReasonAppSwitcher || reason == QVTLaunchReasonActivated) {
        return UIKit::UIWindowLevelAlert + kLockWindowLevelAboveAlertOffset;
    }
    return UIKit::UIWindowLevelStatusBar + kLockWindowLevelStatusBarOffset;
}

bool QVTController::isDismissingLockWindow() { return gDismissingLockWindow; }

// On any failure returns false and leaves topWindow_ and lockViewController_ as they were; lock
// types other than pattern and passcode build nothing.
bool QVTController::loadLockWindow() {
    const std::string bundlePath = Foundation::Paths::settingsAppBundlePath();
    auto bundle = Foundation::Bundle::bundleWithPath(bundlePath);
    if (!bundle) {
        ZLOG_ERROR(kLoadStoryboardFailedFormat, bundlePath);
        return false;
    }
    if (!configHost_) {
        ZLOG_WARN("{}", kNoSettingsForLockWindow);
        return false;
    }

    std::shared_ptr<UIKit::UINavigationController> nav;
    std::shared_ptr<NWLockViewController> screen;
    std::weak_ptr<QVTController> weakSelf = weak_from_this();
    // The lock type stored in the settings picks the storyboard.
    const std::int64_t lockType = configHost_->lockType();
    if (lockType == QVSettings::kLockTypePattern) {
        auto storyboard = NWPatternLockViewController::storyboardWithBundle(bundle);
        auto [patternNav, pattern] = instantiateLock<NWPatternLockViewController>(storyboard);
        if (!pattern) {
            ZLOG_ERROR(kLoadStoryboardFailedFormat, bundlePath);
            return false;
        }
        pattern->setAnalyticsScreenName(kPatternScreenName);
        // The screens get weak delegates, so the window they belong to keeps no reference to the
        // controller.
        pattern->setDelegate(std::weak_ptr<NWPatternLockViewControllerDelegate>(weakSelf));
        pattern->setPatternValidateDelegate(std::weak_ptr<NWPatternLockPatternValidateDelegate>(weakSelf));
        pattern->setVibrationFeedback(configHost_->vibrationFeedback());
        pattern->setPatternInvisible(configHost_->patternInvisible());
        nav = patternNav;
        screen = pattern;
    } else if (lockType == QVSettings::kLockTypePasscode) {
        auto storyboard = NWPasscodeLockViewController::storyboardWithBundle(bundle);
        auto [passcodeNav, passcode] = instantiateLock<NWPasscodeLockViewController>(storyboard);
        if (!passcode) {
            ZLOG_ERROR(kLoadStoryboardFailedFormat, bundlePath);
            return false;
        }
        passcode->setAnalyticsScreenName(kPasscodeScreenName);
        passcode->setDelegate(std::weak_ptr<NWLockViewControllerDelegate>(weakSelf));
        passcode->setPasscodeValidateDelegate(std::weak_ptr<NWLockPasscodeValidateDelegate>(weakSelf));
        passcode->setVibrationFeedback(configHost_->vibrationFeedback());
        passcode->setRandomDialpad(configHost_->randomPasscodeDialpad());
        nav = passcodeNav;
        screen = passcode;
    } else {
        return false;
    }

    // The blur setting picks which derived picture is used; without a custom lock screen no
    // background is set.
    if (configHost_->customLockScreen()) {
        screen->setBackgroundImage(screenImage(configHost_->blurLockScreenBackgroundEnabled()
                                                   ? configHost_->darkenedAndBluredLockScreenImage()
                                                   : configHost_->darkenedLockScreenImage()));
    }
    screen->setAuthEmail(configHost_->authEmail().value_or(std::string()));
    // Re-read here because the settings may have changed since updateConfig.
    touchIdEnabled_ = QVTouchIdController::doesDeviceSupportTouchId() && configHost_->unlockWithTouchIdEnabled();
    screen->setTouchIdEnabled(touchIdEnabled_);

    // Held weakly: the window owns the navigation controller and through it the screen, so the
    // reference empties once the window is released.
    lockViewController_ = screen;
    auto window = QVTLockWindow::initWithFrame(UIKit::UIScreen::mainScreen()->bounds());
    window->setRootViewController(nav);
    topWindow_ = std::move(window);
    return true;
}

void QVTController::showLockWindowForBundleIdReasonAtUnlockSucceeded(const std::string& bundleId,
                                                                     QVTLaunchReason reason, QVTCallback succeeded) {
    showLockWindowForBundleIdReasonAtUnlockSucceededAtUnlockFailed(bundleId, reason, std::move(succeeded), nullptr);
}

void QVTController::showLockWindowForBundleIdReasonAtUnlockSucceededAtUnlockFailed(const std::string& bundleId,
                                                                                   QVTLaunchReason reason,
                                                                                   QVTCallback succeeded,
                                                                                   QVTCallback failed) {
    // The callbacks of a window still shown are replaced, so only the newest request's launch can
    // run.
    launchReason_ = reason;
    launchCallback_ = std::move(succeeded);
    unlockFailedCallback_ = std::move(failed);
    // A delayed watch start of an earlier window is not this one's.
    Foundation::RunLoop::main().cancelPreviousPerformRequests(touchIdStartTarget());

    // A fading window is never taken up again: it gets a new one.
    const bool fading = topWindow_ && topWindow_ == fadingWindow_;
    // The existing window is reused when it is not fading and its screen is alive; otherwise a new
    // one is built. For a fading window both references are dropped first, so a failed rebuild
    // cannot fall back to it.
    if (!topWindow_ || fading || !lockViewController_.lock()) {
        if (fading) {
            topWindow_.reset();
            lockViewController_.reset();
        }
        loadLockWindow();
    }
    auto screen = lockViewController_.lock();
    // loadLockWindow may have failed, leaving no window, no screen or the fading one; nothing is
    // shown then and the callbacks just stored stay stored.
    if (!topWindow_ || !screen || topWindow_ == fadingWindow_) {
        ZLOG_WARN(kNoLockWindowFormat, bundleId);
        return;
    }

    if (auto name = QVTHelper::appNameOfBundleIdentifier(bundleId)) screen->setCustomTitle(*name);
    screen->setAppIcon(QVTHelper::iconOfBundleIdentifier(bundleId));
    // Set on every show, since a reused window may last have been shown for another reason.
    topWindow_->setWindowLevel(windowLevelForReason(reason));
    topWindow_->makeKeyAndVisible();

    if (!touchIdEnabled_ || !touchIdController_) return;
    // At an activation the fingerprint watch starts after kTouchIdStartDelay; the next show or
    // dismissal cancels that start, and startTouchIdMonitoring checks the window still shows.
    if (reason == QVTLaunchReasonActivated) {
        std::weak_ptr<QVTController> weakSelf = weak_from_this();
        Foundation::RunLoop::main().performAfterDelay(touchIdStartTarget(), kTouchIdStartDelay, [weakSelf] {
            if (auto self = weakSelf.lock()) self->startTouchIdMonitoring();
        });
    } else {
        touchIdController_->startMonitoringEvents();
    }
}

bool QVTController::isLockWindowShowing() const {
    // A window counts while it exists and is not hidden, so a fading window still counts.
    const auto shown = [](const std::shared_ptr<QVTLockWindow>& window) { return window && !window->isHidden(); };
    return shown(topWindow_) || shown(fadingWindow_);
}

// Used by the delayed start: the watch begins only if a lock window still shows.
void QVTController::startTouchIdMonitoring() {
    if (touchIdController_ && isLockWindowShowing()) touchIdController_->startMonitoringEvents();
}

// Null does nothing; otherwise the window is removed, loses key status and is hidden, but stays
// owned by whoever holds it.
void QVTController::takeDown(const std::shared_ptr<QVTLockWindow>& window) {
    if (!window) return;
    window->removeFromSuperview();
    window->resignKeyWindow();
    window->setHidden(true);
}

void QVTController::dismissLockWindowOnUnlockSuccess() {
    // The watch stops first, so no further match reaches this method during the takedown.
    Foundation::RunLoop::main().cancelPreviousPerformRequests(touchIdStartTarget());
    if (touchIdController_) touchIdController_->stopMonitoringEvents();

    if (!topWindow_) {
        // Nothing was answered: nothing is let through (no skip flag, no launch, no period).
        Services::Analytics::sendEvent(kAnalyticsExceptionCategory, kAnalyticsSuccessAction, kAnalyticsNoWindowLabel);
        return;
    }
    // After an unlock at a launch or switch, the activation that follows is not locked again; an
    // unlock at an activation sets nothing.
    if (launchReason_ != QVTLaunchReasonActivated) setSkipNextActivatedLock(true);

    auto window = std::move(topWindow_);
    topWindow_.reset();
    lockViewController_.reset();
    takeDown(window);
    // A success during a fade takes the fading window down here and forgets it, so the fade's
    // completion returns without a second takedown.
    if (window == fadingWindow_) fadingWindow_.reset();
    window.reset();  // releases the window and its lock screen

    // The launch is let through once.
    QVTCallback launch = std::move(launchCallback_);
    // The callback is taken out and both members cleared before it runs, so a callback that opens
    // a new lock window keeps that window's callbacks.
    launchCallback_ = nullptr;
    unlockFailedCallback_ = nullptr;
    if (launch) launch();

    // The delay period starts only after the launch has been let through.
    startDelayLockPeriodIfEnabled();
}

void QVTController::dismissLockWindowOnUnlockFail() {
    // A cancel while this window already fades (or after a success took it down
    // during the fade) does nothing.
    if (gDismissingLockWindow && (!topWindow_ || topWindow_ == fadingWindow_)) return;
    // isDismissingLockWindow reports this until finishFadeOut clears it.
    gDismissingLockWindow = true;

    QVTCallback failed = std::move(unlockFailedCallback_);
    // Both callbacks are cleared, so neither the launch nor a second failure callback can run
    // later.
    unlockFailedCallback_ = nullptr;
    launchCallback_ = nullptr;  // the held launch never runs
    if (failed) failed();

    Foundation::RunLoop::main().cancelPreviousPerformRequests(touchIdStartTarget());
    if (touchIdController_) touchIdController_->stopMonitoringEvents();

    // An earlier fade still running (its window was replaced by this one) ends now.
    if (fadingWindow_ && fadingWindow_ != topWindow_) takeDown(fadingWindow_);
    // The window stays topWindow_ while fading; equal pointers are what the show path and the
    // guard above treat as a fade in progress.
    fadingWindow_ = topWindow_;

    std::weak_ptr<QVTController> weakSelf = weak_from_this();
    std::weak_ptr<QVTLockWindow> fading = fadingWindow_;
    UIKit::UIView::animateWithDuration(
        kDismissFadeDuration,
        [fading] {
            // Both blocks hold the window weakly, so a window released meanwhile is skipped.
            if (auto window = fading.lock()) window->setAlpha(0);
        },
        [weakSelf, fading](bool) {
            if (auto self = weakSelf.lock()) self->finishFadeOut(fading.lock());
        });
}

void QVTController::finishFadeOut(const std::shared_ptr<QVTLockWindow>& window) {
    // A later cancel took the fade over: that one finishes.
    if (fadingWindow_ != window) return;
    if (!topWindow_) {
        // The window was already taken down (a success during the fade), or there was none.
        Services::Analytics::sendEvent(kAnalyticsExceptionCategory, kAnalyticsFailAction, kAnalyticsNoWindowLabel);
    }
    // topWindow_ is cleared only if it is still the faded window; a window shown meanwhile keeps
    // its place.
    if (window && topWindow_ == window) {
        topWindow_.reset();
        lockViewController_.reset();
    }
    // takeDown ignores null, and the flag is cleared even when the window is already gone.
    takeDown(window);
    fadingWindow_.reset();
    gDismissingLockWindow = false;
}

// ---- The kit's delegate operations ---------------------------------------------------

void QVTController::NWLockViewControllerDidEnterPasscode(const std::shared_ptr<NWPasscodeLockViewController>&) {
    // A passcode accepted by the screen ends as a success; its cancel below ends as a failure.
    dismissLockWindowOnUnlockSuccess();
}

void QVTController::NWLockViewControllerDidCancel(const std::shared_ptr<NWPasscodeLockViewController>&) {
    dismissLockWindowOnUnlockFail();
}

void QVTController::NWPatternLockViewControllerDidDrawPattern(const std::shared_ptr<NWPatternLockViewController>&) {
    dismissLockWindowOnUnlockSuccess();
}

void QVTController::NWPatternLockViewControllerDidCancel(const std::shared_ptr<NWPatternLockViewController>&) {
    dismissLockWindowOnUnlockFail();
}

// Compares the NWUtil::sha1WithString digest of the input with the stored digest; no settings or
// no stored code rejects every input.
bool QVTController::isInputedPasscodeCorrect(const std::string& passcode) {
    if (!configHost_) return false;
    const auto& stored = configHost_->passcode();
    return stored && NWUtil::sha1WithString(passcode) == *stored;
}

bool QVTController::isPatternCodeCorrect(const std::string& patternCode) {
    if (!configHost_) return false;
    const auto& stored = configHost_->patternCode();
    return stored && NWUtil::sha1WithString(patternCode) == *stored;
}

// Returns the default code even when storing it failed, and an empty string when none is
// configured; any failure is logged.
std::string QVTController::resetPasscode() {
    const auto code = QVTConfigHost::defaultPascode();
    if (!code || !configHost_ || !configHost_->storePasscode(*code)) ZLOG_ERROR("{}", kStorePasscodeFailedMessage);
    return code.value_or(std::string());
}

std::string QVTController::resetPatternCode() {
    const auto code = QVTConfigHost::defaultPattern();
    if (!code || !configHost_ || !configHost_->storePatternCode(*code)) ZLOG_ERROR("{}", kStorePatternFailedMessage);
    return code.value_or(std::string());
}

// ---- The controller's own fingerprint watch ---------------------------------------------

void QVTController::onTouchIdMatched() { dismissLockWindowOnUnlockSuccess(); }

// Without a window a mismatch is ignored; otherwise the screen shows its failure state and the
// window stays.
void QVTController::onTouchIdNotmatched() {
    if (!topWindow_) return;
    if (auto screen = lockViewController_.lock()) screen->showUnlockFailedForTouchId();
}

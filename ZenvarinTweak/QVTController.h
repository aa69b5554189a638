#pragma once
// The agent's lock controller: one per home-screen process, reached through
// `sharedInstance`. It answers whether an app must be unlocked before it comes to the
// front (and whether its app-switcher picture must be hidden), and keeps the state
// those answers read:
//
//   - the one-time exception the settings app asks for ("OpenApp") before it opens a
//     locked app itself, which lapses when no launch spends it within a few seconds;
//   - the skip-next-activation flag, set by a successful unlock at an icon tap or in
//     the switcher so that the activation which follows does not ask again;
//   - the delay-lock period after an unlock, ended by its timer or `resetDelayLock`;
//   - the safe Wi-Fi state;
//   - the lock-status icon in the status bar, refreshed whenever these change.
//
// The replaced home-screen methods call the three decisions:
//
//   if (QVTController::needToLockWithConfigHostForReason(bundleId, gConfigHost,
//                                                         QVTLaunchReasonIconTap)) { ...lock window... }
//
// The decisions take the settings reader as an argument but read the safe Wi-Fi and
// delay-period flags from the shared controller.
//
// The same object owns the lock window and is the lock screen's delegate: that half is
// built on top of this one (see "Lock window" below) and reaches the decision state
// only through the operations marked for it.
//
// Main thread only. Only the creation of the shared instance is locked.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ProductCommon/NWLock/NWLockPasscodeValidateDelegate.h"
#include "ProductCommon/NWLock/NWLockViewController.h"
#include "ProductCommon/NWLock/NWLockViewControllerDelegate.h"
#include "ProductCommon/NWLock/NWPatternLockPatternValidateDelegate.h"
#include "ProductCommon/NWLock/NWPatternLockViewControllerDelegate.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "ProductCommon/QVTouchIdController.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "ZenvarinTweak/QVTConfigHost.h"
#include "ZenvarinTweak/QVTLockWindow.h"

// Why a lock window is asked for.
enum QVTLaunchReason : unsigned {
    QVTLaunchReasonIconTap = 0,     // a tap on the app's home-screen icon
    QVTLaunchReasonAppSwitcher = 1, // the app chosen in the app switcher
    QVTLaunchReasonActivated = 2,   // the app became active any other way; it is already up
    QVTLaunchReasonNone = 3,        // nothing has asked yet
};

// A block the lock window runs after it is answered (the held launch, the failure action).
using QVTCallback = std::function<void()>;

class QVTController : public std::enable_shared_from_this<QVTController>,
                      public NWLockViewControllerDelegate,
                      public NWLockPasscodeValidateDelegate,
                      public NWPatternLockViewControllerDelegate,
                      public NWPatternLockPatternValidateDelegate,
                      public QVTouchIdControllerDelegate {
public:
    // The settings app locks itself; the agent never locks it. Its bundle identifier
    // is also the name of its settings domain.
    static constexpr const char* kSettingsAppBundleId = QVSettings::kDomain;

    // Created on first use, under a lock.
    static std::shared_ptr<QVTController> sharedInstance();

    // ---- Decisions ---------------------------------------------------------------

    // The plain decision, in this order, the first test that answers ending it:
    //   1. locking off: no;  2. the settings app itself: no;  3. not locked: no;
    //   4. a pending one-time exception (one that has not lapsed, below) is cleared
    //      (whatever app it names); if it named this app: no;  5. in safe Wi-Fi: no;  6. yes, unless a delay-lock
    //      period runs.
    // No settings reader: no (logged).
    static bool needToLockWithConfigHost(const std::string& bundleId,
                                         const std::shared_ptr<QVTConfigHost>& configHost);
    // For a launch or an activation: a reason-2 decision while the skip-next-activation
    // flag is set clears the flag and answers no without reaching the plain decision
    // (a pending exception stays); every other decision is the plain one, taken once
    // a pending re-read of the locked-apps list is in force
    // (QVTConfigHost::waitForPendingLockedAppsRead).
    static bool needToLockWithConfigHostForReason(const std::string& bundleId,
                                                  const std::shared_ptr<QVTConfigHost>& configHost,
                                                  QVTLaunchReason reason);
    // For an app-switcher picture: no while "HideSnapshot" is off (nothing else is
    // touched), else the plain decision.
    static bool needToHideSnapshotForWithConfigHost(const std::string& bundleId,
                                                    const std::shared_ptr<QVTConfigHost>& configHost);

    // ---- Start-up ----------------------------------------------------------------

    // Stores the settings reader and sets touchIdEnabled (device support and
    // "UnlockWithTouchID"). Called once by the library's start-up.
    void updateConfig(std::shared_ptr<QVTConfigHost> configHost);
    // The deferred start-up step (next turn of the main run loop): evaluates safe Wi-Fi
    // once, which also first shows the status-bar icon, and starts watching Wi-Fi.
    void tweakDidLoad();

    // ---- State the app's messages and the hooks change ----------------------------

    // "OpenApp": the next plain decision that reaches the exception test lets this app
    // through. A new call replaces a pending identifier and starts its time again.
    // An exception that no decision spent within kSkipLockingLifetime seconds (by the
    // run loop's clock) lapses, logged: a launch the settings app asked for but that
    // never came cannot let a later launch of the app through by another road.
    static constexpr double kSkipLockingLifetime = 5.0;
    void skipLockingForNextAppLaunchingWithBundleId(const std::string& bundleId);

    // Safe Wi-Fi evaluation: in safe Wi-Fi exactly when "DislockInSafeWifi" is on, a
    // local Wi-Fi network is reachable and its name is in the safe list (exact,
    // case-sensitive; no name is never safe).
    void refreshDislockInSafeWifi();
    // The Wi-Fi monitor's change handler: the same evaluation.
    void wifiReachabilityChanged();

    // Ends a running delay-lock period at once (cancelling its timer). Called for
    // "PreferencesChanged" of "LockStatus", "DelayLockStatus", "DelayLockSeconds" and
    // when the device locks.
    void resetDelayLock();
    // The delay-lock timer's target.
    void delayLockPeroidExpired();

    // The status-bar rule: with "LockStatus" and "StatusBarIcon" both on the item shows,
    // "ZenvarinOn" unless a delay period runs, safe Wi-Fi is joined or the locked-apps
    // list could not be read (QVTConfigHost::lockedAppsUnreadable) ("ZenvarinOff");
    // otherwise it is hidden.
    void refreshLockStatusBarItem();

    // ---- Properties ----------------------------------------------------------------

    const std::shared_ptr<QVTConfigHost>& configHost() const { return configHost_; }
    QVTLaunchReason launchReason() const { return launchReason_; }
    void setLaunchReason(QVTLaunchReason reason) { launchReason_ = reason; }
    bool touchIdEnabled() const { return touchIdEnabled_; }
    void setTouchIdEnabled(bool enabled) { touchIdEnabled_ = enabled; }
    bool inDelayLockPeriod() const { return inDelayLockPeriod_; }
    // Stores the flag, then refreshes the status-bar icon (even when unchanged).
    void setInDelayLockPeriod(bool inPeriod);
    bool inSafeWifi() const { return inSafeWifi_; }
    // Stores the flag, then refreshes the status-bar icon (even when unchanged).
    void setInSafeWifi(bool inSafeWifi);
    const std::shared_ptr<SystemConfiguration::Reachability>& wifiReachability() const { return wifiReachability_; }

    // The pending one-time exception, if any and not lapsed (read-only view of the
    // one-shot state).
    static std::optional<std::string> skipLockingBundleId();

    // ---- For the lock window -------------------------------------------------------
    //
    // The lock-window half of this class (the window, the kit's delegate operations,
    // the Touch ID watch, the held launch and failure callbacks) is added here. It:
    //   - adds its base classes (the kit's and QVTouchIdControllerDelegate's delegate
    //     interfaces) and its members in the section at the end of the class;
    //   - creates what needs a weak reference to the controller (the Touch ID
    //     controller) in `init()`, which runs right after construction;
    //   - on a successful unlock calls `setSkipNextActivatedLock(true)` when the
    //     launchReason is not QVTLaunchReasonActivated, before it lets the launch go on,
    //     and `startDelayLockPeriodIfEnabled()` after;
    //   - schedules its own delayed calls with a target of its own, never
    //     `delayLockTimerTarget()`, because cancelling is per target.

    // The skip-next-activation flag (the next reason-2 decision of any app spends it).
    static bool skipNextActivatedLock();
    static void setSkipNextActivatedLock(bool skip);
    // With "DelayLockStatus" on: cancels a pending end of the period, schedules the end
    // after "DelayLockSeconds" on the main run loop and enters the period. Whether a
    // period was started.
    bool startDelayLockPeriodIfEnabled();
    // The target the delay-lock timer is scheduled and cancelled with.
    const void* delayLockTimerTarget() const { return &delayLockTimerToken_; }

    // ---- Lock window ------------------------------------------------------------------
    //
    // A lock window holds the kit's passcode or pattern lock screen ("LockType" 0 or 1),
    // built from the settings app's bundle, titled with the app's name, at a level by
    // the reason (switcher and activation: UIWindowLevelAlert - 1; icon tap and none:
    // UIWindowLevelStatusBar - 10). The controller is the screen's delegate and judges
    // the codes; its own Touch ID controller watches the sensor while the window shows.
    //
    //   controller->showLockWindowForBundleIdReasonAtUnlockSucceeded(
    //       bundleId, QVTLaunchReasonIconTap, [=] { launch(); });
    //
    // A correct code or a matching finger takes the window down at once and runs the
    // held launch, once: the block is cleared as it runs. Cancel (the screen's button,
    // Home, the device locking) runs the failure block once and fades the window out
    // over 0.2 seconds; the held launch is dropped. The 1.0-second delayed start of the
    // fingerprint watch of an activation is cancelled when the window goes or starts to
    // fade. A show while a window fades builds a new window; the fade ends only its own.

    static constexpr double kLockWindowLevelAboveAlertOffset = -1;   // reasons 1 and 2
    static constexpr double kLockWindowLevelStatusBarOffset = -10;   // reasons 0 and 3
    static constexpr double kTouchIdStartDelay = 1.0;                // reason 2
    static constexpr double kDismissFadeDuration = 0.2;

    static constexpr const char* kPasscodeScreenName = "QVAppLaunchPasscodeLockViewController";
    static constexpr const char* kPatternScreenName = "QVAppLaunchPatternLockViewController";
    static constexpr const char* kLoadStoryboardFailedFormat = "Fail to load storyboard from {}!";
    static constexpr const char* kStorePasscodeFailedMessage = "Fail to store new Passcode";
    static constexpr const char* kStorePatternFailedMessage = "Fail to store new PatternCode";
    static constexpr const char* kAnalyticsExceptionCategory = "exception";
    static constexpr const char* kAnalyticsSuccessAction = "dismissLockWindowOnUnlockSuccess";
    static constexpr const char* kAnalyticsFailAction = "dismissLockWindowOnUnlockFail";
    static constexpr const char* kAnalyticsNoWindowLabel = "topWindow_is_nil";

    // The window level for a reason.
    static double windowLevelForReason(QVTLaunchReason reason);

    // Stores the reason and the two blocks (replacing earlier ones), builds a window
    // when none is loaded (or the loaded one fades or lost its screen), then titles it,
    // gives it the icon, sets its level, makes it key and visible and starts the
    // fingerprint watch (after 1.0 s for an activation). No window could be built:
    // nothing shows and the blocks stay stored.
    void showLockWindowForBundleIdReasonAtUnlockSucceededAtUnlockFailed(const std::string& bundleId,
                                                                        QVTLaunchReason reason,
                                                                        QVTCallback succeeded, QVTCallback failed);
    void showLockWindowForBundleIdReasonAtUnlockSucceeded(const std::string& bundleId, QVTLaunchReason reason,
                                                          QVTCallback succeeded);
    // Builds a new lock window from the settings app's bundle and the settings; false
    // (nothing changed) when the bundle or its storyboard is missing (logged) or
    // "LockType" is neither 0 nor 1.
    bool loadLockWindow();
    // A window is loaded and not hidden (its fade-out included).
    bool isLockWindowShowing() const;
    // The delayed start of the fingerprint watch: starts it while a window shows.
    void startTouchIdMonitoring();
    void dismissLockWindowOnUnlockSuccess();
    void dismissLockWindowOnUnlockFail();

    std::shared_ptr<QVTLockWindow> topWindow() const { return topWindow_; }
    // The window fading out after a cancel, until its fade completes.
    std::shared_ptr<QVTLockWindow> fadingWindow() const { return fadingWindow_; }
    std::shared_ptr<NWLockViewController> lockViewController() const { return lockViewController_.lock(); }
    const std::shared_ptr<QVTouchIdController>& touchIdController() const { return touchIdController_; }
    bool hasLaunchCallback() const { return static_cast<bool>(launchCallback_); }
    bool hasUnlockFailedCallback() const { return static_cast<bool>(unlockFailedCallback_); }
    // While a cancel's fade-out runs.
    static bool isDismissingLockWindow();

    // NWLockViewControllerDelegate
    bool respondsToNWLockViewControllerDidEnterPasscode() const override { return true; }
    void NWLockViewControllerDidEnterPasscode(const std::shared_ptr<NWPasscodeLockViewController>& controller) override;
    bool respondsToNWLockViewControllerDidCancel() const override { return true; }
    void NWLockViewControllerDidCancel(const std::shared_ptr<NWPasscodeLockViewController>& controller) override;
    // NWLockPasscodeValidateDelegate: the code's digest against the stored "Passcode".
    bool isInputedPasscodeCorrect(const std::string& passcode) override;
    bool respondsToResetPasscode() const override { return true; }
    // Stores the default passcode and returns it, even when the write fails (logged).
    std::string resetPasscode() override;
    // NWPatternLockViewControllerDelegate
    bool respondsToNWPatternLockViewControllerDidDrawPattern() const override { return true; }
    void NWPatternLockViewControllerDidDrawPattern(const std::shared_ptr<NWPatternLockViewController>& controller) override;
    bool respondsToNWPatternLockViewControllerDidCancel() const override { return true; }
    void NWPatternLockViewControllerDidCancel(const std::shared_ptr<NWPatternLockViewController>& controller) override;
    // NWPatternLockPatternValidateDelegate: the code's digest against "PatternCode".
    bool isPatternCodeCorrect(const std::string& patternCode) override;
    bool respondsToResetPatternCode() const override { return true; }
    std::string resetPatternCode() override;
    // QVTouchIdControllerDelegate (the controller's own watch)
    void onTouchIdMatched() override;
    void onTouchIdNotmatched() override;

    // ---- Tests ---------------------------------------------------------------------

    // Forgets the shared instance (stopping its Wi-Fi notifier and timer) and the
    // one-shot state, as at a fresh start of the process.
    static void resetForTesting();

    ~QVTController();
    QVTController(const QVTController&) = delete;
    QVTController& operator=(const QVTController&) = delete;

private:
    struct ConstructionKey {};

public:
    explicit QVTController(ConstructionKey);

private:
    // The second step of creation, with the controller already shared.
    void init();

    std::shared_ptr<QVTConfigHost> configHost_;
    QVTLaunchReason launchReason_ = QVTLaunchReasonNone;
    bool touchIdEnabled_ = false;
    bool inDelayLockPeriod_ = false;
    bool inSafeWifi_ = false;
    std::shared_ptr<SystemConfiguration::Reachability> wifiReachability_;
    char delayLockTimerToken_ = 0;  // its address is the delay-lock timer's target

    // ---- Lock window: members of the lock-window half go here ----------------------
    // Drops a window from the screen (hidden, no longer key).
    static void takeDown(const std::shared_ptr<QVTLockWindow>& window);
    // The end of a cancel's fade-out of `window` (null: there was no window to fade).
    void finishFadeOut(const std::shared_ptr<QVTLockWindow>& window);
    const void* touchIdStartTarget() const { return &touchIdStartToken_; }

    std::shared_ptr<QVTLockWindow> topWindow_;
    std::shared_ptr<QVTLockWindow> fadingWindow_;
    std::weak_ptr<NWLockViewController> lockViewController_;
    std::shared_ptr<QVTouchIdController> touchIdController_;
    QVTCallback launchCallback_;
    QVTCallback unlockFailedCallback_;
    char touchIdStartToken_ = 0;  // its address is the target of the delayed Touch ID start
};

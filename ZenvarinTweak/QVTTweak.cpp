/*
 * Starts the agent inside the home-screen process and replaces the home-screen methods that let
 * the lock controller intercept app launches, Home presses, gestures and snapshots. start() runs
 * its steps once, and it must create gConfigHost before the log-level, analytics, controller and
 * message-server steps that read it. hooksForSystem picks a table for the running system, and
 * installHooksForSystem saves each replaced implementation into savedImplementations() and records
 * it in replacedMethods(). Each replacement asks QVTController and gConfigHost whether to lock. It
 * then hands the call on, holds it in a callback until unlock, or runs it and shows a lock window
 * that returns to the home screen on failure. Device-lock notifications set gLastDeviceUnlockTime
 * for the Home-press grace, and resetForTesting undoes start() in reverse.
 */
#include "ZenvarinTweak/QVTTweak.h"

#include <functional>
#include <utility>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Services/Analytics.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/SpringBoard/SpringBoardRuntime.h"
#include "Platform/Substrate/DarwinNotifications.h"
#include "Platform/Substrate/Substrate.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIView.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVLogFormatter.h"
#include "ProductCommon/QVLogging.h"
#include "ZenvarinTweak/QVTAppSnapshotController.h"
#include "ZenvarinTweak/QVTController.h"
#include "ZenvarinTweak/QVTCrashHandler.h"
#include "ZenvarinTweak/QVTFakeSnapshotImageView.h"
#include "ZenvarinTweak/QVTHelper.h"

namespace QVTTweak {

using Foundation::Args;
using Foundation::Method;
using Foundation::Object;
using ObjectPtr = std::shared_ptr<Foundation::Object>;

// ---- Globals ----------------------------------------------------------------------------
//
// The load-time constructor calls start() while the library's own initialisers may not
// have run yet (their order against the constructor depends on how the library was
// linked). So every global that start() touches is constant-initialised (constinit:
// the compiler refuses a dynamic initialiser), and what cannot be is a function-local
// static, built on first use.

constinit std::shared_ptr<QVTConfigHost> gConfigHost;
// Created in step 8 with the settings reader; resetForTesting stops its server before releasing
// it.
constinit std::shared_ptr<QVTCommunicator> gCommunicator;
// checkPoint reads this on every call, so checkpoint lines appear only once start() has set a mask
// that includes the debug flag; resetForTesting puts back kMaskDefault.
constinit unsigned gLogLevel = Log::kMaskDefault;
// With 0, withinDeviceUnlockGrace is true only while the clock itself reads 1.0 or less: at now =
// 5.0, 5.0 − 0 > 1.0 gives no grace.
constinit double gLastDeviceUnlockTime = 0;

// A function-local static, so the first caller builds it whatever the initialiser order.
// restoreReplacedMethods assigns a fresh value into this same object, so pointers kept in
// HookEntry and Replaced stay valid.
SavedImplementations& savedImplementations() {
    static SavedImplementations saved;
    return saved;
}

namespace {

// System boundaries by Foundation version number.
constexpr double kLastUnsupportedFoundationVersion = Foundation::Device::kFoundationVersionUnsupported;  // 890.1
// Each constant is the last value of its range, and systemVersionForFoundationVersion compares
// with a strict >, so exactly 993.0 is iOS 6 while anything above it is iOS 7.
constexpr double kLastIOS6FoundationVersion = Foundation::Device::kFoundationVersionIOS6;                // 993.0
constexpr double kLastIOS7FoundationVersion = Foundation::Device::kFoundationVersionIOS7;                // 1047.25

// Strings rather than numbers because they only fill kCheckPointFormat; the "13-n" lines mark
// which branch the workspace-activated replacement took.
constexpr const char* kCheckPointIconLaunch = "5";
constexpr const char* kCheckPointIconLaunchIOS6 = "0";
constexpr const char* kCheckPointMenuDownPrivate = "1";
constexpr const char* kCheckPointMenuUpPrivate = "2";
constexpr const char* kCheckPointMenuDown = "3";
constexpr const char* kCheckPointMenuUp = "4";
constexpr const char* kCheckPointWillActivate = "6";
constexpr const char* kCheckPointSwitcherApplication = "7";
constexpr const char* kCheckPointSwitcherLayout = "8";
constexpr const char* kCheckPointSystemGesture = "9";
constexpr const char* kCheckPointGestureSnapshot = "10";
constexpr const char* kCheckPointSliderSnapshot = "11";
constexpr const char* kCheckPointSwitcherSnapshot = "12";
constexpr const char* kCheckPointActivated = "13";
constexpr const char* kCheckPointActivatedPass = "13-1";
constexpr const char* kCheckPointActivatedLock = "13-2";
constexpr const char* kCheckPointActivatedCancelled = "13-3";
// Filled with the class name, then the selector, after each successful replacement.
constexpr const char* kLogInstalledHook = "Replaced -[{} {}]";
// Logged when a receiver has no owning shared_ptr: the call is then handed on at once instead of
// being held for the lock window.
constexpr const char* kLogNotSharedReceiver = "-[{} {}] on an object that is not shared: not held back";

// gStarted is set on entry and gInstalled only at the end, so a start() that stopped at the
// version gate keeps returning false until resetForTesting.
constinit bool gStarted = false;
constinit bool gInstalled = false;
// -1 means no registration; resetForTesting cancels the token only when it is 0 or more.
constinit int gLockStateToken = -1;
// Only its address matters: it is the identity passed to performAfterDelay and later to
// cancelPreviousPerformRequests.
constinit char gDeferredStartTarget = 0;  // its address is the deferred start's target

// What installHooks replaced, so that tests can put the home screen back.
struct Replaced {
    Foundation::Class* cls;
    Foundation::Selector selector;
    // Points into savedImplementations(), whose slot is cleared on restore, so the restore loop
    // checks it before use.
    SavedMethod* saved;
};
// Appended in install order; restoreReplacedMethods walks it backwards.
std::vector<Replaced>& replacedMethods() {
    static std::vector<Replaced> replaced;
    return replaced;
}

// ---- Small helpers ---------------------------------------------------------------------

void checkPoint(const char* number) {
    // Tested before formatting so that checkpoints cost nothing when debug logging is off.
    if ((gLogLevel & Log::Debug) == 0) return;
    Log::writef(Log::Debug, kCheckPointFormat, number);
}

// Both the unlock time and the grace test use this same clock, so their difference is in its
// seconds.
double mediaTime() { return Foundation::Clock::shared()->now(); }

// The home screen's own implementation; a replacement that finds none (the method was
// never replaced, or the agent was reset) cannot hand the call on: logged as an error.
std::any callSaved(const SavedMethod& saved, Object& self, const Args& args) {
    // An empty Method means the slot was never filled or was cleared by restoreReplacedMethods;
    // the caller then gets an empty std::any as its result.
    if (!saved.implementation) {
        ZLOG_ERROR(kMissingOriginalFormat, saved.className, saved.selector);
        return {};
    }
    return saved.implementation(self, args);
}

template <typename T>
std::optional<T> anyAs(const std::any& value) {
    // The pointer form of any_cast yields null on a type mismatch instead of throwing, so a result
    // of any other type becomes nullopt.
    if (const T* typed = std::any_cast<T>(&value)) return *typed;
    return std::nullopt;
}

// A non-empty string the object answers `selector` with; nothing when it does not
// answer it (or answers nil).
std::optional<std::string> stringFromSelector(const ObjectPtr& object, const char* selector) {
    // Any answer that is not a std::string, including an empty std::any, becomes nothing, as does
    // an empty string.
    auto text = anyAs<std::string>(NWUtil::safePerformSelector(selector, object));
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// Null when the object is not owned by a shared_ptr; callers then log kLogNotSharedReceiver rather
// than hold the call back.
ObjectPtr sharedSelf(Object& self) { return self.weak_from_this().lock(); }

std::shared_ptr<QVTController> controller() { return QVTController::sharedInstance(); }

bool lockForReason(const std::string& bundleId, QVTLaunchReason reason) {
    return QVTController::needToLockWithConfigHostForReason(bundleId, gConfigHost, reason);
}

// A callback that runs the home screen's implementation with the arguments it was
// given, on the same object: a launch held back until an unlock.
QVTCallback heldBack(SavedMethod saved, ObjectPtr self, Args args) {
    // The SavedMethod is captured by value, so a later reset of savedImplementations() does not
    // empty this callback's copy. Holding self keeps the receiver alive until the callback runs or
    // is dropped.
    return [saved = std::move(saved), self = std::move(self), args = std::move(args)] {
        if (self) callSaved(saved, *self, args);
    };
}

// The checkpoint text is kept as a bare pointer, so it must outlive the callback; the callers pass
// string constants.
QVTCallback returnToSpringBoard(std::string bundleId, const char* checkPointLine = nullptr) {
    return [bundleId = std::move(bundleId), checkPointLine] {
        if (checkPointLine) checkPoint(checkPointLine);
        QVTHelper::returnToSpringBoardFromApp(bundleId);
    };
}

// The snapshot view's image view in `ivar`, when it holds one.
std::shared_ptr<UIKit::UIImageView> imageViewInIvar(const ObjectPtr& snapshotView, const char* ivar) {
    // hasIvar is checked first so that MSHookIvar is only asked for an ivar the object has; a null
    // slot pointer or an empty slot both give nullptr.
    if (!snapshotView || !snapshotView->hasIvar(ivar)) return nullptr;
    auto imageView = Substrate::MSHookIvar<std::shared_ptr<UIKit::UIImageView>>(snapshotView.get(), ivar);
    return imageView ? *imageView : nullptr;
}

void coverWithCard(const std::shared_ptr<UIKit::UIImageView>& imageView, const std::string& bundleId) {
    if (!imageView) return;
    // The card is made at the image view's own bounds size and replaces its image in place.
    imageView->setImage(QVTAppSnapshotController::fakeSnapshotWithSizeAppBundleId(imageView->bounds().size, bundleId));
}

// The Home press replacements. With `grace`, a press that comes within a second of a
// device unlock is let through untouched.
std::any menuButtonDown(const char* checkPointLine, const SavedMethod& saved, bool grace, Object& self, const Args& args) {
    // With the lock window showing and no grace, the press is swallowed: the original is not
    // called. Example: unlocked at 10.0, a press at 10.6 reaches the original; a press at 11.2 is
    // dropped.
    checkPoint(checkPointLine);
    const bool inGrace = grace && withinDeviceUnlockGrace();
    if (!inGrace && controller()->isLockWindowShowing()) return {};  // swallowed
    return callSaved(saved, self, args);
}

// Unlike the down press, the up press still reaches the original after dismissing a showing lock
// window as a failed unlock.
std::any menuButtonUp(const char* checkPointLine, const SavedMethod& saved, bool grace, Object& self, const Args& args) {
    checkPoint(checkPointLine);
    const bool inGrace = grace && withinDeviceUnlockGrace();
    auto lockController = controller();
    if (!inGrace && lockController->isLockWindowShowing()) lockController->dismissLockWindowOnUnlockFail();
    return callSaved(saved, self, args);
}

// ---- Hooking ---------------------------------------------------------------------------

struct HookEntry {
    const char* className;
    const char* selector;
    // A function pointer that builds the Method when installHooksForSystem asks for it.
    Method (*replacement)();  // made on use, so that the table can be constant
    SavedMethod* saved;
    // Skipped by installHooksForSystem unless isPad is true.
    bool padOnly;
};

// Each instantiation is a plain stateless function, so a HookEntry needs only its address.
template <std::any (*F)(Object&, const Args&)>
Method replacementOf() {
    return Method(F);
}

// The order of each returned list is the install order. Unsupported gets an empty list, so nothing
// is replaced.
std::vector<HookEntry> hooksForSystem(SystemVersion version) {
    SavedImplementations& saved = savedImplementations();
    const HookEntry menuDownPrivate{SB::kSpringBoard, SB::kMenuButtonDownPrivate,
                                   replacementOf<SpringBoard_menuButtonDownPrivate>,
                                   &saved.springBoardMenuButtonDownPrivate, false};
    const HookEntry menuUpPrivate{SB::kSpringBoard, SB::kMenuButtonUpPrivate,
                                 replacementOf<SpringBoard_menuButtonUpPrivate>,
                                 &saved.springBoardMenuButtonUpPrivate, false};
    const HookEntry iconLaunch{SB::kSBApplication, SB::kIconLaunchFromLocation,
                              replacementOf<SBApplication_iconLaunchFromLocation>,
                              &saved.applicationIconLaunchFromLocation, false};
    const HookEntry allowGesture{SB::kSBUIController, SB::kAllowSystemGestureTypeAtLocation,
                                replacementOf<SBUIController_allowSystemGestureTypeAtLocation>,
                                &saved.uiControllerAllowSystemGesture, false};
    const HookEntry gestureSnapshot{SB::kSBUIController, SB::kSystemGestureSnapshotForApp,
                                   replacementOf<SBUIController_systemGestureSnapshotForApp>,
                                   &saved.uiControllerSystemGestureSnapshot, true};
    const HookEntry workspaceActivated{SB::kSBWorkspace, SB::kWorkspaceApplicationActivated,
                                      replacementOf<SBWorkspace_workspaceApplicationActivated>,
                                      &saved.workspaceApplicationActivated, false};
    // iOS 8 uses willActivate where iOS 7 and 6 use workspace:applicationActivated:. The switcher
    // and snapshot methods differ per system.
    switch (version) {
        case SystemVersion::iOS8:
            return {menuDownPrivate,
                    menuUpPrivate,
                    iconLaunch,
                    {SB::kSBApplication, SB::kWillActivate, replacementOf<SBApplication_willActivate>,
                     &saved.applicationWillActivate, false},
                    {SB::kSBUIController, SB::kAppSwitcherWantsToActivateDisplayLayout,
                     replacementOf<SBUIController_appSwitcherWantsToActivateDisplayLayout>,
                     &saved.uiControllerAppSwitcherWantsToActivateDisplayLayout, false},
                    allowGesture,
                    gestureSnapshot,
                    {SB::kSBAppSwitcherController, SB::kSnapshotViewForDisplayItem,
                     replacementOf<SBAppSwitcherController_snapshotViewForDisplayItem>, &saved.appSwitcherSnapshotView,
                     false}};
        case SystemVersion::iOS7:
            return {menuDownPrivate,
                    menuUpPrivate,
                    iconLaunch,
                    {SB::kSBUIController, SB::kAppSwitcherWantsToActivateApplication,
                     replacementOf<SBUIController_appSwitcherWantsToActivateApplication>,
                     &saved.uiControllerAppSwitcherWantsToActivateApplication, false},
                    allowGesture,
                    gestureSnapshot,
                    {SB::kSBAppSliderController, SB::kSnapshotViewForDisplayIdentifier,
                     replacementOf<SBAppSliderController_snapshotViewForDisplayIdentifier>,
                     &saved.appSliderSnapshotView, false},
                    workspaceActivated};
        case SystemVersion::iOS6:
            return {{SB::kSpringBoard, SB::kMenuButtonDown, replacementOf<SpringBoard_menuButtonDown>,
                     &saved.springBoardMenuButtonDown, false},
                    {SB::kSpringBoard, SB::kMenuButtonUp, replacementOf<SpringBoard_menuButtonUp>,
                     &saved.springBoardMenuButtonUp, false},
                    gestureSnapshot,
                    {SB::kSBApplicationIcon, SB::kLaunch, replacementOf<SBApplicationIcon_launch>,
                     &saved.applicationIconLaunch, false},
                    workspaceActivated};
        case SystemVersion::Unsupported:
            break;
    }
    return {};
}

// ---- Start-up steps --------------------------------------------------------------------

void setUpAnalytics() {
    Services::AnalyticsTracker tracker;
    tracker.tracksUncaughtExceptions = true;
    tracker.dispatchInterval = kAnalyticsDispatchInterval;
    // Verbose analytics follow the same "DebugMode" setting as the log level.
    tracker.verbose = gConfigHost->debugMode();
    tracker.trackingId = kAnalyticsTrackingId;
    tracker.clientId = gConfigHost->userTrackId();
    const std::string infoPath =
        Foundation::Files::appendingPathComponent(Foundation::Paths::settingsAppBundlePath(), kInfoPlistName);
    // appVersion is set only when Info.plist exists, parses to a dictionary and holds a string
    // under the short-version key; otherwise it keeps the tracker's default.
    if (Foundation::Files::exists(infoPath)) {
        auto info = Foundation::PropertyList::readFile(infoPath);
        const Foundation::Dictionary* dict = info ? info->dictionaryValue() : nullptr;
        if (dict) {
            auto it = dict->find(kBundleShortVersionKey);
            const std::string* version = it != dict->end() ? it->second.stringValue() : nullptr;
            // kAnalyticsAppVersionFormat appends "-SB", so "2.1" is reported as "2.1-SB".
            if (version) tracker.appVersion = fmt::format(kAnalyticsAppVersionFormat, *version);
        }
    }
    Services::Analytics::setUpDefaultTracker(std::move(tracker));
}

void restoreReplacedMethods() {
    auto& replaced = replacedMethods();
    // Walked backwards so that if one class and selector were replaced twice, the earliest saved
    // implementation is the last one put back.
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        if (it->saved && it->saved->implementation) it->cls->replaceMethod(it->selector, it->saved->implementation);
    }
    replaced.clear();
    // Clears every saved implementation, so any replacement still reachable logs
    // kMissingOriginalFormat instead of calling a stale one.
    savedImplementations() = SavedImplementations{};
}

}  // namespace

// ---- Systems ----------------------------------------------------------------------------

SystemVersion systemVersionForFoundationVersion(double foundationVersion) {
    // Example: 1047.25 is not above its own boundary, so it is iOS 7; 1048.0 is iOS 8.
    if (foundationVersion > kLastIOS7FoundationVersion) return SystemVersion::iOS8;
    if (foundationVersion > kLastIOS6FoundationVersion) return SystemVersion::iOS7;
    if (foundationVersion > kLastUnsupportedFoundationVersion) return SystemVersion::iOS6;
    return SystemVersion::Unsupported;
}

SystemVersion runningSystemVersion() {
    return systemVersionForFoundationVersion(Foundation::Device::current().foundationVersion);
}

bool runningOnPad() { return Foundation::Device::current().idiom == Foundation::UserInterfaceIdiom::Pad; }

const std::optional<Services::AnalyticsTracker>& analyticsTracker() {
    return Services::Analytics::defaultTracker();
}

// ---- Start-up ---------------------------------------------------------------------------

bool start() { return start(QVLogging::standardSinks(false)); }

bool start(std::vector<spdlog::sink_ptr> logSinks) {
    // Checked before anything else, so a second call repeats no step and reports the first call's
    // outcome.
    if (gStarted) return gInstalled;
    gStarted = true;

    // 1. The system log, with the product's line format (errors and warnings for now).
    QVLogging::setUp(false, std::move(logSinks));

    // 2. Version gate.
    const double foundationVersion = Foundation::Device::current().foundationVersion;
    // Only the log was set up by now; gStarted stays true and gInstalled false.
    if (systemVersionForFoundationVersion(foundationVersion) == SystemVersion::Unsupported) {
        ZLOG_WARN(kUnsupportedSystemFormat, foundationVersion);
        return false;
    }

    // 3. Settings.
    gConfigHost = std::make_shared<QVTConfigHost>();
    gConfigHost->loadPreferences();
    // Read synchronously because the first lock decision can come as soon as the replacements are
    // installed.
    gConfigHost->loadLockedApps();  // needed before the first decision: read here, at once
    if (gConfigHost->lockedAppsUnreadable()) ZLOG_ERROR(kLockedAppsUnreadableAtBoot);

    // 4. Log level.
    gLogLevel = static_cast<unsigned>(QVLogging::maskForDebugMode(gConfigHost->debugMode()));
    // Log::setMask takes an int, so the unsigned mask is narrowed back for it.
    Log::setMask(static_cast<int>(gLogLevel));

    // 5. Analytics.
    setUpAnalytics();

    // 6. Crash handler.
    QVTCrashHandler::install();

    // 7. Lock controller.
    QVTController::sharedInstance()->updateConfig(gConfigHost);

    // 8. Message server.
    gCommunicator = std::make_shared<QVTCommunicator>(gConfigHost);
    // Done after the controller has the settings reader and before the replacements go in.
    gCommunicator->initializeMessagingCenter();

    // 9. Home-screen methods.
    installHooks();

    // 10. Device lock.
    Substrate::DarwinNotifications::notifyRegisterDispatch(Substrate::DarwinNotifications::kLockStateName,
                                                           &gLockStateToken, registerEventForDetectLockState);

    // 11. The rest on the next turn of the main run loop.
    Foundation::RunLoop::main().performAfterDelay(&gDeferredStartTarget, 0,
                                                  [] { QVTController::sharedInstance()->tweakDidLoad(); });
    // Reached only after every step, so start() reports true only when the agent is fully
    // installed.
    gInstalled = true;
    return true;
}

// Reads the system and idiom of the running device, then behaves exactly as installHooksForSystem.
std::vector<InstalledHook> installHooks() { return installHooksForSystem(runningSystemVersion(), runningOnPad()); }

std::vector<InstalledHook> installHooksForSystem(SystemVersion version, bool isPad) {
    std::vector<InstalledHook> installed;
    for (const HookEntry& hook : hooksForSystem(version)) {
        if (hook.padOnly && !isPad) continue;
        Foundation::Class* cls = Foundation::Class::named(hook.className);
        // A missing class or method is not an error: the entry is left out of both lists and the
        // next one is tried.
        if (!cls || !cls->instancesRespondToSelector(hook.selector)) continue;  // skipped silently
        Method saved;
        // A failed replacement leaves the slot empty and records nothing to restore.
        if (!Substrate::MSHookMessageEx(cls, hook.selector, hook.replacement(), &saved)) continue;
        // Filled into the slot that the replacement reads through savedImplementations().
        hook.saved->implementation = std::move(saved);
        // Recorded so that restoreReplacedMethods can put this implementation back.
        replacedMethods().push_back({cls, hook.selector, hook.saved});
        installed.push_back({hook.className, hook.selector});
        ZLOG_DEBUG(kLogInstalledHook, hook.className, hook.selector);
    }
    return installed;
}

// ---- Device lock ------------------------------------------------------------------------

void registerEventForDetectLockState(int token) {
    // Starts as 1 so that an unread state counts as locked.
    std::uint64_t state = 1;
    if (Substrate::DarwinNotifications::notifyGetState(token, &state) != Substrate::DarwinNotifications::kStatusOK) {
        state = 1;  // unreadable: taken as locked
    }
    // Any nonzero state counts as locked. Cancelling the window there means a device lock counts
    // as a failed unlock.
    if (state != 0) {
        auto lockController = controller();
        if (lockController->isLockWindowShowing()) lockController->dismissLockWindowOnUnlockFail();
        lockController->resetDelayLock();
    } else {
        // Only unlocks update the time, so the grace counts from the latest unlock.
        gLastDeviceUnlockTime = mediaTime();
    }
}

// Inclusive: unlocked at 100.0, a check at 101.0 is within grace, one at 101.5 is not.
bool withinDeviceUnlockGrace() { return mediaTime() - gLastDeviceUnlockTime <= kDeviceUnlockGraceSeconds; }

// ---- The replacements -------------------------------------------------------------------

std::any SpringBoard_menuButtonDownPrivate(Object& self, const Args& args) {
    // The private Home-press methods, used on iOS 7 and 8, pass grace = true; the iOS 6 pair below
    // pass false.
    return menuButtonDown(kCheckPointMenuDownPrivate, savedImplementations().springBoardMenuButtonDownPrivate, true, self, args);
}

std::any SpringBoard_menuButtonUpPrivate(Object& self, const Args& args) {
    return menuButtonUp(kCheckPointMenuUpPrivate, savedImplementations().springBoardMenuButtonUpPrivate, true, self, args);
}

std::any SpringBoard_menuButtonDown(Object& self, const Args& args) {
    return menuButtonDown(kCheckPointMenuDown, savedImplementations().springBoardMenuButtonDown, false, self, args);
}

std::any SpringBoard_menuButtonUp(Object& self, const Args& args) {
    return menuButtonUp(kCheckPointMenuUp, savedImplementations().springBoardMenuButtonUp, false, self, args);
}

std::any SBApplication_iconLaunchFromLocation(Object& self, const Args& args) {
    checkPoint(kCheckPointIconLaunch);
    ObjectPtr application = sharedSelf(self);
    auto bundleId = stringFromSelector(application, SB::kBundleIdentifier);
    // A missing bundle id or a no-lock decision hands the launch straight on.
    if (bundleId && lockForReason(*bundleId, QVTLaunchReasonIconTap)) {
        if (application) {
            // The launch runs later, only through the held-back callback, on a successful unlock.
            controller()->showLockWindowForBundleIdReasonAtUnlockSucceeded(
                *bundleId, QVTLaunchReasonIconTap, heldBack(savedImplementations().applicationIconLaunchFromLocation, application, args));
            // While the launch is held back, the caller gets 0 as an int64 in place of the
            // original's result.
            return std::any(std::int64_t{0});
        }
        ZLOG_WARN(kLogNotSharedReceiver, SB::kSBApplication, SB::kIconLaunchFromLocation);
    }
    return callSaved(savedImplementations().applicationIconLaunchFromLocation, self, args);
}

std::any SBApplication_willActivate(Object& self, const Args& args) {
    checkPoint(kCheckPointWillActivate);
    auto bundleId = stringFromSelector(sharedSelf(self), SB::kBundleIdentifier);
    // The lock decision is taken before the original runs; the original runs whatever the
    // decision.
    if (!bundleId) return callSaved(savedImplementations().applicationWillActivate, self, args);
    const bool lock = lockForReason(*bundleId, QVTLaunchReasonActivated);
    std::any result = callSaved(savedImplementations().applicationWillActivate, self, args);
    if (lock) {
        // No success callback is given because the app is already activating; a failed unlock
        // returns to the home screen.
        controller()->showLockWindowForBundleIdReasonAtUnlockSucceededAtUnlockFailed(
            *bundleId, QVTLaunchReasonActivated, nullptr, returnToSpringBoard(*bundleId));
    }
    return result;
}

std::any SBUIController_appSwitcherWantsToActivateApplication(Object& self, const Args& args) {
    checkPoint(kCheckPointSwitcherApplication);
    // The bundle id is the second argument; a missing or empty one is handed straight on.
    auto bundleId = Foundation::argumentAs<std::string>(args, 1);
    if (bundleId && !bundleId->empty() && lockForReason(*bundleId, QVTLaunchReasonAppSwitcher)) {
        if (ObjectPtr uiController = sharedSelf(self)) {
            controller()->showLockWindowForBundleIdReasonAtUnlockSucceeded(
                *bundleId, QVTLaunchReasonAppSwitcher,
                heldBack(savedImplementations().uiControllerAppSwitcherWantsToActivateApplication, uiController, args));
            // Held back: the caller gets an empty result until the unlock runs the original.
            return {};
        }
        ZLOG_WARN(kLogNotSharedReceiver, SB::kSBUIController, SB::kAppSwitcherWantsToActivateApplication);
    }
    return callSaved(savedImplementations().uiControllerAppSwitcherWantsToActivateApplication, self, args);
}

std::any SBUIController_appSwitcherWantsToActivateDisplayLayout(Object& self, const Args& args) {
    checkPoint(kCheckPointSwitcherLayout);
    auto layout = Foundation::argumentAs<ObjectPtr>(args, 1);
    auto items = anyAs<std::vector<ObjectPtr>>(NWUtil::safePerformSelector(SB::kDisplayItems, layout ? *layout : nullptr));
    // Only the first display item of the layout decides; an empty or unreadable list hands the
    // call on.
    if (items && !items->empty()) {
        const ObjectPtr& first = items->front();
        auto bundleId = stringFromSelector(first, SB::kDisplayIdentifier);
        auto type = stringFromSelector(first, SB::kType);
        // Only items whose type equals the app type can be locked here.
        if (bundleId && type && *type == SB::kDisplayItemTypeApp &&
            lockForReason(*bundleId, QVTLaunchReasonAppSwitcher)) {
            if (ObjectPtr uiController = sharedSelf(self)) {
                controller()->showLockWindowForBundleIdReasonAtUnlockSucceeded(
                    *bundleId, QVTLaunchReasonAppSwitcher,
                    heldBack(savedImplementations().uiControllerAppSwitcherWantsToActivateDisplayLayout, uiController, args));
                return {};
            }
            ZLOG_WARN(kLogNotSharedReceiver, SB::kSBUIController, SB::kAppSwitcherWantsToActivateDisplayLayout);
        }
    }
    return callSaved(savedImplementations().uiControllerAppSwitcherWantsToActivateDisplayLayout, self, args);
}

std::any SBUIController_allowSystemGestureTypeAtLocation(Object& self, const Args& args) {
    checkPoint(kCheckPointSystemGesture);
    // While the lock window shows, system gestures are refused without consulting the original.
    if (controller()->isLockWindowShowing()) return std::any(false);
    return callSaved(savedImplementations().uiControllerAllowSystemGesture, self, args);
}

std::any SBUIController_systemGestureSnapshotForApp(Object& self, const Args& args) {
    checkPoint(kCheckPointGestureSnapshot);
    auto application = Foundation::argumentAs<ObjectPtr>(args, 0);
    auto bundleId = stringFromSelector(application ? *application : nullptr, SB::kBundleIdentifier);
    // This uses the no-reason lock check, unlike the launch replacements.
    if (!bundleId || !QVTController::needToLockWithConfigHost(*bundleId, gConfigHost)) {
        return callSaved(savedImplementations().uiControllerSystemGestureSnapshot, self, args);
    }
    std::any result = callSaved(savedImplementations().uiControllerSystemGestureSnapshot, self, args);
    auto view = anyAs<std::shared_ptr<UIKit::UIView>>(result);
    // The original result is returned unchanged unless it is a view with at least one subview.
    if (view && *view && !(*view)->subviews().empty()) {
        const std::shared_ptr<UIKit::UIView> picture = (*view)->subviews().front();
        const UIKit::CGRect bounds = picture->bounds();
        auto card =
            QVTAppSnapshotController::fakeSnapshotWithSizeAppBundleIdIconSize(bounds.size, *bundleId, kGestureSnapshotIconSide);
        // The card is added over the first subview at that subview's bounds, leaving the snapshot
        // itself untouched.
        auto cover = std::make_shared<QVTFakeSnapshotImageView>(card);
        cover->setFrame(bounds);
        picture->addSubview(cover);
    }
    return result;
}

std::any SBAppSliderController_snapshotViewForDisplayIdentifier(Object& self, const Args& args) {
    checkPoint(kCheckPointSliderSnapshot);
    auto bundleId = Foundation::argumentAs<std::string>(args, 0);
    // Whether to hide is decided before the original builds the view.
    const bool hide = bundleId && !bundleId->empty() &&
                      QVTController::needToHideSnapshotForWithConfigHost(*bundleId, gConfigHost);
    std::any result = callSaved(savedImplementations().appSliderSnapshotView, self, args);
    if (hide) {
        auto snapshotView = anyAs<ObjectPtr>(result);
        if (snapshotView && *snapshotView) {
            auto imageView = imageViewInIvar(*snapshotView, SB::kIvarSnapshotImageView);
            // Tries a second ivar name when the first is absent or empty; with neither,
            // coverWithCard does nothing.
            if (!imageView) imageView = imageViewInIvar(*snapshotView, SB::kIvarSnapshotImage);
            coverWithCard(imageView, *bundleId);
        }
    }
    return result;
}

std::any SBAppSwitcherController_snapshotViewForDisplayItem(Object& self, const Args& args) {
    checkPoint(kCheckPointSwitcherSnapshot);
    auto item = Foundation::argumentAs<ObjectPtr>(args, 0);
    auto bundleId = stringFromSelector(item ? *item : nullptr, SB::kDisplayIdentifier);
    auto type = stringFromSelector(item ? *item : nullptr, SB::kType);
    // Only app items with both a bundle id and a type are checked; anything else is handed
    // straight on.
    if (!bundleId || !type || *type != SB::kDisplayItemTypeApp) {
        return callSaved(savedImplementations().appSwitcherSnapshotView, self, args);
    }
    const bool hide = QVTController::needToHideSnapshotForWithConfigHost(*bundleId, gConfigHost);
    std::any result = callSaved(savedImplementations().appSwitcherSnapshotView, self, args);
    if (hide) {
        auto snapshotView = anyAs<ObjectPtr>(result);
        if (snapshotView && *snapshotView) coverWithCard(imageViewInIvar(*snapshotView, SB::kIvarSnapshotImageView), *bundleId);
    }
    return result;
}

std::any SBWorkspace_workspaceApplicationActivated(Object& self, const Args& args) {
    checkPoint(kCheckPointActivated);
    auto bundleId = Foundation::argumentAs<std::string>(args, 1);
    // Passes through with checkpoint 13-1 when there is no bundle id or no lock is needed.
    if (!bundleId || bundleId->empty() || !lockForReason(*bundleId, QVTLaunchReasonActivated)) {
        checkPoint(kCheckPointActivatedPass);
        return callSaved(savedImplementations().workspaceApplicationActivated, self, args);
    }
    // The original runs first, so the lock window appears over the activated app.
    std::any result = callSaved(savedImplementations().workspaceApplicationActivated, self, args);  // the app becomes active
    checkPoint(kCheckPointActivatedLock);
    controller()->showLockWindowForBundleIdReasonAtUnlockSucceededAtUnlockFailed(
        *bundleId, QVTLaunchReasonActivated, nullptr, returnToSpringBoard(*bundleId, kCheckPointActivatedCancelled));
    return result;
}

std::any SBApplicationIcon_launch(Object& self, const Args& args) {
    checkPoint(kCheckPointIconLaunchIOS6);
    ObjectPtr icon = sharedSelf(self);
    auto bundleId = stringFromSelector(icon, SB::kApplicationBundleID);
    if (bundleId && lockForReason(*bundleId, QVTLaunchReasonIconTap)) {
        if (icon) {
            controller()->showLockWindowForBundleIdReasonAtUnlockSucceeded(
                *bundleId, QVTLaunchReasonIconTap, heldBack(savedImplementations().applicationIconLaunch, icon, args));
            // Held back on iOS 6: the caller gets an empty result while the window shows.
            return {};
        }
        ZLOG_WARN(kLogNotSharedReceiver, SB::kSBApplicationIcon, SB::kLaunch);
    }
    return callSaved(savedImplementations().applicationIconLaunch, self, args);
}

// ---- Tests ------------------------------------------------------------------------------

void resetForTesting() {
    // Done first, so that the home screen's own methods are back in place while the globals below
    // are cleared.
    restoreReplacedMethods();
    if (gLockStateToken >= 0) Substrate::DarwinNotifications::notifyCancel(gLockStateToken);
    gLockStateToken = -1;
    // Drops the deferred tweakDidLoad if it has not run yet.
    Foundation::RunLoop::main().cancelPreviousPerformRequests(&gDeferredStartTarget);
    // The server is stopped before the communicator is released.
    if (gCommunicator && gCommunicator->messagingCenter()) gCommunicator->messagingCenter()->stopServer();
    gCommunicator.reset();
    QVTCrashHandler::uninstall();
    gConfigHost.reset();
    gLogLevel = Log::kMaskDefault;
    gLastDeviceUnlockTime = 0;
    Services::Analytics::resetDefaultTracker();
    // The flags are cleared last, so start() can run all its steps again.
    gStarted = false;
    gInstalled = false;
}

}  // namespace QVTTweak

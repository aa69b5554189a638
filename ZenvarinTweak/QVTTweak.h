#pragma once
// The agent's start-up inside the home-screen process and the home-screen methods it
// replaces.
//
// The injected library's load-time constructor (Tweak/TweakConstructor.cpp) calls
// `QVTTweak::start()`, which, in this order:
//    1. attaches the system log with the product's line format;
//    2. stops, with a warning, on a system older than iOS 6 (Foundation version 890.1
//       or below): nothing else is installed and the home screen behaves as without us;
//    3. creates the settings reader (gConfigHost) and loads the settings and the
//       locked-apps list (at once: the first decision needs it); a list that exists
//       but cannot be read is an error line (kLockedAppsUnreadableAtBoot), and the
//       status-bar icon then shows "ZenvarinOff", never "ZenvarinOn";
//    4. sets the log level: everything with "DebugMode" on, else errors and warnings;
//    5. sets up the analytics tracker (client id "UserTrackId", the settings app's
//       version with "-SB");
//    6. installs the crash handler (QVTCrashHandler), keeping the previous one;
//    7. hands the settings reader to the lock controller;
//    8. starts the message server (gCommunicator);
//    9. replaces the home-screen methods of the running system (table below);
//   10. watches "com.apple.springboard.lockstate" (registerEventForDetectLockState);
//   11. schedules the controller's tweakDidLoad on the next turn of the main run loop.
//
// Replaced methods (Platform/SpringBoard/SpringBoardRuntime.h has their arguments),
// installed in this order; a class or method that the running home screen lacks is
// skipped silently and the rest still install:
//
//   iOS 8:  SpringBoard _menuButtonDown: / _menuButtonUp:, SBApplication
//           icon:launchFromLocation: / willActivate, SBUIController
//           appSwitcher:wantsToActivateDisplayLayout:displayIDsToURLs:displayIDsToActions:
//           / allowSystemGestureType:atLocation: / (iPad) systemGestureSnapshotForApp:
//           includeStatusBar:decodeImage:, SBAppSwitcherController _snapshotViewForDisplayItem:
//   iOS 7:  SpringBoard _menuButtonDown: / _menuButtonUp:, SBApplication
//           icon:launchFromLocation:, SBUIController appSwitcher:wantsToActivateApplication:
//           / allowSystemGestureType:atLocation: / (iPad) systemGestureSnapshotForApp:...,
//           SBAppSliderController _snapshotViewForDisplayIdentifier:, SBWorkspace
//           workspace:applicationActivated:
//   iOS 6:  SpringBoard menuButtonDown: / menuButtonUp:, SBUIController (iPad)
//           systemGestureSnapshotForApp:..., SBApplicationIcon launch, SBWorkspace
//           workspace:applicationActivated:
//
// Each replacement keeps the replaced method's arguments and result, and writes its
// checkpoint line "==> [TweakCheckPoint] N" at the debug level when the agent's log
// level has the debug flag. A launch held back for a lock window is a callback that
// holds the replaced implementation and the arguments; it runs only when the window
// is unlocked. A replacement (or a held launch) that finds no saved implementation to
// hand on to logs an error (kMissingOriginalFormat) and returns nothing.
//
// The library's load-time constructor may run before the library's own initialisers:
// nothing start() reaches may depend on a dynamic initialiser (see QVTTweak.cpp).
//
// Everything runs on the home-screen process's main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/common.h>

#include "Platform/Foundation/Runtime.h"
#include "Platform/Foundation/Value.h"
#include "Platform/SpringBoard/SpringBoardRuntime.h"
#include "ZenvarinTweak/QVTCommunicator.h"
#include "ZenvarinTweak/QVTConfigHost.h"
#include "Platform/Services/Analytics.h"

namespace QVTTweak {

// ---- Texts ----------------------------------------------------------------------------

inline constexpr const char* kUnsupportedSystemFormat =
    "Zenvarin does not support this version of iOS, NSFoundationVersionNumber={:f}!";
inline constexpr const char* kCheckPointFormat = "==> [TweakCheckPoint] {}";
// A replacement that has no home-screen implementation to hand the call on to.
inline constexpr const char* kMissingOriginalFormat = "No original implementation of -[{} {}] to call";
// Boot found a locked-apps list it cannot read: nothing is locked until it is saved again.
inline constexpr const char* kLockedAppsUnreadableAtBoot =
    "The locked apps list cannot be read: no app is locked until the settings app saves it again";
// The settings app's version as the analytics tracker reports it.
inline constexpr const char* kAnalyticsAppVersionFormat = "{}-SB";
inline constexpr const char* kBundleShortVersionKey = "CFBundleShortVersionString";
inline constexpr const char* kInfoPlistName = "Info.plist";
// The analytics property the agent reports to.
inline constexpr const char* kAnalyticsTrackingId = "UA-58472913-2";
inline constexpr double kAnalyticsDispatchInterval = 20.0;

// Seconds after a device unlock during which Home presses (iOS 7 and later) neither
// cancel a lock window nor are swallowed.
inline constexpr double kDeviceUnlockGraceSeconds = 1.0;
// The icon side of the card over an iPad gesture snapshot.
inline constexpr double kGestureSnapshotIconSide = 100.0;

// ---- Systems --------------------------------------------------------------------------

enum class SystemVersion { Unsupported, iOS6, iOS7, iOS8 };

// Above 1047.25 iOS 8, above 993.0 iOS 7, above 890.1 iOS 6, else unsupported.
SystemVersion systemVersionForFoundationVersion(double foundationVersion);
// The running system and idiom, from Foundation::Device.
SystemVersion runningSystemVersion();
bool runningOnPad();

// ---- Globals --------------------------------------------------------------------------

// The settings reader, created by start(), never released.
extern std::shared_ptr<QVTConfigHost> gConfigHost;
// The message server.
extern std::shared_ptr<QVTCommunicator> gCommunicator;
// The agent's log mask: 3 at load, 31 when "DebugMode" was on at start.
extern unsigned gLogLevel;
// The run loop's clock at the last device unlock; 0 at load.
extern double gLastDeviceUnlockTime;

// One replaced method: its class and selector, and the home screen's own
// implementation, saved when replaced (empty until then, or when the running home
// screen lacks the method).
struct SavedMethod {
    const char* className = "";
    const char* selector = "";
    Foundation::Method implementation;
};

namespace SB = SpringBoardRuntime;
// The home screen's own implementations of the replaced methods.
struct SavedImplementations {
    SavedMethod springBoardMenuButtonDownPrivate{SB::kSpringBoard, SB::kMenuButtonDownPrivate, {}};
    SavedMethod springBoardMenuButtonUpPrivate{SB::kSpringBoard, SB::kMenuButtonUpPrivate, {}};
    SavedMethod springBoardMenuButtonDown{SB::kSpringBoard, SB::kMenuButtonDown, {}};  // iOS 6
    SavedMethod springBoardMenuButtonUp{SB::kSpringBoard, SB::kMenuButtonUp, {}};      // iOS 6
    SavedMethod applicationIconLaunchFromLocation{SB::kSBApplication, SB::kIconLaunchFromLocation, {}};
    SavedMethod applicationWillActivate{SB::kSBApplication, SB::kWillActivate, {}};
    SavedMethod uiControllerAppSwitcherWantsToActivateDisplayLayout{
        SB::kSBUIController, SB::kAppSwitcherWantsToActivateDisplayLayout, {}};
    SavedMethod uiControllerAppSwitcherWantsToActivateApplication{
        SB::kSBUIController, SB::kAppSwitcherWantsToActivateApplication, {}};
    SavedMethod uiControllerAllowSystemGesture{SB::kSBUIController, SB::kAllowSystemGestureTypeAtLocation, {}};
    SavedMethod uiControllerSystemGestureSnapshot{SB::kSBUIController, SB::kSystemGestureSnapshotForApp, {}};
    SavedMethod appSliderSnapshotView{SB::kSBAppSliderController, SB::kSnapshotViewForDisplayIdentifier, {}};  // iOS 7
    SavedMethod appSwitcherSnapshotView{SB::kSBAppSwitcherController, SB::kSnapshotViewForDisplayItem, {}};   // iOS 8
    SavedMethod workspaceApplicationActivated{SB::kSBWorkspace, SB::kWorkspaceApplicationActivated, {}};
    SavedMethod applicationIconLaunch{SB::kSBApplicationIcon, SB::kLaunch, {}};  // iOS 6
};
// Built on first use (a function-local static: the constructor may run before the
// library's own initialisers).
SavedImplementations& savedImplementations();

// What step 5 set up for the analytics tracker; empty until start() reached step 5.
const std::optional<Services::AnalyticsTracker>& analyticsTracker();

// ---- Start-up -------------------------------------------------------------------------

// The constructor's steps. Returns false when the system is unsupported (only the
// warning was logged). Runs once; a second call does nothing and returns whether the
// first one installed the agent.
bool start();
// The same with other log outputs than the system log (tests).
bool start(std::vector<spdlog::sink_ptr> logSinks);

// Step 9 for the running system and idiom.
struct InstalledHook {
    std::string className;
    std::string selector;
    bool operator==(const InstalledHook&) const = default;
};
std::vector<InstalledHook> installHooks();
// Step 9 for a given system and idiom. Returns what was replaced, in order.
std::vector<InstalledHook> installHooksForSystem(SystemVersion version, bool isPad);

// ---- Device lock ----------------------------------------------------------------------

// The handler of "com.apple.springboard.lockstate" (a Darwin notification token).
// Locked (or a state that cannot be read): cancels a showing lock window, then ends
// the delay-lock period. Unlocked: remembers the time for the Home-press grace.
void registerEventForDetectLockState(int token);
// Whether now is within kDeviceUnlockGraceSeconds of the last device unlock.
bool withinDeviceUnlockGrace();

// ---- The replacements (each keeps the replaced method's arguments and result) ----------

std::any SpringBoard_menuButtonDownPrivate(Foundation::Object& self, const Foundation::Args& args);   // N 1
std::any SpringBoard_menuButtonUpPrivate(Foundation::Object& self, const Foundation::Args& args);     // N 2
std::any SpringBoard_menuButtonDown(Foundation::Object& self, const Foundation::Args& args);          // N 3
std::any SpringBoard_menuButtonUp(Foundation::Object& self, const Foundation::Args& args);            // N 4
std::any SBApplication_iconLaunchFromLocation(Foundation::Object& self, const Foundation::Args& args);  // N 5
std::any SBApplication_willActivate(Foundation::Object& self, const Foundation::Args& args);          // N 6
std::any SBUIController_appSwitcherWantsToActivateApplication(Foundation::Object& self,
                                                              const Foundation::Args& args);          // N 7
std::any SBUIController_appSwitcherWantsToActivateDisplayLayout(Foundation::Object& self,
                                                                const Foundation::Args& args);        // N 8
std::any SBUIController_allowSystemGestureTypeAtLocation(Foundation::Object& self,
                                                         const Foundation::Args& args);               // N 9
std::any SBUIController_systemGestureSnapshotForApp(Foundation::Object& self, const Foundation::Args& args);  // N 10
std::any SBAppSliderController_snapshotViewForDisplayIdentifier(Foundation::Object& self,
                                                                const Foundation::Args& args);        // N 11
std::any SBAppSwitcherController_snapshotViewForDisplayItem(Foundation::Object& self,
                                                            const Foundation::Args& args);            // N 12
std::any SBWorkspace_workspaceApplicationActivated(Foundation::Object& self, const Foundation::Args& args);  // N 13
std::any SBApplicationIcon_launch(Foundation::Object& self, const Foundation::Args& args);             // N 0

// ---- Tests ----------------------------------------------------------------------------

// Undoes start() as far as a process can: puts the home screen's implementations back
// in place of the replacements, stops watching the device lock, cancels the deferred
// start, stops the message server, restores the previous crash handler and clears the
// globals, so that start() can run again.
void resetForTesting();

}  // namespace QVTTweak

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
//       locked-apps list;
//    4. sets the log level: everything with "DebugMode" on, else errors and warnings;
//    5. sets up the analytics tracker (client id "UserTrackId", the settings app's
//       version with "-SB");
//    6. installs the crash handler (std::set_terminate), keeping the previous one;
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
// is unlocked.
//
// The crash handler logs the exception in flight and its call stack, reports it to
// analytics as fatal, writes the crash log "ZenvarinTweak_yyyyMMdd_HH:mm:ss.log" into
// the device's temporary folder, created exclusively (an existing file or link of that
// name is never overwritten or followed), then hands on to the previous handler.
//
// Everything but the crash handler runs on the home-screen process's main thread.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/common.h>

#include "Platform/Foundation/Runtime.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Services/Analytics.h"
#include "ZenvarinTweak/QVTCommunicator.h"
#include "ZenvarinTweak/QVTConfigHost.h"

namespace QVTTweak {

// ---- Texts ----------------------------------------------------------------------------

inline constexpr const char* kUnsupportedSystemFormat =
    "Zenvarin does not support this version of iOS, NSFoundationVersionNumber={:f}!";
inline constexpr const char* kCheckPointFormat = "==> [TweakCheckPoint] {}";
inline constexpr const char* kCrashLogLineFormat = "[SpringBoard] CRASH: {}";
inline constexpr const char* kStackTraceLineFormat = "[SpringBoard] Stack Trace: {}";
inline constexpr const char* kCrashDescriptionFormat = "CRASH: {}, Stack Trace: {}";
inline constexpr const char* kCrashLogWriteFailedFormat = "Fail to write ZenvarinTweak crash log, {}";
// The crash log: "<device tmp>/ZenvarinTweak_<date>.log", the date in local time.
inline constexpr const char* kCrashLogFilePrefix = "ZenvarinTweak_";
inline constexpr const char* kCrashLogFileSuffix = ".log";
inline constexpr const char* kCrashLogDateFormat = "%Y%m%d_%H:%M:%S";  // yyyyMMdd_HH:mm:ss
// The settings app's version as the analytics tracker reports it.
inline constexpr const char* kAnalyticsAppVersionFormat = "{}-SB";
inline constexpr const char* kBundleShortVersionKey = "CFBundleShortVersionString";
inline constexpr const char* kInfoPlistName = "Info.plist";
// The analytics property the agent reports to.
inline constexpr const char* kAnalyticsTrackingId = "UA-58472913-2";
inline constexpr double kAnalyticsDispatchInterval = 20.0;
// The fatal-exception hit (recorded, as every analytics hit; detail: the description).
inline constexpr const char* kRecordFatalException = Services::Analytics::kRecordFatalException;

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
// The crash handler that was installed before ours.
extern std::terminate_handler gOrigUncaughtExceptionHandler;
// The run loop's clock at the last device unlock; 0 at load.
extern double gLastDeviceUnlockTime;

// The home screen's own implementations of the replaced methods, saved when replaced
// (empty until then, or when the running home screen lacks the method).
struct SavedImplementations {
    Foundation::Method springBoardMenuButtonDownPrivate;   // SpringBoard _menuButtonDown:
    Foundation::Method springBoardMenuButtonUpPrivate;     // SpringBoard _menuButtonUp:
    Foundation::Method springBoardMenuButtonDown;          // SpringBoard menuButtonDown: (iOS 6)
    Foundation::Method springBoardMenuButtonUp;            // SpringBoard menuButtonUp: (iOS 6)
    Foundation::Method applicationIconLaunchFromLocation;  // SBApplication icon:launchFromLocation:
    Foundation::Method applicationWillActivate;            // SBApplication willActivate
    Foundation::Method uiControllerAppSwitcherWantsToActivateDisplayLayout;
    Foundation::Method uiControllerAppSwitcherWantsToActivateApplication;
    Foundation::Method uiControllerAllowSystemGesture;     // allowSystemGestureType:atLocation:
    Foundation::Method uiControllerSystemGestureSnapshot;  // systemGestureSnapshotForApp:...
    Foundation::Method appSliderSnapshotView;              // SBAppSliderController (iOS 7)
    Foundation::Method appSwitcherSnapshotView;            // SBAppSwitcherController (iOS 8)
    Foundation::Method workspaceApplicationActivated;      // SBWorkspace workspace:applicationActivated:
    Foundation::Method applicationIconLaunch;              // SBApplicationIcon launch (iOS 6)
};
extern SavedImplementations gSaved;

// What step 5 set up for the analytics tracker.
struct AnalyticsTracker {
    bool tracksUncaughtExceptions = false;
    double dispatchInterval = 0;
    bool verbose = false;  // the client's own log level: verbose in debug mode, else silent
    std::string trackingId;
    std::string clientId;
    std::optional<std::string> appVersion;
};
// Empty until start() reached step 5.
const std::optional<AnalyticsTracker>& analyticsTracker();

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

// ---- Crash handler --------------------------------------------------------------------

// The terminate handler: handles the exception in flight (handleUncaughtException),
// then calls gOrigUncaughtExceptionHandler (std::abort when there is none).
void uncaughtExceptionHandler();
// Logs, reports and writes the crash log for `exception` (null: none in flight) and
// `stackSymbols`; returns the description.
std::string handleUncaughtException(std::exception_ptr exception, const std::vector<std::string>& stackSymbols);
// "<type>: <what>" for the exception (a description for a null or foreign one).
std::string describeException(std::exception_ptr exception);
// The calling thread's call stack, one symbolised frame a line.
std::vector<std::string> callStackSymbols();
// The call stack as one text.
std::string describeStack(const std::vector<std::string>& stackSymbols);

// "ZenvarinTweak_yyyyMMdd_HH:mm:ss.log" for `date`, in local time.
std::string crashLogFileName(Foundation::Date date);
// Writes `text` to crashLogFileName(date) in `directory` (the device's temporary folder
// when empty): into a private temporary file of that folder first, then linked to the
// final name, so that the log appears whole or not at all and an existing file or
// symbolic link of that name is neither overwritten nor followed. The path written, or
// nothing with `*error` set (and nothing left behind).
std::optional<std::string> writeCrashLog(const std::string& text, Foundation::Date date,
                                         std::string* error = nullptr, const std::string& directory = "");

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

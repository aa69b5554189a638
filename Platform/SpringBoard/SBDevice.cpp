/*
 * Simulates a device's home screen for the command interpreter: SBDevice owns the home, front-app,
 * switcher, status-bar and lock windows, the list of running apps, banners, badges and snapshot
 * files, and turns each command into taps on those windows, selector calls through SBRuntime, or
 * requests to one app process over its channel. start builds the windows and a services server
 * whose callbacks hold only a weak pointer to the device; stop tears them down, and the destructor
 * runs it again. Most commands end with settle, which drains the main run loop, runs launches that
 * were deferred while the app process was being waited on, and redraws the status bar. A launch
 * clears startFailure_ first and reads it after settling, to say why an app did not come to the
 * front; pendingLaunch_ carries a URL or a notification into a single activation path and is
 * emptied right after it.
 */
#include "Platform/SpringBoard/SBDevice.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>

#include <spdlog/fmt/fmt.h>

#include "Platform/AppSupport/LimitedWarnings.h"
#include "Platform/BiometricKit/BiometricKit.h"
#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/SpringBoard/DeviceControl.h"
#include "Platform/SpringBoard/SBRuntime.h"
#include "Platform/SpringBoard/SBScreenReader.h"
#include "Platform/SpringBoard/SBScreens.h"
#include "Platform/SpringBoard/SpringBoardRuntime.h"
#include "Platform/SpringBoardServices/ServicesServer.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "Platform/Substrate/DarwinNotifications.h"
#include "Platform/Substrate/StatusBarItemService.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "Platform/UIKit/Automation.h"
#include "Platform/UIKit/Renderer.h"
#include "Platform/UIKit/AppControlChannel.h"
#include "Platform/UIKit/AppPictureFile.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationHostChannel.h"
#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

namespace SpringBoard {
namespace {

namespace R = SpringBoardRuntime;
using Foundation::Object;

// Passed unchanged as the format argument of R::kGenerateIconImage when buildHomeScreen asks an
// icon object for its picture.
constexpr std::int64_t kIconFormatHomeScreen = 2;
// The fallback app picture is rendered and wrapped at the same scale, so its pixel size equals its
// point size: a view 320 points wide gives an image 320 pixels wide.
constexpr double kPictureScale = 1.0;
// strftime pattern for the status bar clock: a 24-hour hour and minute, so a quarter past nine in
// the evening reads "21:15", five characters that fit the 16-byte buffer of currentTimeText.
constexpr const char* kTimeFormat = "%H:%M";
// Digits are compared by character code; C++ requires '0' to '9' to be contiguous, so the range
// test in isDigits accepts exactly the ten digits.
constexpr char kFirstDigit = '0';
constexpr char kLastDigit = '9';
// Pattern dots are the characters '0' to '8', so drawPattern accepts nine distinct dot names.
constexpr char kLastDot = '8';
// The dot whose centre drawPattern uses as the pad's middle for the lead-in touch; when that dot
// is not found, the pad view's own centre is used instead.
constexpr char kMiddleDot = '4';
// The most dots one pattern may hold; drawPattern refuses a longer string before any touch is
// made.
constexpr std::size_t kDotCount = 9;

constexpr const char* kErrorLocked = "the device is locked";
constexpr const char* kErrorNotInstalled = "{} is not installed";
constexpr const char* kErrorNoIcon = "no icon of {} on the home screen";
constexpr const char* kErrorIconCovered = "the icon of {} is covered";
constexpr const char* kErrorNotInSwitcher = "{} is not in the app switcher";
constexpr const char* kErrorSwitcherRefused = "the app switcher cannot open now";
constexpr const char* kErrorCardCovered = "the card of {} in the app switcher is covered";
constexpr const char* kErrorNoSpringBoard = "the home screen has no SpringBoard object";
constexpr const char* kErrorNoWiFiName = "a Wi-Fi network needs a name";
// What `type` and `draw` enter is a secret: their reasons never repeat it.
constexpr const char* kErrorBadDigits = "type takes the digits 0 to 9 only";
// The placeholder is filled with the number of digits only, so a failed passcode entry of "1234"
// reads "could not type the 4 digits" and the code itself stays out of the reply.
constexpr const char* kErrorDigitsNotTyped = "could not type the {} digits on the screen";
constexpr const char* kErrorBadDots = "draw takes the dots 0 to 8 only";
// The first placeholder is kDotCount and the second the length given: a 12-character pattern reads
// "a pattern has at most 9 dots, not 12".
constexpr const char* kErrorTooManyDots = "a pattern has at most {} dots, not {}";
constexpr const char* kErrorNoPatternpad = "no pattern pad on the screen";
constexpr const char* kErrorNoDot = "a dot of the pattern is not on the pattern pad";
constexpr const char* kErrorPatternElsewhere = "the pattern did not reach the pattern pad";
constexpr const char* kErrorNoText = "nothing on the screen shows \"{}\"";
constexpr const char* kErrorTextCovered = "\"{}\" is covered";
constexpr const char* kErrorTextDisabled = "\"{}\" is disabled";
constexpr const char* kErrorBadWait = "cannot wait {} seconds";
constexpr const char* kErrorScreenshot = "cannot write the screenshot {}: {}";
constexpr const char* kErrorScreenshotUnnamed = "cannot write the screenshot: no file is named";
// Used when Files::replaceableFile refuses the path: the reason it gives is appended, and nothing
// at the path is touched.
constexpr const char* kErrorScreenshotRefused = "cannot write the screenshot {}: {}; it is left as it is";
constexpr const char* kErrorAppScreen = "cannot take the app's screen: {}";
constexpr const char* kLogNoSnapshot = "No switcher picture of {}: {}";
constexpr const char* kLogSnapshotRefused = "The switcher shows {} without its picture: {}";
constexpr const char* kErrorNotPad = "the four-finger gesture is the iPad's";
constexpr const char* kErrorNoFrontApp = "no app is in front";
constexpr const char* kLogServicesFailed = "The home-screen services do not serve; launches from other processes fail";
constexpr const char* kLogRuntimeIncomplete = "The home screen's classes are incomplete";
constexpr const char* kLogIconCacheRebuilt = "Icon cache rebuilt: {} apps on the home screen";
constexpr const char* kLogRespring = "Respring: the home screen restarts";
constexpr const char* kLogNoSuchApp = "Cannot bring {} to the front: it is not installed";
constexpr const char* kErrorAppNotStarted = "{} could not be opened";
constexpr const char* kErrorNoBanner = "no notification banner to tap";
constexpr const char* kErrorNoURL = "open-url needs a URL with a scheme (scheme:...)";
constexpr const char* kErrorNoFetchingApp = "no app fetches in the background here";
constexpr const char* kErrorNoBackButton = "no back button on the screen";
constexpr const char* kErrorNoLogo = "no logo to tap: the settings app is not in front";
// The first placeholder is the bundle id, the second the text the app process's ended event
// reports about how it ended.
constexpr const char* kNoteAppEnded = "The app {} {}; the home screen is back";
// The reply line fetch adds when the app's answer carries a result string.
constexpr const char* kFetchLine = "fetch: {}";
constexpr const char* kNotificationLine = "notification: {}";
constexpr const char* kBadgeLine = "badge: {} {}";
constexpr const char* kOpenedLine = "opened: {}";
// Info.plist keys read by executableOf (the executable's name) and urlSchemesOf (the list of URL
// types and, inside each, its schemes).
constexpr const char* kInfoKeyExecutable = "CFBundleExecutable";
constexpr const char* kInfoKeyURLTypes = "CFBundleURLTypes";
constexpr const char* kInfoKeyURLSchemes = "CFBundleURLSchemes";
// The executable's name when Info.plist does not give one.
constexpr const char* kDefaultExecutableName = "Zenvarin";

// Resolves the bundle through SpringBoardServices' path lookup; an id with no known path gives
// nullptr rather than a bundle.
std::shared_ptr<Foundation::Bundle> bundleOf(const std::string& bundleId) {
    auto path = SpringBoardServices::SBSCopyBundlePathForDisplayIdentifier(bundleId);
    return path ? Foundation::Bundle::bundleWithPath(*path) : nullptr;
}

// Joins the bundle's path with the executable's name; a bundle at "A.app" whose Info.plist names
// "A" gives "A.app/A". An id with no bundle gives an empty string, which runsAsProcess reads as
// "not runnable".
std::string executableOf(const std::string& bundleId) {
    auto bundle = bundleOf(bundleId);
    if (!bundle) return {};
    std::string name = kDefaultExecutableName;
    // Falls back to the default name both when the key is missing and when its value is not a
    // string.
    if (const auto* value = bundle->objectForInfoDictionaryKey(kInfoKeyExecutable); value && value->stringValue()) {
        name = *value->stringValue();
    }
    return (std::filesystem::path(bundle->bundlePath()) / name).string();
}

// The result of a request as a command's result.
SBResult resultOf(const SBAppProcess::Reply& reply) {
    // A reply that failed keeps its own error text as the command's failure reason.
    return reply.ok ? SBResult::success() : SBResult::failure(reply.error);
}

// Empty text is refused, as is any non-digit: "0451" passes, "04 51" and "12a" fail.
bool isDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= kFirstDigit && c <= kLastDigit; });
}

std::string currentTimeText() {
    // Reads the shared Clock rather than the system time, so under a virtual clock the status bar
    // shows the virtual time; the fraction of a second is dropped by the cast.
    const std::time_t now = static_cast<std::time_t>(Foundation::Clock::shared()->now());
    std::tm local{};
    // The reentrant form of localtime fills the caller's struct instead of a shared static one.
    localtime_r(&now, &local);
    char buffer[16] = {};
    std::strftime(buffer, sizeof buffer, kTimeFormat, &local);
    return buffer;
}

// An app whose localized name cannot be found is shown by its bundle id.
std::string appName(const std::string& bundleId) {
    return SpringBoardServices::SBSCopyLocalizedApplicationNameForDisplayIdentifier(bundleId).value_or(bundleId);
}

// Why the screenshot could not be written to `file` (the path the write went to), from
// the write's errno value.
std::string whyNotWritten(const std::string& file, int error) {
    namespace Files = Foundation::Files;
    // A missing folder is the usual ENOENT cause; a bare file name has no folder part, so
    // "shot.png" reports "the folder . does not exist".
    if (error == ENOENT) {
        const std::string folder = Files::deletingLastPathComponent(file);
        return fmt::format("the folder {} does not exist", Foundation::printableText(folder.empty() ? "." : folder));
    }
    // ENAMETOOLONG is explained by the name's length only when the last path component alone
    // exceeds Files::kMaxNameBytes; a path too long for another reason gets the generic text
    // below.
    if (const std::size_t length = Files::lastPathComponent(file).size();
        error == ENAMETOOLONG && length > Files::kMaxNameBytes) {
        return fmt::format("the file name is {} bytes long; a file name takes at most {} bytes", length,
                           Files::kMaxNameBytes);
    }
    // Any other errno value is described by Files::reasonText.
    return Files::reasonText(error);
}

// The window a typed code or a drawn pattern goes to: the lock window, else the key window.
std::shared_ptr<UIKit::UIWindow> entryWindow() {
    // A lock window on screen takes typed codes and drawn patterns even when an app window is key.
    if (auto lock = SBScreenReader::findLockWindow()) return lock->window;
    return UIKit::Automation::targetWindow();
}

}  // namespace

// Built from the running profile and the pad flag; start calls shared_from_this and
// weak_from_this, so the device must be owned by a shared_ptr, as here, before start is called.
std::shared_ptr<SBDevice> SBDevice::create() { return std::make_shared<SBDevice>(currentProfile(), currentDeviceIsPad()); }

SBDevice::SBDevice(SBProfile profile, bool pad) : profile_(profile), pad_(pad) {}

// Tearing down on destruction ends the app process and the services server even if stop was not
// called.
SBDevice::~SBDevice() { stop(); }

// A second call returns true at once without building anything again.
bool SBDevice::start() {
    if (started_) return true;
    started_ = true;
    // The status bar item service is set up before the runtime is installed and before
    // refreshStatusBar lists its visible items.
    Substrate::StatusBarItemService::setUp();
    // A runtime that installs only in part is logged and start carries on: the home screen is
    // still built, but start will report false.
    bool ok = SBRuntime::install(shared_from_this());
    if (!ok) ZLOG_ERROR(kLogRuntimeIncomplete);
    // Icons whose classes or images are missing fall back to placeholders, so the home window is
    // made even after an incomplete install.
    buildHomeScreen();
    statusBarWindow_ = SBScreens::makeStatusBarWindow();
    // Filled in before it is shown, so the first visible status bar already carries the time and
    // Wi-Fi name.
    refreshStatusBar();
    statusBarWindow_->setHidden(false);
    // The lock window is made now but stays hidden until lock shows it.
    lockWindow_ = SBScreens::makeDeviceLockWindow();
    // The server's callbacks capture a weak pointer, so the server it owns does not keep the
    // device alive; once the device is gone a launch request answers kLaunchStatusNotStarted and
    // the other handlers do nothing.
    std::weak_ptr<SBDevice> weak = weak_from_this();
    services_ = std::make_unique<SpringBoardServices::ServicesServer>([weak](const std::string& id, bool suspended) {
        auto device = weak.lock();
        return device ? device->servicesLaunch(id, suspended) : kLaunchStatusNotStarted;
    });
    services_->setRespringHandler([weak] {
        if (auto device = weak.lock()) device->respring();
    });
    services_->setRebuildIconCacheHandler([weak] {
        if (auto device = weak.lock()) device->rebuildIconCache();
    });
    // A server that does not start is logged and makes start return false, but the windows already
    // built stay in place.
    if (!services_->start()) {
        ZLOG_ERROR(kLogServicesFailed);
        ok = false;
    }
    return ok;
}

void SBDevice::stop() {
    // The app process is ended before the services server stops, so it is not left running with no
    // server to answer it.
    if (appProcess_) appProcess_->terminate();
    appProcess_.reset();
    if (services_) services_->stop();
    services_.reset();
    // The counts of warnings left out that wait for their window to end (the messaging
    // centres' the injected libraries serve here too) are written now: the home screen
    // may be about to end, and would never tell them.
    if (started_) AppSupport::LimitedWarnings::writeEveryPendingCount();
    // Each window is hidden before its pointer is dropped; the loop runs over the members'
    // addresses so reset empties the member itself.
    for (auto* window : {&homeWindow_, &frontAppWindow_, &switcherWindow_, &statusBarWindow_, &lockWindow_}) {
        if (*window) (*window)->setHidden(true);
        window->reset();
    }
    started_ = false;
}

// ---- device commands ----

SBResult SBDevice::tapIcon(const std::string& bundleId) {
    // Locked, or unknown to SpringBoardServices, the command fails before any window changes.
    if (locked_) return SBResult::failure(kErrorLocked);
    if (!isInstalled(bundleId)) return SBResult::failure(fmt::format(kErrorNotInstalled, bundleId));
    // The switcher and the front app are cleared first, so the home window is what the tap
    // reaches.
    closeSwitcher();
    sendFrontAppAway();
    const std::string identifier = kIconIdPrefix + bundleId;
    // An icon on another page: the user turns to its page first.
    auto findIcon = [this, &identifier, &bundleId] {
        if (auto page = SBScreens::homePageOfIcon(*homeWindow_, bundleId)) SBScreens::showHomePage(*homeWindow_, *page);
        return UIKit::Automation::findViewWithIdentifier(identifier, homeWindow_);
    };
    auto button = findIcon();
    // An icon not found may belong to an app installed after the home screen was built; the home
    // screen is rebuilt once and the search repeated.
    if (!button) {
        buildHomeScreen();  // installed since the home screen was made
        button = findIcon();
    }
    if (!button) return SBResult::failure(fmt::format(kErrorNoIcon, bundleId));
    // Cleared so that a reason left by an earlier launch is not reported for this one.
    startFailure_.clear();
    // The tap's result says whether the touch reached the icon; settle then runs whatever launch
    // the tap set off.
    const bool reached = UIKit::Automation::tap(button);
    settle();
    if (!reached) return SBResult::failure(fmt::format(kErrorIconCovered, bundleId));
    // The app's own process could not be brought up (its start failed): say so, unless
    // a lock window holds the launch.
    if (runsAsProcess(bundleId) && frontApp_ != bundleId && !SBScreenReader::findLockWindow()) {
        return SBResult::failure(openFailure(bundleId));
    }
    return SBResult::success();
}

SBResult SBDevice::switchTo(const std::string& bundleId) {
    if (locked_) return SBResult::failure(kErrorLocked);
    // Only apps in runningApps_, which lists the apps in the order last run, have cards in the
    // switcher.
    if (std::find(runningApps_.begin(), runningApps_.end(), bundleId) == runningApps_.end()) {
        return SBResult::failure(fmt::format(kErrorNotInSwitcher, bundleId));
    }
    if (!isSwitcherOpen()) {
        // A refused switcher opening is returned as this command's failure.
        if (auto opened = openSwitcher(); !opened) return opened;
    }
    auto card = UIKit::Automation::findViewWithIdentifier(kSwitcherCardIdPrefix + bundleId, switcherWindow_);
    startFailure_.clear();
    // A card that cannot be found yields the same "covered" reason as a tap that did not land.
    const bool reached = card && UIKit::Automation::tap(card);
    settle();
    if (!reached) return SBResult::failure(fmt::format(kErrorCardCovered, bundleId));
    // A recorded start failure counts only if the chosen app did not end up in front.
    if (!startFailure_.empty() && frontApp_ != bundleId) return SBResult::failure(startFailure_);
    return SBResult::success();
}

SBResult SBDevice::openSwitcher() {
    if (locked_) return SBResult::failure(kErrorLocked);
    if (isSwitcherOpen()) return SBResult::success();
    // Profiles other than iOS6 ask the UI controller whether the switcher gesture is allowed at
    // the bottom centre of the screen, for example (160, 480) on a 320 by 480 screen. No
    // controller, a non-bool answer or false all refuse.
    if (profile_ != SBProfile::iOS6) {
        const UIKit::CGRect bounds = UIKit::UIScreen::mainScreen()->bounds();
        auto ui = SBRuntime::sharedInstance(R::kSBUIController);
        std::any allowed;
        if (ui) {
            allowed = ui->performSelector(R::kAllowSystemGestureTypeAtLocation,
                                          {R::kSystemGestureSwitcher, UIKit::CGPoint{bounds.midX(), bounds.maxY()}});
        }
        const bool* yes = std::any_cast<bool>(&allowed);
        if (!yes || !*yes) return SBResult::failure(kErrorSwitcherRefused);
    }
    // Card pictures are gathered afresh at each opening; switcherPictureView serves them only
    // while this window is open.
    std::vector<SBScreens::Card> cards;
    switcherPictures_.clear();
    std::weak_ptr<SBDevice> weak = weak_from_this();
    for (const auto& id : runningApps_) {
        std::shared_ptr<Object> snapshot;
        // iOS8 and iOS7 ask their runtime switcher controllers for a snapshot object; iOS6 gets
        // none and uses the fallback below.
        if (profile_ == SBProfile::iOS8) {
            if (auto switcher = SBRuntime::sharedInstance(R::kSBAppSwitcherController)) {
                snapshot = SBRuntime::objectOf(
                    switcher->performSelector(R::kSnapshotViewForDisplayItem, {SBRuntime::makeDisplayItem(id)}));
            }
        } else if (profile_ == SBProfile::iOS7) {
            if (auto slider = SBRuntime::sharedInstance(R::kSBAppSliderController)) {
                snapshot = SBRuntime::objectOf(slider->performSelector(R::kSnapshotViewForDisplayIdentifier, {id}));
            }
        }
        std::shared_ptr<UIKit::UIView> picture;
        // The snapshot's view ivar is the picture when it holds a UIView; otherwise the fallback
        // is made.
        if (snapshot) picture = snapshot->ivarAs<std::shared_ptr<UIKit::UIView>>(R::kIvarView).value_or(nullptr);
        if (!picture) {
            const UIKit::CGSize size = SBScreens::switcherCardSize();
            auto imageView = std::make_shared<UIKit::UIImageView>(UIKit::CGRectMake(0, 0, size.width, size.height));
            imageView->setImage(appPicture(id));
            picture = imageView;
        }
        switcherPictures_[id] = picture;
        // Each card holds a weak pointer and its id, so choosing a card after the device is gone
        // does nothing.
        cards.push_back({id, appName(id), picture, [weak, id] {
                             if (auto device = weak.lock()) device->chooseFromSwitcher(id);
                         }});
    }
    // A new switcher window is built at each opening from the cards collected above.
    switcherWindow_ = SBScreens::makeSwitcherWindow(cards);
    switcherWindow_->makeKeyAndVisible();
    return SBResult::success();
}

// Takes the profile's activation path directly, as a launch from another process would, without
// tapping any view.
SBResult SBDevice::activate(const std::string& bundleId) {
    if (locked_) return SBResult::failure(kErrorLocked);
    if (!isInstalled(bundleId)) return SBResult::failure(fmt::format(kErrorNotInstalled, bundleId));
    startFailure_.clear();
    // The activation path's own return value is not used here; success is judged by startFailure_
    // and the front app after settling.
    SBRuntime::takeActivationPath(profile_, bundleId);
    settle();
    if (!startFailure_.empty() && frontApp_ != bundleId) return SBResult::failure(startFailure_);
    return SBResult::success();
}

// The menu button is pressed and released through SpringBoard's own selectors: iOS6 uses the
// public pair, later profiles the private pair, each given one empty argument.
SBResult SBDevice::pressHome() {
    auto springBoard = SBRuntime::sharedInstance(R::kSpringBoard);
    if (!springBoard) return SBResult::failure(kErrorNoSpringBoard);
    const bool ios6 = profile_ == SBProfile::iOS6;
    springBoard->performSelector(ios6 ? R::kMenuButtonDown : R::kMenuButtonDownPrivate, {std::any()});
    springBoard->performSelector(ios6 ? R::kMenuButtonUp : R::kMenuButtonUpPrivate, {std::any()});
    settle();
    return SBResult::success();
}

// Only a change of state does work; locking twice just settles again. The front process app is
// told to resign and the lock state notification is posted with 1.
SBResult SBDevice::lock() {
    if (!locked_) {
        locked_ = true;
        closeSwitcher();
        // The same four-part test recurs below: an app is in front, a process exists and runs, and
        // that process is the front app's.
        if (frontApp_ && appProcess_ && appProcess_->isRunning() && appProcess_->bundleId() == *frontApp_) {
            appProcess_->request(UIKit::AppChannel::makeMessage(UIKit::AppChannel::kResign));
        }
        if (lockWindow_) lockWindow_->makeKeyAndVisible();
        Substrate::DarwinNotifications::postWithState(Substrate::DarwinNotifications::kLockStateName, 1);
    }
    settle();
    return SBResult::success();
}

// The reverse of lock: the lock window is hidden, the front process app is told to become active
// again, and the lock state is posted as 0.
SBResult SBDevice::unlock() {
    if (locked_) {
        locked_ = false;
        if (lockWindow_) lockWindow_->setHidden(true);
        if (frontApp_ && appProcess_ && appProcess_->isRunning() && appProcess_->bundleId() == *frontApp_) {
            appProcess_->request(UIKit::AppChannel::makeMessage(UIKit::AppChannel::kBecomeActive));
        }
        Substrate::DarwinNotifications::postWithState(Substrate::DarwinNotifications::kLockStateName, 0);
    }
    settle();
    return SBResult::success();
}

// The sensor reports to the process in front: the settings app, when it takes the
// user's input, watches the sensor in its own process (its self-lock); else the home
// screen (a lock window, the device lock).
SBResult SBDevice::finger(bool matches) {
    // appTakesInput holds only with a running appProcess_, so the process is present for the
    // request.
    if (appTakesInput()) {
        auto command = UIKit::AppChannel::makeMessage(UIKit::AppChannel::kFinger);
        command[UIKit::AppChannel::kKeyMatches] = Foundation::Value(matches);
        const auto reply = appProcess_->request(std::move(command));
        settle();
        return resultOf(reply);
    }
    // With no app taking input the simulated fingerprint goes to the home screen's side and the
    // command reports success whatever it matched.
    BiometricKit::simulateFingerprint(matches);
    settle();
    return SBResult::success();
}

// An empty name is refused here too, besides the interpreter's own check.
SBResult SBDevice::wifiJoin(const std::string& name) {
    if (name.empty()) return SBResult::failure(kErrorNoWiFiName);
    // The local Wi-Fi state changes before the app is told, so tellAppAboutWiFi reads the new
    // network from Device::current.
    SystemConfiguration::Reachability::setLocalWiFi(name, true);
    tellAppAboutWiFi();
    settle();
    return SBResult::success();
}

SBResult SBDevice::wifiLeave() {
    SystemConfiguration::Reachability::setLocalWiFi(std::nullopt, false);
    tellAppAboutWiFi();
    settle();
    return SBResult::success();
}

// The settings app runs as its own process: its Wi-Fi monitors hear of the change
// through its channel.
void SBDevice::tellAppAboutWiFi() {
    // With no running app process nothing is sent; the app's reply is not read.
    if (!appProcess_ || !appProcess_->isRunning()) return;
    const auto& facts = Foundation::Device::current();
    auto command = UIKit::AppChannel::makeMessage(UIKit::AppChannel::kWiFi);
    // The network name is sent only when one is known; reachability is sent in either case.
    if (facts.wifiSSID) command[UIKit::AppChannel::kKeySSID] = Foundation::Value(*facts.wifiSSID);
    command[UIKit::AppChannel::kKeyReachable] = Foundation::Value(facts.wifiReachable);
    appProcess_->request(std::move(command));
}

// The digits are checked before any touch; a failure reason gives only their count.
SBResult SBDevice::typeDigits(const std::string& digits) {
    if (!isDigits(digits)) return SBResult::failure(kErrorBadDigits);
    const bool typed = UIKit::Automation::typeDigits(digits, entryWindow());
    settle();
    if (!typed) return SBResult::failure(fmt::format(kErrorDigitsNotTyped, digits.size()));
    return SBResult::success();
}

SBResult SBDevice::drawPattern(const std::string& dots) {
    // Every character must lie between '0' and '8': "0148" passes, "9" and "" fail.
    if (dots.empty() ||
        !std::all_of(dots.begin(), dots.end(), [](char c) { return c >= kFirstDigit && c <= kLastDot; })) {
        return SBResult::failure(kErrorBadDots);
    }
    // Longer cannot be drawn as one pattern: refused before any touch.
    if (dots.size() > kDotCount) return SBResult::failure(fmt::format(kErrorTooManyDots, kDotCount, dots.size()));
    // A process app taking input draws the pattern in its own process; the home screen only relays
    // the dots and the reply.
    if (appTakesInput()) {
        auto command = UIKit::AppChannel::makeMessage(UIKit::AppChannel::kDraw);
        command[UIKit::AppChannel::kKeyDots] = Foundation::Value(dots);
        const auto reply = appProcess_->request(std::move(command));
        settle();
        return resultOf(reply);
    }
    auto window = entryWindow();
    // The pad is looked for in the entry window, so a lock window's pad is found before the key
    // window's.
    auto pad = UIKit::Automation::findViewWithIdentifier(DeviceControl::kPatternpadId, window);
    if (!pad) return SBResult::failure(kErrorNoPatternpad);
    // Each dot's centre, looked up once.
    std::map<char, std::optional<UIKit::CGPoint>> found;
    auto dotCenter = [&window, &found](char number) -> std::optional<UIKit::CGPoint> {
        if (auto it = found.find(number); it != found.end()) return it->second;
        auto dot = UIKit::Automation::findViewWithIdentifier(DeviceControl::kPatternDotIdPrefix + std::string(1, number),
                                                             window);
        std::optional<UIKit::CGPoint> centre;
        if (dot) centre = UIKit::Automation::screenCenterOfView(*dot);
        return found[number] = centre;
    };
    std::vector<UIKit::CGPoint> centres;
    // Every dot is located before the drag, so a missing dot fails the command with no touch made.
    for (char c : dots) {
        auto centre = dotCenter(c);
        if (!centre) return SBResult::failure(kErrorNoDot);
        centres.push_back(*centre);
    }
    // The touch comes down short of the first dot, towards the pad's middle, so that
    // the drag has begun when it reaches the dot.
    const UIKit::CGPoint middle = dotCenter(kMiddleDot).value_or(UIKit::Automation::screenCenterOfView(*pad));
    // dragOnView reports whether the drag was delivered to the pad; a drag that went elsewhere
    // fails with its own reason.
    const bool delivered = UIKit::Automation::dragOnView(
        UIKit::Automation::leadInDragPoints(centres, middle), *pad);
    settle();
    if (!delivered) return SBResult::failure(kErrorPatternElsewhere);
    return SBResult::success();
}

// A process app taking input finds and taps the text itself; a note in its reply, such as an
// ambiguous match, is kept for the interpreter's note line.
SBResult SBDevice::tapText(const std::string& text) {
    if (appTakesInput()) {
        auto command = UIKit::AppChannel::makeMessage(UIKit::AppChannel::kTap);
        command[UIKit::AppChannel::kKeyText] = Foundation::Value(text);
        const auto reply = appProcess_->request(std::move(command));
        if (!reply.note.empty()) note_ = reply.note;
        settle();
        return resultOf(reply);
    }
    // Windows are searched from the last visible one back to the first, and the first window with
    // a matching view is the only one used.
    auto windows = UIKit::UIApplication::sharedApplication().visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto view = UIKit::Automation::findViewWithText(text, *it);
        if (!view) continue;
        // Any disabled UIControl among the view and its superviews refuses the tap before a touch
        // is made.
        for (auto at = view; at; at = at->superview()) {
            auto control = std::dynamic_pointer_cast<UIKit::UIControl>(at);
            if (control && !control->isEnabled()) return SBResult::failure(fmt::format(kErrorTextDisabled, text));
        }
        // The tap reports whether the touch reached the view; a view found but covered gives "is
        // covered".
        const bool reached = UIKit::Automation::tap(view);
        settle();
        if (!reached) return SBResult::failure(fmt::format(kErrorTextCovered, text));
        return SBResult::success();
    }
    return SBResult::failure(fmt::format(kErrorNoText, text));
}

// Without an app taking input, text goes to typeDigits, so on the home screen and lock window only
// digits can be typed.
SBResult SBDevice::typeText(const std::string& text) {
    if (!appTakesInput()) return typeDigits(text);
    auto command = UIKit::AppChannel::makeMessage(UIKit::AppChannel::kType);
    command[UIKit::AppChannel::kKeyText] = Foundation::Value(text);
    const auto reply = appProcess_->request(std::move(command));
    settle();
    return resultOf(reply);
}

// A process app handles back itself; otherwise the navigation bar's back button is looked for in
// the target window.
SBResult SBDevice::back() {
    if (appTakesInput()) {
        const auto reply = appProcess_->request(UIKit::AppChannel::makeMessage(UIKit::AppChannel::kBack));
        settle();
        return resultOf(reply);
    }
    auto button = UIKit::Automation::findViewWithIdentifier(UIKit::UINavigationBar::kBackButtonIdentifier,
                                                            UIKit::Automation::targetWindow());
    const bool reached = button && UIKit::Automation::tap(button);
    settle();
    return reached ? SBResult::success() : SBResult::failure(kErrorNoBackButton);
}

// The logo belongs to the process app's screen, so the command needs that app taking input.
SBResult SBDevice::tapLogo(int count) {
    if (!appTakesInput()) return SBResult::failure(kErrorNoLogo);
    auto command = UIKit::AppChannel::makeMessage(UIKit::AppChannel::kTapLogo);
    command[UIKit::AppChannel::kKeyNumber] = Foundation::Value(static_cast<std::int64_t>(count));
    const auto reply = appProcess_->request(std::move(command));
    if (!reply.note.empty()) note_ = reply.note;
    settle();
    return resultOf(reply);
}

// NaN, infinities, negative values and values over DeviceControl::kMaxWaitSeconds are refused
// before the clock moves.
SBResult SBDevice::wait(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds > DeviceControl::kMaxWaitSeconds) {
        return SBResult::failure(fmt::format(kErrorBadWait, seconds));
    }
    // The main run loop's time moves on by the given seconds, and settle then runs what fell due.
    Foundation::RunLoop::main().advanceBy(seconds);
    settle();
    // Under the device's virtual clock the app follows the same time, and has run
    // what fell due when it answers.
    auto clock = Foundation::Clock::shared();
    // Under a virtual clock a running app is sent the device's new time and the home screen
    // settles again, taking what the app sent while it caught up.
    if (clock->isVirtual() && appProcess_ && appProcess_->isRunning()) {
        auto command = UIKit::AppChannel::makeMessage(UIKit::AppChannel::kAdvance);
        command[UIKit::AppChannel::kKeyTime] = Foundation::Value(clock->now());
        appProcess_->request(std::move(command));
        settle();
    }
    return SBResult::success();
}

// Only the process app can fetch; if it is not running it is started in the background first, and
// a failed start is the command's result.
SBResult SBDevice::fetch(std::vector<std::string>* output) {
    const std::string id = kProcessAppId;
    if (!runsAsProcess(id)) return SBResult::failure(kErrorNoFetchingApp);
    if (!appProcess_ || !appProcess_->isRunning()) {
        appProcess_ = makeAppProcess(id);
        SBAppProcess::LaunchOptions options;
        options.background = true;
        if (auto started = appProcess_->launch(options); !started) return started;
    }
    const auto reply = appProcess_->request(UIKit::AppChannel::makeMessage(UIKit::AppChannel::kFetch));
    settle();
    if (!reply.ok) return resultOf(reply);
    // A result string in the reply becomes a "fetch: ..." line; a reply without one still succeeds
    // with no line.
    if (auto result = UIKit::AppChannel::stringEntry(reply.body, UIKit::AppChannel::kKeyResult); result && output) {
        output->push_back(fmt::format(kFetchLine, *result));
    }
    return SBResult::success();
}

SBResult SBDevice::tapNotification() {
    if (locked_) return SBResult::failure(kErrorLocked);
    // The newest banner not yet tapped is found by searching from the end of banners_.
    auto newest = std::find_if(banners_.rbegin(), banners_.rend(), [](const Banner& b) { return !b.tapped; });
    if (newest == banners_.rend()) return SBResult::failure(kErrorNoBanner);
    // Marked tapped before the launch, so it leaves the screen's banner lines even if the app then
    // fails to open.
    newest->tapped = true;
    const std::string id = newest->bundleId;
    // pendingLaunch_ carries the notification only through this activation path and is emptied
    // again right after it, so a later launch does not redeliver it.
    pendingLaunch_ = {};
    startFailure_.clear();
    pendingLaunch_.notification = newest->notification;
    closeSwitcher();
    SBRuntime::takeActivationPath(profile_, id);
    pendingLaunch_ = {};
    settle();
    // Success means the notification's app is in front after settling; otherwise the start's
    // reason is given.
    if (frontApp_ != id) return SBResult::failure(openFailure(id));
    return SBResult::success();
}

SBResult SBDevice::openURL(const std::string& url) {
    const auto colon = url.find(':');
    // The scheme is the text before the first colon and cannot be empty: "app:x" gives "app",
    // while ":x" and "app" are refused.
    if (colon == std::string::npos || colon == 0) return SBResult::failure(kErrorNoURL);
    const std::string scheme = url.substr(0, colon);
    const std::string id = kProcessAppId;
    // Schemes are read only from the process app, and only when it can run as a process.
    const auto schemes = runsAsProcess(id) ? urlSchemesOf(id) : std::vector<std::string>{};
    // Schemes are matched without regard to case, as the system does.
    const auto sameScheme = [&scheme](const std::string& claimed) {
        return std::equal(claimed.begin(), claimed.end(), scheme.begin(), scheme.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    // A locked device, or a scheme the app does not claim, records the URL for the screen's
    // "opened:" line and reports success without launching anything.
    if (locked_ || std::none_of(schemes.begin(), schemes.end(), sameScheme)) {
        openedURL_ = url;
        return SBResult::success();
    }
    // As in tapNotification, the URL is handed only to this activation path and cleared right
    // after it.
    pendingLaunch_ = {};
    startFailure_.clear();
    pendingLaunch_.url = url;
    closeSwitcher();
    SBRuntime::takeActivationPath(profile_, id);
    pendingLaunch_ = {};
    settle();
    if (frontApp_ != id) return SBResult::failure(openFailure(id));
    return SBResult::success();
}

// The home screen's own lines come first, then the front process app's lines, the untapped
// banners, non-zero badges and the last URL opened elsewhere.
std::vector<std::string> SBDevice::screenLines() {
    auto lines = SBScreenReader::screenLines(frontApp_);
    if (frontApp_ && appProcess_ && appProcess_->isRunning() && appProcess_->bundleId() == *frontApp_) {
        const auto reply = appProcess_->request(UIKit::AppChannel::makeMessage(UIKit::AppChannel::kScreen));
        // The app's lines are missing: the user is told why.
        if (!reply.ok && appProcess_->isRunning()) note_ = reply.error;
        // Only string entries of the reply's line array are added; other values are skipped.
        if (auto it = reply.body.find(UIKit::AppChannel::kKeyLines); it != reply.body.end() && it->second.arrayValue()) {
            for (const auto& line : *it->second.arrayValue()) {
                if (line.stringValue()) lines.push_back(*line.stringValue());
            }
        }
    }
    // Banner bodies are quoted, so a quote or a line break in a body cannot end the line early.
    for (const auto& body : bannerBodies()) {
        lines.push_back(fmt::format(kNotificationLine, Foundation::quotedText(body)));
    }
    for (const auto& [id, number] : badges_) {
        // A badge of zero is not shown.
        if (number != 0) lines.push_back(fmt::format(kBadgeLine, Foundation::printableText(id), number));
    }
    if (openedURL_) lines.push_back(fmt::format(kOpenedLine, Foundation::printableText(*openedURL_)));
    return lines;
}

SBResult SBDevice::screenshot(const std::string& path) {
    // Only a regular file is replaced, or one a link leads to (written through, the link
    // kept): a FIFO, a device, a folder or a link to nothing at `path` stays as it is.
    if (path.empty()) return SBResult::failure(kErrorScreenshotUnnamed);
    std::string why;
    // replaceableFile gives the file the write goes to, following a link to a regular file, or a
    // reason why the path is left alone.
    const auto file = Foundation::Files::replaceableFile(path, &why);
    if (!file) return SBResult::failure(fmt::format(kErrorScreenshotRefused, Foundation::printableText(path), why));
    // The status bar is redrawn first, so the screenshot shows the current time.
    refreshStatusBar();
    // Only a running process app in front has its screen fetched; an in-process app window is
    // already on the home screen's screen.
    if (frontApp_ && frontAppWindow_ && appProcess_ && appProcess_->isRunning() && appProcess_->bundleId() == *frontApp_) {
        // The app renders its screens; the home screen puts them under its status bar.
        // Without them the screenshot is not taken (the file at `path` stays as it was).
        if (auto shown = showAppScreen(); !shown) return shown;
    }
    const auto screen = UIKit::Renderer::renderScreen();
    // A screen that cannot be rendered, or cannot be encoded as PNG, fails before the file is
    // touched.
    const auto png = screen ? screen->pngData() : std::nullopt;
    if (!png) {
        return SBResult::failure(
            fmt::format(kErrorScreenshot, Foundation::printableText(path), "the screen could not be drawn"));
    }
    // The folder is the user's: a file there named like a temporary file of this one is
    // the user's own, so the write removes nothing it did not make.
    int error = 0;
    // The PNG goes to the resolved file as a whole; stale temporary files in the folder are kept,
    // and the errno value is captured for whyNotWritten.
    if (!Foundation::Files::writeAtomically(
            *file, *png, {.staleTemporaries = Foundation::Files::StaleTemporaries::Keep, .errorNumber = &error})) {
        return SBResult::failure(
            fmt::format(kErrorScreenshot, Foundation::printableText(path), whyNotWritten(*file, error)));
    }
    return SBResult::success();
}

// The app is asked to render, its reply must name the screen file, and that file is read as raw
// pixels and shown in the front app window.
SBResult SBDevice::showAppScreen() {
    namespace Picture = UIKit::AppPictureFile;
    const auto reply = appProcess_->request(UIKit::AppChannel::makeMessage(UIKit::AppChannel::kRender));
    if (!reply.ok) return SBResult::failure(fmt::format(kErrorAppScreen, Foundation::printableText(reply.error)));
    std::string why;
    const auto named = Picture::namedIn(reply.body, UIKit::AppChannel::kKeyPath,
                                        UIKit::UIApplicationHostChannel::kScreenFileName, &why);
    if (!named) return SBResult::failure(fmt::format(kErrorAppScreen, why));
    const auto image = Picture::read(*named, Picture::Form::RawPixels, &why);
    // Taken: the picture is removed at once, before any of it is written to disk. (A
    // picture renamed over the last one would make the file system write it out with
    // the next file anyone syncs.)
    Picture::removeIfSame(*named);
    if (!image) return SBResult::failure(fmt::format(kErrorAppScreen, why));
    // screenWideImage scales the picture so that it spans the screen's width.
    SBScreens::showAppPicture(*frontAppWindow_, screenWideImage(image));
    return SBResult::success();
}

SBResult SBDevice::fourFingerSwipeHome() {
    // Refused on a device that is not a pad, and when no app is in front to send away.
    if (!pad_) return SBResult::failure(kErrorNotPad);
    if (!frontApp_) return SBResult::failure(kErrorNoFrontApp);
    auto ui = SBRuntime::sharedInstance(R::kSBUIController);
    auto app = SBRuntime::application(profile_, *frontApp_);
    // The gesture snapshot is asked for only when the UI controller answers the selector; a UIView
    // answer is kept in lastGestureSnapshot_.
    if (ui && app && ui->respondsToSelector(R::kSystemGestureSnapshotForApp)) {
        auto view = ui->performSelector(R::kSystemGestureSnapshotForApp, {app, false, true});
        if (const auto* shown = std::any_cast<std::shared_ptr<UIKit::UIView>>(&view)) lastGestureSnapshot_ = *shown;
    }
    sendFrontAppAway();
    settle();
    return SBResult::success();
}

void SBDevice::settle() {
    // The first drain runs everything the command queued, including messages from the app such as
    // an "OpenApp" request.
    Foundation::RunLoop::main().drain();
    // Launches the app asked for while it was being waited on, after what it sent
    // before them (an "OpenApp" message) has been taken.
    while (!deferredActivations_.empty()) {
        // The id is removed before the activation runs, so a launch queued during that activation
        // is taken by a later pass of the loop rather than lost.
        const std::string id = deferredActivations_.front();
        deferredActivations_.erase(deferredActivations_.begin());
        if (!SBRuntime::takeActivationPath(profile_, id)) ZLOG_ERROR("Cannot launch {} for the app", id);
        Foundation::RunLoop::main().drain();
    }
    // Redrawn last, so the status bar reflects any Wi-Fi or item change the drains made.
    refreshStatusBar();
}

// A switcher window that exists but is hidden counts as closed.
bool SBDevice::isSwitcherOpen() const { return switcherWindow_ && !switcherWindow_->isHidden(); }

// Picture views are served only while the switcher is open; an id without a card gives nullptr.
std::shared_ptr<UIKit::UIView> SBDevice::switcherPictureView(const std::string& bundleId) const {
    if (!isSwitcherOpen()) return nullptr;
    auto it = switcherPictures_.find(bundleId);
    return it == switcherPictures_.end() ? nullptr : it->second;
}

// ---- the classes' own behaviour ----

void SBDevice::bringAppToFront(const std::string& bundleId) {
    // A bundle id with no installed app is logged and the call changes nothing.
    if (!isInstalled(bundleId)) {
        ZLOG_WARN(kLogNoSuchApp, bundleId);
        return;
    }
    // The switcher closes and the app moves to the head of runningApps_ before anything else
    // happens.
    closeSwitcher();
    noteRunning(bundleId);
    // An app already in front with a visible window is not sent away; a pending URL or
    // notification is still handed to its running process.
    if (frontApp_ == bundleId && frontAppWindow_ && !frontAppWindow_->isHidden()) {
        // Already in front: a URL or a notification still reaches it.
        if (appProcess_ && appProcess_->isRunning() && (pendingLaunch_.url || pendingLaunch_.notification)) {
            bringProcessAppToFront(bundleId);
        }
        return;
    }
    // The app in front goes to the background (a process app is told so).
    sendFrontAppAway();
    if (runsAsProcess(bundleId)) {
        // A process app that fails to start leaves no app in front, since the previous one has
        // just been sent away.
        if (!bringProcessAppToFront(bundleId)) return;
        frontApp_ = bundleId;
        frontAppWindow_ = SBScreens::makeAppPictureWindow();
    } else {
        frontApp_ = bundleId;
        // An app run inside the home screen gets a window drawn from its name and icon.
        frontAppWindow_ = SBScreens::makeAppWindow(appName(bundleId), iconImage(bundleId));
    }
    frontAppWindow_->makeKeyAndVisible();
}

void SBDevice::clickMenuButton() {
    // One press undoes the topmost state: the switcher first, then the front app, and on the home
    // screen itself it turns back to the first page.
    if (isSwitcherOpen()) {
        closeSwitcher();
    } else if (frontApp_) {
        sendFrontAppAway();
    } else if (homeWindow_) {
        SBScreens::showHomePage(*homeWindow_, 0);  // on the home screen: back to its first page
    }
}

void SBDevice::sendFrontAppAway() {
    // A process app in front is told it goes to the background; the snapshot file its reply names
    // becomes its switcher picture.
    if (frontApp_ && appProcess_ && appProcess_->isRunning() && appProcess_->bundleId() == *frontApp_) {
        const std::string id = *frontApp_;
        const auto reply = appProcess_->request(UIKit::AppChannel::makeMessage(UIKit::AppChannel::kBackground));
        std::string why;
        if (auto named = UIKit::AppPictureFile::namedIn(reply.body, UIKit::AppChannel::kKeySnapshot,
                                                        UIKit::UIApplicationHostChannel::kSnapshotFileName, &why)) {
            snapshots_[id] = *named;
        } else {
            snapshots_.erase(id);
            // With no usable snapshot the old one is forgotten and the cause is logged: the
            // reply's error when the request failed, otherwise why the file was not taken.
            ZLOG_WARN(kLogNoSnapshot, id, reply.ok ? why : reply.error);
        }
    }
    // Window and front app are cleared whether or not the app was a process app.
    if (frontAppWindow_) frontAppWindow_->setHidden(true);
    frontAppWindow_.reset();
    frontApp_.reset();
}

void SBDevice::closeSwitcher() {
    // Hidden before it is dropped, and its card pictures go with it.
    if (switcherWindow_) switcherWindow_->setHidden(true);
    switcherWindow_.reset();
    switcherPictures_.clear();
}

// One object per class name is made and reused; an unknown class gives nullptr and is not cached,
// so a later call tries again.
std::shared_ptr<Foundation::Object> SBDevice::sharedObject(const std::string& className) {
    if (auto it = sharedObjects_.find(className); it != sharedObjects_.end()) return it->second;
    Foundation::Class* cls = Foundation::Class::named(className);
    if (!cls) return nullptr;
    auto object = std::make_shared<Object>(cls);
    sharedObjects_[className] = object;
    return object;
}

// One SBApplication object per installed app, carrying its bundle id; an unknown class or an app
// not installed gives nullptr, not cached.
std::shared_ptr<Foundation::Object> SBDevice::applicationObject(const std::string& bundleId) {
    if (auto it = applications_.find(bundleId); it != applications_.end()) return it->second;
    Foundation::Class* cls = Foundation::Class::named(R::kSBApplication);
    if (!cls || !isInstalled(bundleId)) return nullptr;
    auto app = std::make_shared<Object>(cls);
    app->setIvar(SBRuntime::kIvarBundleIdentifier, bundleId);
    applications_[bundleId] = app;
    return app;
}

std::shared_ptr<UIKit::UIImage> SBDevice::iconImage(const std::string& bundleId) const {
    if (auto png = SpringBoardServices::SBSCopyIconImagePNGDataForDisplayIdentifier(bundleId)) {
        if (auto image = CoreGraphics::Image::fromPNGData(*png); image && image->width() > 0) {
            // The image's scale is its pixel width over SBScreens::kIconSide, so an image twice
            // that side in pixels gets scale 2 and shows at icon size.
            return UIKit::UIImage::imageWithCGImage(image, image->width() / SBScreens::kIconSide);
        }
    }
    // A missing, undecodable or zero-width icon image falls back to the placeholder.
    return SBScreens::placeholderIcon();
}

std::shared_ptr<UIKit::UIImage> SBDevice::appPicture(const std::string& bundleId) const {
    // The app's saved background snapshot is preferred; a snapshot file that cannot be read is
    // logged and the drawn picture used instead.
    if (auto it = snapshots_.find(bundleId); it != snapshots_.end()) {
        std::string why;
        if (auto image = UIKit::AppPictureFile::read(it->second, UIKit::AppPictureFile::Form::PNG, &why)) {
            return screenWideImage(image);
        }
        ZLOG_WARN(kLogSnapshotRefused, bundleId, why);
    }
    // The fallback picture is a drawn app screen with the app's name and icon, rendered at screen
    // size.
    auto view = SBScreens::makeAppScreenView(appName(bundleId), iconImage(bundleId),
                                             UIKit::UIScreen::mainScreen()->bounds());
    return UIKit::UIImage::imageWithCGImage(UIKit::Renderer::renderView(view, kPictureScale), kPictureScale);
}

// A runtime snapshot object of the given class whose view ivar holds a card-sized container, with
// the image view stored under the named ivar as well; an unknown class gives nullptr.
std::shared_ptr<Foundation::Object> SBDevice::makeSnapshotViewObject(const std::string& bundleId,
                                                                     const std::string& className,
                                                                     const std::string& imageIvar) const {
    Foundation::Class* cls = Foundation::Class::named(className);
    if (!cls) return nullptr;
    const UIKit::CGSize size = SBScreens::switcherCardSize();
    const UIKit::CGRect frame = UIKit::CGRectMake(0, 0, size.width, size.height);
    auto container = std::make_shared<UIKit::UIView>(frame);
    auto imageView = std::make_shared<UIKit::UIImageView>(frame);
    imageView->setImage(appPicture(bundleId));
    container->addSubview(imageView);
    auto snapshot = std::make_shared<Object>(cls);
    snapshot->setIvar(R::kIvarView, std::shared_ptr<UIKit::UIView>(container));
    snapshot->setIvar(imageIvar, imageView);
    return snapshot;
}

// A screen-sized container holding the app's picture, for the gesture snapshot.
std::shared_ptr<UIKit::UIView> SBDevice::makeGestureSnapshotView(const std::string& bundleId) const {
    const UIKit::CGRect bounds = UIKit::UIScreen::mainScreen()->bounds();
    auto container = std::make_shared<UIKit::UIView>(bounds);
    auto imageView = std::make_shared<UIKit::UIImageView>(bounds);
    imageView->setImage(appPicture(bundleId));
    container->addSubview(imageView);
    return container;
}

int SBDevice::servicesLaunch(const std::string& bundleId, bool suspended) {
    // A launch from another process is answered with a status code: an app not installed gives
    // kLaunchStatusNotInstalled.
    if (!isInstalled(bundleId)) return kLaunchStatusNotInstalled;
    // A suspended launch of the process app starts it in the background if it is not already
    // running; a failed start answers kLaunchStatusNotStarted.
    if (suspended && runsAsProcess(bundleId) && (!appProcess_ || !appProcess_->isRunning())) {
        appProcess_ = makeAppProcess(bundleId);
        SBAppProcess::LaunchOptions options;
        options.background = true;
        if (!appProcess_->launch(options)) return kLaunchStatusNotStarted;
    }
    // A suspended launch only records the app as running; nothing comes to the front.
    if (suspended) {
        noteRunning(bundleId);
        return SpringBoardServices::kSBSLaunchSucceeded;
    }
    // Asked by the app while the home screen waits on it: the app cannot be sent to the
    // background before it has answered, so the launch comes when it has (settle).
    if (appProcess_ && appProcess_->isWaiting()) {
        deferredActivations_.push_back(bundleId);
        return SpringBoardServices::kSBSLaunchSucceeded;
    }
    // Otherwise the profile's activation path runs now, and its result decides the status.
    return SBRuntime::takeActivationPath(profile_, bundleId) ? SpringBoardServices::kSBSLaunchSucceeded
                                                             : kLaunchStatusNotStarted;
}

void SBDevice::rebuildIconCache() {
    // Cached application and icon objects of apps no longer installed are dropped before the home
    // screen is rebuilt.
    for (auto* objects : {&applications_, &icons_}) {
        for (auto it = objects->begin(); it != objects->end();) {
            it = isInstalled(it->first) ? std::next(it) : objects->erase(it);
        }
    }
    buildHomeScreen();
    ZLOG_INFO(kLogIconCacheRebuilt, icons_.size());
}

void SBDevice::respring() {
    // A second request is ignored; respringRequested_ is not cleared here.
    if (respringRequested_) return;
    respringRequested_ = true;
    ZLOG_INFO(kLogRespring);
    if (respringHandler_) respringHandler_();
}

// ---- private ----

bool SBDevice::isInstalled(const std::string& bundleId) const {
    // An empty id is refused before SpringBoardServices is asked for a bundle path.
    return !bundleId.empty() && SpringBoardServices::SBSCopyBundlePathForDisplayIdentifier(bundleId).has_value();
}

std::shared_ptr<Foundation::Object> SBDevice::iconObject(const std::string& bundleId) {
    if (auto it = icons_.find(bundleId); it != icons_.end()) return it->second;
    // A new icon object is made for the app's runtime application; only a successful one is
    // cached.
    auto icon = SBRuntime::newIcon(SBRuntime::application(profile_, bundleId));
    if (icon) icons_[bundleId] = icon;
    return icon;
}

void SBDevice::buildHomeScreen() {
    std::vector<SBScreens::Icon> icons;
    std::weak_ptr<SBDevice> weak = weak_from_this();
    // A failed lookup of installed apps builds an empty home screen.
    auto ids = SpringBoardServices::SBSCopyApplicationDisplayIdentifiers(false, false).value_or(std::vector<std::string>{});
    for (const auto& id : ids) {
        std::shared_ptr<UIKit::UIImage> image;
        if (auto icon = iconObject(id)) {
            // The icon's generated image is used when the selector returns a UIImage; anything
            // else falls back to the placeholder.
            auto generated = icon->performSelector(R::kGenerateIconImage, {kIconFormatHomeScreen});
            if (const auto* shown = std::any_cast<std::shared_ptr<UIKit::UIImage>>(&generated)) image = *shown;
        }
        if (!image) image = SBScreens::placeholderIcon();
        // Each icon's button holds a weak pointer, so a tap after the device is gone does nothing.
        icons.push_back({id, appName(id), image, [weak, id] {
                             if (auto device = weak.lock()) device->tapIconButton(id);
                         }});
    }
    // The old home window is hidden before the new one replaces it.
    if (homeWindow_) homeWindow_->setHidden(true);
    homeWindow_ = SBScreens::makeHomeWindow(icons);
    homeWindow_->makeKeyAndVisible();
    // An app window in front is made key again, so rebuilding the home screen does not cover a
    // running app.
    if (frontAppWindow_) frontAppWindow_->makeKeyAndVisible();
}

void SBDevice::refreshStatusBar() {
    if (!statusBarWindow_) return;
    const auto& facts = Foundation::Device::current();
    // The Wi-Fi name is shown only while the network is reachable and its name known; otherwise an
    // empty string is passed.
    const std::string wifi = facts.wifiReachable && facts.wifiSSID ? *facts.wifiSSID : std::string();
    std::vector<std::string> items;
    for (const auto& item : Substrate::StatusBarItemService::visibleItems()) items.push_back(item.imageName);
    SBScreens::updateStatusBar(*statusBarWindow_, currentTimeText(), wifi, items);
}

void SBDevice::chooseFromSwitcher(const std::string& bundleId) {
    // iOS8 and iOS7 hand the choice to the UI controller with their own switcher controller; iOS6
    // closes the switcher itself and takes the activation path.
    switch (profile_) {
        case SBProfile::iOS8:
            if (auto ui = SBRuntime::sharedInstance(R::kSBUIController)) {
                ui->performSelector(R::kAppSwitcherWantsToActivateDisplayLayout,
                                    {SBRuntime::sharedInstance(R::kSBAppSwitcherController),
                                     SBRuntime::makeDisplayLayout(bundleId), std::any(), std::any()});
            }
            break;
        case SBProfile::iOS7:
            if (auto ui = SBRuntime::sharedInstance(R::kSBUIController)) {
                ui->performSelector(R::kAppSwitcherWantsToActivateApplication,
                                    {SBRuntime::sharedInstance(R::kSBAppSliderController), bundleId});
            }
            break;
        case SBProfile::iOS6:
            closeSwitcher();
            SBRuntime::takeActivationPath(profile_, bundleId);
            break;
    }
}

void SBDevice::tapIconButton(const std::string& bundleId) {
    auto icon = iconObject(bundleId);
    // On iOS6 the icon launches itself; later profiles launch through the application object with
    // the icon and the home-screen location.
    if (profile_ == SBProfile::iOS6) {
        if (icon) icon->performSelector(R::kLaunch);
        return;
    }
    if (auto app = SBRuntime::application(profile_, bundleId)) {
        app->performSelector(R::kIconLaunchFromLocation, {icon, kIconLocationHomeScreen});
    }
}

void SBDevice::noteRunning(const std::string& bundleId) {
    // Moves the app to the head without duplicates: noting C in [A, B, C] gives [C, A, B].
    runningApps_.erase(std::remove(runningApps_.begin(), runningApps_.end(), bundleId), runningApps_.end());
    runningApps_.insert(runningApps_.begin(), bundleId);
}

}  // namespace SpringBoard

namespace SpringBoard {

// ---- the app process ----

bool SBDevice::runsAsProcess(const std::string& bundleId) const {
    // Only the app with id kProcessAppId can run as a process, and only when its executable exists
    // and may be executed.
    if (bundleId != kProcessAppId) return false;
    const std::string executable = executableOf(bundleId);
    return !executable.empty() && ::access(executable.c_str(), X_OK) == 0;
}

bool SBDevice::appTakesInput() const {
    // Input goes to the app only when its running process is the front app and nothing covers it:
    // not locked, no open switcher, no lock window.
    return frontApp_ && appProcess_ && appProcess_->isRunning() && appProcess_->bundleId() == *frontApp_ && !locked_ &&
           !isSwitcherOpen() && !SBScreenReader::findLockWindow();
}

std::optional<std::string> SBDevice::appSnapshotPath(const std::string& bundleId) const {
    auto it = snapshots_.find(bundleId);
    if (it == snapshots_.end()) return std::nullopt;
    return it->second.path;
}

std::vector<std::string> SBDevice::bannerBodies() const {
    // A banner whose notification cannot be parsed still gives a line, with an empty body, so each
    // untapped banner keeps its place.
    std::vector<std::string> bodies;
    for (const auto& banner : banners_) {
        if (banner.tapped) continue;
        auto notification = UIKit::UILocalNotification::fromDictionary(banner.notification);
        bodies.push_back(notification ? notification->alertBody() : std::string());
    }
    return bodies;
}

std::unique_ptr<SBAppProcess> SBDevice::makeAppProcess(const std::string& bundleId) {
    return std::make_unique<SBAppProcess>(bundleId, executableOf(bundleId), appProcessEvents(bundleId));
}

// Each event captures a weak pointer, so a process outliving the device changes nothing.
SBAppProcess::Events SBDevice::appProcessEvents(const std::string& bundleId) {
    std::weak_ptr<SBDevice> weak = weak_from_this();
    SBAppProcess::Events events;
    events.badge = [weak, bundleId](long number) {
        if (auto device = weak.lock()) device->badges_[bundleId] = number;
    };
    events.notification = [weak, bundleId](const Foundation::Dictionary& notification) {
        if (auto device = weak.lock()) device->banners_.push_back({bundleId, notification, false});
    };
    events.openedURL = [weak](const std::string& url) {
        if (auto device = weak.lock()) device->openedURL_ = url;
    };
    // While the home screen waits on the app, the services server is served, so requests from
    // other processes are answered meanwhile.
    events.waiting = [weak] {
        if (auto device = weak.lock(); device && device->services_) device->services_->serveWaiting();
    };
    // The end is handled first, then a note tells the user which app ended and how.
    events.ended = [weak, bundleId](const std::string& how) {
        auto device = weak.lock();
        if (!device) return;
        device->appProcessEnded(bundleId);
        device->note_ = fmt::format(kNoteAppEnded, bundleId, how);
    };
    return events;
}

// The app's snapshot and its switcher entry go away; if it was in front its window is closed.
void SBDevice::appProcessEnded(const std::string& bundleId) {
    snapshots_.erase(bundleId);
    runningApps_.erase(std::remove(runningApps_.begin(), runningApps_.end(), bundleId), runningApps_.end());
    if (frontApp_ == bundleId) {
        if (frontAppWindow_) frontAppWindow_->setHidden(true);
        frontAppWindow_.reset();
        frontApp_.reset();
    }
    // The home window comes back only when neither the switcher nor the lock screen is over it.
    if (homeWindow_ && !isSwitcherOpen() && !locked_) homeWindow_->makeKeyAndVisible();
}

// The start's own reason when one was recorded, otherwise a generic "could not be opened".
std::string SBDevice::openFailure(const std::string& bundleId) const {
    return startFailure_.empty() ? fmt::format(kErrorAppNotStarted, bundleId) : startFailure_;
}

bool SBDevice::bringProcessAppToFront(const std::string& bundleId) {
    // The pending URL or notification is copied and cleared at once, so only this launch delivers
    // it.
    const SBAppProcess::LaunchOptions options = pendingLaunch_;
    pendingLaunch_ = {};
    startFailure_.clear();
    // A process not yet running is launched with the pending options; a failed start is logged and
    // kept in startFailure_.
    if (!appProcess_ || !appProcess_->isRunning()) {
        appProcess_ = makeAppProcess(bundleId);
        if (auto started = appProcess_->launch(options); !started) {
            ZLOG_ERROR("Cannot bring {} to the front: {}", bundleId, started.error());
            startFailure_ = started.error();
            return false;
        }
        return appProcess_->isRunning();
    }
    // A running process is sent an activate message carrying the URL or notification, if any.
    auto command = UIKit::AppChannel::makeMessage(UIKit::AppChannel::kActivate);
    if (options.url) command[UIKit::AppChannel::kKeyURL] = Foundation::Value(*options.url);
    if (options.notification) command[UIKit::AppChannel::kKeyNotification] = Foundation::Value(*options.notification);
    const auto reply = appProcess_->request(std::move(command));
    if (!reply.ok) ZLOG_ERROR("Cannot bring {} to the front: {}", bundleId, reply.error);
    // A process found dead after the request is started again with the same options and put back
    // at the head of runningApps_.
    if (!appProcess_->isRunning()) {
        // It had ended unnoticed (killed in the background): it starts afresh.
        ZLOG_INFO("{} had ended; starting it again", bundleId);
        appProcess_ = makeAppProcess(bundleId);
        if (auto started = appProcess_->launch(options); !started) {
            ZLOG_ERROR("Cannot bring {} to the front: {}", bundleId, started.error());
            startFailure_ = started.error();
            return false;
        }
        noteRunning(bundleId);
    }
    return appProcess_->isRunning();
}

std::vector<std::string> SBDevice::urlSchemesOf(const std::string& bundleId) const {
    std::vector<std::string> schemes;
    auto bundle = bundleOf(bundleId);
    const auto* types = bundle ? bundle->objectForInfoDictionaryKey(kInfoKeyURLTypes) : nullptr;
    // A bundle without URL types, or with a non-array value, claims no schemes.
    if (!types || !types->arrayValue()) return schemes;
    for (const auto& type : *types->arrayValue()) {
        // Entries that are not dictionaries, lack a scheme array or hold non-strings are skipped
        // rather than failing the whole list.
        if (!type.dictionaryValue()) continue;
        auto it = type.dictionaryValue()->find(kInfoKeyURLSchemes);
        if (it == type.dictionaryValue()->end() || !it->second.arrayValue()) continue;
        for (const auto& scheme : *it->second.arrayValue()) {
            if (scheme.stringValue()) schemes.push_back(*scheme.stringValue());
        }
    }
    return schemes;
}

std::shared_ptr<UIKit::UIImage> SBDevice::screenWideImage(const std::shared_ptr<CoreGraphics::Image>& image) {
    // A null or zero-width image gives nullptr.
    if (!image || image->width() <= 0) return nullptr;
    const double width = UIKit::UIScreen::mainScreen()->bounds().width();
    // The scale is pixel width over screen width, so a 640-pixel image on a 320-point screen gets
    // scale 2 and spans the screen; a zero-width screen falls back to scale 1.
    return UIKit::UIImage::imageWithCGImage(image, width > 0 ? image->width() / width : 1.0);
}

}  // namespace SpringBoard

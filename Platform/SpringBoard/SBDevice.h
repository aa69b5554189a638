#pragma once
// The simulated device's home-screen process: the home screen, the front app, the
// app switcher, the status bar, the device lock, the fingerprint sensor, Wi-Fi and
// the home-screen services, with one operation per device command (DeviceControl.h).
//
// Everything the home screen does goes through its private classes in the object
// runtime (SpringBoardRuntime.h, installed by SBRuntime for the running profile), so
// that a library that replaces one of their methods changes what happens:
//
//   icon tap          the icon's button -> SBApplication icon:launchFromLocation:
//                     (iOS 6: SBApplicationIcon launch) -> the activation path
//   switcher choice   the card's button -> SBUIController appSwitcher:... (iOS 6: the
//                     activation path)
//   activate, launch by the services -> the activation path (iOS 8: SBApplication
//                     willActivate; iOS 6, 7: SBWorkspace workspace:applicationActivated:)
//   Home              SpringBoard (_)menuButtonDown: / (_)menuButtonUp: -> SBUIController
//                     clickedMenuButton
//
// The activation path's own implementation calls bringAppToFront; clickedMenuButton's
// calls clickMenuButton. Main thread only. Create with create(), then start().
//
//   auto device = SpringBoard::SBDevice::create();   // profile from Foundation::Device
//   device->start();
//   device->tapIcon("com.apple.mobilenotes");        // SBResult: ok, or why not
//   for (auto& line : device->screenLines()) ...

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/Runtime.h"
#include "Platform/Foundation/Value.h"
#include "Platform/SpringBoard/SBAppProcess.h"
#include "Platform/SpringBoard/SBProfile.h"
#include "Platform/SpringBoard/SBResult.h"
#include "Platform/UIKit/AppPictureFile.h"

namespace SpringBoardServices {
class ServicesServer;
}
namespace UIKit {
class UIImage;
class UIView;
class UIWindow;
}  // namespace UIKit

namespace SpringBoard {

class SBDevice : public std::enable_shared_from_this<SBDevice> {
public:
    // Window levels of the home screen's own windows (the home screen and the front
    // app sit at UIWindowLevelNormal, the status bar at UIWindowLevelStatusBar).
    static constexpr double kSwitcherWindowLevel = 10;
    static constexpr double kDeviceLockWindowLevel = 2100;  // UIWindowLevelAlert + 100

    // Launch statuses of the services' server besides kSBSLaunchSucceeded.
    static constexpr int kLaunchStatusNotInstalled = 10;
    static constexpr int kLaunchStatusNotStarted = 11;

    // Where an icon tap launches from (icon:launchFromLocation:'s location).
    static constexpr std::int64_t kIconLocationHomeScreen = 0;

    // The app that runs as its own process (the settings app); every other app is a
    // placeholder screen.
    static constexpr const char* kProcessAppId = "com.halvendor.Zenvarin";

    // Accessibility identifiers of the home screen's views: the prefix and the
    // app's bundle identifier.
    static constexpr const char* kIconIdPrefix = "SBIcon.";
    static constexpr const char* kSwitcherCardIdPrefix = "SBSwitcherCard.";
    static constexpr const char* kAppNameId = "SBApp.name";

    // The profile and idiom of Foundation::Device::current().
    static std::shared_ptr<SBDevice> create();
    ~SBDevice();

    // Registers the profile's classes (SBRuntime) and the status-bar item service,
    // shows the home screen and the status bar, and starts the services' server
    // (false, logged, when its socket cannot be served; the rest still works).
    bool start();
    // Stops the services' server and hides the device's windows. Every count of
    // warnings left out that waits for its window to end (AppSupport/LimitedWarnings.h:
    // the services', the messaging centres') is written now.
    void stop();

    SBProfile profile() const { return profile_; }
    bool isPad() const { return pad_; }

    // ---- device commands ----
    SBResult tapIcon(const std::string& bundleId);
    SBResult switchTo(const std::string& bundleId);
    SBResult activate(const std::string& bundleId);
    SBResult pressHome();
    SBResult lock();
    SBResult unlock();
    // A finger on the sensor: to the settings app while it takes the input, else here.
    SBResult finger(bool matches);
    SBResult wifiJoin(const std::string& name);
    SBResult wifiLeave();
    SBResult typeDigits(const std::string& digits);
    SBResult drawPattern(const std::string& dots);
    // In the app process when its screen is in front (appTakesInput), else on the
    // home screen's windows. `type` takes any text in the app (a text field), digits
    // on the home screen.
    SBResult tapText(const std::string& text);
    SBResult typeText(const std::string& text);
    SBResult back();
    // `count` quick taps on the settings app's About screen logo (in the app only).
    SBResult tapLogo(int count);
    // Moves the device time (the app process's too, under the virtual clock).
    SBResult wait(double seconds);
    // The system runs the app's background fetch (starting it in the background when
    // it is not running). Output: "fetch: newData|noData|failed".
    SBResult fetch(std::vector<std::string>* output);
    // Taps the newest banner not yet tapped: its app opens with that notification.
    SBResult tapNotification();
    // Opens the URL in the app whose Info.plist claims its scheme (CFBundleURLTypes),
    // else records it (`opened:`).
    SBResult openURL(const std::string& url);
    // A note for the user since the last one was taken (an ambiguous tap in the app,
    // the app process's end), then forgotten.
    std::string takeNote() { return std::exchange(note_, {}); }
    // DeviceControl.h's `screen` lines.
    std::vector<std::string> screenLines();
    SBResult screenshot(const std::string& path);
    // The iPad's four-finger gesture that sends the front app away: asks SBUIController
    // systemGestureSnapshotForApp:includeStatusBar:decodeImage: (when the profile has
    // it) for the picture the gesture shows, then sends the app away. Fails with no
    // front app or on a phone.
    SBResult fourFingerSwipeHome();
    // Opens the app switcher (only when SBUIController allowSystemGestureType:atLocation:
    // allows it on iOS 7 and 8), asking the profile's snapshot method for each card.
    SBResult openSwitcher();

    // Runs what is ready on the main run loop and brings the status bar up to date.
    void settle();

    // ---- the app process ----
    // Whether the app runs as its own process here (its executable is installed).
    bool runsAsProcess(const std::string& bundleId) const;
    // The app process, or null when it never started.
    SBAppProcess* appProcess() const { return appProcess_.get(); }
    // Whether device input goes to the app process: it runs, is in front, and no
    // switcher or lock window covers it.
    bool appTakesInput() const;
    // The picture the app rendered when it last entered the background, if any.
    std::optional<std::string> appSnapshotPath(const std::string& bundleId) const;
    // The banners not yet tapped (their alert bodies), the badges, the last URL the
    // system recorded as opened.
    std::vector<std::string> bannerBodies() const;
    const std::map<std::string, long>& badges() const { return badges_; }
    std::optional<std::string> lastOpenedURL() const { return openedURL_; }

    // ---- state ----
    std::optional<std::string> frontApp() const { return frontApp_; }
    bool isSwitcherOpen() const;
    bool isLocked() const { return locked_; }
    // The apps that ran since start, the most recent first.
    const std::vector<std::string>& runningApps() const { return runningApps_; }
    // The picture the last four-finger gesture got (null before one).
    std::shared_ptr<UIKit::UIView> lastGestureSnapshot() const { return lastGestureSnapshot_; }
    // The switcher card's picture view for the app (null when the switcher is closed
    // or does not list it).
    std::shared_ptr<UIKit::UIView> switcherPictureView(const std::string& bundleId) const;
    std::shared_ptr<UIKit::UIWindow> homeWindow() const { return homeWindow_; }
    std::shared_ptr<UIKit::UIWindow> frontAppWindow() const { return frontAppWindow_; }
    std::shared_ptr<UIKit::UIWindow> switcherWindow() const { return switcherWindow_; }
    std::shared_ptr<UIKit::UIWindow> statusBarWindow() const { return statusBarWindow_; }
    std::shared_ptr<UIKit::UIWindow> deviceLockWindow() const { return lockWindow_; }

    // ---- what the classes' own implementations do (SBRuntime calls these) ----
    // The activation path: the app becomes the front app (placeholder window over the
    // home screen), joins the running apps, and the switcher closes.
    void bringAppToFront(const std::string& bundleId);
    // clickedMenuButton: closes the switcher when it is open, else sends the front app away.
    void clickMenuButton();
    void sendFrontAppAway();
    void closeSwitcher();
    // The shared instance of a class ("sharedInstance"), made on first use.
    std::shared_ptr<Foundation::Object> sharedObject(const std::string& className);
    // The SBApplication of an installed app (the same object every time), else null.
    std::shared_ptr<Foundation::Object> applicationObject(const std::string& bundleId);
    // The app's icon (60 points square at the screen's scale) or a plain placeholder.
    std::shared_ptr<UIKit::UIImage> iconImage(const std::string& bundleId) const;
    // The app's picture: its screen as the switcher shows it.
    std::shared_ptr<UIKit::UIImage> appPicture(const std::string& bundleId) const;
    // A switcher snapshot view object: class `className` with "_view" (the card's
    // container) and `imageIvar` (the picture's image view inside it).
    std::shared_ptr<Foundation::Object> makeSnapshotViewObject(const std::string& bundleId,
                                                               const std::string& className,
                                                               const std::string& imageIvar) const;
    // The gesture snapshot: a container whose first subview shows the app's picture.
    std::shared_ptr<UIKit::UIView> makeGestureSnapshotView(const std::string& bundleId) const;
    // The services' launch: the activation path for an installed app.
    int servicesLaunch(const std::string& bundleId, bool suspended);
    // The services' icon-cache rebuild: the home screen scans the Applications folder
    // again; apps installed since get icons, removed ones lose theirs (and their
    // application and icon objects).
    void rebuildIconCache();
    // The services' respring: noted, then `handler` is called (the process's main
    // ends the process so that the device starts the home screen again).
    void setRespringHandler(std::function<void()> handler) { respringHandler_ = std::move(handler); }
    bool respringRequested() const { return respringRequested_; }
    void respring();

    SBDevice(SBProfile profile, bool pad);
    SBDevice(const SBDevice&) = delete;
    SBDevice& operator=(const SBDevice&) = delete;

private:
    // Hands the device's Wi-Fi facts to a running settings app.
    void tellAppAboutWiFi();
    bool isInstalled(const std::string& bundleId) const;
    std::shared_ptr<Foundation::Object> iconObject(const std::string& bundleId);
    void buildHomeScreen();
    void refreshStatusBar();
    void chooseFromSwitcher(const std::string& bundleId);
    void tapIconButton(const std::string& bundleId);
    void noteRunning(const std::string& bundleId);
    // Starts the app process, or brings the running one to the foreground, with the
    // pending launch options. False (logged, and kept in startFailure_) when it could not.
    bool bringProcessAppToFront(const std::string& bundleId);
    // Why the app is not in front after an open: the start's failure, else that it was not opened.
    std::string openFailure(const std::string& bundleId) const;
    SBAppProcess::Events appProcessEvents(const std::string& bundleId);
    void appProcessEnded(const std::string& bundleId);
    std::unique_ptr<SBAppProcess> makeAppProcess(const std::string& bundleId);
    std::vector<std::string> urlSchemesOf(const std::string& bundleId) const;
    // A picture the app handed over (its switcher snapshot or its screen) as an image
    // of the screen's width in points.
    static std::shared_ptr<UIKit::UIImage> screenWideImage(const std::shared_ptr<CoreGraphics::Image>& image);
    // Asks the app in front to render its screen and shows it in the app's window; a
    // failure says why (the app could not hand it over, or the file is not its own).
    SBResult showAppScreen();

    struct Banner {
        std::string bundleId;
        Foundation::Dictionary notification;
        bool tapped = false;
    };

    SBProfile profile_;
    bool pad_;
    bool started_ = false;
    bool locked_ = false;
    std::optional<std::string> frontApp_;
    std::vector<std::string> runningApps_;
    std::map<std::string, std::shared_ptr<Foundation::Object>> sharedObjects_;
    std::map<std::string, std::shared_ptr<Foundation::Object>> applications_;
    std::map<std::string, std::shared_ptr<Foundation::Object>> icons_;
    std::map<std::string, std::shared_ptr<UIKit::UIView>> switcherPictures_;
    std::shared_ptr<UIKit::UIView> lastGestureSnapshot_;
    std::shared_ptr<UIKit::UIWindow> homeWindow_;
    std::shared_ptr<UIKit::UIWindow> frontAppWindow_;
    std::shared_ptr<UIKit::UIWindow> switcherWindow_;
    std::shared_ptr<UIKit::UIWindow> statusBarWindow_;
    std::shared_ptr<UIKit::UIWindow> lockWindow_;
    std::unique_ptr<SpringBoardServices::ServicesServer> services_;
    std::vector<std::string> deferredActivations_;  // launches the app asked for while waited on
    std::unique_ptr<SBAppProcess> appProcess_;
    SBAppProcess::LaunchOptions pendingLaunch_;
    std::string startFailure_;  // why the app's process last failed to start; cleared at each open
    // The switcher pictures the apps handed over as they entered the background.
    std::map<std::string, UIKit::AppPictureFile::Named> snapshots_;
    std::map<std::string, long> badges_;
    std::vector<Banner> banners_;
    std::optional<std::string> openedURL_;
    std::string note_;
    std::function<void()> respringHandler_;
    bool respringRequested_ = false;
};

}  // namespace SpringBoard

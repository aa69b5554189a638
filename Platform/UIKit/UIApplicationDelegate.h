#pragma once
// The application delegate: the app's object that the system tells about its launch,
// its life (active, background, termination), opened URLs, local and remote
// notifications and background fetches. UIApplicationMain makes it by its registered
// class name (UIApplicationMain.h) and gives it the window of the main storyboard.
//
// Every operation has a default that does nothing. An operation whose mere presence
// changes what the system does is optional in the platform's sense: the delegate that
// answers it overrides its `respondsTo...` query too (false by default), and the
// system asks before calling it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

namespace UIKit {

class UIApplication;
class UILocalNotification;
class UIWindow;

// Why the app was launched, as the system tells it.
struct UIApplicationLaunchOptions {
    static constexpr const char* UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
    static constexpr const char* UIApplicationLaunchOptionsSourceApplicationKey =
        "UIApplicationLaunchOptionsSourceApplicationKey";
    static constexpr const char* UIApplicationLaunchOptionsLocalNotificationKey =
        "UIApplicationLaunchOptionsLocalNotificationKey";
    static constexpr const char* UIApplicationLaunchOptionsRemoteNotificationKey =
        "UIApplicationLaunchOptionsRemoteNotificationKey";

    // Opened to show this URL.
    std::optional<std::string> url;
    // The bundle identifier of the app that asked to open the URL.
    std::optional<std::string> sourceApplication;
    // Opened from this local notification's banner.
    std::shared_ptr<UILocalNotification> localNotification;
    // Opened from a remote notification with this payload.
    std::optional<Foundation::Dictionary> remoteNotification;

    bool empty() const { return keys().empty(); }
    // The keys present, in the order above.
    std::vector<std::string> keys() const;
};

enum class UIBackgroundFetchResult { NewData = 0, NoData = 1, Failed = 2 };
using UIBackgroundFetchCompletionHandler = std::function<void(UIBackgroundFetchResult)>;

// A failure the system reports (remote-notification registration).
struct NSError {
    std::string domain;
    long code = 0;
    std::string localizedDescription;
    // "<domain> <code>: <description>".
    std::string description() const;
};

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;

    // The app's main window, kept by the delegate (strong).
    virtual std::shared_ptr<UIWindow> window() const { return window_; }
    virtual void setWindow(std::shared_ptr<UIWindow> window) { window_ = std::move(window); }

    // ---- launch and life ----
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication& application,
                                                          const UIApplicationLaunchOptions& launchOptions) {
        (void)application;
        (void)launchOptions;
        return true;
    }
    virtual void applicationWillResignActive(UIApplication& application) { (void)application; }
    virtual void applicationDidEnterBackground(UIApplication& application) { (void)application; }
    virtual void applicationWillEnterForeground(UIApplication& application) { (void)application; }
    virtual void applicationDidBecomeActive(UIApplication& application) { (void)application; }
    virtual void applicationWillTerminate(UIApplication& application) { (void)application; }

    // ---- URLs ----
    // Whether the app handled the URL; false when not answered.
    virtual bool applicationOpenURLSourceApplicationAnnotation(UIApplication& application, const std::string& url,
                                                               const std::optional<std::string>& sourceApplication,
                                                               const Foundation::Value& annotation) {
        (void)application;
        (void)url;
        (void)sourceApplication;
        (void)annotation;
        return false;
    }

    // ---- local notifications ----
    virtual void applicationDidReceiveLocalNotification(UIApplication& application,
                                                        const std::shared_ptr<UILocalNotification>& notification) {
        (void)application;
        (void)notification;
    }

    // ---- background fetch (optional) ----
    // Must call `completionHandler` once with what the fetch found.
    virtual bool respondsToApplicationPerformFetchWithCompletionHandler() const { return false; }
    virtual void applicationPerformFetchWithCompletionHandler(UIApplication& application,
                                                              UIBackgroundFetchCompletionHandler completionHandler) {
        (void)application;
        completionHandler(UIBackgroundFetchResult::NoData);
    }

    // ---- remote notifications ----
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication& application,
                                                                             const Foundation::Data& deviceToken) {
        (void)application;
        (void)deviceToken;
    }
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication& application,
                                                                             const NSError& error) {
        (void)application;
        (void)error;
    }
    virtual void applicationDidReceiveRemoteNotification(UIApplication& application,
                                                         const Foundation::Dictionary& userInfo) {
        (void)application;
        (void)userInfo;
    }
    // Optional: when answered, the system calls it in place of the one above.
    virtual bool respondsToApplicationDidReceiveRemoteNotificationFetchCompletionHandler() const { return false; }
    virtual void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        UIApplication& application, const Foundation::Dictionary& userInfo,
        UIBackgroundFetchCompletionHandler completionHandler) {
        applicationDidReceiveRemoteNotification(application, userInfo);
        completionHandler(UIBackgroundFetchResult::NoData);
    }

private:
    std::shared_ptr<UIWindow> window_;
};

}  // namespace UIKit

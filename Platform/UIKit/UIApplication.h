#pragma once
// The application: the process's windows and key window, the status bar's state,
// the network activity indicator, touch delivery, and the app's side of the system:
// its delegate, its state, local and remote notifications, background fetch, opened
// URLs and the icon badge.
//
// The app's life is driven by the system (a host process, through handleSystemEvent):
// launched it is inactive; becoming active, resigning, entering the background and
// the foreground each tell the delegate and then post the matching notification
// (UIApplication...Notification) on the default centre. An event that needs a step
// before it takes that step first (entering the background from active resigns
// first; becoming active from the background enters the foreground first); one that
// does not apply in the present state does nothing and answers false. Terminating
// tells the delegate, posts UIApplicationWillTerminateNotification and stops the
// main run loop that UIApplicationMain runs; later events are refused.
//
// What cannot happen on this machine is recorded (Foundation::Recorder) and told to
// the system observers (a host shows a banner, a badge, an opened URL): opened URLs
// ("openURL", the URL), presented local notifications ("localNotification", the alert
// body), remote-notification registration ("registerForRemoteNotifications", the
// type mask) and background fetch results ("backgroundFetch", "newData" / "noData" /
// "failed").
//
// Touch delivery (driven by the automation interface): a finger that comes down at
// a point of the screen goes to the frontmost visible window whose hit-testing finds
// a view there; that view keeps the touch to the end. A touch is not delivered at
// all while another touch is held by a view of the same window and either view is
// exclusive-touch, nor to a view that already holds a touch and does not take
// multiple touches. The gesture recognizers of the view and its superviews see each
// phase first (see UIGestureRecognizer.h).

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/UIApplicationDelegate.h"

namespace UIKit {

class UIView;
class UIWindow;
class UIGestureRecognizer;
class UITouch;
class UILocalNotification;

enum class UIApplicationState { Active = 0, Inactive = 1, Background = 2 };

// What the system does to the app; a host sends these by name (systemEventNamed).
enum class UIApplicationSystemEvent { ResignActive, EnterBackground, EnterForeground, BecomeActive, Terminate };

enum UIRemoteNotificationType : unsigned {
    UIRemoteNotificationTypeNone = 0,
    UIRemoteNotificationTypeBadge = 1u << 0,
    UIRemoteNotificationTypeSound = 1u << 1,
    UIRemoteNotificationTypeAlert = 1u << 2,
    UIRemoteNotificationTypeNewsstandContentAvailability = 1u << 3,
};

// The shortest fetch interval the system allows, and "never fetch" (the default).
inline constexpr double UIApplicationBackgroundFetchIntervalMinimum = 0;
inline constexpr double UIApplicationBackgroundFetchIntervalNever = std::numeric_limits<double>::max();

// Told what the app shows outside itself, so that a host can show it: every call is
// on the main thread, after the change.
class UIApplicationSystemObserver {
public:
    virtual ~UIApplicationSystemObserver() = default;
    virtual void applicationStateDidChange(UIApplicationState state) { (void)state; }
    virtual void applicationIconBadgeNumberDidChange(long number) { (void)number; }
    // Presented while the app is not active: a banner's worth. False when the system
    // could not take it (it cannot be shown).
    virtual bool applicationDidPresentLocalNotification(const std::shared_ptr<UILocalNotification>& notification) {
        (void)notification;
        return true;
    }
    virtual void applicationDidOpenURL(const std::string& url) { (void)url; }
    virtual void applicationWillTerminate() {}
};

enum class UIInterfaceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 4,
    LandscapeRight = 3,
};

class UIApplication {
public:
    static constexpr CGFloat kStatusBarHeight = 20;
    static constexpr const char* UIApplicationDidChangeStatusBarFrameNotification =
        "UIApplicationDidChangeStatusBarFrameNotification";
    static constexpr const char* UIApplicationDidChangeStatusBarOrientationNotification =
        "UIApplicationDidChangeStatusBarOrientationNotification";

    static constexpr const char* UIApplicationDidFinishLaunchingNotification =
        "UIApplicationDidFinishLaunchingNotification";
    static constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
    static constexpr const char* UIApplicationDidEnterBackgroundNotification =
        "UIApplicationDidEnterBackgroundNotification";
    static constexpr const char* UIApplicationWillEnterForegroundNotification =
        "UIApplicationWillEnterForegroundNotification";
    static constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    static constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

    static constexpr const char* kRecordOpenURL = "openURL";
    static constexpr const char* kRecordLocalNotification = "localNotification";
    static constexpr const char* kRecordRemoteRegistration = "registerForRemoteNotifications";
    static constexpr const char* kRecordBackgroundFetch = "backgroundFetch";

    static UIApplication& sharedApplication();

    // ---- the delegate and the app's state ----
    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    // The application keeps its delegate (UIApplicationMain's delegate lives as long
    // as the process).
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    UIApplicationState applicationState() const { return state_; }
    bool isLaunched() const { return launched_; }
    bool isTerminated() const { return terminated_; }

    // ---- the system's side (a host, UIApplicationMain, tests) ----
    // Finishes launching: the app is inactive, the delegate hears
    // applicationDidFinishLaunchingWithOptions, UIApplicationDidFinishLaunchingNotification
    // is posted. False (nothing done) when already launched; else the delegate's answer.
    bool finishLaunching(const UIApplicationLaunchOptions& options);
    // See the top. False when the event does not apply now (or before launch).
    bool handleSystemEvent(UIApplicationSystemEvent event);
    static std::optional<UIApplicationSystemEvent> systemEventNamed(std::string_view name);
    static const char* nameOfSystemEvent(UIApplicationSystemEvent event);
    // The user opened the local notification (or it fired while the app was active):
    // the delegate hears applicationDidReceiveLocalNotification.
    void receiveLocalNotification(const std::shared_ptr<UILocalNotification>& notification);
    // Another app asked to open `url` in this one: the delegate's answer, false when
    // there is no delegate.
    bool openURLFromSourceApplication(const std::string& url, const std::optional<std::string>& sourceApplication,
                                      const Foundation::Value& annotation = {});
    // A background fetch: false (nothing called) when fetching is off (interval
    // "never") or the delegate does not answer the fetch. The completion, when given,
    // gets the delegate's result; a second call of the delegate's completion is
    // ignored (logged).
    bool performBackgroundFetch(UIBackgroundFetchCompletionHandler completion = {});
    // The push service's answers to a registration, and a received payload.
    void deliverRemoteNotificationDeviceToken(const Foundation::Data& deviceToken);
    void failRemoteNotificationRegistration(const NSError& error);
    void receiveRemoteNotification(const Foundation::Dictionary& userInfo, UIBackgroundFetchCompletionHandler completion = {});

    void addSystemObserver(const std::shared_ptr<UIApplicationSystemObserver>& observer);
    void removeSystemObserver(const std::shared_ptr<UIApplicationSystemObserver>& observer);

    // ---- local notifications ----
    // Shows the notification now. While the app is active it goes to the delegate on
    // the next turn of the main run loop (no banner); otherwise the system observers
    // are told (a banner). Recorded either way. Null is ignored. False when it is not
    // out: null, or an observer could not take it (logged there).
    bool presentLocalNotificationNow(const std::shared_ptr<UILocalNotification>& notification);
    // Every notification presented so far, oldest first.
    const std::vector<std::shared_ptr<UILocalNotification>>& presentedLocalNotifications() const {
        return presentedNotifications_;
    }

    // ---- background fetch ----
    double minimumBackgroundFetchInterval() const { return fetchInterval_; }
    void setMinimumBackgroundFetchInterval(double interval);

    // ---- URLs ----
    // Nothing opens here: the URL is recorded, the observers are told, and the answer
    // is true for a URL with a scheme ("scheme:..."), false otherwise (logged).
    bool openURL(const std::string& url);
    // Whether the URL has a scheme.
    static bool canOpenURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

    // ---- remote notifications ----
    // Recorded; the push service is not reached from here, so no answer comes until
    // deliverRemoteNotificationDeviceToken or failRemoteNotificationRegistration.
    void registerForRemoteNotificationTypes(unsigned types);
    unsigned enabledRemoteNotificationTypes() const { return remoteTypes_; }

    // ---- windows ----
    // Every window that has been shown and still exists, back to front.
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    // The visible ones, back to front.
    std::vector<std::shared_ptr<UIWindow>> visibleWindows() const;
    std::shared_ptr<UIWindow> keyWindow() const;

    // ---- status bar and indicators ----
    UIInterfaceOrientation statusBarOrientation() const { return orientation_; }
    // A change posts UIApplicationDidChangeStatusBarOrientationNotification, then
    // UIApplicationDidChangeStatusBarFrameNotification (the frame turns with it).
    void setStatusBarOrientation(UIInterfaceOrientation orientation);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
    CGRect statusBarFrame() const;
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivity_ = visible; }
    long applicationIconBadgeNumber() const { return badge_; }
    // A change is told to the system observers.
    void setApplicationIconBadgeNumber(long number);

    // ---- touches (screen coordinates) ----
    // A new finger; its number is used for the later phases. A finger that no view
    // takes still gets a number (its later phases do nothing).
    int touchDown(CGPoint screenPoint);
    // False when the finger is unknown or was not delivered to a view.
    bool touchMove(int finger, CGPoint screenPoint);
    bool touchUp(int finger, CGPoint screenPoint);
    bool touchCancel(int finger);
    // Cancels every finger on the screen (as the system does for an alert).
    void cancelAllTouches();
    // The view holding the finger, or null.
    std::shared_ptr<UIView> viewForTouch(int finger) const;
    // The view the finger's touch went to when it came down, even after the touch ended
    // or its window went away during the touch-down (a key that closes its window):
    // kept for the most recent touch-down only, and only while the view exists.
    std::shared_ptr<UIView> viewTouchedDownBy(int finger) const;
    std::size_t activeTouchCount() const { return touches_.size(); }

    // Whether the caller is on the main run loop's thread; logs a warning naming
    // `what` when it is not (the UI belongs to the main thread).
    static bool checkMainThread(const char* what);

    // Forgets windows, the key window, fingers, shown alerts, the status bar state,
    // the delegate, the app's state and what it recorded, and the observers (between
    // tests).
    void reset();

    // ---- for UIWindow ----
    void orderFront(const std::shared_ptr<UIWindow>& window);
    void makeKey(const std::shared_ptr<UIWindow>& window);
    void windowWasHidden(const std::shared_ptr<UIWindow>& window);
    // A window is going away: when it was key, the window key before it is told
    // becomeKeyWindow.
    void windowWillGoAway(const UIWindow* window);

private:
    struct WindowEntry {
        std::weak_ptr<UIWindow> window;
        unsigned long order = 0;
    };
    struct ActiveTouch {
        std::shared_ptr<UITouch> touch;
        std::shared_ptr<UIView> view;
        std::shared_ptr<UIWindow> window;
        std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
        bool viewReceives = true;
        bool finishing = false;  // its last phase is being delivered
    };
    enum class Phase { Moved, Ended, Cancelled };
    bool deliver(int finger, Phase phase, const CGPoint* screenPoint);
    void arbitrate(ActiveTouch& active);
    void prune() const;

    mutable std::vector<WindowEntry> windows_;
    mutable std::vector<std::weak_ptr<UIWindow>> keyHistory_;
    const UIWindow* announcedKey_ = nullptr;  // the window last told becomeKeyWindow
    unsigned long nextOrder_ = 1;
    std::map<int, ActiveTouch> touches_;
    int nextFinger_ = 1;
    int lastDownFinger_ = 0;
    std::weak_ptr<UIView> lastDownView_;
    UIInterfaceOrientation orientation_ = UIInterfaceOrientation::Portrait;
    bool statusBarHidden_ = false;
    bool networkActivity_ = false;
    long badge_ = 0;

    void setState(UIApplicationState state);
    template <typename F>
    void tellObservers(F&& f);
    bool deliverFetchTo(const std::shared_ptr<UIApplicationDelegate>& delegate, UIBackgroundFetchCompletionHandler completion,
                        bool remote, const Foundation::Dictionary* userInfo);

    std::shared_ptr<UIApplicationDelegate> delegate_;
    UIApplicationState state_ = UIApplicationState::Inactive;
    bool launched_ = false;
    bool terminated_ = false;
    std::vector<std::weak_ptr<UIApplicationSystemObserver>> observers_;
    std::vector<std::shared_ptr<UILocalNotification>> presentedNotifications_;
    std::vector<std::string> openedURLs_;
    double fetchInterval_ = UIApplicationBackgroundFetchIntervalNever;
    unsigned remoteTypes_ = UIRemoteNotificationTypeNone;
};

}  // namespace UIKit

#pragma once
// The application: the process's windows and key window, the status bar's state,
// the network activity indicator, and touch delivery.
//
// Touch delivery (driven by the automation interface): a finger that comes down at
// a point of the screen goes to the frontmost visible window whose hit-testing finds
// a view there; that view keeps the touch to the end. A touch is not delivered at
// all while another touch is held by a view of the same window and either view is
// exclusive-touch, nor to a view that already holds a touch and does not take
// multiple touches. The gesture recognizers of the view and its superviews see each
// phase first (see UIGestureRecognizer.h).

#include <map>
#include <memory>
#include <vector>

#include "Platform/UIKit/Geometry.h"

namespace UIKit {

class UIView;
class UIWindow;
class UIGestureRecognizer;
class UITouch;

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

    static UIApplication& sharedApplication();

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
    void setApplicationIconBadgeNumber(long number) { badge_ = number; }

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

    // Forgets windows, the key window, fingers, shown alerts and the status bar state
    // (between tests).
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
};

}  // namespace UIKit

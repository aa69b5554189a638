#pragma once
// Windows: the roots of view trees on the screen. A window is hidden when made; it
// shows when made visible (makeKeyAndVisible or setHidden(false)), which brings it
// in front of the other windows of its level. The process's windows are listed by
// UIApplication, ordered by level and then by the order they were last shown. One
// visible window is the key window; when it is hidden or goes away, the window that
// was key before it (and is still visible) is key again.
//
// becomeKeyWindow / resignKeyWindow are notifications for subclasses (called when the
// key status moves, and becomeKeyWindow for the window that is key again when the key
// window is destroyed); they need not call the base class, which does nothing. The
// key bookkeeping itself is in makeKeyWindow, setHidden and the destructor.
//
// The root view controller's view fills the window. A window has no superview:
// removeFromSuperview does nothing; a window leaves the screen when hidden or
// destroyed.

#include <memory>

#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UIScreen;
class UIViewController;

inline constexpr double UIWindowLevelNormal = 0;
inline constexpr double UIWindowLevelStatusBar = 1000;
inline constexpr double UIWindowLevelAlert = 2000;

class UIWindow : public UIView {
public:
    // Covers the main screen.
    UIWindow();
    explicit UIWindow(const CGRect& frame);
    ~UIWindow() override;

    double windowLevel() const { return level_; }
    void setWindowLevel(double level) { level_ = level; }

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    std::shared_ptr<UIViewController> rootViewController() const { return root_; }
    void setRootViewController(const std::shared_ptr<UIViewController>& controller);

    void setHidden(bool hidden) override;
    std::shared_ptr<UIScreen> screen() const;

    // Between the window's coordinates and the screen's.
    CGPoint convertPointToScreen(CGPoint point) const;
    CGPoint convertPointFromScreen(CGPoint point) const;

    // The controllers shown in the window: the root and the chain it presents.
    std::vector<std::shared_ptr<UIViewController>> shownViewControllers() const;

private:
    std::shared_ptr<UIViewController> root_;
    double level_ = UIWindowLevelNormal;
};

}  // namespace UIKit

#pragma once
// A stack of view controllers with a navigation bar: pushing shows a controller
// over the previous one, popping goes back. The top controller's view fills the
// area below the bar (the bar sits below the status bar when the navigation view
// starts at the top of its window). Only the top controller's view is in the
// navigation view once a transition has finished.
//
// Transitions (push, pop, pop to root, setViewControllers) follow UIViewController's
// rule when the navigation controller is on screen: the outgoing top hears
// viewWillDisappear and the incoming one viewWillAppear at once, the "did" calls
// come on the next turn of the main run loop. Off screen, the stack only changes.

#include <memory>
#include <vector>

#include "Platform/UIKit/UIViewController.h"

namespace UIKit {

class UINavigationBar;

class UINavigationController : public UIViewController {
public:
    UINavigationController() = default;
    ~UINavigationController() override;
    static std::shared_ptr<UINavigationController> withRootViewController(
        const std::shared_ptr<UIViewController>& root);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool animated);
    std::shared_ptr<UIViewController> topViewController() const;
    // What is shown: the top controller's presented controller, else the top one.
    std::shared_ptr<UIViewController> visibleViewController() const;

    void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // The popped controller; null (nothing done) with one controller or none.
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToViewController(const std::shared_ptr<UIViewController>& target,
                                                                       bool animated);

    std::shared_ptr<UINavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // The area below the bar in the navigation view's coordinates.
    CGRect contentFrame() const;

    void loadView() override;
    std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const override;

    // Places the bar and the top controller's view (the navigation view's layout).
    void layoutContents();

private:
    bool isOnScreen() const;
    void syncBarItems();
    // Replaces the stack by `next`, moving from the current top to next's top.
    void transition(std::vector<std::shared_ptr<UIViewController>> next, bool animated);

    std::vector<std::shared_ptr<UIViewController>> stack_;
    std::shared_ptr<UINavigationBar> bar_;
    bool barHidden_ = false;
};

}  // namespace UIKit

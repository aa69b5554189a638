#pragma once
// A tab bar controller: shows one of its view controllers at a time above a tab bar
// with one item per controller (each controller's tabBarItem). Tapping an item asks
// the delegate (tabBarControllerShouldSelectViewController) and then selects its
// controller and tells the delegate; setting the selection in code tells nobody.
//
// Its children are its view controllers. Switching the selection while the tab bar
// controller is on screen follows UIViewController's rule: the outgoing controller
// hears viewWillDisappear and the incoming one viewWillAppear at once, the "did"
// calls come on the next turn of the main run loop; off screen only the views change.
// A new set of controllers keeps the selected one when it is among them, else the
// same index when there is one, else the first.

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "Platform/UIKit/UIViewController.h"

namespace UIKit {

class UITabBar;
class UITabBarController;

class UITabBarControllerDelegate {
public:
    virtual ~UITabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(UITabBarController& tabBarController,
                                                            const std::shared_ptr<UIViewController>& controller) {
        (void)tabBarController;
        (void)controller;
        return true;
    }
    virtual void tabBarControllerDidSelectViewController(UITabBarController& tabBarController,
                                                         const std::shared_ptr<UIViewController>& controller) {
        (void)tabBarController;
        (void)controller;
    }
};

class UITabBarController : public UIViewController {
public:
    static constexpr std::size_t NSNotFound = std::numeric_limits<std::size_t>::max();

    UITabBarController() = default;
    ~UITabBarController() override;

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return controllers_; }
    void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool animated = false);

    // NSNotFound without controllers.
    std::size_t selectedIndex() const;
    // An index out of range changes nothing (logged).
    void setSelectedIndex(std::size_t index);
    std::shared_ptr<UIViewController> selectedViewController() const { return selected_; }
    // One of its controllers (others change nothing, logged).
    void setSelectedViewController(const std::shared_ptr<UIViewController>& controller);

    std::shared_ptr<UITabBar> tabBar();

    std::shared_ptr<UITabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UITabBarControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadView() override;
    std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const override;
    // Places the tab bar and the selected controller's view (the view's layout).
    void layoutContents();

private:
    bool isOnScreen() const;
    void select(const std::shared_ptr<UIViewController>& controller);
    void itemTapped(const std::shared_ptr<UITabBarItem>& item);
    CGRect contentFrame() const;

    std::vector<std::shared_ptr<UIViewController>> controllers_;
    std::shared_ptr<UIViewController> selected_;
    std::shared_ptr<UITabBar> tabBar_;
    std::weak_ptr<UITabBarControllerDelegate> delegate_;
};

}  // namespace UIKit

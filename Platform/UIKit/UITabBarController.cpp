/*
 * Keeps a list of child view controllers, one of them selected, and a tab bar made on first use
 * whose items mirror each controller's tabBarItem. setViewControllers filters the new list,
 * compares it with the old one to detach and attach children, updates the bar's items and then
 * picks a selection. Every selection change goes through select, which updates the bar and then
 * either only swaps views (off screen) or also starts appearance transitions whose end calls wait
 * for the main run loop. The container view calls layoutContents on each layout; it pins the bar
 * to the bottom and fills the rest with the selected view.
 */
#include "Platform/UIKit/UITabBarController.h"

#include <algorithm>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITabBar.h"
#include "Platform/UIKit/UITabBarItem.h"

namespace UIKit {

namespace {

// The tab bar controller's view: lays out the bar and the selected controller's view.
class UITabBarContainerView : public UIView {
public:
    // Weak, so the view does not keep its controller alive; once the controller is gone, layout
    // does nothing.
    explicit UITabBarContainerView(std::weak_ptr<UITabBarController> owner) : owner_(std::move(owner)) {}
    void layoutSubviews() override {
        if (auto tabs = owner_.lock()) tabs->layoutContents();
    }

private:
    std::weak_ptr<UITabBarController> owner_;
};

// Compares pointers with a linear search, so deduplicating a list this way is quadratic in its
// length.
bool contains(const std::vector<std::shared_ptr<UIViewController>>& list, const std::shared_ptr<UIViewController>& c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

}  // namespace

UITabBarController::~UITabBarController() = default;

// Built on first call and filled from the current controllers and selection, so a bar first asked
// for after setViewControllers still matches. The tap handler captures a weak self: the bar keeps
// no controller alive, and when sharedAs gives null, taps never reach itemTapped.
std::shared_ptr<UITabBar> UITabBarController::tabBar() {
    if (!tabBar_) {
        tabBar_ = std::make_shared<UITabBar>();
        std::weak_ptr<UITabBarController> weakSelf = sharedAs<UITabBarController>();
        tabBar_->setItemTapHandler([weakSelf](const std::shared_ptr<UITabBarItem>& item) {
            if (auto tabs = weakSelf.lock()) tabs->itemTapped(item);
        });
        std::vector<std::shared_ptr<UITabBarItem>> items;
        for (const auto& c : controllers_) items.push_back(c->tabBarItem());
        tabBar_->setItems(std::move(items));
        if (selected_) tabBar_->setSelectedItem(selected_->tabBarItem());
    }
    return tabBar_;
}

// The container fills the screen and resizes with its superview; layoutContents runs at once so
// the bar and the selected view are placed before any layout pass.
void UITabBarController::loadView() {
    auto container = std::make_shared<UITabBarContainerView>(sharedAs<UITabBarController>());
    container->setFrame(UIScreen::mainScreen()->bounds());
    container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    container->addSubview(tabBar());
    setView(container);
    layoutContents();
}

// Full bounds minus the bar, with the height clamped at zero: 320×480 bounds give 320×431. Before
// the view loads, the screen bounds are used instead.
CGRect UITabBarController::contentFrame() const {
    auto v = viewIfLoaded();
    const CGRect b = v ? v->bounds() : UIScreen::mainScreen()->bounds();
    return CGRectMake(b.minX(), b.minY(), b.width(), std::max(0.0, b.height() - UITabBar::kHeight));
}

// Re-adds the bar if it was moved elsewhere and keeps it frontmost; the selected view goes just
// below it. selected_->view() loads that child's view when needed.
void UITabBarController::layoutContents() {
    auto v = viewIfLoaded();
    if (!v) return;
    auto bar = tabBar();
    const CGRect b = v->bounds();
    bar->setFrame(CGRectMake(b.minX(), b.maxY() - UITabBar::kHeight, b.width(), UITabBar::kHeight));
    if (bar->superview() != v) v->addSubview(bar);
    v->bringSubviewToFront(bar);
    if (selected_) {
        auto view = selected_->view();
        if (view->superview() != v) v->insertSubviewBelowSubview(view, bar);
        view->setFrame(contentFrame());
    }
}

// Only the selected child receives the appearance calls this controller forwards.
std::vector<std::shared_ptr<UIViewController>> UITabBarController::childViewControllersForAppearance() const {
    if (selected_) return {selected_};
    return {};
}

bool UITabBarController::isOnScreen() const {
    return isViewLoaded() &&
           (appearanceState() == AppearanceState::Appearing || appearanceState() == AppearanceState::Appeared);
}

// The animated flag is not used. Nulls, repeats (the first is kept) and controllers that already
// have another parent are dropped before anything changes.
void UITabBarController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool) {
    UIApplication::checkMainThread("UITabBarController");
    // The children get this shared pointer as their parent, so a controller not owned by a
    // shared_ptr cannot take any.
    auto me = sharedAs<UITabBarController>();
    if (!me) {
        ZLOG_ERROR("A tab bar controller must be made with std::make_shared");
        return;
    }
    std::vector<std::shared_ptr<UIViewController>> next;
    for (const auto& c : controllers) {
        if (!c || contains(next, c)) continue;
        if (auto p = c->parentViewController(); p && p != me) {
            ZLOG_WARN("{} already has a parent; not put in the tab bar controller", c->className());
            continue;
        }
        next.push_back(c);
    }
    // Taken before controllers_ changes, so a vanished selection can fall back to the same index
    // in the new list.
    const std::size_t oldIndex = selectedIndex();
    auto oldSelected = selected_;
    // Each removed controller hears willMove first. The old selected one keeps its parent and view
    // until select has moved it out; it is detached after select runs.
    for (const auto& c : controllers_) {
        if (contains(next, c)) continue;
        c->willMoveToParentViewController(nullptr);
        if (c != oldSelected) {
            if (auto view = c->viewIfLoaded(); view && view->superview() == viewIfLoaded()) view->removeFromSuperview();
            c->removeFromParentViewController();
        }
    }
    // Added controllers become children now; their didMoveToParentViewController waits until the
    // selection is settled.
    std::vector<std::shared_ptr<UIViewController>> added;
    for (const auto& c : next) {
        if (contains(controllers_, c)) continue;
        addChildViewController(c);
        added.push_back(c);
    }
    controllers_ = std::move(next);

    std::vector<std::shared_ptr<UITabBarItem>> items;
    for (const auto& c : controllers_) items.push_back(c->tabBarItem());
    if (tabBar_) tabBar_->setItems(std::move(items));

    // Keeps the old selection if present. Otherwise, with the selected controller at index 2
    // removed, a new list of 5 selects index 2 and a list of 2 selects index 0. An empty list
    // selects nothing.
    std::shared_ptr<UIViewController> target;
    if (oldSelected && contains(controllers_, oldSelected)) {
        target = oldSelected;
    } else if (!controllers_.empty()) {
        target = controllers_[oldIndex != NSNotFound && oldIndex < controllers_.size() ? oldIndex : 0];
    }
    select(target);
    if (oldSelected && !contains(controllers_, oldSelected)) oldSelected->removeFromParentViewController();
    for (const auto& c : added) c->didMoveToParentViewController(me);
}

std::size_t UITabBarController::selectedIndex() const {
    auto it = std::find(controllers_.begin(), controllers_.end(), selected_);
    return it == controllers_.end() ? NSNotFound : static_cast<std::size_t>(it - controllers_.begin());
}

void UITabBarController::setSelectedIndex(std::size_t index) {
    if (index >= controllers_.size()) {
        ZLOG_WARN("Tab index {} is out of range ({} tabs)", index, controllers_.size());
        return;
    }
    select(controllers_[index]);
}

void UITabBarController::setSelectedViewController(const std::shared_ptr<UIViewController>& controller) {
    if (!contains(controllers_, controller)) {
        ZLOG_WARN("{} is not one of the tab bar controller's controllers", controller ? controller->className() : "nil");
        return;
    }
    select(controller);
}

// The loop does not stop at a match, so the last controller with that item wins. The delegate is
// asked even when the controller is already selected, and hears the did call only after select.
void UITabBarController::itemTapped(const std::shared_ptr<UITabBarItem>& item) {
    std::shared_ptr<UIViewController> controller;
    for (const auto& c : controllers_) {
        if (c->tabBarItem() == item) controller = c;
    }
    if (!controller) return;
    auto d = delegate();
    if (d && !d->tabBarControllerShouldSelectViewController(*this, controller)) return;
    select(controller);
    if (d) d->tabBarControllerDidSelectViewController(*this, controller);
}

// The bar is updated before the early return, so it is resynced even when the selection is
// unchanged, for example after setItems deselected its item.
void UITabBarController::select(const std::shared_ptr<UIViewController>& controller) {
    if (tabBar_) tabBar_->setSelectedItem(controller ? controller->tabBarItem() : nullptr);
    auto old = selected_;
    if (old == controller) return;
    selected_ = controller;
    auto container = viewIfLoaded();
    if (!container) return;
    // Off screen, only the views swap; no appearance calls are made.
    if (!isOnScreen()) {
        if (old && old->viewIfLoaded() && old->viewIfLoaded()->superview() == container) {
            old->viewIfLoaded()->removeFromSuperview();
        }
        layoutContents();
        return;
    }
    auto me = sharedAs<UITabBarController>();
    // The new view is framed and put below the bar before its appearance transition begins.
    if (controller) {
        auto view = controller->view();
        view->setFrame(contentFrame());
        if (view->superview() != container) container->insertSubviewBelowSubview(view, tabBar());
    }
    if (old) old->beginAppearanceTransition(false, false);
    if (controller) controller->beginAppearanceTransition(true, false);
    container->layoutIfNeeded();
    // The block holds the controller strongly until it runs. The old view is removed only if it
    // was not selected again in the meantime.
    Foundation::RunLoop::main().perform([me, old, controller] {
        if (old && old != me->selected_) {
            if (auto v = old->viewIfLoaded(); v && v->superview() == me->viewIfLoaded()) v->removeFromSuperview();
        }
        if (old) old->endAppearanceTransition();
        if (controller) controller->endAppearanceTransition();
    });
}

}  // namespace UIKit

/*
 * Keeps a stack of view controllers and shows the top one's view under a navigation bar. Every
 * stack change (setViewControllers, push and the pops) builds a new vector and hands it to
 * transition. transition works out which controllers left and which arrived, updates child
 * containment, replaces stack_ and copies each controller's navigation item onto the bar, then
 * moves views. Off screen it swaps them at once; on screen it calls the begin appearance methods
 * now and the end ones on the next main run loop turn. The container view calls layoutContents on
 * every layout pass, and the bar, made lazily, pops through a weak reference.
 */
#include "Platform/UIKit/UINavigationController.h"

#include <algorithm>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

namespace {

// The navigation controller's view: lays out the bar and the top controller's view.
class UILayoutContainerView : public UIView {
public:
    // The owner is held weakly, so this view never keeps its controller alive; once the controller
    // is gone, layout does nothing.
    explicit UILayoutContainerView(std::weak_ptr<UINavigationController> owner) : owner_(std::move(owner)) {}
    void layoutSubviews() override {
        if (auto nav = owner_.lock()) nav->layoutContents();
    }

private:
    std::weak_ptr<UINavigationController> owner_;
};

// Matches by pointer identity, so only the very same controller object counts as present.
bool contains(const std::vector<std::shared_ptr<UIViewController>>& list, const std::shared_ptr<UIViewController>& c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

}  // namespace

UINavigationController::~UINavigationController() = default;

std::shared_ptr<UINavigationController> UINavigationController::withRootViewController(
    const std::shared_ptr<UIViewController>& root) {
    auto nav = std::make_shared<UINavigationController>();
    // A null root leaves the stack empty; here no view is loaded yet, so transition only changes
    // the stack.
    if (root) nav->setViewControllers({root}, false);
    return nav;
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
    auto top = topViewController();
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

std::shared_ptr<UINavigationBar> UINavigationController::navigationBar() {
    if (!bar_) {
        bar_ = std::make_shared<UINavigationBar>();
        // Empty when the controller is not owned by a shared_ptr; the back action then does
        // nothing.
        std::weak_ptr<UINavigationController> weakSelf = sharedAs<UINavigationController>();
        bar_->setBackAction([weakSelf] {
            if (auto nav = weakSelf.lock()) nav->popViewControllerAnimated(true);
        });
        // A bar made after the stack was set gets its items now; from then on transition keeps
        // them current.
        syncBarItems();
    }
    return bar_;
}

// The animated flag is ignored: the bar hides at once, and the next layout pass grows or shrinks
// the content frame.
void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    if (bar_) bar_->setHidden(hidden);
    if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

void UINavigationController::loadView() {
    auto container = std::make_shared<UILayoutContainerView>(sharedAs<UINavigationController>());
    container->setFrame(UIScreen::mainScreen()->bounds());
    container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto bar = navigationBar();
    // navigationBar never applies barHidden_, so a bar made here must take the stored state.
    bar->setHidden(barHidden_);
    container->addSubview(bar);
    setView(container);
    layoutContents();
}

// Only the top controller is forwarded appearance calls, matching that only its view stays in the
// container.
std::vector<std::shared_ptr<UIViewController>> UINavigationController::childViewControllersForAppearance() const {
    if (auto top = topViewController()) return {top};
    return {};
}

CGRect UINavigationController::contentFrame() const {
    auto v = viewIfLoaded();
    const CGRect b = v ? v->bounds() : UIScreen::mainScreen()->bounds();
    CGFloat top = 0;
    bool atTop = true;
    // The view's origin is converted to window coordinates; a y at or above 0 means the view
    // starts at the window's top, where the status bar overlaps it. Without a window it is taken
    // to be at the top.
    if (v && v->window()) atTop = v->convertPointToView({0, 0}, nullptr).y <= 0;
    const bool statusBar = atTop && !UIApplication::sharedApplication().isStatusBarHidden();
    // With the bar shown and the status bar counted, top is the two heights added; if they were 20
    // and 44, a 480-high view would give content at y 64 with height 416.
    if (!barHidden_) top = (statusBar ? UIApplication::kStatusBarHeight : 0) + UINavigationBar::kHeight;
    return CGRectMake(b.minX(), b.minY() + top, b.width(), std::max(0.0, b.height() - top));
}

void UINavigationController::layoutContents() {
    auto v = viewIfLoaded();
    if (!v) return;
    auto bar = navigationBar();
    const CGRect content = contentFrame();
    const CGRect b = v->bounds();
    // content.minY() minus the bar height puts the bar directly above the content, under the
    // status bar space; a hidden bar is simply parked at 0.
    const CGFloat barTop = barHidden_ ? 0 : content.minY() - UINavigationBar::kHeight;
    bar->setFrame(CGRectMake(b.minX(), barTop, b.width(), UINavigationBar::kHeight));
    // Re-adds the bar if something removed it, then raises it so it draws over the top
    // controller's view.
    if (bar->superview() != v) v->addSubview(bar);
    v->bringSubviewToFront(bar);
    if (auto top = topViewController()) {
        auto topView = top->view();
        // Only the top view is inserted, and below the bar; the old top's view is removed by
        // transition.
        if (topView->superview() != v) v->insertSubviewBelowSubview(topView, bar);
        topView->setFrame(content);
    }
}

void UINavigationController::syncBarItems() {
    if (!bar_) return;
    std::vector<std::shared_ptr<UINavigationItem>> items;
    // Items go in stack order, root first, so the bar's last item belongs to the top controller.
    for (const auto& c : stack_) items.push_back(c->navigationItem());
    bar_->setItems(std::move(items));
}

bool UINavigationController::isOnScreen() const {
    return isViewLoaded() &&
           (appearanceState() == AppearanceState::Appearing || appearanceState() == AppearanceState::Appeared);
}

void UINavigationController::transition(std::vector<std::shared_ptr<UIViewController>> next, bool animated) {
    UIApplication::checkMainThread("UINavigationController");
    // transition needs shared ownership because finish and the deferred block capture `me`.
    auto me = sharedAs<UINavigationController>();
    if (!me) {
        ZLOG_ERROR("A navigation controller must be made with std::make_shared");
        return;
    }
    auto oldTop = topViewController();
    std::vector<std::shared_ptr<UIViewController>> removed, added;
    // A controller present in both stacks is neither removed nor added, so reordering alone sends
    // no containment calls.
    for (const auto& c : stack_) {
        if (!contains(next, c)) removed.push_back(c);
    }
    for (const auto& c : next) {
        if (!contains(stack_, c)) added.push_back(c);
    }
    for (const auto& c : removed) c->willMoveToParentViewController(nullptr);
    for (const auto& c : added) addChildViewController(c);
    stack_ = std::move(next);
    syncBarItems();
    auto newTop = topViewController();

    // Captures copies of removed and added and re-checks stack_ when it runs: after a push and a
    // quick pop before the run loop turns, a controller back on the stack is not detached, and one
    // already gone does not hear didMove.
    auto finish = [me, removed, added] {
        for (const auto& c : removed) {
            if (!contains(me->stack_, c)) c->removeFromParentViewController();
        }
        for (const auto& c : added) {
            if (contains(me->stack_, c)) c->didMoveToParentViewController(me);
        }
    };

    // The same top (for example only controllers below it changed) needs no view work or
    // appearance calls.
    if (oldTop == newTop) {
        finish();
        return;
    }
    auto container = viewIfLoaded();
    // Off screen or without a view, the old top's view goes at once and layoutContents inserts the
    // new one, with no appearance calls.
    if (!isOnScreen() || !container) {
        if (container) {
            if (oldTop && oldTop->viewIfLoaded()) oldTop->viewIfLoaded()->removeFromSuperview();
            layoutContents();
        }
        finish();
        return;
    }
    if (newTop) {
        // The incoming view is framed and inserted before its viewWillAppear, so it already sits
        // in the hierarchy at its final frame.
        auto view = newTop->view();
        view->setFrame(contentFrame());
        if (view->superview() != container) container->insertSubviewBelowSubview(view, navigationBar());
    }
    if (oldTop) oldTop->beginAppearanceTransition(false, animated);
    if (newTop) newTop->beginAppearanceTransition(true, animated);
    container->layoutIfNeeded();
    Foundation::RunLoop::main().perform([me, oldTop, newTop, finish] {
        // The old view is removed only if a later transition has not made it top again and it is
        // still in this container.
        if (oldTop && oldTop != me->topViewController()) {
            if (auto v = oldTop->viewIfLoaded()) {
                if (v->superview() == me->viewIfLoaded()) v->removeFromSuperview();
            }
        }
        if (oldTop) oldTop->endAppearanceTransition();
        if (newTop) newTop->endAppearanceTransition();
        finish();
    });
}

void UINavigationController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers,
                                                bool animated) {
    std::vector<std::shared_ptr<UIViewController>> next;
    for (const auto& c : controllers) {
        // Nulls and repeats are skipped, keeping first occurrences; {A, null, B, A} becomes {A,
        // B}. Controllers already parented by this navigation controller are allowed.
        if (!c || contains(next, c)) continue;
        if (auto p = c->parentViewController(); p && p.get() != this) {
            ZLOG_WARN("{} already has a parent; not put on the navigation stack", c->className());
            continue;
        }
        next.push_back(c);
    }
    transition(std::move(next), animated);
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    if (!controller) return;
    // Stack members have this controller as their parent, so this check comes first to give the
    // more specific warning.
    if (contains(stack_, controller)) {
        ZLOG_WARN("Pushing {}, which is on the navigation stack already, is not supported", controller->className());
        return;
    }
    if (controller->parentViewController() || controller->presentingViewController()) {
        ZLOG_WARN("Pushing {}, which is shown elsewhere, is not supported", controller->className());
        return;
    }
    auto next = stack_;
    next.push_back(controller);
    transition(std::move(next), animated);
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() < 2) return nullptr;
    // The popped controller is returned even though, on screen, its view only leaves on the next
    // run loop turn.
    auto popped = stack_.back();
    auto next = stack_;
    next.pop_back();
    transition(std::move(next), animated);
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(
    const std::shared_ptr<UIViewController>& target, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), target);
    if (it == stack_.end()) {
        ZLOG_WARN("Popping to a controller that is not on the navigation stack");
        return {};
    }
    // The controllers above the target, in stack order; with the target on top nothing is popped
    // and no transition runs.
    std::vector<std::shared_ptr<UIViewController>> popped(it + 1, stack_.end());
    if (popped.empty()) return popped;
    std::vector<std::shared_ptr<UIViewController>> next(stack_.begin(), it + 1);
    transition(std::move(next), animated);
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.empty()) return {};
    // With only the root on the stack this returns an empty list.
    return popToViewController(stack_.front(), animated);
}

}  // namespace UIKit

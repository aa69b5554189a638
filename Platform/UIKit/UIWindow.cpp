/*
 * Windows start hidden and tie view-controller appearance to their visibility. Showing a window
 * orders it front, lays it out and begins the appearing transition of each controller whose view
 * sits directly in it, ending those transitions on the main run loop's next turn. Hiding runs the
 * disappearance at once and tells the application. Setting the root swaps the old root's view out
 * and puts the new one at the bottom of the subviews, with the same appearance calls while
 * visible.
 */
#include "Platform/UIKit/UIWindow.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"

namespace UIKit {

UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen()->bounds()) {}

// The base class's setHidden is used so that no appearance or application calls run during
// construction.
UIWindow::UIWindow(const CGRect& frame) : UIView(frame) { UIView::setHidden(true); }

UIWindow::~UIWindow() { UIApplication::sharedApplication().windowWillGoAway(this); }

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication().keyWindow().get() == this; }

void UIWindow::makeKeyWindow() {
    auto me = sharedAs<UIWindow>();
    if (!me) return;
    UIApplication::sharedApplication().makeKey(me);
}

void UIWindow::makeKeyAndVisible() {
    // When already visible, setHidden(false) does nothing, so the window is brought to the front
    // here instead.
    if (!isHidden()) {
        if (auto me = sharedAs<UIWindow>()) UIApplication::sharedApplication().orderFront(me);
    }
    setHidden(false);
    makeKeyWindow();
}

// Only controllers whose view is a direct subview count, so a presenter whose view has left the
// window hears nothing.
std::vector<std::shared_ptr<UIViewController>> UIWindow::shownViewControllers() const {
    std::vector<std::shared_ptr<UIViewController>> shown;
    for (const auto& c : UIViewController::presentationChain(root_)) {
        auto v = c->viewIfLoaded();
        if (v && v->superview().get() == this) shown.push_back(c);
    }
    return shown;
}

void UIWindow::setHidden(bool hidden) {
    const bool was = isHidden();
    UIView::setHidden(hidden);
    // With the state unchanged no appearance calls are made, which keeps each controller's will
    // and did calls alternating.
    if (was == hidden) return;
    auto me = sharedAs<UIWindow>();
    if (!me) return;
    auto& app = UIApplication::sharedApplication();
    UIApplication::checkMainThread("UIWindow::setHidden");
    if (!hidden) {
        app.orderFront(me);
        layoutIfNeeded();
        auto shown = shownViewControllers();
        for (const auto& c : shown) c->beginAppearanceTransition(true, false);
        // Laid out again so whatever the will-appear callbacks changed is laid out in the same
        // turn.
        layoutIfNeeded();
        // shown is captured by copy, so the did-appear calls reach the same controllers even if
        // the chain changes before the next turn.
        Foundation::RunLoop::main().perform([shown] {
            for (const auto& c : shown) c->endAppearanceTransition();
        });
    } else {
        for (const auto& c : shownViewControllers()) {
            c->beginAppearanceTransition(false, false);
            c->endAppearanceTransition();
        }
        app.windowWasHidden(me);
    }
}

void UIWindow::setRootViewController(const std::shared_ptr<UIViewController>& controller) {
    if (controller == root_) return;
    auto me = sharedAs<UIWindow>();
    const bool visible = !isHidden();
    if (auto old = root_) {
        if (visible) old->beginAppearanceTransition(false, false);
        // The old view is removed only while it is still a direct subview of this window.
        if (auto v = old->viewIfLoaded(); v && v->superview().get() == this) v->removeFromSuperview();
        if (visible) old->endAppearanceTransition();
    }
    root_ = controller;
    if (!controller) return;
    auto view = controller->view();
    view->setFrame(bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Index 0 keeps the root view below every other subview of the window.
    insertSubviewAtIndex(view, 0);
    if (visible) {
        controller->beginAppearanceTransition(true, false);
        layoutIfNeeded();
        Foundation::RunLoop::main().perform([controller] { controller->endAppearanceTransition(); });
    }
}

std::shared_ptr<UIScreen> UIWindow::screen() const { return UIScreen::mainScreen(); }

CGPoint UIWindow::convertPointToScreen(CGPoint point) const { return layer()->convertPointToSuperlayer(point); }

CGPoint UIWindow::convertPointFromScreen(CGPoint point) const { return layer()->convertPointFromSuperlayer(point); }

}  // namespace UIKit

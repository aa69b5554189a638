/*
 * Runs a view controller's lifecycle: lazy view loading, appearance callbacks that pass down to
 * children whose views are inside its view, parent and child containment, modal presentation and
 * dismissal through the window, storyboard metrics and segues, and the edit button. Presentation
 * state lives on the outermost ancestor, reached through parent links. That ancestor holds
 * presented_ strongly, and the presented controller keeps a weak presenting_. Presenting and
 * dismissing do their visible work at once: views are added or reinserted, the begin half of each
 * appearance transition runs, and a layout pass follows. The end halves, view removal and the
 * completion run on the next turn of Foundation::RunLoop::main(), so tests must turn the run loop
 * to see viewDidAppear or the completion.
 */
#include "Platform/UIKit/UIViewController.h"

#include <algorithm>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIDevice.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIStoryboardSegue.h"
#include "Platform/UIKit/UITabBarController.h"
#include "Platform/UIKit/UITabBarItem.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

UIViewController::~UIViewController() {
    // The view only keeps a weak link back here; clearing it makes the view stop naming this
    // controller as its owner.
    if (view_) view_->viewController_.reset();
}

// ---- the view ----

std::shared_ptr<UIView> UIViewController::view() {
    // Loads lazily on first access. If an overridden loadView leaves view_ null, the base loadView
    // supplies a plain view. viewDidLoad runs once, after the back link is set, so
    // owningViewController already works inside it.
    if (!view_) {
        // Holds this controller alive while the overridable callbacks run.
        auto keep = self();
        loadView();
        if (!view_) {
            ZLOG_WARN("{} made no view in loadView; using a plain one", className());
            UIViewController::loadView();
        }
        view_->viewController_ = self();
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    // The old view is unlinked first. A null view clears view_, so the next view() call loads
    // again.
    if (view_) view_->viewController_.reset();
    view_ = std::move(view);
    if (view_) view_->viewController_ = self();
}

void UIViewController::loadView() {
    // Uses the main screen's bounds, with flexible width and height so autoresizing keeps it
    // filling its superview.
    auto v = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    v->setBackgroundColor(UIColor::whiteColor());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(std::move(v));
}

// ---- appearance ----

std::vector<std::shared_ptr<UIViewController>> UIViewController::childViewControllersForAppearance() const {
    // Only children whose view currently sits inside this view get appearance calls; a child whose
    // view is elsewhere or not loaded is skipped.
    std::vector<std::shared_ptr<UIViewController>> shown;
    if (!view_) return shown;
    for (const auto& child : children_) {
        if (child->view_ && child->view_->isDescendantOfView(view_.get())) shown.push_back(child);
    }
    return shown;
}

void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    auto keep = self();
    if (isAppearing) {
        // Repeated calls in the same direction are ignored, so nested forwarding cannot call
        // viewWillAppear twice. Appearing loads the view first, but disappearing does not.
        if (appearance_ == AppearanceState::Appearing || appearance_ == AppearanceState::Appeared) return;
        view();
        appearance_ = AppearanceState::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == AppearanceState::Disappeared || appearance_ == AppearanceState::Disappearing) return;
        appearance_ = AppearanceState::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // The parent's will-callback runs before its children's.
    for (const auto& child : childViewControllersForAppearance()) child->beginAppearanceTransition(isAppearing, animated);
}

void UIViewController::endAppearanceTransition() {
    auto keep = self();
    // Finishes only a transition that begin started; from Appeared or Disappeared nothing changes
    // here. The did-callback gets the animated flag saved by begin.
    if (appearance_ == AppearanceState::Appearing) {
        appearance_ = AppearanceState::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == AppearanceState::Disappearing) {
        appearance_ = AppearanceState::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    }
    for (const auto& child : childViewControllersForAppearance()) child->endAppearanceTransition();
}

// ---- title and navigation ----

void UIViewController::setTitle(std::string title) {
    // The navigation item is created if needed, but the tab bar item only gets the title if it
    // already exists; one made later takes title_ when it is created.
    title_ = std::move(title);
    navigationItem()->setTitle(title_);
    if (tabBarItem_) tabBarItem_->setTitle(title_);
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = std::make_shared<UINavigationItem>();
        if (!title_.empty()) navigationItem_->setTitle(title_);
    }
    return navigationItem_;
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    // Starts at the parent, so this controller itself is never returned, even when it is a
    // navigation controller.
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(p)) return nav;
    }
    return nullptr;
}

std::shared_ptr<UITabBarItem> UIViewController::tabBarItem() {
    // Created lazily with the current title and no images.
    if (!tabBarItem_) tabBarItem_ = std::make_shared<UITabBarItem>(title_, nullptr, nullptr);
    return tabBarItem_;
}

void UIViewController::setTabBarItem(std::shared_ptr<UITabBarItem> item) { tabBarItem_ = std::move(item); }

std::shared_ptr<UITabBarController> UIViewController::tabBarController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
        if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(p)) return tabs;
    }
    return nullptr;
}

// ---- containment ----

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    // Null or self are ignored, and so is a child already under this controller. A child of
    // another parent is removed there first. didMoveToParentViewController(me) is not called here.
    if (!child || child.get() == this) return;
    auto me = self();
    if (child->parent_.lock() == me) return;
    if (child->parent_.lock()) child->removeFromParentViewController();
    child->willMoveToParentViewController(me);
    children_.push_back(child);
    child->parent_ = me;
}

void UIViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent) return;
    // The parent's list may hold the last strong reference; keep holds this controller alive
    // through the erase and the callback.
    auto keep = self();
    auto& list = parent->children_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

// ---- presentation ----

std::shared_ptr<UIViewController> UIViewController::outermost() {
    auto v = self();
    while (auto p = v->parent_.lock()) v = p;
    return v;
}

std::shared_ptr<UIViewController> UIViewController::presentedViewController() const {
    const UIViewController* v = this;
    std::shared_ptr<UIViewController> hold;
    // hold keeps each ancestor alive while v points to it as a raw pointer.
    while (auto p = v->parent_.lock()) {
        hold = p;
        v = p.get();
    }
    return v->presented_;
}

std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
    const UIViewController* v = this;
    std::shared_ptr<UIViewController> hold;
    while (auto p = v->parent_.lock()) {
        hold = p;
        v = p.get();
    }
    return v->presenting_.lock();
}

namespace {

bool presentsAsSheet(UIModalPresentationStyle style) {
    // Form and page sheets appear as sheets only on the Pad idiom; elsewhere they cover the
    // presenter like a full-screen presentation.
    if (style != UIModalPresentationStyle::FormSheet && style != UIModalPresentationStyle::PageSheet) return false;
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
}

}  // namespace

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                             std::function<void()> completion) {
    if (!controller) return;
    UIApplication::checkMainThread("presentViewController");
    auto presenter = outermost();
    // In each refused case a warning is logged and the completion is never called.
    if (presenter->presented_) {
        ZLOG_WARN("Attempt to present {} on {} which is already presenting {}", controller->className(),
                  presenter->className(), presenter->presented_->className());
        return;
    }
    if (controller->presenting_.lock() || controller->parent_.lock() || controller == presenter) {
        ZLOG_WARN("Attempt to present {}, which is already shown elsewhere", controller->className());
        return;
    }
    auto window = presenter->view_ ? presenter->view_->window() : nullptr;
    if (!window) {
        ZLOG_WARN("Attempt to present {} on {} whose view is not in the window hierarchy", controller->className(),
                  presenter->className());
        return;
    }
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    controller->beingPresented_ = true;

    const bool sheet = presentsAsSheet(controller->presentationStyle_);
    const bool over = controller->presentationStyle_ == UIModalPresentationStyle::OverFullScreen ||
                      controller->presentationStyle_ == UIModalPresentationStyle::OverCurrentContext;
    // Full-screen styles hide the presenter, which then gets disappear callbacks and loses its
    // view from the window. Sheets and Over styles leave the presenter showing, with no appearance
    // calls for it.
    controller->coversPresenter_ = !sheet && !over;

    auto view = controller->view();
    const CGRect bounds = window->bounds();
    if (sheet) {
        auto dim = std::make_shared<UIView>(bounds);
        dim->setBackgroundColor(UIColor::blackColor().colorWithAlphaComponent(kDimmingAlpha));
        // The dimming view is added before the sheet's view, so it sits beneath the sheet and
        // covers the whole window.
        window->addSubview(dim);
        controller->dimmingView_ = dim;
        // Clamped to the window and centered. On a 300-wide window with kFormSheetWidth above 300,
        // w is 300 and x is 150 - 150 = 0.
        const CGFloat w = std::min(kFormSheetWidth, bounds.width()), h = std::min(kFormSheetHeight, bounds.height());
        view->setFrame(CGRectMake(bounds.midX() - w / 2, bounds.midY() - h / 2, w, h));
        // A sheet clips what it holds: nothing it shows spills over the screen beside it.
        view->setClipsToBounds(true);
    } else {
        view->setFrame(bounds);
    }
    window->addSubview(view);
    // The presenter starts disappearing before the presented controller starts appearing. The
    // layout pass makes frames final before anyone looks.
    if (controller->coversPresenter_) presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    window->layoutIfNeeded();

    const bool covers = controller->coversPresenter_;
    // The strong captures keep both controllers alive until the second half runs on the next
    // run-loop turn.
    Foundation::RunLoop::main().perform([controller, presenter, covers, completion = std::move(completion)] {
        controller->beingPresented_ = false;
        if (covers) {
            presenter->endAppearanceTransition();
            // The presenter's view leaves the window while covered.
            if (presenter->presented_ == controller && presenter->view_ && controller->view_ &&
                presenter->view_->superview() && presenter->view_->superview() == controller->view_->superview()) {
                presenter->view_->removeFromSuperview();
            }
        }
        controller->endAppearanceTransition();
        if (completion) completion();
    });
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    UIApplication::checkMainThread("dismissViewControllerAnimated");
    auto root = outermost();
    std::shared_ptr<UIViewController> presenter, dismissed;
    // Called on the presenter, this dismisses what it presents; called on the presented
    // controller, it dismisses itself. With neither, only a debug log is written and the
    // completion is not called.
    if (root->presented_) {
        presenter = root;
        dismissed = root->presented_;
    } else if (auto p = root->presenting_.lock()) {
        presenter = p;
        dismissed = root;
    } else {
        ZLOG_DEBUG("{} has nothing to dismiss", className());
        return;
    }
    if (dismissed->beingDismissed_) {
        ZLOG_WARN("{} is already being dismissed", dismissed->className());
        return;
    }
    std::vector<std::shared_ptr<UIViewController>> chain;
    // Everything presented on top goes too. If A presents B and B presents C, dismissing from A
    // gives the chain B, C.
    for (auto c = dismissed; c; c = c->presented_) chain.push_back(c);
    for (const auto& c : chain) c->beingDismissed_ = true;

    auto window = dismissed->view_ ? dismissed->view_->window() : nullptr;
    const bool covers = dismissed->coversPresenter_;
    // Disappearing begins topmost first: C, then B.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->beginAppearanceTransition(false, animated);
    if (covers) {
        // A covered presenter's view was taken out of the window. It goes back beneath the dimming
        // view or the dismissed view, so it shows once they are removed.
        if (window && presenter->view_ && !presenter->view_->superview()) {
            auto below = dismissed->dimmingView_ ? dismissed->dimmingView_ : dismissed->view_;
            window->insertSubviewBelowSubview(presenter->view_, below);
        }
        presenter->beginAppearanceTransition(true, animated);
    }
    if (window) window->layoutIfNeeded();

    Foundation::RunLoop::main().perform([presenter, dismissed, chain, covers, completion = std::move(completion)] {
        // Topmost first: views and dimming views leave the window, disappearing ends, and the
        // presentation links are cleared. The presenter's appearing ends last, then the completion
        // runs.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const auto& c = *it;
            if (c->view_) c->view_->removeFromSuperview();
            if (c->dimmingView_) {
                c->dimmingView_->removeFromSuperview();
                c->dimmingView_.reset();
            }
            c->endAppearanceTransition();
            c->beingDismissed_ = false;
            c->presenting_.reset();
            c->presented_.reset();
        }
        if (presenter->presented_ == dismissed) presenter->presented_.reset();
        if (covers) presenter->endAppearanceTransition();
        if (completion) completion();
    });
}

std::vector<std::shared_ptr<UIViewController>> UIViewController::presentationChain(
    const std::shared_ptr<UIViewController>& root) {
    std::vector<std::shared_ptr<UIViewController>> chain;
    // Same walk as in dismissal: the root, then each controller presented on top of the previous
    // one.
    for (auto c = root; c; c = c->presented_) chain.push_back(c);
    return chain;
}

// ---- storyboards ----

const Foundation::Value* UIViewController::storyboardMetric(const std::string& key) const {
    auto it = metrics_.find(key);
    return it == metrics_.end() ? nullptr : &it->second;
}

double UIViewController::storyboardMetricNumber(const std::string& key, double fallback) const {
    const auto* v = storyboardMetric(key);
    // A missing key returns the fallback silently; a value of the wrong type logs a warning and
    // returns the fallback.
    if (!v) return fallback;
    if (auto n = v->numberAsDouble()) return *n;
    ZLOG_WARN("Storyboard metric {} of {} is a {}, not a number", key, className(), v->typeName());
    return fallback;
}

std::string UIViewController::storyboardMetricString(const std::string& key, const std::string& fallback) const {
    const auto* v = storyboardMetric(key);
    if (!v) return fallback;
    if (const auto* s = v->stringValue()) return *s;
    ZLOG_WARN("Storyboard metric {} of {} is a {}, not a string", key, className(), v->typeName());
    return fallback;
}

void UIViewController::performSegueWithIdentifier(const std::string& identifier,
                                                  const std::shared_ptr<UIResponder>& sender) {
    auto keep = self();
    if (!storyboard_) {
        ZLOG_ERROR("{} has no segue with identifier '{}': it was not made by a storyboard", className(), identifier);
        return;
    }
    // When the storyboard has no such segue, nothing happens and prepareForSegue is not called.
    // prepareForSegue runs before perform so the destination can be set up first.
    auto segue = storyboard_->segueFromScene(sceneIdentifier_, identifier, keep);
    if (!segue) return;
    prepareForSegue(*segue, sender);
    segue->perform();
}

std::shared_ptr<UIResponder> UIViewController::nextResponder() const {
    // Next comes the root view's superview; with no view or no superview it is the parent
    // controller, or null.
    if (view_) {
        if (auto s = view_->superview()) return s;
    }
    return parent_.lock();
}

// ---- editing ----

std::shared_ptr<UIBarButtonItem> UIViewController::editButtonItem() {
    if (!editButtonItem_) {
        // The item belongs to this controller, so a weak capture avoids a reference cycle. Tapping
        // toggles editing with animation.
        std::weak_ptr<UIViewController> weakSelf = self();
        editButtonItem_ = UIBarButtonItem::itemWithTitle(
            editing_ ? UIBarButtonItem::kTitleDone : UIBarButtonItem::kTitleEdit,
            editing_ ? UIBarButtonItemStyle::Done : UIBarButtonItemStyle::Plain, nullptr,
            [weakSelf](UIBarButtonItem&) {
                if (auto me = weakSelf.lock()) me->setEditing(!me->isEditing(), true);
            });
    }
    return editButtonItem_;
}

void UIViewController::setEditing(bool editing, bool animated) {
    (void)animated;
    editing_ = editing;
    if (editButtonItem_) {
        editButtonItem_->setTitle(editing ? UIBarButtonItem::kTitleDone : UIBarButtonItem::kTitleEdit);
        editButtonItem_->setStyle(editing ? UIBarButtonItemStyle::Done : UIBarButtonItemStyle::Plain);
    }
}

}  // namespace UIKit

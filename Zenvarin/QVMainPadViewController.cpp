/*
 * Builds the iPad main screen as a side bar plus a content area. loadView splits the root view
 * into a fixed-width bar, a child controller made from the storyboard scene named by a metric, and
 * a content view filling the rest. navgateToViewAtIndex makes the first screen of one of three
 * storyboards on first use, caches it, and swaps it into the content area using child-controller
 * containment. Appearance callbacks are forwarded to the swapped screens only while this screen is
 * on screen, and lifecycle events go to mainHelper_.
 */
#include "Zenvarin/QVMainPadViewController.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Zenvarin/QVLeftSideBarViewController.h"

namespace {

// Side-bar scene identifier used when the scene has no metric for it.
constexpr const char* kDefaultSideBarScene = "sideBar";
// Side-bar width in points used when no metric sets it.
constexpr double kDefaultSideBarWidth = 200;

// Returns null, after logging, when the storyboard or its first screen cannot be made. Callers
// cache that null, so the next navigation tries again.
std::shared_ptr<UIKit::UIViewController> initialControllerOf(const char* storyboardName) {
    auto storyboard = UIKit::UIStoryboard::storyboardWithName(storyboardName, nullptr);
    auto controller = storyboard ? storyboard->instantiateInitialViewController() : nullptr;
    if (!controller) ZLOG_ERROR("Fail to make the first screen of storyboard {}", storyboardName);
    return controller;
}

}  // namespace

// The helper is created here, so the lifecycle methods below forward to it only when this ran.
void QVMainPadViewController::initWithCoder() {
    mainHelper_ = std::make_shared<QVMainViewControllerHelper>();
    mainHelper_->setViewController(sharedAs<UIKit::UIViewController>());
}

std::shared_ptr<QVLeftSideBarViewController> QVMainPadViewController::sideBar() const {
    // The content screens are children too, so the scan returns the first child that is a side
    // bar.
    for (const auto& child : childViewControllers()) {
        if (auto bar = std::dynamic_pointer_cast<QVLeftSideBarViewController>(child)) return bar;
    }
    return nullptr;
}

void QVMainPadViewController::loadView() {
    UIViewController::loadView();
    auto root = viewIfLoaded();
    const auto bounds = root->bounds();
    const double barWidth = storyboardMetricNumber(kMetricSideBarWidth, kDefaultSideBarWidth);

    auto content = std::make_shared<UIKit::UIView>(
        UIKit::CGRect{{barWidth, 0}, {bounds.size.width - barWidth, bounds.size.height}});
    content->setAccessibilityIdentifier(kContentViewIdentifier);
    // The content area stretches with the root in both directions; the bar below stretches only in
    // height and keeps its width.
    content->setAutoresizingMask(UIKit::UIViewAutoresizingFlexibleWidth | UIKit::UIViewAutoresizingFlexibleHeight);
    root->addSubview(content);
    contentView_ = content;

    auto board = storyboard();
    auto bar = board ? board->instantiateViewControllerWithIdentifier(
                           storyboardMetricString(kMetricSideBarScene, kDefaultSideBarScene))
                     : nullptr;
    if (!bar) {
        // Returning here still leaves the content area in place, so navigation keeps working
        // without a bar.
        ZLOG_ERROR("The iPad main screen has no side bar");
        return;
    }
    // Containment order is add the child, add its view, then call didMoveToParentViewController.
    addChildViewController(bar);
    auto barView = bar->view();
    barView->setFrame({{0, 0}, {barWidth, bounds.size.height}});
    barView->setAutoresizingMask(UIKit::UIViewAutoresizingFlexibleHeight);
    root->addSubview(barView);
    bar->didMoveToParentViewController(sharedAs<UIKit::UIViewController>());
}

void QVMainPadViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Area 0 is shown first, matching the side bar's initial selectedIndex_ of 0.
    navgateToViewAtIndex(0);
    if (mainHelper_) mainHelper_->viewControllerViewDidLoad();
}

void QVMainPadViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (mainHelper_) mainHelper_->viewControllerViewDidAppear();
}

void QVMainPadViewController::viewWillDisappear(bool animated) {
    // The helper is told before the base class handles the disappearance.
    if (mainHelper_) mainHelper_->viewControllerViewWillDisappear();
    UIViewController::viewWillDisappear(animated);
}

bool QVMainPadViewController::navgateToViewAtIndex(std::size_t index) {
    std::shared_ptr<UIKit::UIViewController> target;
    switch (index) {
        case 0:
            if (!first_) first_ = initialControllerOf(kStoryboardProtect);
            target = first_;
            break;
        case 1:
            if (!second_) second_ = initialControllerOf(kStoryboardSetting);
            target = second_;
            break;
        case 2:
            if (!third_) third_ = initialControllerOf(kStoryboardMore);
            target = third_;
            break;
        default:
            break;
    }
    auto current = currentContentViewController();
    // Choosing the area already shown does nothing and counts as success.
    if (target && target == current) return true;
    if (current) hideContentController(current);
    // A hidden screen is no longer the current one: choosing its area again shows it.
    currentContentViewController_.reset();
    // False tells the side bar the area could not be shown; the old screen has already been
    // removed and nothing is current.
    if (!target) return false;
    displayContentController(target);
    currentContentViewController_ = target;
    return true;
}

void QVMainPadViewController::displayContentController(const std::shared_ptr<UIKit::UIViewController>& content) {
    auto area = contentView();
    if (!content || !area) return;
    // Appearance callbacks are sent by hand only when this screen has appeared.
    const bool onScreen = appearanceState() == AppearanceState::Appeared;
    addChildViewController(content);
    auto contentRoot = content->view();
    // The frame is set first, then the view is pinned to all four edges of the content area so it
    // follows resizes.
    contentRoot->setFrame(area->bounds());
    if (onScreen) content->beginAppearanceTransition(true, false);
    area->addSubview(contentRoot);
    content->didMoveToParentViewController(sharedAs<UIKit::UIViewController>());
    contentRoot->setTranslatesAutoresizingMaskIntoConstraints(false);
    using UIKit::NSLayoutAttribute;
    using UIKit::NSLayoutConstraint;
    using UIKit::NSLayoutRelation;
    for (auto attribute : {NSLayoutAttribute::Top, NSLayoutAttribute::Bottom, NSLayoutAttribute::Left,
                           NSLayoutAttribute::Right}) {
        area->addConstraint(NSLayoutConstraint::constraintWithItem(contentRoot, attribute, NSLayoutRelation::Equal,
                                                                   area, attribute, 1, 0));
    }
    if (onScreen) content->endAppearanceTransition();
}

void QVMainPadViewController::hideContentController(const std::shared_ptr<UIKit::UIViewController>& content) {
    if (!content) return;
    const bool onScreen = appearanceState() == AppearanceState::Appeared;
    // Removal reverses adding: willMoveToParentViewController(nullptr), remove the view, then
    // removeFromParentViewController.
    content->willMoveToParentViewController(nullptr);
    if (onScreen) content->beginAppearanceTransition(false, false);
    // viewIfLoaded keeps hiding from loading a view that was never loaded.
    if (auto contentRoot = content->viewIfLoaded()) contentRoot->removeFromSuperview();
    content->removeFromParentViewController();
    if (onScreen) content->endAppearanceTransition();
}

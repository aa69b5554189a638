#pragma once
// View controllers: a screen's controller, with its view loaded on first use, the
// appearance callbacks, containment, modal presentation and storyboard segues.
//
// Appearance: viewWillAppear / viewWillDisappear are called at once when a
// transition starts; viewDidAppear / viewDidDisappear and the completion block come
// on a later turn of Foundation::RunLoop::main() (the next one), animated or not.
// Outgoing controllers hear each call before incoming ones. The transitions are: a
// window with a root view controller becoming visible (root and presented
// controllers appear) or hidden (they disappear at once, will and did),
// presentation and dismissal, and a navigation controller's push and pop. A
// container passes the callbacks to the children it shows (a navigation controller
// to its top controller). Each controller's callbacks alternate: a second "will
// appear" without a disappearance between is not made.
//
// Presentation: presentViewController is made by the controller's outermost parent;
// the presented view is put into the presenter's window, full screen or, for a form
// or page sheet on an iPad, as a 540 x 620 sheet centred over a dimming view (the
// sheet clips what it holds). Once a full-screen presentation has finished, the
// presenter's view leaves the window (and comes back when the presented controller
// is dismissed). Presenting from a controller whose view is in no window, or that
// already presents one, logs a warning and does nothing. dismissViewControllerAnimated
// on the presenter or on the presented controller (or one of its children) dismisses
// the presented controller and everything it presents; with nothing to dismiss it
// does nothing (and the completion is not called).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/UIResponder.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UINavigationController;
class UINavigationItem;
class UIBarButtonItem;
class UIStoryboard;
class UIStoryboardSegue;
class UITabBarController;
class UITabBarItem;

enum class UIModalPresentationStyle {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    None = -1,
};

enum class UIModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

class UIViewController : public UIResponder {
public:
    static constexpr CGFloat kFormSheetWidth = 540;
    static constexpr CGFloat kFormSheetHeight = 620;
    static constexpr double kDimmingAlpha = 0.4;

    enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

    UIViewController() = default;
    ~UIViewController() override;

    // ---- the view ----
    // Loads the view on first use (loadView, then viewDidLoad).
    std::shared_ptr<UIView> view();
    std::shared_ptr<UIView> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<UIView> view);
    // Makes the view; by default a white view of the main screen's size.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // Called once a storyboard has made the controller and set its storyboard fields.
    virtual void awakeFromNib() {}

    // ---- appearance ----
    AppearanceState appearanceState() const { return appearance_; }
    // Starts or ends an appearance transition (containers call these for children).
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    // The children that appear and disappear with this controller: by default those
    // whose views are inside this controller's view.
    virtual std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const;

    // ---- title and navigation ----
    const std::string& title() const { return title_; }
    // Also the navigation item's title (and the tab bar item's, once made).
    virtual void setTitle(std::string title);
    std::shared_ptr<UINavigationItem> navigationItem();
    // The nearest navigation controller among the parents, or null.
    std::shared_ptr<UINavigationController> navigationController() const;
    // The item that stands for this controller in a tab bar; made on first use with
    // the controller's title.
    std::shared_ptr<UITabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<UITabBarItem> item);
    // The nearest tab bar controller among the parents, or null.
    std::shared_ptr<UITabBarController> tabBarController() const;

    // ---- containment ----
    std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
    // Calls the child's willMoveToParentViewController(this).
    void addChildViewController(const std::shared_ptr<UIViewController>& child);
    // Calls didMoveToParentViewController(null).
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) { (void)parent; }
    virtual void didMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) { (void)parent; }

    // ---- presentation ----
    void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    // Of this controller's outermost parent.
    std::shared_ptr<UIViewController> presentedViewController() const;
    std::shared_ptr<UIViewController> presentingViewController() const;
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    UIModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { presentationStyle_ = style; }
    UIModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(UIModalTransitionStyle style) { transitionStyle_ = style; }

    // ---- storyboards ----
    // The storyboard that made this controller, or null.
    std::shared_ptr<UIStoryboard> storyboard() const { return storyboard_; }
    // The identifier of the scene it was made from (empty when not from a storyboard).
    const std::string& storyboardIdentifier() const { return sceneIdentifier_; }
    // The scene's "metrics" dictionary.
    const Foundation::Dictionary& storyboardMetrics() const { return metrics_; }
    const Foundation::Value* storyboardMetric(const std::string& key) const;
    // A number from the metrics; `fallback` when missing or not a number (logged).
    double storyboardMetricNumber(const std::string& key, double fallback) const;
    std::string storyboardMetricString(const std::string& key, const std::string& fallback) const;
    // Makes the segue's destination from the storyboard, calls prepareForSegue, then
    // performs it. An unknown identifier is logged and does nothing.
    void performSegueWithIdentifier(const std::string& identifier, const std::shared_ptr<UIResponder>& sender);
    // Asked before a segue the storyboard starts by itself (a static table row's);
    // false keeps it from running. performSegueWithIdentifier does not ask.
    virtual bool shouldPerformSegueWithIdentifier(const std::string& identifier,
                                                  const std::shared_ptr<UIResponder>& sender) {
        (void)identifier;
        (void)sender;
        return true;
    }
    virtual void prepareForSegue(UIStoryboardSegue& segue, const std::shared_ptr<UIResponder>& sender) {
        (void)segue;
        (void)sender;
    }

    // ---- editing ----
    // The standard Edit/Done button: made on first use, titled "Edit" (plain) while
    // the controller is not editing and "Done" (done style) while it is; a tap
    // toggles setEditing(animated).
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    std::shared_ptr<UIBarButtonItem> editButtonItem();

    // ---- responder chain ----
    std::shared_ptr<UIResponder> nextResponder() const override;

    // The controllers on screen in this controller's window, from the root up the
    // presentation chain (for windows and the automation interface).
    static std::vector<std::shared_ptr<UIViewController>> presentationChain(
        const std::shared_ptr<UIViewController>& root);

private:
    friend class UIStoryboard;
    friend class UINavigationController;
    std::shared_ptr<UIViewController> outermost();
    std::shared_ptr<UIViewController> self() { return sharedAs<UIViewController>(); }

    std::shared_ptr<UIView> view_;
    std::string title_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::shared_ptr<UITabBarItem> tabBarItem_;
    std::weak_ptr<UIViewController> parent_;
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    std::shared_ptr<UIView> dimmingView_;
    bool coversPresenter_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool appearanceAnimated_ = false;
    AppearanceState appearance_ = AppearanceState::Disappeared;
    UIModalPresentationStyle presentationStyle_ = UIModalPresentationStyle::FullScreen;
    UIModalTransitionStyle transitionStyle_ = UIModalTransitionStyle::CoverVertical;
    bool editing_ = false;
    std::shared_ptr<UIBarButtonItem> editButtonItem_;
    std::shared_ptr<UIStoryboard> storyboard_;
    std::string sceneIdentifier_;
    Foundation::Dictionary metrics_;
};

}  // namespace UIKit

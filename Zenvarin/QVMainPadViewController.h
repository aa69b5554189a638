#pragma once
// The iPad main screen: the side bar on the left and one content area (protected
// apps, settings, more) beside it. Content screens are made from their storyboards on
// first use and kept; exactly one is a child at a time. Its view events are handed
// to its QVMainViewControllerHelper (the launch work).
//
// Its storyboard scene names the side bar's scene ("sideBarScene") and its width
// ("sideBarWidth"); the side bar is embedded as a child when the view is made.

#include <cstddef>
#include <memory>

#include "Platform/UIKit/UIViewController.h"
#include "Zenvarin/QVMainViewControllerHelper.h"
#include "Zenvarin/QVShellStyle.h"

class QVLeftSideBarViewController;

class QVMainPadViewController : public UIKit::UIViewController {
public:
    static constexpr const char* kClassName = "QVMainPadViewController";
    static constexpr const char* kMetricSideBarScene = "sideBarScene";
    static constexpr const char* kMetricSideBarWidth = "sideBarWidth";
    static constexpr const char* kContentViewIdentifier = "QVMainPad.content";
    static constexpr const char* kStoryboardProtect = "ProtPad";
    static constexpr const char* kStoryboardSetting = "Setting";
    static constexpr const char* kStoryboardMore = "More";

    // The storyboard's second step: makes the helper and hands this screen to it.
    void initWithCoder();

    std::shared_ptr<UIKit::UIView> contentView() const { return contentView_.lock(); }
    std::shared_ptr<UIKit::UIViewController> currentContentViewController() const {
        return currentContentViewController_.lock();
    }
    const std::shared_ptr<UIKit::UIViewController>& firstContentViewController() const { return first_; }
    const std::shared_ptr<UIKit::UIViewController>& secondContentViewController() const { return second_; }
    const std::shared_ptr<UIKit::UIViewController>& thirdContentViewController() const { return third_; }
    const std::shared_ptr<QVMainViewControllerHelper>& mainHelper() const { return mainHelper_; }
    std::shared_ptr<QVLeftSideBarViewController> sideBar() const;

    // Shows content area 0, 1 or 2; any other index empties the area (no screen is
    // then the current one) and answers false.
    bool navgateToViewAtIndex(std::size_t index);
    void displayContentController(const std::shared_ptr<UIKit::UIViewController>& content);
    void hideContentController(const std::shared_ptr<UIKit::UIViewController>& content);

    QVStatusBarStyle preferredStatusBarStyle() const { return QVStatusBarStyle::LightContent; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    std::weak_ptr<UIKit::UIView> contentView_;
    std::weak_ptr<UIKit::UIViewController> currentContentViewController_;
    std::shared_ptr<UIKit::UIViewController> first_, second_, third_;
    std::shared_ptr<QVMainViewControllerHelper> mainHelper_;
};

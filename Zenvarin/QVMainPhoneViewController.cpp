/*
 * Builds the phone tab bar: at view load it makes the first screen of each of three storyboards,
 * makes them its tabs in that order, gives each tab its pair of images, and styles the tab titles
 * and, under the older look, the bar itself. Load, appear and disappear events are passed on to
 * the helper made in initWithCoder, so the helper acts only if initWithCoder ran first.
 */
#include "Zenvarin/QVMainPhoneViewController.h"

#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITabBar.h"
#include "Zenvarin/QVShellStyle.h"

void QVMainPhoneViewController::initWithCoder() {
    // The helper is handed only a weak reference to this screen, so the two do not keep each other
    // alive.
    mainHelper_ = std::make_shared<QVMainViewControllerHelper>();
    mainHelper_->setViewController(sharedAs<UIKit::UIViewController>());
}

void QVMainPhoneViewController::viewDidLoad() {
    UITabBarController::viewDidLoad();
    std::vector<std::shared_ptr<UIKit::UIViewController>> contents;
    for (const char* name : {kStoryboardProtect, kStoryboardSetting, kStoryboardMore}) {
        auto storyboard = UIKit::UIStoryboard::storyboardWithName(name, nullptr);
        auto controller = storyboard ? storyboard->instantiateInitialViewController() : nullptr;
        // A storyboard that is missing or has no initial screen is logged and left out, so the bar
        // can end up with fewer than three tabs.
        if (!controller) {
            ZLOG_ERROR("Fail to make the first screen of storyboard {}", name);
            continue;
        }
        contents.push_back(controller);
    }
    setViewControllers(contents);
    // Runs after setViewControllers because it reads the tabs back from viewControllers().
    setupTabBarIcons();

    UIKit::UITextAttributes normal;
    normal.foregroundColor = QVShellStyle::titleGrey();
    UIKit::UITextAttributes selected;
    selected.foregroundColor = QVShellStyle::themeColor();
    // These set the appearance proxy, so they reach every tab bar item, not only this bar's.
    UIKit::UITabBarItem::appearance().setTitleTextAttributesForState(normal, UIKit::UIControlStateNormal);
    UIKit::UITabBarItem::appearance().setTitleTextAttributesForState(selected, UIKit::UIControlStateSelected);

    if (QVShellStyle::isIOS6Look()) {
        auto bar = tabBar();
        bar->setClipsToBounds(true);
        bar->layer()->setBorderWidth(0.5);
        bar->layer()->setBorderColor(UIKit::UIColor::colorWithWhite(203.0 / 255));
        const auto tint = UIKit::UIColor::colorWithWhite(248.0 / 255);
        auto noIndicator = std::make_shared<UIKit::UIImage>();
        UIKit::UITabBar::appearance().setTintColor(tint);
        // A default-made image replaces the selection indicator behind the selected tab.
        UIKit::UITabBar::appearance().setSelectionIndicatorImage(noIndicator);
        // The bar exists already; it takes what the appearance now says.
        bar->setTintColor(tint);
        bar->setSelectionIndicatorImage(noIndicator);
    }
    if (mainHelper_) mainHelper_->viewControllerViewDidLoad();
}

void QVMainPhoneViewController::viewDidAppear(bool animated) {
    UITabBarController::viewDidAppear(animated);
    if (mainHelper_) mainHelper_->viewControllerViewDidAppear();
}

void QVMainPhoneViewController::viewWillDisappear(bool animated) {
    // The helper is told before the base class handles the disappearance; on load and appear it
    // runs after the base class.
    if (mainHelper_) mainHelper_->viewControllerViewWillDisappear();
    UITabBarController::viewWillDisappear(animated);
}

void QVMainPhoneViewController::setupTabBarIcons() {
    struct Tab {
        const char* selected;
        const char* unselected;
    };
    static constexpr Tab kTabs[] = {{"lock_h", "lock"}, {"setting_h", "setting"}, {"more_h", "more"}};
    const auto& controllers = viewControllers();
    // Images are paired with tabs by position, and the loop stops at the shorter list, so any tab
    // past the third gets no images.
    for (std::size_t i = 0; i < controllers.size() && i < std::size(kTabs); ++i) {
        setSelectedImageUnselectedImageToTabBarItem(UIKit::UIImage::imageNamed(kTabs[i].selected),
                                                    UIKit::UIImage::imageNamed(kTabs[i].unselected),
                                                    controllers[i]->tabBarItem());
    }
}

void QVMainPhoneViewController::setSelectedImageUnselectedImageToTabBarItem(
    const std::shared_ptr<UIKit::UIImage>& selectedImage, const std::shared_ptr<UIKit::UIImage>& unselectedImage,
    const std::shared_ptr<UIKit::UITabBarItem>& item) {
    if (!item) return;
    if (QVShellStyle::isIOS6Look()) {
        // The older look takes both images as finished pictures in one call.
        item->setFinishedSelectedImageWithFinishedUnselectedImage(selectedImage, unselectedImage);
        return;
    }
    // Otherwise each image is drawn with its own colours instead of being tinted; a null image
    // stays null.
    auto original = [](const std::shared_ptr<UIKit::UIImage>& image) {
        return image ? image->imageWithRenderingMode(UIKit::UIImageRenderingMode::AlwaysOriginal) : nullptr;
    };
    item->setSelectedImage(original(selectedImage));
    item->setImage(original(unselectedImage));
}

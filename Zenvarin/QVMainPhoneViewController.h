#pragma once
// The iPhone main screen: a tab bar with the protected apps, the settings and the
// "more" area, each from its own storyboard. Its view events are handed to its
// QVMainViewControllerHelper (the launch work).

#include <memory>

#include "Platform/UIKit/UITabBarController.h"
#include "Platform/UIKit/UITabBarItem.h"
#include "Zenvarin/QVMainViewControllerHelper.h"

class QVMainPhoneViewController : public UIKit::UITabBarController {
public:
    static constexpr const char* kClassName = "QVMainPhoneViewController";
    static constexpr const char* kStoryboardProtect = "ProtPho";
    static constexpr const char* kStoryboardSetting = "Setting";
    static constexpr const char* kStoryboardMore = "More";

    // The storyboard's second step: makes the helper and hands this screen to it.
    void initWithCoder();

    const std::shared_ptr<QVMainViewControllerHelper>& mainHelper() const { return mainHelper_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void setupTabBarIcons();
    void setSelectedImageUnselectedImageToTabBarItem(const std::shared_ptr<UIKit::UIImage>& selectedImage,
                                                     const std::shared_ptr<UIKit::UIImage>& unselectedImage,
                                                     const std::shared_ptr<UIKit::UITabBarItem>& item);

private:
    std::shared_ptr<QVMainViewControllerHelper> mainHelper_;
};

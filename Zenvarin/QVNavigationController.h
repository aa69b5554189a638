#pragma once
// The navigation controller of the app's storyboards: the theme colour as the bar's
// tint on the iOS 6 look, light status-bar content, and a move to a parent handed on
// to its top screen.

#include "Platform/UIKit/UINavigationController.h"
#include "Zenvarin/QVShellStyle.h"

class QVNavigationController : public UIKit::UINavigationController {
public:
    static constexpr const char* kClassName = "QVNavigationController";

    void viewDidLoad() override;
    QVStatusBarStyle preferredStatusBarStyle() const { return QVStatusBarStyle::LightContent; }
    void didMoveToParentViewController(const std::shared_ptr<UIKit::UIViewController>& parent) override;
};

#pragma once
// The navigation controller the passcode-entry screen is presented in (KQ; the app's
// storyboard one is QVNavigationController): the theme-coloured black bar only.

#include "Platform/UIKit/UINavigationController.h"

class KQNavigationController : public UIKit::UINavigationController {
public:
    static constexpr const char* kClassName = "KQNavigationController";

    void viewDidLoad() override;
};

#pragma once
// The navigation controller of the kit's lock storyboards: the initial scene of
// "LSPon", "LSPad" and "NWPatternLock", with the lock screen as its root. When its
// view has loaded it gives its bar the product's look: on iOS 7 and later the theme
// colour as the bar tint and white as the tint, on iOS 6 the theme colour as the
// tint; the black bar style on both. The app recognises its own presented lock by
// this class.

#include "Platform/UIKit/UINavigationController.h"

class NWLockNavController : public UIKit::UINavigationController {
public:
    void viewDidLoad() override;
};

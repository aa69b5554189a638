/*
 * Builds the two lock-screen themes. Each constructor sets the prompt and bottom-button text to
 * one colour (white or kSlateBlue) and takes the matching light or dark dial-pad and dot themes
 * from their factories.
 */
#include "ProductCommon/NWLock/NWPasscodeLock/NWLockScreenTheme.h"

std::shared_ptr<NWLockScreenTheme> NWLockScreenTheme::lightTheme() { return std::make_shared<NWLockScreenLightTheme>(); }

std::shared_ptr<NWLockScreenTheme> NWLockScreenTheme::darkTheme() { return std::make_shared<NWLockScreenDarkTheme>(); }

NWLockScreenLightTheme::NWLockScreenLightTheme() {
    promptTextColor_ = UIKit::UIColor::whiteColor();
    dialpadTheme_ = NWDialpadTheme::lightTheme();
    digitalPanelTheme_ = NWDigitalPanelTheme::lightTheme();
    bottomButtonTextColor_ = UIKit::UIColor::whiteColor();
}

NWLockScreenDarkTheme::NWLockScreenDarkTheme() {
    promptTextColor_ = kSlateBlue;
    dialpadTheme_ = NWDialpadTheme::darkTheme();
    digitalPanelTheme_ = NWDigitalPanelTheme::darkTheme();
    bottomButtonTextColor_ = kSlateBlue;
}

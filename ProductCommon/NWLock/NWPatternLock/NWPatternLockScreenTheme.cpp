/*
 * Builds the two pattern lock screen themes. Each factory returns a new object of its subclass.
 * Each subclass constructor sets the base's protected prompt and button colours and asks
 * NWPatternpadTheme for the matching pad theme. The dark theme takes its colour from
 * NWLockScreenTheme's kSlateBlue.
 */
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLockScreenTheme.h"

#include "ProductCommon/NWLock/NWPasscodeLock/NWLockScreenTheme.h"

std::shared_ptr<NWPatternLockScreenTheme> NWPatternLockScreenTheme::lightTheme() {
    return std::make_shared<NWPatternLockScreenLightTheme>();
}

std::shared_ptr<NWPatternLockScreenTheme> NWPatternLockScreenTheme::darkTheme() {
    return std::make_shared<NWPatternLockScreenDarkTheme>();
}

NWPatternLockScreenLightTheme::NWPatternLockScreenLightTheme() {
    promptTextColor_ = UIKit::UIColor::whiteColor();
    patternpadTheme_ = NWPatternpadTheme::lightTheme();
    bottomButtonTextColor_ = UIKit::UIColor::whiteColor();
}

NWPatternLockScreenDarkTheme::NWPatternLockScreenDarkTheme() {
    promptTextColor_ = NWLockScreenTheme::kSlateBlue;
    patternpadTheme_ = NWPatternpadTheme::darkTheme();
    bottomButtonTextColor_ = NWLockScreenTheme::kSlateBlue;
}

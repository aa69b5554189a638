#pragma once
// The pattern lock screen's look: the prompt's and the bottom buttons' text colour
// and the theme of its pattern pad. The light theme serves a screen over the user's
// own picture (white text, the pad's light theme), the dark theme the plain screen
// (the kit's slate blue, the pad's dark theme). Each class operation returns a new
// object.

#include <memory>

#include "Platform/UIKit/UIColor.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternpadTheme.h"

class NWPatternLockScreenTheme {
public:
    virtual ~NWPatternLockScreenTheme() = default;

    // A new NWPatternLockScreenLightTheme / NWPatternLockScreenDarkTheme.
    static std::shared_ptr<NWPatternLockScreenTheme> lightTheme();
    static std::shared_ptr<NWPatternLockScreenTheme> darkTheme();

    const UIKit::UIColor& promptTextColor() const { return promptTextColor_; }
    void setPromptTextColor(const UIKit::UIColor& c) { promptTextColor_ = c; }
    const std::shared_ptr<NWPatternpadTheme>& patternpadTheme() const { return patternpadTheme_; }
    void setPatternpadTheme(std::shared_ptr<NWPatternpadTheme> theme) { patternpadTheme_ = std::move(theme); }
    const UIKit::UIColor& bottomButtonTextColor() const { return bottomButtonTextColor_; }
    void setBottomButtonTextColor(const UIKit::UIColor& c) { bottomButtonTextColor_ = c; }

protected:
    NWPatternLockScreenTheme() = default;

    UIKit::UIColor promptTextColor_;
    std::shared_ptr<NWPatternpadTheme> patternpadTheme_;
    UIKit::UIColor bottomButtonTextColor_;
};

// Over a picture: white prompt and buttons, the pad's light theme.
class NWPatternLockScreenLightTheme : public NWPatternLockScreenTheme {
public:
    NWPatternLockScreenLightTheme();
};

// On the plain screen: slate-blue prompt and buttons, the pad's dark theme.
class NWPatternLockScreenDarkTheme : public NWPatternLockScreenTheme {
public:
    NWPatternLockScreenDarkTheme();
};

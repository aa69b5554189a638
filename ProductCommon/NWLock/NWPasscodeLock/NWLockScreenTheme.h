#pragma once
// The passcode lock screen's look: the prompt's and the bottom buttons' text colour
// and the themes of its dial pad and entry dots. The light theme serves a screen over
// the user's own picture (white), the dark theme the plain screen (the kit's slate
// blue on white).

#include <memory>

#include "Platform/UIKit/UIColor.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWDialpadTheme.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWDigitalPanelTheme.h"

class NWLockScreenTheme {
public:
    // The kit's slate blue: 77, 89, 125 of 255.
    static constexpr UIKit::UIColor kSlateBlue{77.0 / 255, 89.0 / 255, 125.0 / 255, 1.0};

    virtual ~NWLockScreenTheme() = default;

    // A new NWLockScreenLightTheme / NWLockScreenDarkTheme.
    static std::shared_ptr<NWLockScreenTheme> lightTheme();
    static std::shared_ptr<NWLockScreenTheme> darkTheme();

    const UIKit::UIColor& promptTextColor() const { return promptTextColor_; }
    void setPromptTextColor(const UIKit::UIColor& c) { promptTextColor_ = c; }
    const std::shared_ptr<NWDialpadTheme>& dialpadTheme() const { return dialpadTheme_; }
    void setDialpadTheme(std::shared_ptr<NWDialpadTheme> theme) { dialpadTheme_ = std::move(theme); }
    const std::shared_ptr<NWDigitalPanelTheme>& digitalPanelTheme() const { return digitalPanelTheme_; }
    void setDigitalPanelTheme(std::shared_ptr<NWDigitalPanelTheme> theme) { digitalPanelTheme_ = std::move(theme); }
    const UIKit::UIColor& bottomButtonTextColor() const { return bottomButtonTextColor_; }
    void setBottomButtonTextColor(const UIKit::UIColor& c) { bottomButtonTextColor_ = c; }

protected:
    NWLockScreenTheme() = default;

    UIKit::UIColor promptTextColor_;
    std::shared_ptr<NWDialpadTheme> dialpadTheme_;
    std::shared_ptr<NWDigitalPanelTheme> digitalPanelTheme_;
    UIKit::UIColor bottomButtonTextColor_;
};

class NWLockScreenLightTheme : public NWLockScreenTheme {
public:
    NWLockScreenLightTheme();
};

class NWLockScreenDarkTheme : public NWLockScreenTheme {
public:
    NWLockScreenDarkTheme();
};

#pragma once
// The six colours of the dial pad's keys. Two looks: the light theme for a lock
// screen over the user's own picture, the dark theme for the plain screen. A key
// takes its theme when it is made; changing a theme afterwards does not restyle keys
// that already exist.
//
//   auto theme = NWDialpadTheme::darkTheme();
//   pad->setTheme(theme);

#include <memory>

#include "Platform/UIKit/UIColor.h"

class NWDialpadTheme {
public:
    virtual ~NWDialpadTheme() = default;

    // A new NWDialpadLightTheme / NWDialpadDarkTheme.
    static std::shared_ptr<NWDialpadTheme> lightTheme();
    static std::shared_ptr<NWDialpadTheme> darkTheme();

    // The digit at rest and while pressed.
    const UIKit::UIColor& cellTitleColor() const { return cellTitleColor_; }
    void setCellTitleColor(const UIKit::UIColor& c) { cellTitleColor_ = c; }
    const UIKit::UIColor& cellTitleHighlightColor() const { return cellTitleHighlightColor_; }
    void setCellTitleHighlightColor(const UIKit::UIColor& c) { cellTitleHighlightColor_ = c; }
    // The letters line at rest and while pressed.
    const UIKit::UIColor& cellSubTitleColor() const { return cellSubTitleColor_; }
    void setCellSubTitleColor(const UIKit::UIColor& c) { cellSubTitleColor_ = c; }
    const UIKit::UIColor& cellSubTitleHighlightColor() const { return cellSubTitleHighlightColor_; }
    void setCellSubTitleHighlightColor(const UIKit::UIColor& c) { cellSubTitleHighlightColor_ = c; }
    // The ring around every key.
    const UIKit::UIColor& cellCircleBorderColor() const { return cellCircleBorderColor_; }
    void setCellCircleBorderColor(const UIKit::UIColor& c) { cellCircleBorderColor_ = c; }
    // The fill of a pressed key.
    const UIKit::UIColor& cellCircleFillColor() const { return cellCircleFillColor_; }
    void setCellCircleFillColor(const UIKit::UIColor& c) { cellCircleFillColor_ = c; }

protected:
    NWDialpadTheme() = default;

    UIKit::UIColor cellTitleColor_;
    UIKit::UIColor cellTitleHighlightColor_;
    UIKit::UIColor cellSubTitleColor_;
    UIKit::UIColor cellSubTitleHighlightColor_;
    UIKit::UIColor cellCircleBorderColor_;
    UIKit::UIColor cellCircleFillColor_;
};

// White digits and rings over a picture; pressed keys turn to black digits on a
// translucent white fill.
class NWDialpadLightTheme : public NWDialpadTheme {
public:
    NWDialpadLightTheme();
};

// Black digits with the kit's slate-blue rings; pressed keys turn to white digits on
// a slate-blue fill.
class NWDialpadDarkTheme : public NWDialpadTheme {
public:
    NWDialpadDarkTheme();
};

#pragma once
// The colours of the passcode screen's entry dots: the ring of every dot and the
// fill of an entered digit. Light (white, over the user's picture) and dark (the
// kit's slate blue, on the plain screen).

#include <memory>

#include "Platform/UIKit/UIColor.h"

class NWDigitalPanelTheme {
public:
    virtual ~NWDigitalPanelTheme() = default;

    // A new NWDigitalPanelLightTheme / NWDigitalPanelDarkTheme.
    static std::shared_ptr<NWDigitalPanelTheme> lightTheme();
    static std::shared_ptr<NWDigitalPanelTheme> darkTheme();

    const UIKit::UIColor& dotBorderColor() const { return dotBorderColor_; }
    void setDotBorderColor(const UIKit::UIColor& c) { dotBorderColor_ = c; }
    const UIKit::UIColor& dotFillColor() const { return dotFillColor_; }
    void setDotFillColor(const UIKit::UIColor& c) { dotFillColor_ = c; }

protected:
    NWDigitalPanelTheme() = default;

    UIKit::UIColor dotBorderColor_;
    UIKit::UIColor dotFillColor_;
};

class NWDigitalPanelLightTheme : public NWDigitalPanelTheme {
public:
    NWDigitalPanelLightTheme();
};

class NWDigitalPanelDarkTheme : public NWDigitalPanelTheme {
public:
    NWDigitalPanelDarkTheme();
};

#pragma once
// The colours and sizes of the pattern pad's dots and lines. Two looks: the light
// theme for a lock screen over the user's own picture (rings only, half-transparent
// white lines drawn under the dots), the dark theme for the plain screen (slate-blue
// rings, blue highlight, everything red on error, thin lines drawn over the dots).
// The pad hands its theme to the dots and the lines overlay when it is set up;
// changing a theme afterwards does not restyle what already exists.
//
//   pad->setTheme(NWPatternpadTheme::lightTheme());

#include <memory>

#include "Platform/UIKit/UIColor.h"

class NWPatternpadTheme {
public:
    virtual ~NWPatternpadTheme() = default;

    // A new NWPatternpadLightTheme / NWPatternpadDarkTheme.
    static std::shared_ptr<NWPatternpadTheme> lightTheme();
    static std::shared_ptr<NWPatternpadTheme> darkTheme();

    // YES: the lines overlay lies over the dots; NO: under them.
    bool linesUpperCircles() const { return linesUpperCircles_; }
    void setLinesUpperCircles(bool v) { linesUpperCircles_ = v; }

    // The ring: its width, and its colour at rest, highlighted and on error.
    double cellCircleBorderWidth() const { return cellCircleBorderWidth_; }
    void setCellCircleBorderWidth(double v) { cellCircleBorderWidth_ = v; }
    const UIKit::UIColor& cellCircleBorderColor() const { return cellCircleBorderColor_; }
    void setCellCircleBorderColor(const UIKit::UIColor& c) { cellCircleBorderColor_ = c; }
    const UIKit::UIColor& cellCircleHighlightBorderColor() const { return cellCircleHighlightBorderColor_; }
    void setCellCircleHighlightBorderColor(const UIKit::UIColor& c) { cellCircleHighlightBorderColor_ = c; }
    const UIKit::UIColor& cellCircleErrorBorderColor() const { return cellCircleErrorBorderColor_; }
    void setCellCircleErrorBorderColor(const UIKit::UIColor& c) { cellCircleErrorBorderColor_ = c; }

    // The fill disc inside the ring, in the three states.
    const UIKit::UIColor& cellCircleFillColor() const { return cellCircleFillColor_; }
    void setCellCircleFillColor(const UIKit::UIColor& c) { cellCircleFillColor_ = c; }
    const UIKit::UIColor& cellCircleHighlightFillColor() const { return cellCircleHighlightFillColor_; }
    void setCellCircleHighlightFillColor(const UIKit::UIColor& c) { cellCircleHighlightFillColor_ = c; }
    const UIKit::UIColor& cellCircleErrorFillColor() const { return cellCircleErrorFillColor_; }
    void setCellCircleErrorFillColor(const UIKit::UIColor& c) { cellCircleErrorFillColor_ = c; }

    // The centre dot: its radius as a fraction of the dot's radius, and its colour in
    // the three states.
    double cellCircleDotSizeRatio() const { return cellCircleDotSizeRatio_; }
    void setCellCircleDotSizeRatio(double v) { cellCircleDotSizeRatio_ = v; }
    const UIKit::UIColor& cellCircleDotColor() const { return cellCircleDotColor_; }
    void setCellCircleDotColor(const UIKit::UIColor& c) { cellCircleDotColor_ = c; }
    const UIKit::UIColor& cellCircleHighlightDotColor() const { return cellCircleHighlightDotColor_; }
    void setCellCircleHighlightDotColor(const UIKit::UIColor& c) { cellCircleHighlightDotColor_ = c; }
    const UIKit::UIColor& cellCircleErrorDotColor() const { return cellCircleErrorDotColor_; }
    void setCellCircleErrorDotColor(const UIKit::UIColor& c) { cellCircleErrorDotColor_ = c; }

    // The lines between the dots: width, colour, and colour on error.
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double v) { lineWidth_ = v; }
    const UIKit::UIColor& lineColor() const { return lineColor_; }
    void setLineColor(const UIKit::UIColor& c) { lineColor_ = c; }
    const UIKit::UIColor& lineErrorColor() const { return lineErrorColor_; }
    void setLineErrorColor(const UIKit::UIColor& c) { lineErrorColor_ = c; }

protected:
    NWPatternpadTheme() = default;

    bool linesUpperCircles_ = false;
    double cellCircleBorderWidth_ = 0;
    UIKit::UIColor cellCircleBorderColor_;
    UIKit::UIColor cellCircleHighlightBorderColor_;
    UIKit::UIColor cellCircleErrorBorderColor_;
    UIKit::UIColor cellCircleFillColor_;
    UIKit::UIColor cellCircleHighlightFillColor_;
    UIKit::UIColor cellCircleErrorFillColor_;
    double cellCircleDotSizeRatio_ = 0;
    UIKit::UIColor cellCircleDotColor_;
    UIKit::UIColor cellCircleHighlightDotColor_;
    UIKit::UIColor cellCircleErrorDotColor_;
    double lineWidth_ = 0;
    UIKit::UIColor lineColor_;
    UIKit::UIColor lineErrorColor_;
};

// Over a picture: white dots in clear rings 4 points wide; a highlighted ring turns
// green, an error ring red; the lines, 4 points wide, stay half-transparent white and
// lie under the dots.
class NWPatternpadLightTheme : public NWPatternpadTheme {
public:
    NWPatternpadLightTheme();
};

// On the plain screen: slate-blue rings 1 point wide; highlighted dots, rings and
// lines (1.5 points) turn blue, and red on error; the lines lie over the dots.
class NWPatternpadDarkTheme : public NWPatternpadTheme {
public:
    NWPatternpadDarkTheme();
};

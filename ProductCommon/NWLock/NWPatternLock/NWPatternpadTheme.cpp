/*
 * Builds the two concrete pattern-pad themes: the static factories return a fresh shared instance,
 * and each constructor fills every protected field of the base with its own constants.
 */
#include "ProductCommon/NWLock/NWPatternLock/NWPatternpadTheme.h"

namespace {
// The kit's slate blue.
constexpr double kSlateRed = 77.0 / 255.0;
constexpr double kSlateGreen = 89.0 / 255.0;
constexpr double kSlateBlue = 125.0 / 255.0;
// Alpha of the white lines in the light theme.
constexpr double kHalf = 0.5;

// Light look.
constexpr double kLightBorderWidth = 4.0;
constexpr double kLightDotSizeRatio = 0.15;
constexpr double kLightLineWidth = 4.0;
constexpr UIKit::UIColor kLightHighlightBorder{0.596, 0.800, 0.259, 1.0};
constexpr UIKit::UIColor kLightErrorBorder{1.0, 0.239, 0.275, 1.0};

// Dark look.
constexpr double kDarkBorderWidth = 1.0;
constexpr double kDarkDotSizeRatio = 0.2;
constexpr double kDarkLineWidth = 1.5;
constexpr UIKit::UIColor kDarkHighlight{0.035, 0.682, 0.910, 1.0};
constexpr double kDarkHighlightFillAlpha = 0.1;
constexpr double kDarkErrorFillAlpha = 0.05;
}  // namespace

// Each call makes a new instance, so setters used on one pad's theme do not change another pad's.
std::shared_ptr<NWPatternpadTheme> NWPatternpadTheme::lightTheme() {
    return std::make_shared<NWPatternpadLightTheme>();
}

std::shared_ptr<NWPatternpadTheme> NWPatternpadTheme::darkTheme() { return std::make_shared<NWPatternpadDarkTheme>(); }

NWPatternpadLightTheme::NWPatternpadLightTheme() {
    using UIKit::UIColor;
    linesUpperCircles_ = false;
    cellCircleBorderWidth_ = kLightBorderWidth;
    cellCircleBorderColor_ = UIColor::clearColor();
    cellCircleFillColor_ = UIColor::clearColor();
    cellCircleDotSizeRatio_ = kLightDotSizeRatio;
    cellCircleDotColor_ = UIColor::whiteColor();
    cellCircleHighlightBorderColor_ = kLightHighlightBorder;
    cellCircleHighlightFillColor_ = UIColor::clearColor();
    cellCircleHighlightDotColor_ = UIColor::whiteColor();
    cellCircleErrorBorderColor_ = kLightErrorBorder;
    cellCircleErrorFillColor_ = UIColor::clearColor();
    cellCircleErrorDotColor_ = UIColor::whiteColor();
    lineWidth_ = kLightLineWidth;
    // Normal and error lines share the same half-transparent white, so light-theme lines do not
    // change colour on error.
    lineColor_ = UIColor::colorWithWhite(1.0, kHalf);
    lineErrorColor_ = UIColor::colorWithWhite(1.0, kHalf);
}

NWPatternpadDarkTheme::NWPatternpadDarkTheme() {
    using UIKit::UIColor;
    linesUpperCircles_ = true;
    cellCircleBorderWidth_ = kDarkBorderWidth;
    // The slate channels are given on a 0–255 scale and divided by 255 to fit the 0–1 colour
    // range.
    cellCircleBorderColor_ = UIColor::colorWithRed(kSlateRed, kSlateGreen, kSlateBlue, 1.0);
    cellCircleFillColor_ = UIColor::clearColor();
    cellCircleDotSizeRatio_ = kDarkDotSizeRatio;
    cellCircleDotColor_ = UIColor::clearColor();
    cellCircleHighlightBorderColor_ = kDarkHighlight;
    // The highlight fill is the highlight blue at 10 % alpha; the error fill below is red at 5 %.
    cellCircleHighlightFillColor_ = kDarkHighlight.colorWithAlphaComponent(kDarkHighlightFillAlpha);
    // These copies read fields assigned above, so they must stay after them; each takes the value
    // at this moment, and a later setter on the source field does not change the copy.
    cellCircleHighlightDotColor_ = cellCircleHighlightBorderColor_;
    cellCircleErrorBorderColor_ = UIColor::redColor();
    cellCircleErrorFillColor_ = UIColor::redColor().colorWithAlphaComponent(kDarkErrorFillAlpha);
    cellCircleErrorDotColor_ = cellCircleErrorBorderColor_;
    lineWidth_ = kDarkLineWidth;
    lineColor_ = cellCircleHighlightBorderColor_;
    lineErrorColor_ = cellCircleErrorBorderColor_;
}

/*
 * Fills the six colour fields of the two stock looks in their constructors. Each factory call
 * returns a new instance, so changing one theme's colours never alters another theme.
 */
#include "ProductCommon/NWLock/NWPasscodeLock/NWDialpadTheme.h"

namespace {
// The kit's slate blue.
constexpr double kSlateRed = 77.0 / 255.0;
// Channels are given as fractions of 255, as UIColor expects values from 0 to 1.
constexpr double kSlateGreen = 89.0 / 255.0;
constexpr double kSlateBlue = 125.0 / 255.0;
constexpr double kTranslucentAlpha = 0.8;
}  // namespace

std::shared_ptr<NWDialpadTheme> NWDialpadTheme::lightTheme() { return std::make_shared<NWDialpadLightTheme>(); }

std::shared_ptr<NWDialpadTheme> NWDialpadTheme::darkTheme() { return std::make_shared<NWDialpadDarkTheme>(); }

NWDialpadLightTheme::NWDialpadLightTheme() {
    using UIKit::UIColor;
    cellTitleColor_ = UIColor::whiteColor();
    cellTitleHighlightColor_ = UIColor::blackColor();
    cellSubTitleColor_ = UIColor::whiteColor();
    cellSubTitleHighlightColor_ = UIColor::blackColor();
    // Ring and pressed fill share the same translucent white.
    cellCircleBorderColor_ = UIColor::colorWithWhite(1.0, kTranslucentAlpha);
    cellCircleFillColor_ = UIColor::colorWithWhite(1.0, kTranslucentAlpha);
}

NWDialpadDarkTheme::NWDialpadDarkTheme() {
    using UIKit::UIColor;
    cellTitleColor_ = UIColor::blackColor();
    cellTitleHighlightColor_ = UIColor::whiteColor();
    cellSubTitleColor_ = UIColor::blackColor();
    cellSubTitleHighlightColor_ = UIColor::whiteColor();
    // The ring is opaque slate; the pressed fill is the same slate at 0.8 alpha.
    cellCircleBorderColor_ = UIColor::colorWithRed(kSlateRed, kSlateGreen, kSlateBlue, 1.0);
    cellCircleFillColor_ = UIColor::colorWithRed(kSlateRed, kSlateGreen, kSlateBlue, kTranslucentAlpha);
}

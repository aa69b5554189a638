#pragma once
// Colours: red, green, blue and alpha from 0 to 1. A value type; a missing colour
// (nil) is an empty std::optional<UIColor> where it matters.

#include <string>

#include "Platform/CoreGraphics/Image.h"

namespace UIKit {

class UIColor {
public:
    constexpr UIColor() = default;  // clear
    constexpr UIColor(double red, double green, double blue, double alpha = 1.0)
        : r_(red), g_(green), b_(blue), a_(alpha) {}
    constexpr UIColor(const CoreGraphics::RGBA& rgba)  // NOLINT: colours of the drawing layer convert freely
        : r_(rgba.red), g_(rgba.green), b_(rgba.blue), a_(rgba.alpha) {}

    static UIColor colorWithRed(double red, double green, double blue, double alpha = 1.0) {
        return {red, green, blue, alpha};
    }
    static UIColor colorWithWhite(double white, double alpha = 1.0) { return {white, white, white, alpha}; }
    static UIColor clearColor() { return {0, 0, 0, 0}; }
    static UIColor blackColor() { return {0, 0, 0, 1}; }
    static UIColor whiteColor() { return {1, 1, 1, 1}; }
    static UIColor grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static UIColor lightGrayColor() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static UIColor darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static UIColor redColor() { return {1, 0, 0, 1}; }
    static UIColor greenColor() { return {0, 1, 0, 1}; }
    static UIColor blueColor() { return {0, 0, 1, 1}; }
    // The platform's default tint (system blue).
    static UIColor systemTintColor() { return {0, 122.0 / 255, 1, 1}; }

    UIColor colorWithAlphaComponent(double alpha) const { return {r_, g_, b_, alpha}; }

    double red() const { return r_; }
    double green() const { return g_; }
    double blue() const { return b_; }
    double alpha() const { return a_; }
    CoreGraphics::RGBA rgba() const { return {r_, g_, b_, a_}; }
    // 0xAARRGGBB with 0..255 components (rounded), as CoreGraphics::Image::pixel gives.
    unsigned argb() const;
    // "rgba(255,255,255,1)".
    std::string description() const;

    bool operator==(const UIColor&) const = default;

private:
    double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
};

}  // namespace UIKit

#pragma once
// Looking at what a picture shows: a rendered view or window, or a PNG file written by
// a test, sampled at points of the view (not pixels), and colours compared within
// rounding. Colours are 0xAARRGGBB, un-premultiplied, as CoreGraphics::Image::pixel.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIScreen.h"

namespace zvtest {

// A picture and the scale it was drawn at, read at points.
class Picture {
public:
    Picture() = default;
    // `scale` 0: the main screen's (what Renderer::renderWindow and writeWindowPNG use).
    explicit Picture(std::shared_ptr<CoreGraphics::Image> image, double scale = 0)
        : image_(std::move(image)), scale_(scale > 0 ? scale : UIKit::UIScreen::mainScreen()->scale()) {}
    static Picture fromPNGFile(const std::string& path, double scale = 0) {
        return Picture(CoreGraphics::Image::fromPNGFile(path), scale);
    }

    explicit operator bool() const { return image_ != nullptr; }
    const std::shared_ptr<CoreGraphics::Image>& image() const { return image_; }
    // Size in points.
    double width() const { return image_ ? image_->width() / scale_ : 0; }
    double height() const { return image_ ? image_->height() / scale_ : 0; }

    // The pixel under the point (x, y); 0 (transparent) outside the picture.
    std::uint32_t at(double x, double y) const {
        if (!image_) return 0;
        const int px = static_cast<int>(x * scale_), py = static_cast<int>(y * scale_);
        if (px < 0 || py < 0 || px >= image_->width() || py >= image_->height()) return 0;
        return image_->pixel(px, py);
    }

    // How many pixels of the rectangle (in points) have `argb`, within `tolerance`.
    int countOf(double x, double y, double w, double h, std::uint32_t argb, int tolerance = 2) const;

private:
    std::shared_ptr<CoreGraphics::Image> image_;
    double scale_ = 1;
};

inline unsigned alphaOf(std::uint32_t argb) { return argb >> 24; }
inline unsigned brightnessOf(std::uint32_t argb) {
    return ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF);
}

inline std::string hexColor(std::uint32_t argb) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(argb));
    return text;
}

// Two colours equal in every channel within `tolerance` (of 255).
inline ::testing::AssertionResult sameColor(std::uint32_t actual, std::uint32_t expected, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) {
            return ::testing::AssertionFailure() << hexColor(actual) << " is not " << hexColor(expected);
        }
    }
    return ::testing::AssertionSuccess();
}

// `top` drawn over the opaque `bottom`: what the screen shows where a translucent
// colour lies on a background.
inline std::uint32_t over(const UIKit::UIColor& top, const UIKit::UIColor& bottom) {
    const std::uint32_t t = top.argb(), b = bottom.argb();
    const double a = (t >> 24) / 255.0;
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const double mixed = ((t >> shift) & 0xFF) * a + ((b >> shift) & 0xFF) * (1 - a);
        out |= static_cast<std::uint32_t>(mixed + 0.5) << shift;
    }
    return out;
}
inline ::testing::AssertionResult sameColor(std::uint32_t actual, const UIKit::UIColor& expected, int tolerance = 2) {
    return sameColor(actual, expected.argb(), tolerance);
}

inline int Picture::countOf(double x, double y, double w, double h, std::uint32_t argb, int tolerance) const {
    if (!image_) return 0;
    int n = 0;
    const int x0 = static_cast<int>(x * scale_), y0 = static_cast<int>(y * scale_);
    const int x1 = static_cast<int>((x + w) * scale_), y1 = static_cast<int>((y + h) * scale_);
    for (int py = std::max(0, y0); py < std::min(y1, image_->height()); ++py) {
        for (int px = std::max(0, x0); px < std::min(x1, image_->width()); ++px) {
            n += static_cast<bool>(sameColor(image_->pixel(px, py), argb, tolerance));
        }
    }
    return n;
}

}  // namespace zvtest

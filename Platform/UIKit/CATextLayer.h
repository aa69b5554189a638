/*
 * Declares the text layer and the alignment-mode strings it is compared against; string, font,
 * colour, mode and wrap flag are plain stored values that drawInContext reads afresh on each draw.
 */
#pragma once
// A layer that draws a string from the top of its bounds, in a named font of a
// given size, aligned by its alignment mode.

#include <string>

#include "Platform/UIKit/CALayer.h"

namespace UIKit {

// drawInContext compares the stored std::string with these by content, so any string equal to one
// of them selects it; only right, center and justified change the alignment.
inline constexpr const char* kCAAlignmentNatural = "natural";
inline constexpr const char* kCAAlignmentLeft = "left";
inline constexpr const char* kCAAlignmentRight = "right";
inline constexpr const char* kCAAlignmentCenter = "center";
inline constexpr const char* kCAAlignmentJustified = "justified";

class CATextLayer : public CALayer {
public:
    static constexpr const char* kDefaultFontName = "Helvetica";
    // The size given to UIFont unless setFontSize changes it.
    static constexpr CGFloat kDefaultFontSize = 36;

    static std::shared_ptr<CATextLayer> layer() { return std::make_shared<CATextLayer>(); }

    const std::string& string() const { return string_; }
    void setString(std::string s) { string_ = std::move(s); }
    const std::string& fontName() const { return fontName_; }
    void setFontName(std::string name) { fontName_ = std::move(name); }
    CGFloat fontSize() const { return fontSize_; }
    void setFontSize(CGFloat size) { fontSize_ = size; }
    // White by default.
    const UIColor& foregroundColor() const { return foregroundColor_; }
    void setForegroundColor(const UIColor& c) { foregroundColor_ = c; }
    const std::string& alignmentMode() const { return alignmentMode_; }
    void setAlignmentMode(std::string mode) { alignmentMode_ = std::move(mode); }
    bool isWrapped() const { return wrapped_; }
    // Passed to drawText as 0 lines when true and 1 line when false.
    void setWrapped(bool wrapped) { wrapped_ = wrapped; }

    void drawInContext(CGContext& context) const override;

private:
    std::string string_;
    std::string fontName_ = kDefaultFontName;
    CGFloat fontSize_ = kDefaultFontSize;
    UIColor foregroundColor_ = UIColor::whiteColor();
    // Natural, which drawInContext treats as left.
    std::string alignmentMode_ = kCAAlignmentNatural;
    bool wrapped_ = false;
};

}  // namespace UIKit

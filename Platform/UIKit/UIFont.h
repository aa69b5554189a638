#pragma once
// Fonts by name and size. Any name is accepted; drawing uses an installed sans font
// whose weight follows the name ("...-Thin", "...-UltraLight", "...-Light",
// "...-Medium", "...-Bold", "...Italic").

#include <string>

#include "Platform/UIKit/Geometry.h"

namespace UIKit {

class UIFont {
public:
    static constexpr const char* kSystemFontName = "HelveticaNeue";
    static constexpr const char* kBoldSystemFontName = "HelveticaNeue-Bold";
    static constexpr CGFloat kSystemFontSize = 17;
    static constexpr CGFloat kLabelFontSize = 17;
    static constexpr CGFloat kButtonFontSize = 18;

    UIFont() = default;  // the system font at 17 points
    UIFont(std::string name, CGFloat pointSize) : name_(std::move(name)), pointSize_(pointSize) {}

    static UIFont fontWithName(const std::string& name, CGFloat size) { return {name, size}; }
    static UIFont systemFontOfSize(CGFloat size) { return {kSystemFontName, size}; }
    static UIFont boldSystemFontOfSize(CGFloat size) { return {kBoldSystemFontName, size}; }
    UIFont fontWithSize(CGFloat size) const { return {name_, size}; }

    const std::string& fontName() const { return name_; }
    CGFloat pointSize() const { return pointSize_; }

    bool operator==(const UIFont&) const = default;

private:
    std::string name_ = kSystemFontName;
    CGFloat pointSize_ = kSystemFontSize;
};

}  // namespace UIKit

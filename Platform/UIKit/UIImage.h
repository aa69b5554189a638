#pragma once
// An image: a CoreGraphics bitmap with a scale (pixels per point). An image made
// without a bitmap (`std::make_shared<UIImage>()`) is the empty image: size zero,
// draws nothing.
//
// A resizable image (resizableImageWithCapInsets) keeps its caps: drawn into a rect of
// another size, its corners keep their size, its edges stretch along one axis and its
// middle along both (drawInRect; image views draw through it).

#include <memory>
#include <string>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/Geometry.h"

namespace UIKit {

class CGContext;

// How bars and buttons draw an image: Automatic lets them decide (a tab bar tints it),
// AlwaysOriginal draws its own colours, AlwaysTemplate draws its shape in the tint.
enum class UIImageRenderingMode { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };

class UIImage {
public:
    UIImage() = default;
    UIImage(std::shared_ptr<CoreGraphics::Image> image, double scale);

    // "<name>@<s>x.png" for the main screen's scale s, then "<name>@2x.png", then
    // "<name>.png" from `bundle` (the main bundle when null); `name` may carry the
    // ".png" already. Null when none exists or none decodes (logged).
    static std::shared_ptr<UIImage> imageNamed(const std::string& name,
                                               const std::shared_ptr<Foundation::Bundle>& bundle = nullptr);
    // The scale is taken from an "@2x"/"@3x" suffix of the file name, else 1.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
    static std::shared_ptr<UIImage> imageWithData(const Foundation::Data& png, double scale = 1.0);
    static std::shared_ptr<UIImage> imageWithCGImage(std::shared_ptr<CoreGraphics::Image> image,
                                                     double scale = 1.0);

    // Null for the empty image.
    const std::shared_ptr<CoreGraphics::Image>& CGImage() const { return image_; }
    double scale() const { return scale_; }
    // In points: pixels / scale.
    CGSize size() const;
    // PNG bytes; empty for the empty image.
    Foundation::Data PNGRepresentation() const;

    UIImageRenderingMode renderingMode() const { return renderingMode_; }
    // The same picture (shared) with that rendering mode.
    std::shared_ptr<UIImage> imageWithRenderingMode(UIImageRenderingMode mode) const;

    // The same picture (shared) that stretches between caps of `insets` (points;
    // negative insets count as 0, caps wider or taller than the picture are cut to it).
    std::shared_ptr<UIImage> resizableImageWithCapInsets(const UIEdgeInsets& insets) const;
    // The older form: caps of `leftCapWidth` and `topCapHeight`, the one point beyond
    // each stretched (0 for an axis that does not stretch).
    std::shared_ptr<UIImage> stretchableImageWithLeftCapWidthTopCapHeight(CGFloat leftCapWidth,
                                                                          CGFloat topCapHeight) const;
    const UIEdgeInsets& capInsets() const { return capInsets_; }
    bool isResizable() const { return resizable_; }
    // Draws the picture into `rect` of `context`: scaled, or stretched between its caps
    // when resizable.
    void drawInRect(CGContext& context, const CGRect& rect, CGFloat alpha = 1.0) const;

private:
    std::shared_ptr<CoreGraphics::Image> image_;
    double scale_ = 1.0;
    UIImageRenderingMode renderingMode_ = UIImageRenderingMode::Automatic;
    UIEdgeInsets capInsets_;
    bool resizable_ = false;
};

}  // namespace UIKit

#pragma once
// An image: a CoreGraphics bitmap with a scale (pixels per point). An image made
// without a bitmap (`std::make_shared<UIImage>()`) is the empty image: size zero,
// draws nothing.

#include <memory>
#include <string>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/Geometry.h"

namespace UIKit {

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

private:
    std::shared_ptr<CoreGraphics::Image> image_;
    double scale_ = 1.0;
    UIImageRenderingMode renderingMode_ = UIImageRenderingMode::Automatic;
};

}  // namespace UIKit

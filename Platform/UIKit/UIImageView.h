#pragma once
// Shows an image in its bounds by its content mode (scale to fill, aspect fit,
// aspect fill, centred, edges). Image views take no touches by default.

#include <memory>

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UIImageView : public UIView {
public:
    UIImageView();
    explicit UIImageView(const CGRect& frame);
    // Framed at the origin with the image's size.
    explicit UIImageView(std::shared_ptr<UIImage> image);

    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    const std::shared_ptr<UIImage>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<UIImage> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // Where the current image is drawn, in the view's coordinates.
    CGRect imageRect() const;

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    void drawRect(const CGRect& rect) override;

private:
    std::shared_ptr<UIImage> currentImage() const;
    std::shared_ptr<UIImage> image_, highlightedImage_;
    bool highlighted_ = false;
};

}  // namespace UIKit

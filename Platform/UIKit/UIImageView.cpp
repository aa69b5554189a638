/*
 * Holds a normal and a highlighted image and draws whichever is current into a rectangle chosen by
 * the view's content mode. Setters store the new value and mark the view for redisplay. drawRect
 * gets its target from imageRect, which in turn uses currentImage, so a highlighted image is
 * placed by its own size. sizeThatFits and intrinsicContentSize both come from the main image
 * only.
 */
#include "Platform/UIKit/UIImageView.h"

#include <algorithm>

#include "Platform/UIKit/CGContext.h"

namespace UIKit {

UIImageView::UIImageView() { setUserInteractionEnabled(false); }

UIImageView::UIImageView(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

// A null image gives a zero-sized frame at the origin.
UIImageView::UIImageView(std::shared_ptr<UIImage> image) : image_(std::move(image)) {
    setUserInteractionEnabled(false);
    const CGSize s = image_ ? image_->size() : CGSize{};
    setFrame(CGRectMake(0, 0, s.width, s.height));
}

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
    image_ = std::move(image);
    setNeedsDisplay();
    // The main image's size drives intrinsicContentSize, so the parent must place this view again.
    // The highlighted image only changes what is drawn.
    if (auto s = superview()) s->setNeedsLayout();
}

void UIImageView::setHighlightedImage(std::shared_ptr<UIImage> image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

void UIImageView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

std::shared_ptr<UIImage> UIImageView::currentImage() const {
    // Highlighting with no highlighted image set falls back to the main image.
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

CGSize UIImageView::sizeThatFits(CGSize) const { return image_ ? image_->size() : CGSize{}; }

CGSize UIImageView::intrinsicContentSize() const {
    if (!image_) return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
    return image_->size();
}

CGRect UIImageView::imageRect() const {
    auto image = currentImage();
    const CGRect b = bounds();
    if (!image) return {};
    const CGSize s = image->size();
    // A zero or negative side would divide by zero in the aspect modes, so nothing is drawn.
    if (s.width <= 0 || s.height <= 0) return {};
    switch (contentMode()) {
        case UIViewContentMode::ScaleToFill:
        case UIViewContentMode::Redraw: return b;
        case UIViewContentMode::ScaleAspectFit:
        case UIViewContentMode::ScaleAspectFill: {
            const CGFloat fx = b.width() / s.width, fy = b.height() / s.height;
            // Fit takes the smaller factor so the whole image shows; fill takes the larger so the
            // bounds are covered. E.g. 200x100 bounds and a 50x50 image give fx 4 and fy 2: fit
            // draws 100x100 and fill draws 200x200, both centred.
            const CGFloat f = contentMode() == UIViewContentMode::ScaleAspectFit ? std::min(fx, fy) : std::max(fx, fy);
            const CGFloat w = s.width * f, h = s.height * f;
            return CGRectMake(b.midX() - w / 2, b.midY() - h / 2, w, h);
        }
        default: break;
    }
    // The other modes draw at the image's natural size, centred unless an edge or corner is named.
    CGFloat x = b.midX() - s.width / 2, y = b.midY() - s.height / 2;
    switch (contentMode()) {
        case UIViewContentMode::Top: y = b.minY(); break;
        case UIViewContentMode::Bottom: y = b.maxY() - s.height; break;
        case UIViewContentMode::Left: x = b.minX(); break;
        case UIViewContentMode::Right: x = b.maxX() - s.width; break;
        case UIViewContentMode::TopLeft: x = b.minX(), y = b.minY(); break;
        case UIViewContentMode::TopRight: x = b.maxX() - s.width, y = b.minY(); break;
        case UIViewContentMode::BottomLeft: x = b.minX(), y = b.maxY() - s.height; break;
        case UIViewContentMode::BottomRight: x = b.maxX() - s.width, y = b.maxY() - s.height; break;
        default: break;
    }
    return CGRectMake(x, y, s.width, s.height);
}

void UIImageView::drawRect(const CGRect&) {
    auto image = currentImage();
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!image || !ctx) return;
    image->drawInRect(*ctx, imageRect());
}

}  // namespace UIKit

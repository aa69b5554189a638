#pragma once
// Layers: the drawn tree. Every view is backed by a layer that holds its geometry
// and look (frame, background, corner radius, border, opacity, hidden); further
// layers (dots, rings, text) can be added as sublayers of any layer. A view's
// subviews' layers are sublayers of its layer, in the same order, so that the
// layer tree alone says what is drawn over what.
//
// Geometry: `position` is where the `anchorPoint` (in unit coordinates of the
// bounds, (0.5, 0.5) by default) sits in the superlayer; `frame` is derived from
// them and the transform. Changing a property takes effect at once (no implicit
// animations); explicit animations keep time only (see CAAnimation.h).

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/UIColor.h"

namespace CoreGraphics {
class Image;
}

namespace UIKit {

class CAAnimation;
class CGContext;
class UIView;

class CALayer : public std::enable_shared_from_this<CALayer> {
public:
    CALayer() = default;
    virtual ~CALayer();
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;

    static std::shared_ptr<CALayer> layer() { return std::make_shared<CALayer>(); }

    // ---- geometry ----
    const CGRect& bounds() const { return bounds_; }
    void setBounds(const CGRect& bounds);
    CGPoint position() const { return position_; }
    void setPosition(CGPoint position);
    CGPoint anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(CGPoint anchor);
    // The bounding box of the transformed bounds in the superlayer.
    CGRect frame() const;
    // Sets the bounds' size and the position (for the identity transform).
    void setFrame(const CGRect& frame);
    const CGAffineTransform& affineTransform() const { return transform_; }
    void setAffineTransform(const CGAffineTransform& t);

    // ---- look ----
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> color) { backgroundColor_ = std::move(color); }
    CGFloat cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(CGFloat r) { cornerRadius_ = r; }
    CGFloat borderWidth() const { return borderWidth_; }
    void setBorderWidth(CGFloat w) { borderWidth_ = w; }
    const UIColor& borderColor() const { return borderColor_; }
    void setBorderColor(const UIColor& c) { borderColor_ = c; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks) { masksToBounds_ = masks; }
    // A layer whose drawn alpha (for a shape layer, its filled path) clips this layer
    // and everything drawn inside it: content, sublayers, and so the drawing of a
    // view's subviews. It is placed in this layer's own coordinates (its frame is
    // relative to this layer's bounds), is not a sublayer, and is drawn only as a
    // mask; a mask that draws nothing hides the layer. Null (the default) masks nothing.
    const std::shared_ptr<CALayer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<CALayer> mask);
    // A picture drawn scaled to the bounds.
    const std::shared_ptr<CoreGraphics::Image>& contents() const { return contents_; }
    void setContents(std::shared_ptr<CoreGraphics::Image> image) { contents_ = std::move(image); }
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale) { contentsScale_ = scale; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // ---- tree ----
    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    std::shared_ptr<CALayer> superlayer() const { return superlayer_.lock(); }
    // Appends (on top); a layer already elsewhere is moved.
    void addSublayer(const std::shared_ptr<CALayer>& layer);
    void insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, std::size_t index);
    void insertSublayerBelow(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling);
    void insertSublayerAbove(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling);
    void removeFromSuperlayer();

    // A point of this layer's coordinates in its superlayer's, and back.
    CGPoint convertPointToSuperlayer(CGPoint p) const;
    CGPoint convertPointFromSuperlayer(CGPoint p) const;

    // ---- drawing ----
    // Asks for the content to be drawn again; counted, for tests.
    void setNeedsDisplay() { ++displayRequests_; }
    long displayRequestCount() const { return displayRequests_; }
    // Draws this layer and its sublayers into `context`, in this layer's own
    // coordinates (its position and transform are not applied).
    void renderInContext(CGContext& context) const;
    // The layer's own content, above its background and below its sublayers: the
    // contents picture, then the drawing of the view it backs.
    virtual void drawInContext(CGContext& context) const;

    // The view this layer backs, or null.
    UIView* delegateView() const { return view_; }

    // ---- animations ----
    // Adds a copy of `animation` under `key`, replacing (and stopping) one under the
    // same key.
    void addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key);
    // The copy that was added, while the layer holds it.
    std::shared_ptr<CAAnimation> animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;

private:
    friend class UIView;
    friend class Renderer;
    // Draws the layer in its superlayer's coordinates (position and transform applied).
    void drawTree(CGContext& context, bool evenIfHidden = false) const;
    void paint(CGContext& context) const;
    void startAnimation(const std::shared_ptr<CAAnimation>& animation);
    void finishAnimation(const std::shared_ptr<CAAnimation>& animation);

    CGRect bounds_;
    CGPoint position_;
    CGPoint anchorPoint_{0.5, 0.5};
    CGAffineTransform transform_;
    bool hidden_ = false;
    double opacity_ = 1.0;
    std::optional<UIColor> backgroundColor_;
    CGFloat cornerRadius_ = 0;
    CGFloat borderWidth_ = 0;
    UIColor borderColor_ = UIColor::blackColor();
    bool masksToBounds_ = false;
    std::shared_ptr<CALayer> mask_;
    mutable bool painting_ = false;  // guards against a mask that draws this layer again
    std::shared_ptr<CoreGraphics::Image> contents_;
    double contentsScale_ = 1.0;
    std::string name_;
    long displayRequests_ = 0;

    std::vector<std::shared_ptr<CALayer>> sublayers_;
    std::weak_ptr<CALayer> superlayer_;
    UIView* view_ = nullptr;  // set and cleared by the view that owns this layer
    std::vector<std::pair<std::string, std::shared_ptr<CAAnimation>>> animations_;
};

}  // namespace UIKit

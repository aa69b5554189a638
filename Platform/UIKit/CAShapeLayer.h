#pragma once
// A layer that draws a path, filled and/or stroked, in its own coordinates (the
// path starts at the layer's origin, so a layer of no size draws its path from
// its position).

#include <optional>

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIBezierPath.h"

namespace UIKit {

class CAShapeLayer : public CALayer {
public:
    static std::shared_ptr<CAShapeLayer> layer() { return std::make_shared<CAShapeLayer>(); }

    const std::optional<UIBezierPath>& path() const { return path_; }
    void setPath(std::optional<UIBezierPath> path) { path_ = std::move(path); }
    // Black by default; none draws no fill.
    const std::optional<UIColor>& fillColor() const { return fillColor_; }
    void setFillColor(std::optional<UIColor> color) { fillColor_ = std::move(color); }
    // None by default.
    const std::optional<UIColor>& strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<UIColor> color) { strokeColor_ = std::move(color); }
    CGFloat lineWidth() const { return lineWidth_; }
    void setLineWidth(CGFloat width) { lineWidth_ = width; }
    CGLineCap lineCap() const { return lineCap_; }
    void setLineCap(CGLineCap cap) { lineCap_ = cap; }
    CGLineJoin lineJoin() const { return lineJoin_; }
    void setLineJoin(CGLineJoin join) { lineJoin_ = join; }
    // The stroked part of the path, 0 to 1 (kept; the whole path is drawn).
    CGFloat strokeStart() const { return strokeStart_; }
    void setStrokeStart(CGFloat v) { strokeStart_ = v; }
    CGFloat strokeEnd() const { return strokeEnd_; }
    void setStrokeEnd(CGFloat v) { strokeEnd_ = v; }

    void drawInContext(CGContext& context) const override;

private:
    std::optional<UIBezierPath> path_;
    std::optional<UIColor> fillColor_ = UIColor::blackColor();
    std::optional<UIColor> strokeColor_;
    CGFloat lineWidth_ = 1.0;
    CGLineCap lineCap_ = CGLineCap::Butt;
    CGLineJoin lineJoin_ = CGLineJoin::Miter;
    CGFloat strokeStart_ = 0, strokeEnd_ = 1;
};

}  // namespace UIKit

/*
 * Draws a shape layer's path over the base content: the fill first, then the stroke above it, each
 * inside its own saved graphics state.
 */
#include "Platform/UIKit/CAShapeLayer.h"

#include "Platform/UIKit/CGContext.h"

namespace UIKit {

void CAShapeLayer::drawInContext(CGContext& context) const {
    CALayer::drawInContext(context);
    if (!path_ || path_->isEmpty()) return;
    if (fillColor_ && fillColor_->alpha() > 0) {
        context.saveGState();
        context.setFillColor(*fillColor_);
        context.fillPath(*path_);
        context.restoreGState();
    }
    if (strokeColor_ && strokeColor_->alpha() > 0 && lineWidth_ > 0) {
        // The copy carries the layer's width, cap and join, which strokePath reads from the path
        // itself; the stored path is left unchanged.
        UIBezierPath stroked = *path_;
        stroked.setLineWidth(lineWidth_);
        stroked.setLineCapStyle(lineCap_);
        stroked.setLineJoinStyle(lineJoin_);
        context.saveGState();
        context.setStrokeColor(*strokeColor_);
        context.strokePath(stroked);
        context.restoreGState();
    }
}

}  // namespace UIKit

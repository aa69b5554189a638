/*
 * Draws the pattern's segments in one pass over the current graphics context. The constructor
 * makes the view a clear, non-opaque layer that takes no touches. Callers fill finalLines and
 * tempLine from outside, and drawRect is the only place that reads them, so segments are drawn in
 * list order. reset empties both and leaves the invisible flag and theme as they were.
 */
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLinesOverlay.h"

#include "Platform/UIKit/CGContext.h"

namespace {
// A disc of diameter `diameter` centred on `center`.
UIKit::CGRect discAt(UIKit::CGPoint center, double diameter) {
    // The rect's origin is the centre minus half the diameter on each axis: centre (100, 50) with
    // diameter 4 gives the rect (98, 48, 4, 4).
    return UIKit::CGRectMake(center.x - diameter / 2, center.y - diameter / 2, diameter, diameter);
}
}  // namespace

std::shared_ptr<NWPatternLinesOverlay> NWPatternLinesOverlay::initWithFrameTheme(
    const UIKit::CGRect& frame, std::shared_ptr<NWPatternpadTheme> theme) {
    return std::make_shared<NWPatternLinesOverlay>(frame, std::move(theme));
}

NWPatternLinesOverlay::NWPatternLinesOverlay(const UIKit::CGRect& frame, std::shared_ptr<NWPatternpadTheme> theme)
    : UIView(frame), theme_(theme ? std::move(theme) : NWPatternpadTheme::darkTheme()) {
    setBackgroundColor(UIKit::UIColor::clearColor());
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void NWPatternLinesOverlay::reset() {
    finalLines_.clear();
    tempLine_.reset();
    isInErrorState_ = false;
}

void NWPatternLinesOverlay::drawRect(const UIKit::CGRect& rect) {
    (void)rect;
    // The error state wins over invisible mode, so a wrong drawing is shown even while lines are
    // hidden.
    if (linesInvisible_ && !isInErrorState_) return;
    UIKit::CGContext* context = UIKit::UIGraphicsGetCurrentContext();
    if (!context) return;
    const double width = theme_->lineWidth();
    const UIKit::UIColor& color = isInErrorState_ ? theme_->lineErrorColor() : theme_->lineColor();
    context->saveGState();
    context->setLineWidth(width);
    context->setStrokeColor(color);
    context->setFillColor(color);
    for (std::size_t i = 0; i < finalLines_.size(); ++i) {
        const NWPatternLine& line = finalLines_[i];
        context->beginPath();
        context->moveToPoint(line.fromPoint());
        context->addLineToPoint(line.toPoint());
        context->strokePath();
        context->fillEllipseInRect(discAt(line.fromPoint(), width));
        // Only the last final segment gets a disc on its end; every earlier end is the next
        // segment's start and gets its disc there.
        if (i + 1 == finalLines_.size()) context->fillEllipseInRect(discAt(line.toPoint(), width));
    }
    if (tempLine_) {
        context->beginPath();
        context->moveToPoint(tempLine_->fromPoint());
        context->addLineToPoint(tempLine_->toPoint());
        context->strokePath();
    }
    // Restoring puts the context's width and colours back as they were before this draw.
    context->restoreGState();
}

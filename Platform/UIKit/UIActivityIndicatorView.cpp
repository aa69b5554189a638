/*
 * Draws and manages a spinner view. The style fixes both the colour and the square size; each
 * change to animating_ or hidesWhenStopped_ goes through syncHidden, so the hidden flag is always
 * derived from those two fields. drawRect strokes kSpokes spokes whose alpha fades around the
 * circle.
 */
#include "Platform/UIKit/UIActivityIndicatorView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UIBezierPath.h"

namespace UIKit {
namespace {

// Gray gets grey; WhiteLarge and White both get white.
UIColor styleColor(UIActivityIndicatorViewStyle style) {
    return style == UIActivityIndicatorViewStyle::Gray ? UIColor::grayColor() : UIColor::whiteColor();
}

}  // namespace

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : style_(style), color_(styleColor(style)) {
    setOpaque(false);
    setBackgroundColor(std::nullopt);
    setUserInteractionEnabled(false);
    // Square of the style's side; syncHidden then hides it, since it starts stopped and
    // hidesWhenStopped_ starts true.
    setFrame({{0, 0}, {side(), side()}});
    syncHidden();
}

CGFloat UIActivityIndicatorView::side() const {
    return style_ == UIActivityIndicatorViewStyle::WhiteLarge ? kLargeSize : kSmallSize;
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
    style_ = style;
    // Resets any colour set with setColor to the style's colour.
    color_ = styleColor(style);
    const CGRect f = frame();
    const CGPoint centre{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
    // Keeps the centre: a 20-point frame at (0,0) has centre (10,10); switching to WhiteLarge
    // gives side 37 and origin (-8.5,-8.5).
    setFrame({{centre.x - side() / 2, centre.y - side() / 2}, {side(), side()}});
    setNeedsDisplay();
}

void UIActivityIndicatorView::setColor(const UIColor& color) {
    color_ = color;
    setNeedsDisplay();
}

void UIActivityIndicatorView::startAnimating() {
    animating_ = true;
    syncHidden();
}

void UIActivityIndicatorView::stopAnimating() {
    animating_ = false;
    syncHidden();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    syncHidden();
}

// Hidden only when stopped and hidesWhenStopped_ is set; animating always shows it.
void UIActivityIndicatorView::syncHidden() { setHidden(!animating_ && hidesWhenStopped_); }

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) const { return {side(), side()}; }
CGSize UIActivityIndicatorView::intrinsicContentSize() const { return {side(), side()}; }

void UIActivityIndicatorView::drawRect(const CGRect&) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect b = bounds();
    // For a 20-point view: radius 10, line width 2, and each spoke runs from 4.5 to 9 points from
    // the centre.
    const CGFloat radius = std::min(b.size.width, b.size.height) / 2;
    const CGPoint centre{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    ctx->saveGState();
    ctx->setLineWidth(radius * 0.2);
    ctx->setLineCap(CGLineCap::Round);
    for (int i = 0; i < kSpokes; ++i) {
        // Angles run clockwise from straight up (x uses sin, y subtracts cos).
        const double angle = 2 * std::numbers::pi * i / kSpokes;
        // Spoke 0 gets full alpha (0.25+0.75*12/12 = 1); spoke 11 gets 0.25+0.75*1/12 = 0.3125,
        // scaled by the colour's own alpha.
        const double fade = 0.25 + 0.75 * (kSpokes - i) / kSpokes;
        ctx->setStrokeColor(color_.colorWithAlphaComponent(color_.alpha() * fade));
        ctx->beginPath();
        ctx->moveToPoint({centre.x + std::sin(angle) * radius * 0.45, centre.y - std::cos(angle) * radius * 0.45});
        ctx->addLineToPoint({centre.x + std::sin(angle) * radius * 0.9, centre.y - std::cos(angle) * radius * 0.9});
        ctx->strokePath();
    }
    // Restoring the saved state keeps the line width, cap and stroke colour from reaching later
    // drawing.
    ctx->restoreGState();
}

void UIActivityIndicatorView::describeState(std::vector<std::string>& flags) const {
    if (animating_) flags.push_back("animating");
}

}  // namespace UIKit

/*
 * Draws and toggles a switch of fixed size: every frame keeps only its origin and takes the width
 * and height constants, a touch ending inside flips the state and sends ValueChanged, and each
 * draw reads the current state and optional tints.
 */
#include "Platform/UIKit/UISwitch.h"

#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UITouch.h"

namespace UIKit {

namespace {
constexpr const char* kFlagOn = "on";
constexpr const char* kFlagOff = "off";
const UIColor kDefaultOnTint{0.30, 0.85, 0.39, 1};
const UIColor kOffBorder{0.90, 0.90, 0.90, 1};
const UIColor kThumbBorder{0.80, 0.80, 0.80, 1};
constexpr CGFloat kThumbInset = 1.5;
}  // namespace

UISwitch::UISwitch() { UIControl::setFrame(CGRectMake(0, 0, kWidth, kHeight)); }

UISwitch::UISwitch(const CGRect& frame) { setFrame(frame); }

void UISwitch::setFrame(const CGRect& frame) {
    UIControl::setFrame(CGRectMake(frame.origin.x, frame.origin.y, kWidth, kHeight));
}

CGSize UISwitch::sizeThatFits(CGSize) const { return {kWidth, kHeight}; }

// The animated flag is ignored; the state changes at once, only a redraw is requested and no
// control event is sent.
void UISwitch::setOn(bool on, bool) {
    on_ = on;
    setNeedsDisplay();
}

UIColor UISwitch::onTintColor() const { return onTintColor_.value_or(kDefaultOnTint); }

void UISwitch::endTrackingWithTouch(UITouch* touch, UIEvent*) {
    // A null touch, or one ending outside the bounds, leaves the state and sends nothing.
    if (!touch || !bounds().contains(touch->locationInView(this))) return;
    setOn(!on_);
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISwitch::drawRect(const CGRect&) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect b = bounds();
    const CGFloat radius = b.height() / 2;
    // Half the height as corner radius gives the track fully round ends.
    const auto track = UIBezierPath::bezierPathWithRoundedRect(b.insetBy(0.5, 0.5), radius);
    if (on_) {
        ctx->setFillColor(onTintColor());
        ctx->fillPath(track);
    } else {
        ctx->setFillColor(UIColor::whiteColor());
        ctx->fillPath(track);
        ctx->setStrokeColor(kOffBorder);
        ctx->strokePath(track);
    }
    // With bounds at the origin and height 31, the thumb diameter is 31 − 3 = 28, placed at x 1.5
    // when off and at 51 − 1.5 − 28 = 21.5 when on.
    const CGFloat d = b.height() - 2 * kThumbInset;
    const CGFloat x = on_ ? b.maxX() - kThumbInset - d : b.minX() + kThumbInset;
    const CGRect thumb = CGRectMake(x, b.minY() + kThumbInset, d, d);
    ctx->setFillColor(thumbTintColor_.value_or(UIColor::whiteColor()));
    ctx->fillEllipseInRect(thumb);
    ctx->setStrokeColor(kThumbBorder);
    ctx->setLineWidth(0.5);
    ctx->strokeEllipseInRect(thumb);
}

void UISwitch::describeState(std::vector<std::string>& flags) const {
    // The switch's own flag comes before the base control's flags.
    flags.emplace_back(on_ ? kFlagOn : kFlagOff);
    UIControl::describeState(flags);
}

}  // namespace UIKit

/*
 * Follows one tracked touch in window coordinates. touchesBegan records the start sample;
 * touchesMoved shifts the last and previous samples and moves the state from Possible to Began
 * once kMinimumDistance is reached, then to Changed on each further move. Translation and velocity
 * are kept as window vectors and converted to a view only when asked.
 */
#include "Platform/UIKit/UIPanGestureRecognizer.h"

#include <cmath>

#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

namespace {
// A vector of window coordinates in `view`'s coordinates.
CGPoint vectorIn(const UIView* view, CGPoint v) {
    if (!view) return v;
    // Subtracting the converted origin turns a point conversion into a vector conversion, so only
    // scale and rotation apply, not the view's offset.
    const CGPoint o = view->convertPointFromView({0, 0}, nullptr);
    const CGPoint p = view->convertPointFromView(v, nullptr);
    return {p.x - o.x, p.y - o.y};
}
}  // namespace

void UIPanGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    // Checked before the base class runs, so only the first tracked touch resets the samples;
    // touches that come down later do not restart the drag.
    const bool first = !trackedTouch();
    UIGestureRecognizer::touchesBegan(touches, event);
    if (!first || !trackedTouch()) return;
    start_ = reference_ = lastPoint_ = previousPoint_ = trackedTouch()->locationInView(nullptr);
    lastTime_ = previousTime_ = trackedTouch()->timestamp();
}

void UIPanGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {
    if (!trackedTouch()) return;
    const CGPoint p = trackedTouch()->locationInView(nullptr);
    previousPoint_ = lastPoint_;
    previousTime_ = lastTime_;
    lastPoint_ = p;
    lastTime_ = trackedTouch()->timestamp();
    if (state() == UIGestureRecognizerState::Possible) {
        if (std::hypot(p.x - start_.x, p.y - start_.y) >= kMinimumDistance) {
            // Resetting the reference here makes translation start at zero, without the distance
            // moved before the drag began.
            reference_ = p;
            setState(UIGestureRecognizerState::Began);
        }
    } else if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed) {
        setState(UIGestureRecognizerState::Changed);
    }
}

void UIPanGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {
    if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed) {
        setState(UIGestureRecognizerState::Ended);
    } else if (state() == UIGestureRecognizerState::Possible) {
        setState(UIGestureRecognizerState::Failed);
    }
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView* view) const {
    return vectorIn(view, {lastPoint_.x - reference_.x, lastPoint_.y - reference_.y});
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView* view) {
    // Back from the view's scale to the window's.
    const CGPoint unit = vectorIn(view, {1, 1});
    // In a view scaled 2x, unit is (2, 2), so a translation of (10, 0) there is 5 window points
    // and reference_ becomes lastPoint_ minus (5, 0). A zero unit component is taken as unscaled.
    const CGFloat sx = unit.x != 0 ? translation.x / unit.x : translation.x;
    const CGFloat sy = unit.y != 0 ? translation.y / unit.y : translation.y;
    reference_ = {lastPoint_.x - sx, lastPoint_.y - sy};
}

CGPoint UIPanGestureRecognizer::velocityInView(const UIView* view) const {
    const double dt = lastTime_ - previousTime_;
    // Uses only the last two samples; equal timestamps give zero rather than a division by zero.
    if (dt <= 0) return {};
    return vectorIn(view, {(lastPoint_.x - previousPoint_.x) / dt, (lastPoint_.y - previousPoint_.y) / dt});
}

}  // namespace UIKit

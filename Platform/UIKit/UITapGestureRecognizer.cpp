/*
 * Counts taps of one tracked touch and moves the recognizer to Ended when the count reaches taps_.
 * touchesBegan restarts the count when too much time has passed since the last lift or the finger
 * lands too far from the first tap. touchesMoved fails the tap when the finger drifts past
 * kAllowableMovement. counted_ returns to zero on failure, cancellation, recognition, and any end
 * outside the Possible state.
 */
#include "Platform/UIKit/UITapGestureRecognizer.h"

#include <cmath>

#include "Platform/UIKit/UITouch.h"

namespace UIKit {
namespace {

double distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    // Taken before the base class handles the event, so only the touch that begins tracking resets
    // the start point and checks the count.
    const bool first = !trackedTouch();
    UIGestureRecognizer::touchesBegan(touches, event);
    if (!first || !trackedTouch()) return;
    start_ = trackedTouch()->locationInView(nullptr);
    // Example: a next tap landing 0.4 s after the last lift exceeds kMaximumTapInterval (0.35), so
    // the count restarts at this tap.
    if (counted_ > 0 && (trackedTouch()->timestamp() - lastLift_ > kMaximumTapInterval ||
                         distance(start_, firstTap_) > kMaximumTapDistance)) {
        counted_ = 0;
    }
    if (counted_ == 0) firstTap_ = start_;
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {
    if (state() != UIGestureRecognizerState::Possible || !trackedTouch()) return;
    if (distance(trackedTouch()->locationInView(nullptr), start_) > kAllowableMovement) {
        counted_ = 0;
        setState(UIGestureRecognizerState::Failed);
    }
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {
    if (state() != UIGestureRecognizerState::Possible) {
        counted_ = 0;
        return;
    }
    ++counted_;
    if (trackedTouch()) lastLift_ = trackedTouch()->timestamp();
    if (counted_ < taps_) return;
    counted_ = 0;
    setState(UIGestureRecognizerState::Ended);
}

void UITapGestureRecognizer::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    counted_ = 0;
    UIGestureRecognizer::touchesCancelled(touches, event);
}

}  // namespace UIKit

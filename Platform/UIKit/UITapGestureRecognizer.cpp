#include "Platform/UIKit/UITapGestureRecognizer.h"

#include <cmath>

#include "Platform/UIKit/UITouch.h"

namespace UIKit {

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    const bool first = !trackedTouch();
    UIGestureRecognizer::touchesBegan(touches, event);
    if (first && trackedTouch()) start_ = trackedTouch()->locationInView(nullptr);
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {
    if (state() != UIGestureRecognizerState::Possible || !trackedTouch()) return;
    const CGPoint p = trackedTouch()->locationInView(nullptr);
    if (std::hypot(p.x - start_.x, p.y - start_.y) > kAllowableMovement) setState(UIGestureRecognizerState::Failed);
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {
    if (state() == UIGestureRecognizerState::Possible) setState(UIGestureRecognizerState::Ended);
}

}  // namespace UIKit

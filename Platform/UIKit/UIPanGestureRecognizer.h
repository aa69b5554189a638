#pragma once
// A drag: begins once the finger has moved 10 points from where it came down, then
// changes with every move, and ends when the finger lifts (cancelled when the touch
// is cancelled). Lifting before it began fails it.

#include "Platform/UIKit/UIGestureRecognizer.h"

namespace UIKit {

class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    static constexpr CGFloat kMinimumDistance = 10;

    // The movement since the drag began (or since the last setTranslation), in
    // `view`'s coordinates' scale.
    CGPoint translationInView(const UIView* view) const;
    void setTranslation(CGPoint translation, const UIView* view);
    // Points per second, from the last two moves; zero when time stood still.
    CGPoint velocityInView(const UIView* view) const;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    CGPoint start_, reference_;           // window coordinates
    CGPoint lastPoint_, previousPoint_;   // window coordinates
    double lastTime_ = 0, previousTime_ = 0;
};

}  // namespace UIKit

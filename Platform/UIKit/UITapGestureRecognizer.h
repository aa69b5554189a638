#pragma once
// A single tap: recognized when the finger lifts having moved less than 10 points;
// it fails when the finger moves further.

#include "Platform/UIKit/UIGestureRecognizer.h"

namespace UIKit {

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    static constexpr CGFloat kAllowableMovement = 10;

    // Only one tap is supported; other values are kept and treated as one.
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int taps) { taps_ = taps; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    CGPoint start_;
    int taps_ = 1;
};

}  // namespace UIKit

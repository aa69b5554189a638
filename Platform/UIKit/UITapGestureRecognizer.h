#pragma once
// Taps: recognized when the finger lifts having moved less than 10 points; a tap
// fails when the finger moves further.
//
// A recognizer that needs several taps (numberOfTapsRequired > 1) counts the taps
// that follow each other closely: each next tap must come down within
// kMaximumTapInterval seconds of the last one's lift (on the process's clock, which
// the main run loop follows) and within kMaximumTapDistance points of the first
// tap. A tap that comes too late or too far starts a new count. Only the tap that
// completes the count is recognized (the earlier ones pass to the view untouched),
// and the next tap after it starts a new count.

#include "Platform/UIKit/UIGestureRecognizer.h"

namespace UIKit {

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    static constexpr CGFloat kAllowableMovement = 10;
    static constexpr double kMaximumTapInterval = 0.35;
    static constexpr CGFloat kMaximumTapDistance = 45;

    int numberOfTapsRequired() const { return taps_; }
    // Values below one count as one.
    void setNumberOfTapsRequired(int taps) {
        taps_ = taps;
        counted_ = 0;
    }
    // Taps counted towards the next recognition.
    int countedTaps() const { return counted_; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    CGPoint start_;
    CGPoint firstTap_;
    double lastLift_ = 0;
    int taps_ = 1;
    int counted_ = 0;
};

}  // namespace UIKit

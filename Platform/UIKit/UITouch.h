#pragma once
// One finger on the screen, and the event that carries touches. Touches are made by
// UIApplication's touch delivery (which the automation interface drives).

#include <memory>
#include <vector>

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/UIResponder.h"

namespace UIKit {

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum class UITouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class UITouch {
public:
    UITouchPhase phase() const { return phase_; }
    // The view hit-testing found at touch-down; it keeps the touch to the end.
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    std::shared_ptr<UIWindow> window() const { return window_.lock(); }
    // Where the finger is, in `view`'s coordinates (the window's when null).
    CGPoint locationInView(const UIView* view) const;
    CGPoint locationInView(const std::shared_ptr<UIView>& view) const { return locationInView(view.get()); }
    CGPoint previousLocationInView(const UIView* view) const;
    CGPoint previousLocationInView(const std::shared_ptr<UIView>& view) const {
        return previousLocationInView(view.get());
    }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return 1; }
    // The recognizers that receive this touch.
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers() const;

private:
    friend class UIApplication;
    CGPoint convert(CGPoint windowPoint, const UIView* view) const;

    UITouchPhase phase_ = UITouchPhase::Began;
    std::weak_ptr<UIView> view_;
    std::weak_ptr<UIWindow> window_;
    CGPoint location_;          // in the window
    CGPoint previousLocation_;  // in the window
    double timestamp_ = 0;
    std::vector<std::weak_ptr<UIGestureRecognizer>> recognizers_;
};

enum class UIEventType { Touches, Motion, RemoteControl };

class UIEvent {
public:
    UIEventType type() const { return UIEventType::Touches; }
    double timestamp() const { return timestamp_; }
    const UITouchSet& allTouches() const { return touches_; }
    UITouchSet touchesForView(const UIView* view) const;

private:
    friend class UIApplication;
    UITouchSet touches_;
    double timestamp_ = 0;
};

// Any one touch of the set (the first), or null.
inline std::shared_ptr<UITouch> anyObject(const UITouchSet& touches) {
    return touches.empty() ? nullptr : touches.front();
}

}  // namespace UIKit

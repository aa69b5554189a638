#pragma once
// Gesture recognizers: attached to a view, they see the touches that begin on that
// view or inside it before the view does (UIApplication's touch delivery feeds
// them), and call their actions as their state moves: Began, Changed, Ended
// (= Recognized) and Cancelled. When one recognizer begins or recognizes, the other
// recognizers of the same touch fail (unless a delegate lets them run together), and
// when it cancels touches in its view (the default), the view gets touchesCancelled
// and no further phases of that touch. Each recognizer follows one touch.
//
// A recognizer on a superview of a control does not take a tap on that control.

#include <functional>
#include <memory>
#include <vector>

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/UIResponder.h"

namespace UIKit {

class UIView;
class UITouch;
class UIGestureRecognizer;

enum class UIGestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed };
inline constexpr UIGestureRecognizerState UIGestureRecognizerStateRecognized = UIGestureRecognizerState::Ended;

class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
        (void)recognizer;
        return true;
    }
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer& recognizer,
                                                                                    UIGestureRecognizer& other) {
        (void)recognizer;
        (void)other;
        return false;
    }
    virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& recognizer, UITouch& touch) {
        (void)recognizer;
        (void)touch;
        return true;
    }
};

class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
public:
    using Action = std::function<void(UIGestureRecognizer& recognizer)>;

    UIGestureRecognizer() = default;
    virtual ~UIGestureRecognizer() = default;
    UIGestureRecognizer(const UIGestureRecognizer&) = delete;
    UIGestureRecognizer& operator=(const UIGestureRecognizer&) = delete;

    // The action runs while `target` lives (always, for a null target).
    void addTarget(const std::shared_ptr<void>& target, Action action);
    // Removes the actions of `target` (all actions for null).
    void removeTarget(const void* target);

    UIGestureRecognizerState state() const { return state_; }
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIGestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Where the followed touch is, in `view`'s coordinates (the window's when null).
    CGPoint locationInView(const UIView* view) const;
    CGPoint locationInView(const std::shared_ptr<UIView>& view) const { return locationInView(view.get()); }
    std::size_t numberOfTouches() const { return touch_ ? 1 : 0; }

    // Touch phases, from the touch delivery. Subclasses move the state from them.
    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);
    // Back to Possible, forgetting the touch; after each touch sequence.
    virtual void reset();

    // Makes the recognizer fail if it has not begun (the touch delivery does this
    // when another recognizer wins).
    void failIfPossible();

protected:
    // Moves to `state` and calls the actions for Began, Changed, Ended and Cancelled.
    // Leaving Possible for Began or Ended first asks the delegate whether to begin;
    // a "no" fails the recognizer.
    void setState(UIGestureRecognizerState state);
    const std::shared_ptr<UITouch>& trackedTouch() const { return touch_; }

private:
    friend class UIView;
    friend class UIApplication;
    struct Target {
        std::weak_ptr<void> target;
        const void* key = nullptr;
        bool guarded = false;
        Action action;
    };
    std::weak_ptr<UIView> view_;
    std::weak_ptr<UIGestureRecognizerDelegate> delegate_;
    std::vector<Target> targets_;
    std::shared_ptr<UITouch> touch_;
    UIGestureRecognizerState state_ = UIGestureRecognizerState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
};

}  // namespace UIKit

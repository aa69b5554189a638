/*
 * Implements the recognizer's base behaviour: target bookkeeping, following the first touch it is
 * handed, and the state machine whose transitions notify targets. The touch delivery calls the
 * touches methods, subclasses move the state through setState, and reset returns to Possible
 * between touch sequences. failIfPossible and reset write the state directly, so they never run
 * actions or ask the delegate.
 */
#include "Platform/UIKit/UIGestureRecognizer.h"

#include <algorithm>

#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

void UIGestureRecognizer::addTarget(const std::shared_ptr<void>& target, Action action) {
    if (!action) return;
    // Only a non-null target is guarded, so an action added with a null target always runs; key
    // keeps the raw address so removeTarget can still match it after the target is gone.
    targets_.push_back(Target{target, target.get(), target != nullptr, std::move(action)});
}

void UIGestureRecognizer::removeTarget(const void* target) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [target](const Target& t) { return !target || t.key == target; }),
                   targets_.end());
}

void UIGestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Disabling mid-gesture runs the actions once more, with Cancelled.
    if (!enabled && (state_ == UIGestureRecognizerState::Began || state_ == UIGestureRecognizerState::Changed)) {
        setState(UIGestureRecognizerState::Cancelled);
    }
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    if (!touch_) return {};
    return touch_->locationInView(view);
}

void UIGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent*) {
    // Keeps the first touch of a sequence; later touches are ignored until reset clears it.
    if (!touch_) touch_ = anyObject(touches);
}
void UIGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {}
void UIGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {}
void UIGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*) {
    if (state_ == UIGestureRecognizerState::Began || state_ == UIGestureRecognizerState::Changed) {
        setState(UIGestureRecognizerState::Cancelled);
    } else if (state_ == UIGestureRecognizerState::Possible) {
        setState(UIGestureRecognizerState::Failed);
    }
}

void UIGestureRecognizer::reset() {
    state_ = UIGestureRecognizerState::Possible;
    touch_.reset();
}

void UIGestureRecognizer::failIfPossible() {
    if (state_ == UIGestureRecognizerState::Possible) state_ = UIGestureRecognizerState::Failed;
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
    if (state_ == UIGestureRecognizerState::Possible &&
        (state == UIGestureRecognizerState::Began || state == UIGestureRecognizerState::Ended)) {
        if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) {
            state_ = UIGestureRecognizerState::Failed;
            return;
        }
    }
    state_ = state;
    if (state == UIGestureRecognizerState::Possible || state == UIGestureRecognizerState::Failed) return;
    // Holds the recognizer alive while actions run. The targets are copied so that an action may
    // add or remove targets without disturbing this loop, and each guarded target is locked for
    // the length of its action.
    auto keep = weak_from_this().lock();
    const auto targets = targets_;
    for (const auto& t : targets) {
        if (t.guarded && t.target.expired()) continue;
        auto hold = t.target.lock();
        t.action(*this);
    }
}

}  // namespace UIKit

/*
 * Implements a control's state flags, target-action dispatch and the touch tracking that turns
 * touches into control events. Touch handlers update tracking_, touchInside_ and the highlight,
 * call the subclass tracking hooks, then send events through sendActionsForControlEvents, which
 * walks a copy of targets_. Each state setter asks for a redraw.
 */
#include "Platform/UIKit/UIControl.h"

#include <algorithm>

#include "Platform/UIKit/UITouch.h"

namespace UIKit {

namespace {
constexpr const char* kFlagDisabled = "disabled";
constexpr const char* kFlagSelected = "selected";
constexpr const char* kFlagHighlighted = "highlighted";
}  // namespace

void UIControl::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

void UIControl::setSelected(bool selected) {
    selected_ = selected;
    setNeedsDisplay();
}

void UIControl::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

// Normal is 0, so highlighted and selected together give 1 | 4 = 5.
unsigned UIControl::state() const {
    unsigned s = UIControlStateNormal;
    if (highlighted_) s |= UIControlStateHighlighted;
    if (!enabled_) s |= UIControlStateDisabled;
    if (selected_) s |= UIControlStateSelected;
    return s;
}

// An empty action or no events is ignored. key keeps the raw pointer removeTarget matches on, and
// guarded marks that a target was given, so null-target actions never expire. Adding the same pair
// twice runs it twice.
void UIControl::addTarget(const std::shared_ptr<void>& target, Action action, unsigned events) {
    if (!action || events == 0) return;
    targets_.push_back(Target{target, target.get(), target != nullptr, std::move(action), events});
}

// Clears only the given bits; an entry is dropped once no bits remain, so removing TouchDown from
// TouchDown|TouchUpInside leaves the TouchUpInside action.
void UIControl::removeTarget(const void* target, unsigned events) {
    for (auto& t : targets_) {
        if (!target || t.key == target) t.events &= ~events;
    }
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Target& t) { return t.events == 0; }),
                   targets_.end());
}

unsigned UIControl::allControlEvents() const {
    unsigned all = 0;
    for (const auto& t : targets_) all |= t.events;
    return all;
}

// keep holds the control alive, and iterating a copy lets actions add or remove targets
// mid-dispatch; such changes apply from the next send. hold keeps the target alive while its
// action runs.
void UIControl::sendActionsForControlEvents(unsigned events) {
    auto keep = sharedAs<UIControl>();
    const auto targets = targets_;
    for (const auto& t : targets) {
        if ((t.events & events) == 0) continue;
        // A guarded target that has gone is skipped but its entry stays in targets_.
        if (t.guarded && t.target.expired()) continue;
        auto hold = t.target.lock();
        t.action(*this);
    }
}

bool UIControl::beginTrackingWithTouch(UITouch&, UIEvent*) { return true; }
bool UIControl::continueTrackingWithTouch(UITouch&, UIEvent*) { return true; }
void UIControl::endTrackingWithTouch(UITouch*, UIEvent*) {}
void UIControl::cancelTrackingWithEvent(UIEvent*) {}

void UIControl::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    auto touch = anyObject(touches);
    if (!touch || !enabled_) return;
    auto keep = sharedAs<UIControl>();
    // Highlight and TouchDown happen even when the hook refuses; tracking_ then stays false and
    // later moves and ends are ignored.
    tracking_ = beginTrackingWithTouch(*touch, event);
    touchInside_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    auto touch = anyObject(touches);
    if (!touch || !tracking_) return;
    auto keep = sharedAs<UIControl>();
    const bool inside = bounds().contains(touch->locationInView(this));
    // DragEnter/DragExit fire only when the touch crosses the bounds; DragInside/DragOutside fire
    // on every move, and the hook may stop tracking afterwards.
    if (inside != touchInside_) {
        touchInside_ = inside;
        setHighlighted(inside);
        sendActionsForControlEvents(inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit);
    }
    sendActionsForControlEvents(inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside);
    tracking_ = continueTrackingWithTouch(*touch, event);
}

void UIControl::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    auto touch = anyObject(touches);
    if (!touch || !tracking_) return;
    auto keep = sharedAs<UIControl>();
    tracking_ = false;
    // Inside or outside is decided where the finger lifts; the highlight is cleared before the
    // hook and the final event.
    touchInside_ = bounds().contains(touch->locationInView(this));
    setHighlighted(false);
    endTrackingWithTouch(touch.get(), event);
    sendActionsForControlEvents(touchInside_ ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
}

void UIControl::touchesCancelled(const UITouchSet&, UIEvent* event) {
    // Only a tracked touch is cancelled, so a touch whose begin hook refused sends no TouchCancel.
    if (!tracking_) return;
    auto keep = sharedAs<UIControl>();
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    cancelTrackingWithEvent(event);
    sendActionsForControlEvents(UIControlEventTouchCancel);
}

void UIControl::describeState(std::vector<std::string>& flags) const {
    if (!enabled_) flags.emplace_back(kFlagDisabled);
    if (selected_) flags.emplace_back(kFlagSelected);
    if (highlighted_) flags.emplace_back(kFlagHighlighted);
}

}  // namespace UIKit

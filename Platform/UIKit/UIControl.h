#pragma once
// Controls: views that turn touches into actions (target-action). A touch that comes
// down on an enabled control highlights it and sends TouchDown; moving out of and
// back into its bounds sends DragExit / DragEnter and the highlight follows; lifting
// the finger sends TouchUpInside inside the bounds and TouchUpOutside outside them;
// a cancelled touch sends TouchCancel. A disabled control takes no touches at all
// (hit-testing passes through it). Controls do not pass touches up the responder
// chain.

#include <functional>
#include <memory>
#include <vector>

#include "Platform/UIKit/UIView.h"

namespace UIKit {

enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1u << 0,
    UIControlEventTouchDownRepeat = 1u << 1,
    UIControlEventTouchDragInside = 1u << 2,
    UIControlEventTouchDragOutside = 1u << 3,
    UIControlEventTouchDragEnter = 1u << 4,
    UIControlEventTouchDragExit = 1u << 5,
    UIControlEventTouchUpInside = 1u << 6,
    UIControlEventTouchUpOutside = 1u << 7,
    UIControlEventTouchCancel = 1u << 8,
    UIControlEventValueChanged = 1u << 12,
    UIControlEventEditingDidBegin = 1u << 16,
    UIControlEventEditingChanged = 1u << 17,
    UIControlEventEditingDidEnd = 1u << 18,
    UIControlEventEditingDidEndOnExit = 1u << 19,
    UIControlEventAllTouchEvents = 0x00000FFFu,
    UIControlEventAllEditingEvents = 0x000F0000u,
    UIControlEventAllEvents = 0xFFFFFFFFu,
};

enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1u << 0,
    UIControlStateDisabled = 1u << 1,
    UIControlStateSelected = 1u << 2,
};

enum class UIControlContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class UIControlContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl& sender)>;

    UIControl() = default;
    explicit UIControl(const CGRect& frame) : UIView(frame) {}

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // UIControlState bits of the three flags above.
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }
    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment a) { hAlign_ = a; }
    UIControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment a) { vAlign_ = a; }

    // `action` runs for each of `events` while `target` lives (always, for a null
    // target). Actions run in the order they were added.
    void addTarget(const std::shared_ptr<void>& target, Action action, unsigned events);
    // Removes the actions of `target` (of every target when null) for `events`.
    void removeTarget(const void* target, unsigned events);
    // The events that have at least one action.
    unsigned allControlEvents() const;
    void sendActionsForControlEvents(unsigned events);

    // Tracking hooks for subclasses.
    virtual bool beginTrackingWithTouch(UITouch& touch, UIEvent* event);
    virtual bool continueTrackingWithTouch(UITouch& touch, UIEvent* event);
    virtual void endTrackingWithTouch(UITouch* touch, UIEvent* event);
    virtual void cancelTrackingWithEvent(UIEvent* event);

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    void describeState(std::vector<std::string>& flags) const override;

protected:
    bool takesTouches() const override { return UIView::takesTouches() && enabled_; }

private:
    struct Target {
        std::weak_ptr<void> target;
        const void* key = nullptr;
        bool guarded = false;
        Action action;
        unsigned events = 0;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    UIControlContentHorizontalAlignment hAlign_ = UIControlContentHorizontalAlignment::Center;
    UIControlContentVerticalAlignment vAlign_ = UIControlContentVerticalAlignment::Center;
};

}  // namespace UIKit

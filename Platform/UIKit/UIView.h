#pragma once
// Views: rectangles on the screen with a look (background, alpha, hidden, the layer's
// corner radius and border), subviews in back-to-front order, hit-testing, touch
// handling through the responder chain, layout passes with constraints, their own
// drawing (drawRect) and block animations.
//
// Create every view with std::make_shared.
//
// Layout: a view needs layout when it is new, when its size changes, when a subview
// is added, when one of its constraints' constants changes, or when setNeedsLayout
// is called. A layout pass (layoutIfNeeded) goes down the tree: at each view that
// needs it, its constraints are applied (NSLayoutConstraint.h), then layoutSubviews.
// Passes run at defined points, never behind a test's back: layoutIfNeeded, a
// window becoming visible or getting a root view controller, the transitions of
// view controllers, and before the automation interface or the renderer looks at a
// window.
//
// Animations (animateWithDuration): the animations block runs at once, so the final
// values are applied immediately and are what anyone (tests, the renderer) sees;
// the completion runs with finished = true when delay + duration have passed on
// Foundation::RunLoop::main() (on its next turn for a duration of 0), so tests
// advance the virtual clock to reach it.
//
// Hit-testing (hitTest): a view that is hidden, has alpha below 0.01 or does not
// take user interaction (a disabled control neither) is skipped with everything in
// it; otherwise a point inside its bounds goes to its subviews, frontmost first, and
// to the view itself when none takes it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIResponder.h"

namespace UIKit {

class NSLayoutConstraint;
class UIGestureRecognizer;
class UIViewController;
class UIWindow;

enum class UIViewContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

// Accepted and ignored: every animation applies its values at once.
enum UIViewAnimationOptions : unsigned {
    UIViewAnimationOptionNone = 0,
    UIViewAnimationOptionLayoutSubviews = 1 << 0,
    UIViewAnimationOptionAllowUserInteraction = 1 << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
    UIViewAnimationOptionCurveEaseInOut = 0 << 16,
    UIViewAnimationOptionCurveEaseIn = 1 << 16,
    UIViewAnimationOptionCurveEaseOut = 2 << 16,
    UIViewAnimationOptionCurveLinear = 3 << 16,
};

// "No intrinsic size" along an axis.
inline constexpr CGFloat UIViewNoIntrinsicMetric = -1;

class UIView : public UIResponder {
public:
    UIView();
    explicit UIView(const CGRect& frame);
    ~UIView() override;

    // ---- geometry (kept by the layer) ----
    CGRect frame() const { return layer_->frame(); }
    virtual void setFrame(const CGRect& frame);
    CGRect bounds() const { return layer_->bounds(); }
    virtual void setBounds(const CGRect& bounds);
    CGPoint center() const { return layer_->position(); }
    void setCenter(CGPoint center) { layer_->setPosition(center); }
    const CGAffineTransform& transform() const { return layer_->affineTransform(); }
    void setTransform(const CGAffineTransform& t) { layer_->setAffineTransform(t); }

    // ---- look and state ----
    bool isHidden() const { return layer_->isHidden(); }
    virtual void setHidden(bool hidden) { layer_->setHidden(hidden); }
    double alpha() const { return layer_->opacity(); }
    void setAlpha(double alpha) { layer_->setOpacity(alpha); }
    const std::optional<UIColor>& backgroundColor() const { return layer_->backgroundColor(); }
    virtual void setBackgroundColor(std::optional<UIColor> color) { layer_->setBackgroundColor(std::move(color)); }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode) { contentMode_ = mode; }
    // The view's own tint, else its superview's, else the system tint.
    UIColor tintColor() const;
    void setTintColor(std::optional<UIColor> color);
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string identifier) { accessibilityIdentifier_ = std::move(identifier); }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    const std::shared_ptr<CALayer>& layer() const { return layer_; }

    // ---- hierarchy ----
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // The window this view is in, or null.
    std::shared_ptr<UIWindow> window() const;
    // Appends on top; a view that has another superview is moved.
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, long index);
    void insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void sendSubviewToBack(const std::shared_ptr<UIView>& view);
    virtual void removeFromSuperview();
    // This view is `view` or inside it.
    bool isDescendantOfView(const UIView* view) const;
    // This view or the first of its descendants (depth first) with the tag.
    std::shared_ptr<UIView> viewWithTag(long tag);

    virtual void willMoveToSuperview(const std::shared_ptr<UIView>& newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(const std::shared_ptr<UIView>& subview) { (void)subview; }
    virtual void willRemoveSubview(const std::shared_ptr<UIView>& subview) { (void)subview; }

    // The view controller whose root view this is, or null.
    std::shared_ptr<UIViewController> owningViewController() const { return viewController_.lock(); }

    // ---- coordinates ----
    // `view` null means the root of this view's tree (its window when it has one).
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(const CGRect& rect, const UIView* view) const;
    CGRect convertRectFromView(const CGRect& rect, const UIView* view) const;

    // ---- hit-testing ----
    virtual std::shared_ptr<UIView> hitTest(CGPoint point, UIEvent* event);
    virtual bool pointInside(CGPoint point, UIEvent* event) const;

    // ---- layout ----
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view and its subtree where needed.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual CGSize sizeThatFits(CGSize size) const;
    // Resizes to sizeThatFits(the current size), keeping the origin.
    void sizeToFit();
    // UIViewNoIntrinsicMetric on an axis without one.
    virtual CGSize intrinsicContentSize() const { return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric}; }
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool on) { translatesMask_ = on; }

    const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const { return constraints_; }
    void addConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint);
    void addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
    void removeConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint);
    void removeConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
    // The constraint with that identifier among this view's, or null.
    std::shared_ptr<NSLayoutConstraint> constraintWithIdentifier(const std::string& identifier) const;

    // ---- drawing ----
    // The view's own drawing, in its bounds' coordinates, above its background and
    // below its subviews; draw through UIGraphicsGetCurrentContext().
    virtual void drawRect(const CGRect& rect) { (void)rect; }
    void setNeedsDisplay() { layer_->setNeedsDisplay(); }

    // ---- gestures ----
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // ---- animations ----
    static void animateWithDuration(double duration, double delay, unsigned options, std::function<void()> animations,
                                    std::function<void(bool finished)> completion);
    static void animateWithDuration(double duration, double delay, std::function<void()> animations,
                                    std::function<void(bool finished)> completion);
    static void animateWithDuration(double duration, std::function<void()> animations,
                                    std::function<void(bool finished)> completion = {});
    // Runs the block; animations started inside complete on the next turn.
    static void performWithoutAnimation(const std::function<void()>& block);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);

    // ---- responder chain ----
    std::shared_ptr<UIResponder> nextResponder() const override;

    // ---- what a person reads (automation, dumps) ----
    // The text the view shows: a label's text, a button's title, a text field's text;
    // for other views the accessibility label, else the first non-empty string of
    // the text layers in the view's own layer.
    virtual std::optional<std::string> displayedText() const;
    // State words for the tree dump ("disabled", "selected", "on"...).
    virtual void describeState(std::vector<std::string>& flags) const { (void)flags; }

protected:
    // Whether hit-testing may enter this view (a disabled control may not).
    virtual bool takesTouches() const { return userInteractionEnabled_; }

private:
    friend class UIViewController;
    friend class UIWindow;
    void layoutSubtree();
    void applyConstraints();
    void resizeSubviews(CGSize oldSize);
    void notifyMovedToWindow();
    std::shared_ptr<UIView> self();

    std::shared_ptr<CALayer> layer_;
    std::weak_ptr<UIView> superview_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIViewController> viewController_;
    std::vector<std::shared_ptr<NSLayoutConstraint>> constraints_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    std::optional<UIColor> tintColor_;
    std::string accessibilityIdentifier_;
    std::string accessibilityLabel_;
    long tag_ = 0;
    unsigned autoresizingMask_ = UIViewAutoresizingNone;
    UIViewContentMode contentMode_ = UIViewContentMode::ScaleToFill;
    bool opaque_ = true;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool exclusiveTouch_ = false;
    bool autoresizesSubviews_ = true;
    bool translatesMask_ = true;
    bool needsLayout_ = true;
};

}  // namespace UIKit

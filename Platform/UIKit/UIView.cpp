/*
 * Runs the view tree: geometry backed by a CALayer, subview order kept in step with sublayer
 * order, point conversion through the layer chain, hit-testing, a layout pass that applies
 * equality constraints, gesture recognizer attachment, animations applied at once with a delayed
 * completion, and the responder and text hooks. A view holds its subviews strongly and its
 * superview weakly. Several methods hold a shared pointer to self while subclass hooks run. Moves
 * call willMoveToSuperview, willRemoveSubview, didMoveToSuperview, didAddSubview, then
 * notifyMovedToWindow when the window changed.
 */
#include "Platform/UIKit/UIView.h"

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/CATextLayer.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

namespace {
// Shared by all views. When false, animateWithDuration schedules its completion with no delay;
// performWithoutAnimation saves and restores it.
bool gAnimationsEnabled = true;
// hitTest skips views more transparent than this, as it skips hidden ones.
constexpr double kMinimumHitAlpha = 0.01;
// applyConstraints repeats at most this many times; a pass that moves nothing ends it early.
constexpr int kConstraintPasses = 3;
// Frame differences below this count as unchanged, so rounding noise does not start another pass.
constexpr CGFloat kFrameEpsilon = 1e-9;
}  // namespace

// The layer keeps a raw pointer back to its view, cleared in the destructor.
UIView::UIView() : layer_(std::make_shared<CALayer>()) { layer_->view_ = this; }

UIView::UIView(const CGRect& frame) : UIView() { layer_->setFrame(frame); }

UIView::~UIView() {
    layer_->view_ = nullptr;
    // Recognizers that outlive the view are left detached, with view_ reset.
    for (auto& r : recognizers_) r->view_.reset();
}

// Null when no shared_ptr owns this view, such as a view not made with make_shared or one being
// destroyed.
std::shared_ptr<UIView> UIView::self() { return std::static_pointer_cast<UIView>(weak_from_this().lock()); }

// ---- geometry ----

void UIView::setFrame(const CGRect& frame) {
    // Subviews are resized only when the bounds size changes; moving the frame alone leaves them
    // as they are.
    const CGSize old = bounds().size;
    layer_->setFrame(frame);
    if (old != bounds().size) resizeSubviews(old);
}

void UIView::setBounds(const CGRect& b) {
    const CGSize old = bounds().size;
    layer_->setBounds(b);
    if (old != bounds().size) resizeSubviews(old);
}

// Splits each size change evenly among the flexible parts of an axis. Example: width grows by 30
// with flexible left margin and width, so nx is 2, x moves by 15 and width grows by 15. With all
// three flexible, each share is 10 and the right margin's share is simply left over.
void UIView::resizeSubviews(CGSize oldSize) {
    if (!autoresizesSubviews_) return;
    const CGSize now = bounds().size;
    const CGFloat dw = now.width - oldSize.width, dh = now.height - oldSize.height;
    for (const auto& sub : subviews_) {
        const unsigned m = sub->autoresizingMask_;
        if (m == UIViewAutoresizingNone) continue;
        CGRect f = sub->frame();
        const int nx = !!(m & UIViewAutoresizingFlexibleLeftMargin) + !!(m & UIViewAutoresizingFlexibleWidth) +
                       !!(m & UIViewAutoresizingFlexibleRightMargin);
        if (nx > 0) {
            const CGFloat share = dw / nx;
            if (m & UIViewAutoresizingFlexibleLeftMargin) f.origin.x += share;
            // Width never goes below zero; the part of a shrink cut off here is not passed to the
            // other shares.
            if (m & UIViewAutoresizingFlexibleWidth) f.size.width = std::max(0.0, f.size.width + share);
        }
        const int ny = !!(m & UIViewAutoresizingFlexibleTopMargin) + !!(m & UIViewAutoresizingFlexibleHeight) +
                       !!(m & UIViewAutoresizingFlexibleBottomMargin);
        if (ny > 0) {
            const CGFloat share = dh / ny;
            if (m & UIViewAutoresizingFlexibleTopMargin) f.origin.y += share;
            if (m & UIViewAutoresizingFlexibleHeight) f.size.height = std::max(0.0, f.size.height + share);
        }
        // setFrame recurses into this subview's own subviews when its size changed.
        sub->setFrame(f);
    }
}

UIColor UIView::tintColor() const {
    // Walks up the superviews to the first one with an explicit tint, else uses the system tint.
    if (tintColor_) return *tintColor_;
    if (auto s = superview()) return s->tintColor();
    return UIColor::systemTintColor();
}

void UIView::setTintColor(std::optional<UIColor> color) {
    tintColor_ = std::move(color);
    setNeedsDisplay();
}

// ---- hierarchy ----

std::shared_ptr<UIWindow> UIView::window() const {
    // Climbs to the root and returns it only if it is a UIWindow; a tree outside any window yields
    // null.
    auto v = std::static_pointer_cast<const UIView>(weak_from_this().lock());
    if (!v) return nullptr;
    while (auto s = v->superview()) v = s;
    return std::const_pointer_cast<UIWindow>(std::dynamic_pointer_cast<const UIWindow>(v));
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    insertSubviewAtIndex(view, static_cast<long>(subviews_.size()));
}

void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, long index) {
    // Null or self is ignored without a message.
    if (!view || view.get() == this) return;
    // Refused when the new subview is an ancestor of this view, since adding it would make a
    // cycle.
    if (isDescendantOfView(view.get())) {
        ZLOG_ERROR("A view cannot become a subview of its own subview ({} into {})", view->className(), className());
        return;
    }
    // The subview holds only a weak pointer to its superview, so the superview must be
    // shared-owned.
    auto me = self();
    if (!me) {
        ZLOG_ERROR("{} was not made with std::make_shared; it cannot hold subviews", className());
        return;
    }
    // Captured before the move so a change of window can be detected at the end.
    auto oldWindow = view->window();
    auto old = view->superview();
    view->willMoveToSuperview(me);
    if (old) {
        auto& list = old->subviews_;
        auto it = std::find(list.begin(), list.end(), view);
        if (it != list.end()) {
            // Removing the view first shifts later entries left, so within the same parent the
            // target index drops by one. Example: [A,B,C] moving A to index 3 becomes 2, giving
            // [B,C,A].
            if (old.get() == this && (it - list.begin()) < index) --index;
            old->willRemoveSubview(view);
            list.erase(it);
        }
    }
    // Out-of-range indices clamp: negative ones insert at the back (index 0), ones past the end at
    // the front.
    const std::size_t at = static_cast<std::size_t>(std::clamp<long>(index, 0, static_cast<long>(subviews_.size())));
    subviews_.insert(subviews_.begin() + static_cast<long>(at), view);
    // Sublayer order follows subviews_: the layer goes below the layer of the subview now just
    // above it, or on top when it is last.
    if (at == 0) {
        layer_->insertSublayerAtIndex(view->layer_, 0);
    } else if (at + 1 < subviews_.size()) {
        layer_->insertSublayerBelow(view->layer_, subviews_[at + 1]->layer_);
    } else {
        layer_->addSublayer(view->layer_);
    }
    view->superview_ = me;
    view->didMoveToSuperview();
    // The old parent relays out only when it is a different view; this view is marked just after.
    if (old && old.get() != this) old->setNeedsLayout();
    didAddSubview(view);
    setNeedsLayout();
    // The window notifications go down the moved subtree only when its window actually changed.
    if (view->window() != oldWindow) view->notifyMovedToWindow();
}

void UIView::insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    // A sibling that is not a subview falls back to adding the view in front.
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) {
        addSubview(view);
        return;
    }
    insertSubviewAtIndex(view, it - subviews_.begin());
}

void UIView::insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) {
        addSubview(view);
        return;
    }
    insertSubviewAtIndex(view, (it - subviews_.begin()) + 1);
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    // Reorders only: no will/did hooks and no setNeedsLayout.
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.push_back(view);
    layer_->addSublayer(view->layer_);
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), view);
    layer_->insertSublayerAtIndex(view->layer_, 0);
}

void UIView::removeFromSuperview() {
    auto old = superview();
    if (!old) return;
    // Keeps this view alive after the superview's list drops its strong reference below.
    auto keep = self();
    auto oldWindow = window();
    if (oldWindow) {
        // A first responder inside the removed subtree is asked to resign before the move; its
        // answer is not checked.
        if (auto responder = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder())) {
            if (responder->isDescendantOfView(this)) responder->resignFirstResponder();
        }
    }
    willMoveToSuperview(nullptr);
    auto& list = old->subviews_;
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; });
    if (it != list.end()) {
        old->willRemoveSubview(*it);
        list.erase(it);
    }
    layer_->removeFromSuperlayer();
    superview_.reset();
    old->setNeedsLayout();
    didMoveToSuperview();
    // Notifies only a view that was in a window; after removal its window() is null.
    if (oldWindow) notifyMovedToWindow();
}

void UIView::notifyMovedToWindow() {
    auto keep = self();
    didMoveToWindow();
    // Indexes by position and copies each child pointer, so a didMoveToWindow that changes
    // subviews_ does not break the loop.
    for (std::size_t i = 0; i < subviews_.size(); ++i) {
        auto sub = subviews_[i];
        sub->notifyMovedToWindow();
    }
}

bool UIView::isDescendantOfView(const UIView* view) const {
    // A view counts as its own descendant; null never matches.
    if (!view) return false;
    for (const UIView* v = this; v;) {
        if (v == view) return true;
        auto s = v->superview();
        v = s.get();
    }
    return false;
}

std::shared_ptr<UIView> UIView::viewWithTag(long tag) {
    // Searches depth-first, this view first, then subviews from back to front; the first match
    // wins.
    if (tag_ == tag) return self();
    for (const auto& sub : subviews_) {
        if (auto found = sub->viewWithTag(tag)) return found;
    }
    return nullptr;
}

// ---- coordinates ----

namespace {

// The point in the coordinates of the root of `view`'s tree; `root` receives it.
CGPoint toRootSpace(CGPoint p, const UIView* view, const UIView** root) {
    const UIView* v = view;
    // hold keeps each superview alive while the raw pointer v refers to it.
    std::shared_ptr<UIView> hold;
    while (auto s = v->superview()) {
        p = v->layer()->convertPointToSuperlayer(p);
        hold = s;
        v = s.get();
    }
    *root = v;
    return p;
}

CGPoint fromRootSpace(CGPoint p, const UIView* view) {
    // Collects the views from `view` up to the root but not including it, then applies each
    // layer's conversion from the top down.
    std::vector<const UIView*> chain;
    std::vector<std::shared_ptr<UIView>> hold;
    for (const UIView* v = view; v;) {
        auto s = v->superview();
        if (!s) break;
        chain.push_back(v);
        hold.push_back(s);
        v = s.get();
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->layer()->convertPointFromSuperlayer(p);
    return p;
}

}  // namespace

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
    // Converts through the root of this view's tree; a null target returns the point in that
    // root's space.
    const UIView* root = nullptr;
    CGPoint p = toRootSpace(point, this, &root);
    if (!view) return p;
    const UIView* otherRoot = nullptr;
    // Only the other root is wanted here; the converted origin is discarded.
    toRootSpace({}, view, &otherRoot);
    if (otherRoot != root) {
        // Across trees: through the screen (each root's frame).
        p = root->layer()->convertPointToSuperlayer(p);
        p = otherRoot->layer()->convertPointFromSuperlayer(p);
    }
    return fromRootSpace(p, view);
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
    // A null source means the point is already in this tree's root space.
    if (!view) return fromRootSpace(point, this);
    return view->convertPointToView(point, this);
}

CGRect UIView::convertRectToView(const CGRect& rect, const UIView* view) const {
    // Converts all four corners and returns their bounding box, since the layer conversions may
    // not keep corners in order.
    const CGRect r = rect.standardized();
    const CGPoint pts[4] = {convertPointToView({r.minX(), r.minY()}, view), convertPointToView({r.maxX(), r.minY()}, view),
                            convertPointToView({r.minX(), r.maxY()}, view), convertPointToView({r.maxX(), r.maxY()}, view)};
    CGFloat x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const auto& p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect UIView::convertRectFromView(const CGRect& rect, const UIView* view) const {
    // A null source means this tree's root; when this view is that root, the rect is returned
    // unchanged.
    if (!view) {
        const UIView* root = nullptr;
        toRootSpace({}, this, &root);
        view = root;
        if (view == this) return rect;
    }
    return view->convertRectToView(rect, this);
}

// ---- hit-testing ----

std::shared_ptr<UIView> UIView::hitTest(CGPoint point, UIEvent* event) {
    // Hidden views, views that take no touches and nearly transparent views hide their whole
    // subtree from hit-testing.
    if (isHidden() || !takesTouches() || alpha() < kMinimumHitAlpha) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    // Works on a copy of the list so overrides that change the tree do not disturb the loop; the
    // frontmost subview is tried first.
    const auto subs = subviews_;
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        const CGPoint inSub = (*it)->layer_->convertPointFromSuperlayer(point);
        if (auto hit = (*it)->hitTest(inSub, event)) return hit;
    }
    // No subview took the point, so this view is the hit.
    return self();
}

bool UIView::pointInside(CGPoint point, UIEvent*) const { return bounds().contains(point); }

// ---- layout ----

void UIView::layoutIfNeeded() { layoutSubtree(); }

// Runs this view's own layout once per setNeedsLayout, with the controller hooks around it, then
// descends. Children are laid out after their parent's layoutSubviews has placed them.
void UIView::layoutSubtree() {
    auto keep = self();
    if (needsLayout_) {
        needsLayout_ = false;
        auto controller = viewController_.lock();
        if (controller) controller->viewWillLayoutSubviews();
        applyConstraints();
        layoutSubviews();
        if (controller) controller->viewDidLayoutSubviews();
    }
    for (std::size_t i = 0; i < subviews_.size(); ++i) {
        auto sub = subviews_[i];
        sub->layoutSubtree();
    }
}

// By default the fit is the current size, so sizeToFit changes nothing unless a subclass overrides
// this.
CGSize UIView::sizeThatFits(CGSize) const { return bounds().size; }

void UIView::sizeToFit() {
    const CGSize fit = sizeThatFits(bounds().size);
    const CGRect f = frame();
    setFrame(CGRectMake(f.origin.x, f.origin.y, fit.width, fit.height));
}

namespace {

// The values recorded from constraints for one axis; unset members stay empty.
struct AxisPlan {
    std::optional<CGFloat> minEdge, mid, maxEdge, size;
};

struct ItemPlan {
    std::shared_ptr<UIView> view;
    AxisPlan x, y;
};

CGFloat attributeValue(const CGRect& r, NSLayoutAttribute a) {
    switch (a) {
        case NSLayoutAttribute::Left:
        case NSLayoutAttribute::Leading: return r.minX();
        case NSLayoutAttribute::Right:
        case NSLayoutAttribute::Trailing: return r.maxX();
        case NSLayoutAttribute::Top: return r.minY();
        case NSLayoutAttribute::Bottom:
        case NSLayoutAttribute::Baseline: return r.maxY();
        case NSLayoutAttribute::Width: return r.width();
        case NSLayoutAttribute::Height: return r.height();
        case NSLayoutAttribute::CenterX: return r.midX();
        case NSLayoutAttribute::CenterY: return r.midY();
        case NSLayoutAttribute::NotAnAttribute: return 0;
    }
    return 0;
}

void record(ItemPlan& plan, NSLayoutAttribute a, CGFloat value) {
    switch (a) {
        case NSLayoutAttribute::Left:
        case NSLayoutAttribute::Leading: plan.x.minEdge = value; break;
        case NSLayoutAttribute::Right:
        case NSLayoutAttribute::Trailing: plan.x.maxEdge = value; break;
        case NSLayoutAttribute::CenterX: plan.x.mid = value; break;
        case NSLayoutAttribute::Width: plan.x.size = value; break;
        case NSLayoutAttribute::Top: plan.y.minEdge = value; break;
        case NSLayoutAttribute::Bottom:
        case NSLayoutAttribute::Baseline: plan.y.maxEdge = value; break;
        case NSLayoutAttribute::CenterY: plan.y.mid = value; break;
        case NSLayoutAttribute::Height: plan.y.size = value; break;
        case NSLayoutAttribute::NotAnAttribute: break;
    }
}

bool hasAny(const AxisPlan& a) { return a.minEdge || a.mid || a.maxEdge || a.size; }

// Position and length on one axis.
std::pair<CGFloat, CGFloat> resolve(const AxisPlan& a, CGFloat pos, CGFloat len, CGFloat intrinsic) {
    // Length comes first: an explicit size, else the span between two recorded anchors, else the
    // intrinsic size when it is not negative, else the current length. Example: minEdge 10 and mid
    // 40 give length 60 at position 10.
    CGFloat l;
    if (a.size) {
        l = *a.size;
    } else if (a.minEdge && a.maxEdge) {
        l = *a.maxEdge - *a.minEdge;
    } else if (a.minEdge && a.mid) {
        l = 2 * (*a.mid - *a.minEdge);
    } else if (a.maxEdge && a.mid) {
        l = 2 * (*a.maxEdge - *a.mid);
    } else {
        l = intrinsic >= 0 ? intrinsic : len;
    }
    // A negative length, such as maxEdge below minEdge, clamps to zero.
    l = std::max(0.0, l);
    CGFloat p = pos;
    // Position uses the min edge, else the max edge, else the centre. With maxEdge 100 and length
    // 30, the position is 70.
    if (a.minEdge) {
        p = *a.minEdge;
    } else if (a.maxEdge) {
        p = *a.maxEdge - l;
    } else if (a.mid) {
        p = *a.mid - l / 2;
    }
    return {p, l};
}

}  // namespace

void UIView::applyConstraints() {
    // Uses this view's constraints plus those each direct subview holds about itself alone.
    // Sorting by ascending priority means the highest-priority constraint on an attribute is
    // recorded last and wins. Among equal priorities the later one wins.
    std::vector<std::shared_ptr<NSLayoutConstraint>> list = constraints_;
    for (const auto& sub : subviews_) {
        for (const auto& c : sub->constraints_) {
            auto first = c->firstItem();
            auto second = c->secondItem();
            if (first == sub && (!second || second == sub)) list.push_back(c);
        }
    }
    if (list.empty()) return;
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->priority() < b->priority(); });

    // Puts any view's bounds in this view's coordinates, so all planned values share one space.
    auto frameIn = [this](const std::shared_ptr<UIView>& v) -> CGRect {
        if (v.get() == this) return bounds();
        return v->convertRectToView(v->bounds(), this);
    };
    auto inTree = [this](const std::shared_ptr<UIView>& v) { return v.get() == this || v->isDescendantOfView(this); };
    // Only views strictly inside this tree are moved; this view's own frame is never changed here.
    auto placeable = [this](const std::shared_ptr<UIView>& v) {
        return v && v.get() != this && v->isDescendantOfView(this);
    };

    for (int pass = 0; pass < kConstraintPasses; ++pass) {
        std::vector<ItemPlan> plans;
        auto planFor = [&plans](const std::shared_ptr<UIView>& v) -> ItemPlan& {
            for (auto& p : plans) {
                if (p.view == v) return p;
            }
            plans.push_back(ItemPlan{v, {}, {}});
            return plans.back();
        };
        for (const auto& c : list) {
            // Only Equal relations are applied; inequalities are skipped.
            if (c->relation() != NSLayoutRelation::Equal) continue;
            auto first = c->firstItem();
            auto second = c->secondItem();
            if (!first) continue;
            // With no second item or NotAnAttribute, the value is multiplier × 0 + constant, which
            // is just the constant.
            const bool secondIsValue = !second || c->secondAttribute() == NSLayoutAttribute::NotAnAttribute;
            // A constraint naming a view that has left this tree no longer holds (UIKit
            // removes such constraints with the view): it must not move what stays.
            if (!inTree(first) || (!secondIsValue && !inTree(second))) continue;
            if (placeable(first)) {
                const CGFloat other = secondIsValue ? 0 : attributeValue(frameIn(second), c->secondAttribute());
                record(planFor(first), c->firstAttribute(), c->multiplier() * other + c->constant());
            } else if (!secondIsValue && placeable(second) && c->multiplier() != 0) {
                const CGFloat value = (attributeValue(frameIn(first), c->firstAttribute()) - c->constant()) / c->multiplier();
                record(planFor(second), c->secondAttribute(), value);
            }
        }
        bool changed = false;
        for (const auto& plan : plans) {
            const CGRect current = frameIn(plan.view);
            // Used for length only when the plan records no size and no two anchors.
            const CGSize intrinsic = plan.view->intrinsicContentSize();
            CGRect target = current;
            if (hasAny(plan.x)) {
                auto [x, w] = resolve(plan.x, current.minX(), current.width(), intrinsic.width);
                target.origin.x = x;
                target.size.width = w;
            }
            if (hasAny(plan.y)) {
                auto [y, h] = resolve(plan.y, current.minY(), current.height(), intrinsic.height);
                target.origin.y = y;
                target.size.height = h;
            }
            if (std::fabs(target.origin.x - current.origin.x) < kFrameEpsilon &&
                std::fabs(target.origin.y - current.origin.y) < kFrameEpsilon &&
                std::fabs(target.size.width - current.size.width) < kFrameEpsilon &&
                std::fabs(target.size.height - current.size.height) < kFrameEpsilon) {
                continue;
            }
            changed = true;
            auto parent = plan.view->superview();
            // Targets are in this view's space and are converted into the parent's space before
            // setFrame.
            const CGRect inParent = parent.get() == this ? target : parent->convertRectFromView(target, this);
            plan.view->setFrame(inParent);
        }
        // Another pass lets constraints that read a frame moved earlier see its new value.
        if (!changed) break;
    }
}

void UIView::addConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint) {
    if (!constraint) return;
    // A constraint has one owner: adding it here takes it from another view, and adding it again
    // to the same view does nothing.
    if (auto owner = constraint->owningView()) {
        if (owner.get() == this) return;
        owner->removeConstraint(constraint);
    }
    constraints_.push_back(constraint);
    constraint->owner_ = self();
    setNeedsLayout();
    // The superview is marked too, since its applyConstraints reads the constraints a subview
    // holds about itself.
    if (auto s = superview()) s->setNeedsLayout();
}

void UIView::addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
    for (const auto& c : constraints) addConstraint(c);
}

void UIView::removeConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint) {
    auto it = std::find(constraints_.begin(), constraints_.end(), constraint);
    if (it == constraints_.end()) return;
    constraints_.erase(it);
    constraint->owner_.reset();
    setNeedsLayout();
    if (auto s = superview()) s->setNeedsLayout();
}

void UIView::removeConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
    for (const auto& c : constraints) removeConstraint(c);
}

std::shared_ptr<NSLayoutConstraint> UIView::constraintWithIdentifier(const std::string& identifier) const {
    for (const auto& c : constraints_) {
        if (c->identifier() == identifier) return c;
    }
    return nullptr;
}

// ---- gestures ----

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recognizer belongs to one view; attaching it here detaches it from the old one.
    if (auto old = recognizer->view()) {
        if (old.get() == this) return;
        old->removeGestureRecognizer(recognizer);
    }
    recognizers_.push_back(recognizer);
    // Set from self(), so it stays null when this view is not shared-owned.
    recognizer->view_ = self();
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    (*it)->view_.reset();
    recognizers_.erase(it);
}

// ---- animations ----

void UIView::animateWithDuration(double duration, double delay, unsigned, std::function<void()> animations,
                                 std::function<void(bool)> completion) {
    // Changes apply at once; only the completion waits on the main run loop, for duration plus
    // delay, with negatives counted as 0. Example: 0.3 and 0.2 call completion(true) after 0.5 s.
    if (animations) animations();
    double total = std::max(0.0, duration) + std::max(0.0, delay);
    // Disabled animations or a non-finite total still schedule the completion, just with zero
    // delay rather than inline.
    if (!gAnimationsEnabled || !std::isfinite(total)) total = 0;
    Foundation::RunLoop::main().performAfterDelay(nullptr, total, [completion = std::move(completion)] {
        if (completion) completion(true);
    });
}

void UIView::animateWithDuration(double duration, double delay, std::function<void()> animations,
                                 std::function<void(bool)> completion) {
    animateWithDuration(duration, delay, UIViewAnimationOptionNone, std::move(animations), std::move(completion));
}

void UIView::animateWithDuration(double duration, std::function<void()> animations,
                                 std::function<void(bool)> completion) {
    animateWithDuration(duration, 0, UIViewAnimationOptionNone, std::move(animations), std::move(completion));
}

void UIView::performWithoutAnimation(const std::function<void()>& block) {
    // Restores the previous setting rather than true, so nested calls keep animations off until
    // the outermost returns.
    const bool was = gAnimationsEnabled;
    gAnimationsEnabled = false;
    if (block) block();
    gAnimationsEnabled = was;
}

bool UIView::areAnimationsEnabled() { return gAnimationsEnabled; }
void UIView::setAnimationsEnabled(bool enabled) { gAnimationsEnabled = enabled; }

// ---- responder chain and text ----

std::shared_ptr<UIResponder> UIView::nextResponder() const {
    // A controller is next only for its own root view; any other view passes to its superview.
    if (auto controller = viewController_.lock()) {
        if (controller->viewIfLoaded().get() == this) return controller;
    }
    return superview();
}

namespace {

// Depth-first search of sublayers that belong to no subview, returning the first visible text
// layer with non-empty text.
std::optional<std::string> textOfLayers(const CALayer& layer) {
    for (const auto& sub : layer.sublayers()) {
        if (sub->delegateView()) continue;  // a subview's own layer
        if (auto text = std::dynamic_pointer_cast<CATextLayer>(sub)) {
            if (!text->string().empty() && !text->isHidden()) return text->string();
        }
        if (auto deeper = textOfLayers(*sub)) return deeper;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> UIView::displayedText() const {
    // An accessibility label wins over any drawn text.
    if (!accessibilityLabel_.empty()) return accessibilityLabel_;
    return textOfLayers(*layer_);
}

}  // namespace UIKit

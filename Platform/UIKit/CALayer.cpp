/*
 * Keeps a layer's geometry, sublayer tree, cairo painting and keyed animations. Frame and point
 * conversions are derived on demand from bounds, anchor point, transform and position. drawTree
 * moves the context into the layer's own space and calls paint, which draws background, contents
 * or the owning view's drawRect, sublayers and border, then applies mask and opacity. Animations
 * only keep time: addAnimation schedules a start on the main run loop under the copy's address,
 * the start schedules a finish, and removal or destruction cancels those requests.
 */
#include "Platform/UIKit/CALayer.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/CATransaction.h"
#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

// Start and finish requests were registered under each animation's address, so they are cancelled
// here rather than left queued after the layer is gone.
CALayer::~CALayer() {
    for (auto& [key, animation] : animations_) Foundation::RunLoop::main().cancelPreviousPerformRequests(animation.get());
}

// ---- geometry ----

void CALayer::setBounds(const CGRect& bounds) {
    // Only a change of size asks the owning view for layout; a new origin alone does not.
    const bool resized = bounds.size != bounds_.size;
    bounds_ = bounds;
    if (resized && view_) view_->setNeedsLayout();
}

void CALayer::setPosition(CGPoint position) { position_ = position; }
void CALayer::setAnchorPoint(CGPoint anchor) { anchorPoint_ = anchor; }
void CALayer::setAffineTransform(const CGAffineTransform& t) { transform_ = t; }
void CALayer::setOpacity(double opacity) { opacity_ = std::clamp(opacity, 0.0, 1.0); }

// Example: bounds 100x50, anchor (0.5,0.5), position (60,40) and identity transform give local
// rect (-50,-25,100,50), offset to frame (10,15,100,50).
CGRect CALayer::frame() const {
    const CGRect local = CGRectMake(-anchorPoint_.x * bounds_.size.width, -anchorPoint_.y * bounds_.size.height,
                                    bounds_.size.width, bounds_.size.height);
    return transform_.apply(local).offsetBy(position_.x, position_.y);
}

// The frame is standardized first, so a negative width or height moves the origin; only the
// bounds' size changes, and position is put where the anchor falls in the new frame, e.g. frame
// (10,15,100,50) with anchor (0.5,0.5) gives position (60,40).
void CALayer::setFrame(const CGRect& f) {
    const CGRect frame = f.standardized();
    setBounds(CGRectMake(bounds_.origin.x, bounds_.origin.y, frame.size.width, frame.size.height));
    position_ = {frame.origin.x + anchorPoint_.x * frame.size.width, frame.origin.y + anchorPoint_.y * frame.size.height};
}

CGPoint CALayer::convertPointToSuperlayer(CGPoint p) const {
    // Relative to the anchor point inside the bounds, so the transform pivots about the anchor.
    CGPoint q{p.x - bounds_.origin.x - anchorPoint_.x * bounds_.size.width,
              p.y - bounds_.origin.y - anchorPoint_.y * bounds_.size.height};
    q = transform_.apply(q);
    return {q.x + position_.x, q.y + position_.y};
}

CGPoint CALayer::convertPointFromSuperlayer(CGPoint p) const {
    // Undoes convertPointToSuperlayer's steps in reverse order with the inverted transform.
    CGPoint q = transform_.inverted().apply(CGPoint{p.x - position_.x, p.y - position_.y});
    return {q.x + anchorPoint_.x * bounds_.size.width + bounds_.origin.x,
            q.y + anchorPoint_.y * bounds_.size.height + bounds_.origin.y};
}

// ---- tree ----

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) { insertSublayerAtIndex(layer, sublayers_.size()); }

void CALayer::insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, std::size_t index) {
    // Null and the layer itself are ignored silently; an ancestor would make a cycle, so it is
    // refused with an error.
    if (!layer || layer.get() == this) return;
    for (auto up = superlayer(); up; up = up->superlayer()) {
        if (up == layer) {
            ZLOG_ERROR("A layer cannot become a sublayer of its own sublayer");
            return;
        }
    }
    auto keep = layer;  // removal may drop the last other reference
    // When the layer already sits in this list before the target index, the index drops by one for
    // its removal: moving A to index 3 in [A,B,C,D] gives [B,C,A,D], before D as index 3 meant.
    if (auto old = layer->superlayer()) {
        auto& list = old->sublayers_;
        auto it = std::find(list.begin(), list.end(), layer);
        if (it != list.end()) {
            if (old.get() == this && static_cast<std::size_t>(it - list.begin()) < index) --index;
            list.erase(it);
        }
    }
    // An index past the end appends.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<long>(index), keep);
    // The parent is held weakly; the sublayers vector is what owns a child.
    keep->superlayer_ = weak_from_this();
}

// An unknown sibling puts the layer at the back, index 0, which is drawn first.
void CALayer::insertSublayerBelow(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    insertSublayerAtIndex(layer, it == sublayers_.end() ? 0 : static_cast<std::size_t>(it - sublayers_.begin()));
}

// An unknown sibling puts the layer at the front, the end of the list, which is drawn last.
void CALayer::insertSublayerAbove(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    insertSublayerAtIndex(layer,
                          it == sublayers_.end() ? sublayers_.size() : static_cast<std::size_t>(it - sublayers_.begin()) + 1);
}

void CALayer::removeFromSuperlayer() {
    // The parent link is cleared first, so a layer without a parent returns with nothing more to
    // do.
    auto old = superlayer();
    superlayer_.reset();
    if (!old) return;
    auto& list = old->sublayers_;
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; });
    if (it != list.end()) {
        auto keep = *it;  // this layer may be owned only by its superlayer
        list.erase(it);
    }
}

// ---- drawing ----

namespace {

// Appends the rounded-rect path to cairo's current path; callers start a new path first.
void addRoundedRect(cairo_t* cr, const CGRect& rect, CGFloat radius) {
    UIBezierPath::bezierPathWithRoundedRect(rect, radius).addToCairo(cr);
}

}  // namespace

// Image contents first, then the owning view's drawRect with the context pushed as the current one
// and its state saved, so drawRect's changes do not reach the sublayers drawn after it.
void CALayer::drawInContext(CGContext& context) const {
    if (contents_) context.drawImage(bounds_, *contents_);
    if (view_) {
        context.saveGState();
        UIGraphicsPushContext(&context);
        view_->drawRect(bounds_);
        UIGraphicsPopContext();
        context.restoreGState();
    }
}

// Unlike drawTree, paints in the context's current space without position or transform, but still
// skips a hidden layer.
void CALayer::renderInContext(CGContext& context) const {
    if (hidden_) return;
    paint(context);
}

void CALayer::setMask(std::shared_ptr<CALayer> mask) {
    // Only a direct self-mask is refused; a mask that holds this layer deeper down is stopped by
    // paint's painting_ guard.
    if (mask.get() == this) {
        ZLOG_ERROR("A layer cannot be its own mask");
        return;
    }
    mask_ = std::move(mask);
}

void CALayer::paint(CGContext& context) const {
    // A layer met again while it is being drawn comes from a mask that holds it.
    if (opacity_ <= 0 || painting_) return;
    // Painting order: opacity group, mask group, clip to the rounded bounds, background, contents
    // and view, sublayers, border, then the mask and opacity are composited.
    painting_ = true;
    cairo_t* cr = context.cairo();
    context.saveGState();
    // Opacity below 1 paints everything into one group put down with that alpha, so overlapping
    // sublayers do not show through each other.
    const bool group = opacity_ < 1.0;
    if (group) cairo_push_group(cr);
    // Drawn apart, then put down through the mask's alpha.
    if (mask_) cairo_push_group(cr);
    if (masksToBounds_) {
        cairo_new_path(cr);
        addRoundedRect(cr, bounds_, cornerRadius_);
        cairo_clip(cr);
    }
    if (backgroundColor_ && backgroundColor_->alpha() > 0) {
        const auto& c = *backgroundColor_;
        cairo_new_path(cr);
        addRoundedRect(cr, bounds_, cornerRadius_);
        cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha());
        cairo_fill(cr);
    }
    drawInContext(context);
    for (const auto& sublayer : sublayers_) sublayer->drawTree(context);
    if (borderWidth_ > 0 && borderColor_.alpha() > 0) {
        // The stroke is centred on a rect inset by half its width so the border stays inside the
        // bounds, with the radius reduced to match: width 2 and radius 8 stroke a rect inset by 1
        // with radius 7.
        const CGRect inner = bounds_.insetBy(borderWidth_ / 2, borderWidth_ / 2);
        cairo_new_path(cr);
        addRoundedRect(cr, inner, std::max(0.0, cornerRadius_ - borderWidth_ / 2));
        cairo_set_line_width(cr, borderWidth_);
        cairo_set_source_rgba(cr, borderColor_.red(), borderColor_.green(), borderColor_.blue(), borderColor_.alpha());
        cairo_stroke(cr);
    }
    if (mask_) {
        // Content and the mask's own drawing are popped as patterns; only the mask's alpha decides
        // how much of the content shows.
        cairo_pattern_t* content = cairo_pop_group(cr);
        cairo_push_group(cr);
        mask_->drawTree(context);
        cairo_pattern_t* alpha = cairo_pop_group(cr);
        cairo_set_source(cr, content);
        cairo_mask(cr, alpha);
        cairo_pattern_destroy(alpha);
        cairo_pattern_destroy(content);
    }
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, opacity_);
    }
    context.restoreGState();
    painting_ = false;
}

void CALayer::drawTree(CGContext& context, bool evenIfHidden) const {
    // Zero opacity skips even when evenIfHidden is set, which only overrides hidden.
    if ((hidden_ && !evenIfHidden) || opacity_ <= 0) return;
    context.saveGState();
    // Origin to position, transform applied there, then shifted so the anchor point of the bounds
    // sits at that origin.
    context.translate(position_.x, position_.y);
    if (!transform_.isIdentity()) context.concat(transform_);
    context.translate(-anchorPoint_.x * bounds_.size.width - bounds_.origin.x,
                      -anchorPoint_.y * bounds_.size.height - bounds_.origin.y);
    paint(context);
    context.restoreGState();
}

// ---- animations ----

void CALayer::addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key) {
    if (!animation) return;
    // A copy is stored and scheduled, so later changes to the caller's animation do not affect it;
    // started_ is reset because the copy carries the source's flag.
    auto copy = animation->copy();
    copy->started_ = false;
    const double now = CACurrentMediaTime();
    // A begin time of 0 or less means now.
    if (copy->beginTime() <= 0) copy->setBeginTime(now);
    // Replacing a key stops the old animation with finished = false before the new one is stored.
    removeAnimationForKey(key);
    animations_.emplace_back(key, copy);
    const double end = copy->beginTime() + copy->activeDuration();
    // Endless animations are not reported to CATransaction.
    if (std::isfinite(end)) CATransaction::noteAnimationEnd(end);
    std::weak_ptr<CALayer> weakSelf = weak_from_this();
    // The copy's address keys the request so removal can cancel it; the layer is captured weakly
    // so a queued start does nothing once the layer is gone.
    Foundation::RunLoop::main().performAfterDelay(copy.get(), std::max(0.0, copy->beginTime() - now),
                                                  [weakSelf, copy] {
                                                      if (auto self = weakSelf.lock()) self->startAnimation(copy);
                                                  });
}

void CALayer::startAnimation(const std::shared_ptr<CAAnimation>& animation) {
    auto held = std::find_if(animations_.begin(), animations_.end(),
                             [&](const auto& entry) { return entry.second == animation; });
    // An animation removed before its start time is no longer held and is ignored.
    if (held == animations_.end()) return;
    animation->started_ = true;
    if (auto delegate = animation->delegate()) delegate->animationDidStart(*animation);
    const double duration = animation->activeDuration();
    // An endless animation schedules no finish; only removal ends it.
    if (!std::isfinite(duration)) return;
    std::weak_ptr<CALayer> weakSelf = weak_from_this();
    Foundation::RunLoop::main().performAfterDelay(animation.get(), duration, [weakSelf, animation] {
        if (auto self = weakSelf.lock()) self->finishAnimation(animation);
    });
}

void CALayer::finishAnimation(const std::shared_ptr<CAAnimation>& animation) {
    auto held = std::find_if(animations_.begin(), animations_.end(),
                             [&](const auto& entry) { return entry.second == animation; });
    if (held == animations_.end()) return;
    // With removedOnCompletion false the entry stays listed after finishing, so animationForKey
    // still returns it.
    if (animation->isRemovedOnCompletion()) animations_.erase(held);
    if (auto delegate = animation->delegate()) delegate->animationDidStop(*animation, true);
}

std::shared_ptr<CAAnimation> CALayer::animationForKey(const std::string& key) const {
    for (const auto& [k, a] : animations_) {
        if (k == key) return a;
    }
    return nullptr;
}

void CALayer::removeAnimationForKey(const std::string& key) {
    // Only the first entry for the key is removed; cancelling by the animation's address drops its
    // pending start or finish, so the delegate hears just this finished = false stop.
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const auto& e) { return e.first == key; });
    if (it == animations_.end()) return;
    auto animation = it->second;
    animations_.erase(it);
    Foundation::RunLoop::main().cancelPreviousPerformRequests(animation.get());
    if (auto delegate = animation->delegate()) delegate->animationDidStop(*animation, false);
}

// Each removal notifies its delegate, in the order the animations were added.
void CALayer::removeAllAnimations() {
    while (!animations_.empty()) removeAnimationForKey(animations_.front().first);
}

// Keys in the order their animations were added.
std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& entry : animations_) keys.push_back(entry.first);
    return keys;
}

}  // namespace UIKit

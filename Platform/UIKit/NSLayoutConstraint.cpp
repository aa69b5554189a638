/*
 * Builds constraints and moves them on and off views. constraintWithItem fills the fields.
 * setActive climbs from the first item to the nearest view that also contains the second, then
 * hands the constraint to that view's addConstraint; deactivating goes through the owner's
 * removeConstraint. owner_ is what isActive and setConstant consult, so a constant change reaches
 * layout only while the constraint is installed. description renders the equation for log
 * messages.
 */
#include "Platform/UIKit/NSLayoutConstraint.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

namespace {

// Attribute names for description; "?" covers values outside the enumeration.
const char* attributeName(NSLayoutAttribute a) {
    switch (a) {
        case NSLayoutAttribute::Left: return "left";
        case NSLayoutAttribute::Right: return "right";
        case NSLayoutAttribute::Top: return "top";
        case NSLayoutAttribute::Bottom: return "bottom";
        case NSLayoutAttribute::Leading: return "leading";
        case NSLayoutAttribute::Trailing: return "trailing";
        case NSLayoutAttribute::Width: return "width";
        case NSLayoutAttribute::Height: return "height";
        case NSLayoutAttribute::CenterX: return "centerX";
        case NSLayoutAttribute::CenterY: return "centerY";
        case NSLayoutAttribute::Baseline: return "baseline";
        case NSLayoutAttribute::NotAnAttribute: return "none";
    }
    return "?";
}

}  // namespace

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::constraintWithItem(const std::shared_ptr<UIView>& view1,
                                                                           NSLayoutAttribute attr1,
                                                                           NSLayoutRelation relation,
                                                                           const std::shared_ptr<UIView>& view2,
                                                                           NSLayoutAttribute attr2, CGFloat multiplier,
                                                                           CGFloat constant) {
    // The caller gets null here and must check for it before using the result.
    if (!view1) {
        ZLOG_ERROR("A layout constraint needs a first item");
        return nullptr;
    }
    auto c = std::make_shared<NSLayoutConstraint>();
    c->first_ = view1;
    c->firstAttribute_ = attr1;
    c->relation_ = relation;
    c->second_ = view2;
    // Without a second view, the second attribute is forced to NotAnAttribute, whatever attr2
    // says, so the constraint stands for a constant alone.
    c->secondAttribute_ = view2 ? attr2 : NSLayoutAttribute::NotAnAttribute;
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    return c;
}

void NSLayoutConstraint::setConstant(CGFloat constant) {
    constant_ = constant;
    // Without an owner only the stored value changes; when installed, both the owner and its
    // superview are marked for layout.
    if (auto owner = owner_.lock()) {
        owner->setNeedsLayout();
        if (auto s = owner->superview()) s->setNeedsLayout();
    }
}

// shared_from_this needs the constraint to be held by a shared_ptr, as constraintWithItem
// provides. Deactivating one that is not installed does nothing.
void NSLayoutConstraint::setActive(bool active) {
    auto self = shared_from_this();
    if (!active) {
        if (auto owner = owner_.lock()) owner->removeConstraint(self);
        return;
    }
    // An installed constraint stays where it is, even if its items have moved since.
    if (isActive()) return;
    auto first = firstItem();
    auto second = secondItem();
    // If the first item has already been released, activation quietly does nothing.
    if (!first) return;
    // Climbs from the first item until the second is inside it. For siblings A and B under P, the
    // walk goes from A, which fails, to P, which succeeds, and installs on P. With no second item,
    // the constraint goes on the first item itself.
    std::shared_ptr<UIView> ancestor = first;
    if (second) {
        while (ancestor && !second->isDescendantOfView(ancestor.get())) ancestor = ancestor->superview();
    }
    // Views in different trees get no owner, and the constraint stays inactive.
    if (!ancestor) {
        ZLOG_ERROR("Constraint {} joins views without a common ancestor", description());
        return;
    }
    ancestor->addConstraint(self);
}

std::string NSLayoutConstraint::description() const {
    auto first = firstItem();
    auto second = secondItem();
    std::string s = (first ? first->className() : std::string("nil")) + "." + attributeName(firstAttribute_);
    // Any relation other than Equal or LessThanOrEqual prints as ">=".
    s += relation_ == NSLayoutRelation::Equal ? " = " : relation_ == NSLayoutRelation::LessThanOrEqual ? " <= " : " >= ";
    // The multiplier term is left out when the second view is absent or already released, leaving
    // only the constant.
    if (second) {
        s += formatNumber(multiplier_) + " x " + second->className() + "." + attributeName(secondAttribute_) + " + ";
    }
    s += formatNumber(constant_);
    if (!identifier_.empty()) s += " (" + identifier_ + ")";
    return s;
}

}  // namespace UIKit

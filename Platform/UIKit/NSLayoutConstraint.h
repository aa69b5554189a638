#pragma once
// Layout constraints: firstItem.firstAttribute = multiplier x secondItem.secondAttribute
// + constant. A constraint is installed on a view (normally the two items' nearest
// common ancestor) and applied when that view is laid out.
//
// Constraints are not solved as a system. A layout pass applies simple rules, which
// cover what our screens use: each equal constraint gives one attribute of the item
// that is a subview (or deeper descendant) of the laid-out view, computed from the
// other item's current frame (an equation whose first item is the container or a
// placed sibling is solved for the second item); two attributes of an axis fix the
// frame on it (width, or left/right/centre pairs), one attribute keeps the current
// size (or the intrinsic size) and places the view. Later constraints of the same
// attribute win over earlier ones, higher priorities over lower; inequalities are
// ignored. The pass runs the rules three times so that chains of siblings settle.

#include <memory>
#include <string>

#include "Platform/UIKit/Geometry.h"

namespace UIKit {

class UIView;

enum class NSLayoutAttribute {
    NotAnAttribute = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
    CenterY = 10,
    Baseline = 11,
};

enum class NSLayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

inline constexpr float UILayoutPriorityRequired = 1000;
inline constexpr float UILayoutPriorityDefaultHigh = 750;
inline constexpr float UILayoutPriorityDefaultLow = 250;

class NSLayoutConstraint : public std::enable_shared_from_this<NSLayoutConstraint> {
public:
    static std::shared_ptr<NSLayoutConstraint> constraintWithItem(const std::shared_ptr<UIView>& view1,
                                                                  NSLayoutAttribute attr1, NSLayoutRelation relation,
                                                                  const std::shared_ptr<UIView>& view2,
                                                                  NSLayoutAttribute attr2, CGFloat multiplier,
                                                                  CGFloat constant);

    std::shared_ptr<UIView> firstItem() const { return first_.lock(); }
    NSLayoutAttribute firstAttribute() const { return firstAttribute_; }
    NSLayoutRelation relation() const { return relation_; }
    std::shared_ptr<UIView> secondItem() const { return second_.lock(); }
    NSLayoutAttribute secondAttribute() const { return secondAttribute_; }
    CGFloat multiplier() const { return multiplier_; }

    CGFloat constant() const { return constant_; }
    // Asks the view it is installed on for a new layout pass.
    void setConstant(CGFloat constant);
    float priority() const { return priority_; }
    void setPriority(float priority) { priority_ = priority; }
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    // Installed on a view.
    bool isActive() const { return owner_.lock() != nullptr; }
    // Activating installs it on the items' nearest common ancestor; deactivating
    // removes it from the view it is installed on.
    void setActive(bool active);
    // The view it is installed on, or null.
    std::shared_ptr<UIView> owningView() const { return owner_.lock(); }

    // "first.attr = 1.5 x second.attr + 30 (id)" for logs.
    std::string description() const;

private:
    friend class UIView;
    std::weak_ptr<UIView> first_, second_;
    NSLayoutAttribute firstAttribute_ = NSLayoutAttribute::NotAnAttribute;
    NSLayoutAttribute secondAttribute_ = NSLayoutAttribute::NotAnAttribute;
    NSLayoutRelation relation_ = NSLayoutRelation::Equal;
    CGFloat multiplier_ = 1;
    CGFloat constant_ = 0;
    float priority_ = UILayoutPriorityRequired;
    std::string identifier_;
    std::weak_ptr<UIView> owner_;
};

}  // namespace UIKit

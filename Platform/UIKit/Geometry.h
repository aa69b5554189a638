#pragma once
// Points, sizes, rectangles, edge insets and affine transforms, in points, with the
// origin at the top left and y growing downwards (the screen's coordinates).

#include <string>

namespace UIKit {

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0, y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    CGFloat width = 0, height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;

    CGFloat minX() const;
    CGFloat midX() const;
    CGFloat maxX() const;
    CGFloat minY() const;
    CGFloat midY() const;
    CGFloat maxY() const;
    CGFloat width() const;   // never negative
    CGFloat height() const;  // never negative
    CGPoint center() const { return {midX(), midY()}; }
    // The same rectangle with a non-negative width and height.
    CGRect standardized() const;
    bool isEmpty() const;
    // Half-open: the right and bottom edges are outside.
    bool contains(CGPoint point) const;
    bool intersects(const CGRect& other) const;
    CGRect intersection(const CGRect& other) const;  // empty (zero) when they do not meet
    CGRect unionWith(const CGRect& other) const;
    CGRect insetBy(CGFloat dx, CGFloat dy) const;
    CGRect offsetBy(CGFloat dx, CGFloat dy) const;
    bool operator==(const CGRect&) const = default;
};

inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return {w, h}; }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return {{x, y}, {w, h}}; }
inline constexpr CGRect CGRectZero{};

struct UIEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const UIEdgeInsets&) const = default;
};
inline UIEdgeInsets UIEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) {
    return {top, left, bottom, right};
}
CGRect UIEdgeInsetsInsetRect(const CGRect& rect, const UIEdgeInsets& insets);

// x' = a x + c y + tx, y' = b x + d y + ty.
struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static CGAffineTransform identity() { return {}; }
    static CGAffineTransform makeTranslation(CGFloat tx, CGFloat ty);
    static CGAffineTransform makeScale(CGFloat sx, CGFloat sy);
    // Positive angles (radians) turn clockwise on the screen.
    static CGAffineTransform makeRotation(CGFloat angle);

    bool isIdentity() const { return *this == CGAffineTransform{}; }
    // This transform, then `then`.
    CGAffineTransform concat(const CGAffineTransform& then) const;
    // The identity when this transform cannot be inverted.
    CGAffineTransform inverted() const;
    CGPoint apply(CGPoint p) const;
    // The bounding box of the transformed rectangle.
    CGRect apply(const CGRect& r) const;
    bool operator==(const CGAffineTransform&) const = default;
};

// "(x,y,w,h)" with at most two decimals and no trailing zeros: "(0,20,375,44)".
std::string describe(const CGRect& rect);
std::string describe(CGPoint point);
// A number with at most two decimals and no trailing zeros ("133.33", "40", "-0.5").
std::string formatNumber(CGFloat value);

}  // namespace UIKit

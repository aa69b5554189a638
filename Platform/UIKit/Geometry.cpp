/*
 * Implements rectangle and affine-transform arithmetic and short text forms of rectangles and
 * points. Most rectangle queries go through standardized, so a rectangle with a negative width or
 * height behaves as the same area with positive sizes; transforms map a point as x' = a·x + c·y +
 * tx, y' = b·x + d·y + ty.
 */
#include "Platform/UIKit/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace UIKit {

CGRect CGRect::standardized() const {
    CGRect r = *this;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

CGFloat CGRect::minX() const { return standardized().origin.x; }
CGFloat CGRect::minY() const { return standardized().origin.y; }
CGFloat CGRect::maxX() const { return minX() + width(); }
CGFloat CGRect::maxY() const { return minY() + height(); }
CGFloat CGRect::midX() const { return minX() + width() / 2; }
CGFloat CGRect::midY() const { return minY() + height() / 2; }
// Absolute values, so width and height agree with the standardized rectangle.
CGFloat CGRect::width() const { return std::fabs(size.width); }
CGFloat CGRect::height() const { return std::fabs(size.height); }

// A zero-width or zero-height rectangle counts as empty, so it contains no point and intersects
// nothing.
bool CGRect::isEmpty() const { return width() <= 0 || height() <= 0; }

bool CGRect::contains(CGPoint p) const {
    if (isEmpty()) return false;
    // Half-open: the min edges are inside and the max edges are not, e.g. (0,0,10,10) contains
    // (0,0) but not (10,5).
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool CGRect::intersects(const CGRect& o) const { return !intersection(o).isEmpty(); }

CGRect CGRect::intersection(const CGRect& o) const {
    const CGFloat x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    const CGFloat x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    // Rectangles that only touch or do not overlap give the zero rectangle.
    if (x1 <= x0 || y1 <= y0) return {};
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRect::unionWith(const CGRect& o) const {
    // An empty side is ignored, so a union with a zero rectangle gives the other one rather than
    // stretching it to the origin.
    if (isEmpty()) return o.standardized();
    if (o.isEmpty()) return standardized();
    const CGFloat x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
    const CGFloat x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRect::insetBy(CGFloat dx, CGFloat dy) const {
    CGRect r = standardized();
    // Insets shrink the size but never below zero, e.g. (0,0,10,10) inset by 6 gives (6,6,0,0).
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, std::max(0.0, r.size.width - 2 * dx),
                      std::max(0.0, r.size.height - 2 * dy));
}

CGRect CGRect::offsetBy(CGFloat dx, CGFloat dy) const {
    return CGRectMake(origin.x + dx, origin.y + dy, size.width, size.height);
}

CGRect UIEdgeInsetsInsetRect(const CGRect& rect, const UIEdgeInsets& in) {
    CGRect r = rect.standardized();
    return CGRectMake(r.origin.x + in.left, r.origin.y + in.top,
                      std::max(0.0, r.size.width - in.left - in.right),
                      std::max(0.0, r.size.height - in.top - in.bottom));
}

CGAffineTransform CGAffineTransform::makeTranslation(CGFloat tx, CGFloat ty) { return {1, 0, 0, 1, tx, ty}; }
CGAffineTransform CGAffineTransform::makeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
CGAffineTransform CGAffineTransform::makeRotation(CGFloat angle) {
    const CGFloat c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

// Applies this transform first, then t: the result maps p to t.apply(this->apply(p)).
CGAffineTransform CGAffineTransform::concat(const CGAffineTransform& t) const {
    return {a * t.a + b * t.c,           a * t.b + b * t.d,           c * t.a + d * t.c,
            c * t.b + d * t.d,           tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

CGAffineTransform CGAffineTransform::inverted() const {
    const CGFloat det = a * d - b * c;
    // A determinant near zero has no inverse; a value-initialized transform is returned instead.
    if (std::fabs(det) < 1e-12) return {};
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

CGPoint CGAffineTransform::apply(CGPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

// The bounding box of the four transformed corners, e.g. a quarter-turn rotation of (0,0,2,1)
// gives (-1,0,1,2).
CGRect CGAffineTransform::apply(const CGRect& rect) const {
    const CGRect r = rect.standardized();
    const CGPoint pts[4] = {apply(CGPoint{r.minX(), r.minY()}), apply(CGPoint{r.maxX(), r.minY()}),
                            apply(CGPoint{r.minX(), r.maxY()}), apply(CGPoint{r.maxX(), r.maxY()})};
    CGFloat x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const auto& p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

std::string formatNumber(CGFloat value) {
    // Rounds to two places, then trims trailing zeros and a bare point, e.g. 1.50 gives "1.5",
    // 2.004 gives "2" and -0.001 gives "0".
    double rounded = std::round(value * 100.0) / 100.0;
    // The equality also holds for -0.0, and assigning 0 replaces it with +0.0 so snprintf prints
    // no sign.
    if (rounded == 0) rounded = 0;  // no "-0"
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", rounded);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string describe(const CGRect& r) {
    return "(" + formatNumber(r.origin.x) + "," + formatNumber(r.origin.y) + "," + formatNumber(r.size.width) +
           "," + formatNumber(r.size.height) + ")";
}

std::string describe(CGPoint p) { return "(" + formatNumber(p.x) + "," + formatNumber(p.y) + ")"; }

}  // namespace UIKit

#pragma once
// Paths of lines, arcs and curves, for shape layers and for views' own drawing.
// A value type.

#include <variant>
#include <vector>

#include "Platform/UIKit/Geometry.h"

typedef struct _cairo cairo_t;

namespace UIKit {

enum class CGLineCap { Butt, Round, Square };
enum class CGLineJoin { Miter, Round, Bevel };

// Corners of a rectangle, combined with |.
enum UIRectCorner : unsigned {
    UIRectCornerTopLeft = 1 << 0,
    UIRectCornerTopRight = 1 << 1,
    UIRectCornerBottomLeft = 1 << 2,
    UIRectCornerBottomRight = 1 << 3,
    UIRectCornerAllCorners = ~0u,
};

class UIBezierPath {
public:
    static UIBezierPath bezierPath() { return {}; }
    static UIBezierPath bezierPathWithRect(const CGRect& rect);
    static UIBezierPath bezierPathWithOvalInRect(const CGRect& rect);
    static UIBezierPath bezierPathWithRoundedRect(const CGRect& rect, CGFloat cornerRadius);
    // The rectangle with only `corners` rounded, each by `radii` (across, down; each
    // at most half the rectangle's side); the others stay square.
    static UIBezierPath bezierPathWithRoundedRectByRoundingCornersCornerRadii(const CGRect& rect, unsigned corners,
                                                                              CGSize radii);
    // Angles in radians; clockwise as seen on the screen.
    static UIBezierPath bezierPathWithArcCenter(CGPoint center, CGFloat radius, CGFloat startAngle,
                                                CGFloat endAngle, bool clockwise);

    void moveToPoint(CGPoint p);
    void addLineToPoint(CGPoint p);
    void addCurveToPoint(CGPoint end, CGPoint control1, CGPoint control2);
    // Joins the current point to the arc's start with a line, as the platform does.
    void addArcWithCenter(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    void closePath();
    void appendPath(const UIBezierPath& other);
    void removeAllPoints() { elements_.clear(); }

    bool isEmpty() const { return elements_.empty(); }
    // The smallest rectangle holding every point and control point.
    CGRect bounds() const;
    // Whether the point lies inside the filled path (non-zero winding).
    bool containsPoint(CGPoint p) const;

    CGFloat lineWidth() const { return lineWidth_; }
    void setLineWidth(CGFloat w) { lineWidth_ = w; }
    CGLineCap lineCapStyle() const { return lineCap_; }
    void setLineCapStyle(CGLineCap cap) { lineCap_ = cap; }
    CGLineJoin lineJoinStyle() const { return lineJoin_; }
    void setLineJoinStyle(CGLineJoin join) { lineJoin_ = join; }

    // Draw into the current graphics context with its colours and this path's width.
    void fill() const;
    void stroke() const;

    // Adds the path to a cairo context's current path.
    void addToCairo(cairo_t* cr) const;

    struct MoveTo { CGPoint p; };
    struct LineTo { CGPoint p; };
    struct CurveTo { CGPoint c1, c2, p; };
    struct Arc { CGPoint center; CGFloat radius, start, end; bool clockwise; };
    struct Close {};
    using Element = std::variant<MoveTo, LineTo, CurveTo, Arc, Close>;
    const std::vector<Element>& elements() const { return elements_; }

private:
    std::vector<Element> elements_;
    CGFloat lineWidth_ = 1.0;
    CGLineCap lineCap_ = CGLineCap::Butt;
    CGLineJoin lineJoin_ = CGLineJoin::Miter;
};

}  // namespace UIKit

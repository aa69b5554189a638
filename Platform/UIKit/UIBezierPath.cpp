/*
 * Builds paths as a list of move, line, curve, arc and close elements and replays them into cairo.
 * The factory functions assemble common shapes from the same append calls a caller uses.
 * addToCairo turns each element into the matching cairo call, and containsPoint, fill and stroke
 * all rely on it, either directly or through the graphics context. The shape factories first
 * standardize their rectangle, so a negative width or height gives the same shape as the positive
 * rectangle.
 */
#include "Platform/UIKit/UIBezierPath.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "Platform/UIKit/CGContext.h"

namespace UIKit {

namespace {
// Control-point distance that makes four cubic curves a circle.
constexpr CGFloat kKappa = 0.5522847498;
}  // namespace

UIBezierPath UIBezierPath::bezierPathWithRect(const CGRect& rect) {
    const CGRect r = rect.standardized();
    UIBezierPath p;
    p.moveToPoint({r.minX(), r.minY()});
    p.addLineToPoint({r.maxX(), r.minY()});
    p.addLineToPoint({r.maxX(), r.maxY()});
    p.addLineToPoint({r.minX(), r.maxY()});
    p.closePath();
    return p;
}

UIBezierPath UIBezierPath::bezierPathWithOvalInRect(const CGRect& rect) {
    const CGRect r = rect.standardized();
    // The ellipse is four cubic segments, one per quadrant, each control point kKappa times the
    // radius from its segment's end along the tangent.
    const CGFloat rx = r.width() / 2, ry = r.height() / 2, cx = r.midX(), cy = r.midY();
    const CGFloat kx = rx * kKappa, ky = ry * kKappa;
    UIBezierPath p;
    // Starting at the rightmost point and passing the bottom first is clockwise on screen, since y
    // grows downward.
    p.moveToPoint({cx + rx, cy});
    p.addCurveToPoint({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
    p.addCurveToPoint({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
    p.addCurveToPoint({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
    p.addCurveToPoint({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
    p.closePath();
    return p;
}

UIBezierPath UIBezierPath::bezierPathWithRoundedRect(const CGRect& rect, CGFloat cornerRadius) {
    const CGRect r = rect.standardized();
    // A 100 x 20 rectangle asked for radius 15 gets 10, giving fully round ends.
    const CGFloat radius = std::clamp(cornerRadius, 0.0, std::min(r.width(), r.height()) / 2);
    // A zero or negative radius yields a plain rectangle rather than degenerate arcs.
    if (radius <= 0) return bezierPathWithRect(r);
    UIBezierPath p;
    // Each arc call also adds a line from the current point to the arc's start; those lines are
    // the four straight edges.
    p.moveToPoint({r.minX() + radius, r.minY()});
    p.addArcWithCenter({r.maxX() - radius, r.minY() + radius}, radius, -M_PI / 2, 0, true);
    p.addArcWithCenter({r.maxX() - radius, r.maxY() - radius}, radius, 0, M_PI / 2, true);
    p.addArcWithCenter({r.minX() + radius, r.maxY() - radius}, radius, M_PI / 2, M_PI, true);
    p.addArcWithCenter({r.minX() + radius, r.minY() + radius}, radius, M_PI, 3 * M_PI / 2, true);
    p.closePath();
    return p;
}

UIBezierPath UIBezierPath::bezierPathWithRoundedRectByRoundingCornersCornerRadii(const CGRect& rect,
                                                                                unsigned corners, CGSize radii) {
    const CGRect r = rect.standardized();
    // The radii are clamped separately, to half the width and half the height, so corners may be
    // elliptical.
    const CGFloat rx = std::clamp(radii.width, 0.0, r.width() / 2);
    const CGFloat ry = std::clamp(radii.height, 0.0, r.height() / 2);
    // If either radius clamps to zero no corner can curve, so all four stay square.
    if (rx <= 0 || ry <= 0) return bezierPathWithRect(r);
    // Each corner as (dx, dy) of its radii, zero where it stays square.
    auto radius = [&](unsigned corner) { return (corners & corner) ? CGSize{rx, ry} : CGSize{}; };
    const CGSize tl = radius(UIRectCornerTopLeft), tr = radius(UIRectCornerTopRight);
    const CGSize bl = radius(UIRectCornerBottomLeft), br = radius(UIRectCornerBottomRight);
    UIBezierPath p;
    // Clockwise on the screen, each rounded corner a quarter ellipse.
    p.moveToPoint({r.minX() + tl.width, r.minY()});
    // A square corner has zero radii, so the edge runs straight into it and its curve is skipped:
    // with TopLeft | BottomRight, the top edge ends exactly at the top-right corner.
    p.addLineToPoint({r.maxX() - tr.width, r.minY()});
    if (tr.width > 0) {
        // The control points lie on the two edges meeting at the corner, (1 - kKappa) times the
        // radius from the corner itself.
        p.addCurveToPoint({r.maxX(), r.minY() + tr.height}, {r.maxX() - tr.width * (1 - kKappa), r.minY()},
                          {r.maxX(), r.minY() + tr.height * (1 - kKappa)});
    }
    p.addLineToPoint({r.maxX(), r.maxY() - br.height});
    if (br.width > 0) {
        p.addCurveToPoint({r.maxX() - br.width, r.maxY()}, {r.maxX(), r.maxY() - br.height * (1 - kKappa)},
                          {r.maxX() - br.width * (1 - kKappa), r.maxY()});
    }
    p.addLineToPoint({r.minX() + bl.width, r.maxY()});
    if (bl.width > 0) {
        p.addCurveToPoint({r.minX(), r.maxY() - bl.height}, {r.minX() + bl.width * (1 - kKappa), r.maxY()},
                          {r.minX(), r.maxY() - bl.height * (1 - kKappa)});
    }
    p.addLineToPoint({r.minX(), r.minY() + tl.height});
    if (tl.width > 0) {
        p.addCurveToPoint({r.minX() + tl.width, r.minY()}, {r.minX(), r.minY() + tl.height * (1 - kKappa)},
                          {r.minX() + tl.width * (1 - kKappa), r.minY()});
    }
    p.closePath();
    return p;
}

UIBezierPath UIBezierPath::bezierPathWithArcCenter(CGPoint center, CGFloat radius, CGFloat start, CGFloat end,
                                                   bool clockwise) {
    UIBezierPath p;
    p.addArcWithCenter(center, radius, start, end, clockwise);
    return p;
}

void UIBezierPath::moveToPoint(CGPoint p) { elements_.push_back(MoveTo{p}); }
void UIBezierPath::addLineToPoint(CGPoint p) { elements_.push_back(LineTo{p}); }
// The end point comes first in the arguments, but the element stores control points first, in
// cairo_curve_to's order.
void UIBezierPath::addCurveToPoint(CGPoint end, CGPoint c1, CGPoint c2) { elements_.push_back(CurveTo{c1, c2, end}); }
void UIBezierPath::addArcWithCenter(CGPoint center, CGFloat radius, CGFloat start, CGFloat end, bool clockwise) {
    elements_.push_back(Arc{center, radius, start, end, clockwise});
}
void UIBezierPath::closePath() { elements_.push_back(Close{}); }
void UIBezierPath::appendPath(const UIBezierPath& other) {
    // Only the elements are appended; this path keeps its own line width, cap and join.
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

void UIBezierPath::addToCairo(cairo_t* cr) const {
    for (const auto& element : elements_) {
        std::visit(
            [cr](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, MoveTo>) {
                    cairo_move_to(cr, e.p.x, e.p.y);
                } else if constexpr (std::is_same_v<T, LineTo>) {
                    cairo_line_to(cr, e.p.x, e.p.y);
                } else if constexpr (std::is_same_v<T, CurveTo>) {
                    cairo_curve_to(cr, e.c1.x, e.c1.y, e.c2.x, e.c2.y, e.p.x, e.p.y);
                } else if constexpr (std::is_same_v<T, Arc>) {
                    // cairo_arc sweeps toward increasing angles, which with y pointing down is
                    // clockwise on screen; cairo_arc_negative sweeps the other way.
                    if (e.clockwise) {
                        cairo_arc(cr, e.center.x, e.center.y, e.radius, e.start, e.end);
                    } else {
                        cairo_arc_negative(cr, e.center.x, e.center.y, e.radius, e.start, e.end);
                    }
                } else {
                    // Only Close reaches this branch, since the other four alternatives are
                    // handled above.
                    cairo_close_path(cr);
                }
            },
            element);
    }
}

CGRect UIBezierPath::bounds() const {
    bool any = false;
    CGFloat x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto add = [&](CGPoint p) {
        // The first point seeds the box, so the zero start values cannot pull it toward the
        // origin.
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
            return;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    };
    for (const auto& element : elements_) {
        if (auto m = std::get_if<MoveTo>(&element)) add(m->p);
        if (auto l = std::get_if<LineTo>(&element)) add(l->p);
        // Control points are counted, so a curved path can give a box larger than its drawn
        // outline.
        if (auto c = std::get_if<CurveTo>(&element)) {
            add(c->c1);
            add(c->c2);
            add(c->p);
        }
        if (auto a = std::get_if<Arc>(&element)) {
            // An arc adds the square round its whole circle whatever its angles, so even a quarter
            // arc widens the box by the full radius both ways.
            add({a->center.x - a->radius, a->center.y - a->radius});
            add({a->center.x + a->radius, a->center.y + a->radius});
        }
    }
    // A path with no points gives the zero rectangle; Close adds no point.
    return any ? CGRectMake(x0, y0, x1 - x0, y1 - y0) : CGRect{};
}

bool UIBezierPath::containsPoint(CGPoint p) const {
    // The 1 x 1 surface only supplies a context to build the path in; cairo_in_fill tests the
    // path's geometry.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    addToCairo(cr);
    const bool inside = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return inside;
}

void UIBezierPath::fill() const {
    // Without a current graphics context, fill and stroke do nothing.
    if (CGContext* ctx = UIGraphicsGetCurrentContext()) ctx->fillPath(*this);
}

void UIBezierPath::stroke() const {
    if (CGContext* ctx = UIGraphicsGetCurrentContext()) ctx->strokePath(*this);
}

}  // namespace UIKit

/*
 * Implements the graphics context over cairo, plus process-wide stacks of current contexts and
 * image contexts. Fill and stroke colours live in a state stack kept beside cairo's own save
 * stack, so saveGState and restoreGState must pair; transforms, clip, line width and cap live in
 * cairo. The alpha is a plain field, not saved with the state, that scales each colour, image and
 * text as it is drawn. An image context owns a cairo context drawing into a new image and keeps
 * its CGContext current until ended.
 */
#include "Platform/UIKit/CGContext.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIScreen.h"

namespace UIKit {

CGContext::CGContext(cairo_t* cr) : cr_(cr) {}

void CGContext::saveGState() {
    cairo_save(cr_);
    // Pushes a copy of the current colours so later set calls change only the new top.
    state_.push_back(state_.back());
}

void CGContext::restoreGState() {
    // The bottom entry is never popped, so fillColor() always has a state to read; an unmatched
    // restore warns and leaves cairo untouched as well.
    if (state_.size() <= 1) {
        ZLOG_WARN("Graphics state restored more often than saved");
        return;
    }
    cairo_restore(cr_);
    state_.pop_back();
}

void CGContext::setFillColor(const UIColor& color) { state_.back().fill = color; }
void CGContext::setStrokeColor(const UIColor& color) { state_.back().stroke = color; }
void CGContext::setLineWidth(CGFloat width) { cairo_set_line_width(cr_, width); }
// Not part of the saved state: it stays in force across restoreGState until set again.
void CGContext::setAlpha(CGFloat alpha) { alpha_ = alpha; }

void CGContext::setLineCap(CGLineCap cap) {
    switch (cap) {
        case CGLineCap::Butt: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT); break;
        case CGLineCap::Round: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND); break;
        case CGLineCap::Square: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE); break;
    }
}

void CGContext::translate(CGFloat dx, CGFloat dy) { cairo_translate(cr_, dx, dy); }
void CGContext::scale(CGFloat sx, CGFloat sy) { cairo_scale(cr_, sx, sy); }
void CGContext::rotate(CGFloat angle) { cairo_rotate(cr_, angle); }
void CGContext::concat(const CGAffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

void CGContext::beginPath() { cairo_new_path(cr_); }
void CGContext::moveToPoint(CGPoint p) { cairo_move_to(cr_, p.x, p.y); }
void CGContext::addLineToPoint(CGPoint p) { cairo_line_to(cr_, p.x, p.y); }
// clockwise maps to cairo_arc, which sweeps with increasing angle, and counter-clockwise to
// cairo_arc_negative.
void CGContext::addArc(CGPoint c, CGFloat r, CGFloat a0, CGFloat a1, bool clockwise) {
    if (clockwise) {
        cairo_arc(cr_, c.x, c.y, r, a0, a1);
    } else {
        cairo_arc_negative(cr_, c.x, c.y, r, a0, a1);
    }
}
void CGContext::addRect(const CGRect& rect) {
    // Standardizing turns a negative size into a positive one from the opposite corner, e.g.
    // (10,10,-4,6) becomes (6,10,4,6).
    const CGRect r = rect.standardized();
    cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
}
void CGContext::addEllipseInRect(const CGRect& rect) { UIBezierPath::bezierPathWithOvalInRect(rect).addToCairo(cr_); }
void CGContext::addPath(const UIBezierPath& path) { path.addToCairo(cr_); }
void CGContext::closePath() { cairo_close_path(cr_); }

void CGContext::useColor(const UIColor& c) {
    // Source alpha is the colour's alpha times the context alpha, e.g. 0.5 at context alpha 0.4
    // draws at 0.2.
    cairo_set_source_rgba(cr_, c.red(), c.green(), c.blue(), c.alpha() * alpha_);
}

// cairo_stroke and cairo_fill consume the path, so each call draws it once.
void CGContext::strokePath() {
    useColor(state_.back().stroke);
    cairo_stroke(cr_);
}

void CGContext::fillPath() {
    useColor(state_.back().fill);
    cairo_fill(cr_);
}

void CGContext::fillRect(const CGRect& rect) {
    beginPath();
    addRect(rect);
    fillPath();
}

void CGContext::strokeRect(const CGRect& rect) {
    beginPath();
    addRect(rect);
    strokePath();
}

// The clear operator inside its own cairo save makes the rectangle transparent whatever the
// colours or alpha, and the operator does not outlive the call.
void CGContext::clearRect(const CGRect& rect) {
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    addRect(rect);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void CGContext::fillEllipseInRect(const CGRect& rect) {
    beginPath();
    addEllipseInRect(rect);
    fillPath();
}

void CGContext::strokeEllipseInRect(const CGRect& rect) {
    beginPath();
    addEllipseInRect(rect);
    strokePath();
}

void CGContext::fillPath(const UIBezierPath& path) {
    beginPath();
    path.addToCairo(cr_);
    fillPath();
}

// Width, cap and join are set inside a cairo save, so they do not change the context's own
// settings for later strokes.
void CGContext::strokePath(const UIBezierPath& path) {
    cairo_save(cr_);
    cairo_set_line_width(cr_, path.lineWidth());
    switch (path.lineCapStyle()) {
        case CGLineCap::Butt: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT); break;
        case CGLineCap::Round: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND); break;
        case CGLineCap::Square: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE); break;
    }
    switch (path.lineJoinStyle()) {
        case CGLineJoin::Miter: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER); break;
        case CGLineJoin::Round: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND); break;
        case CGLineJoin::Bevel: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL); break;
    }
    beginPath();
    path.addToCairo(cr_);
    strokePath();
    cairo_restore(cr_);
}

// The clip intersects earlier clips and lasts until a restoreGState undoes it.
void CGContext::clipToRect(const CGRect& rect) {
    beginPath();
    addRect(rect);
    cairo_clip(cr_);
}

void CGContext::drawImage(const CGRect& rect, const UIImage& image, CGFloat alpha) {
    if (image.CGImage()) drawImage(rect, *image.CGImage(), alpha);
}

void CGContext::drawImage(const CGRect& rect, const CoreGraphics::Image& image, CGFloat alpha) {
    const CGRect r = rect.standardized();
    // An empty rectangle or a picture of no pixels draws nothing, which also keeps the scale below
    // from dividing by zero.
    if (r.isEmpty() || image.width() <= 0 || image.height() <= 0) return;
    cairo_save(cr_);
    cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
    cairo_clip(cr_);
    cairo_translate(cr_, r.minX(), r.minY());
    // Maps the picture's pixels onto the rectangle, e.g. a 100x50 picture into a 200x200 rectangle
    // scales by 2 across and 4 down.
    cairo_scale(cr_, r.width() / image.width(), r.height() / image.height());
    cairo_set_source_surface(cr_, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    // Filtering an enlarged picture samples past its edges: repeat the edge pixels
    // there (the clip keeps them inside the rectangle) instead of fading to nothing.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr_, alpha * alpha_);
    cairo_restore(cr_);
}

void CGContext::drawText(const std::string& text, const CGRect& rect, const UIFont& font, const UIColor& color,
                         NSTextAlignment alignment, int numberOfLines, TextDrawing::VerticalPlacement placement) {
    // The context alpha is folded into the text colour before TextDrawing draws it.
    TextDrawing::draw(cr_, text, rect, font, color.colorWithAlphaComponent(color.alpha() * alpha_), alignment,
                      numberOfLines, placement);
}

// ---- the current context ----

namespace {

struct ImageContext {
    std::shared_ptr<CoreGraphics::Image> image;
    cairo_t* cr = nullptr;
    std::unique_ptr<CGContext> context;
};

// Raw pointers: this stack owns nothing, so a pushed context must outlive its entry; image
// contexts own theirs in imageContexts.
std::vector<CGContext*>& contextStack() {
    static std::vector<CGContext*> stack;
    return stack;
}

std::vector<ImageContext>& imageContexts() {
    static std::vector<ImageContext> stack;
    return stack;
}

}  // namespace

CGContext* UIGraphicsGetCurrentContext() {
    auto& stack = contextStack();
    return stack.empty() ? nullptr : stack.back();
}

void UIGraphicsPushContext(CGContext* context) { contextStack().push_back(context); }

void UIGraphicsPopContext() {
    auto& stack = contextStack();
    if (stack.empty()) {
        ZLOG_WARN("Graphics context popped more often than pushed");
        return;
    }
    stack.pop_back();
}

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, double scale) {
    // A scale of zero or less falls back to the main screen's scale.
    if (scale <= 0) scale = UIScreen::mainScreen()->scale();
    // Pixel size rounds up and is at least 1, e.g. 10.2 points at scale 2 gives 21 pixels; a zero
    // size still makes a 1x1 image.
    const int w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
    ImageContext entry;
    entry.image = CoreGraphics::Image::create(w, h, scale);
    // A failed entry is still pushed, with no context, so the matching UIGraphicsEndImageContext
    // pops it and keeps the pairing; nothing becomes current.
    if (!entry.image) {
        ZLOG_ERROR("Fail to begin an image context of {}x{}", size.width, size.height);
        imageContexts().push_back(std::move(entry));
        return;
    }
    entry.cr = cairo_create(entry.image->surface());
    cairo_scale(entry.cr, scale, scale);
    if (opaque) {
        cairo_set_source_rgb(entry.cr, 1, 1, 1);
        cairo_paint(entry.cr);
    }
    // The CGContext lives on the heap, so the pointer pushed as current stays valid when the entry
    // is moved into the vector.
    entry.context = std::make_unique<CGContext>(entry.cr);
    UIGraphicsPushContext(entry.context.get());
    imageContexts().push_back(std::move(entry));
}

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1.0); }

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
    auto& stack = imageContexts();
    // Reads only the innermost image context, even when another context was pushed above it.
    if (stack.empty() || !stack.back().image) return nullptr;
    auto& entry = stack.back();
    cairo_surface_flush(entry.image->surface());
    // A copy, so that later drawing does not change the image handed out.
    const int w = entry.image->width(), h = entry.image->height();
    auto copy = CoreGraphics::Image::create(w, h, entry.image->scale());
    if (!copy) return nullptr;
    cairo_t* cr = cairo_create(copy->surface());
    cairo_set_source_surface(cr, entry.image->surface(), 0, 0);
    // SOURCE replaces the blank copy's pixels outright, alpha included, instead of blending over
    // them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy->surface());
    return std::make_shared<UIImage>(std::move(copy), entry.image->scale());
}

void UIGraphicsEndImageContext() {
    auto& stack = imageContexts();
    if (stack.empty()) {
        ZLOG_WARN("Image context ended that was never begun");
        return;
    }
    auto& entry = stack.back();
    if (entry.context) {
        auto& contexts = contextStack();
        // Searches from the top and removes only this context's nearest entry, so contexts pushed
        // after it stay even if not yet popped.
        auto it = std::find(contexts.rbegin(), contexts.rend(), entry.context.get());
        if (it != contexts.rend()) contexts.erase(std::next(it).base());
    }
    if (entry.cr) cairo_destroy(entry.cr);
    stack.pop_back();
}

}  // namespace UIKit

#include "Platform/UIKit/TextDrawing.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "Platform/Foundation/RunLoop.h"

namespace UIKit::TextDrawing {

namespace {

// The main font first, then fonts with Chinese glyphs (Debian's fonts-wqy-microhei,
// which scripts/bootstrap installs, or the Noto and Droid ones); fontconfig falls back
// further for any character none of them has.
constexpr const char* kFontFamily =
    "DejaVu Sans, WenQuanYi Micro Hei, Noto Sans CJK SC, Droid Sans Fallback, Sans";

std::optional<Watch> gWatch;

std::string lowercase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

PangoFontDescription* describeFont(const UIFont& font) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, kFontFamily);
    const std::string name = lowercase(font.fontName());
    PangoWeight weight = PANGO_WEIGHT_NORMAL;
    if (name.find("ultralight") != std::string::npos) {
        weight = PANGO_WEIGHT_ULTRALIGHT;
    } else if (name.find("thin") != std::string::npos) {
        weight = PANGO_WEIGHT_THIN;
    } else if (name.find("light") != std::string::npos) {
        weight = PANGO_WEIGHT_LIGHT;
    } else if (name.find("medium") != std::string::npos) {
        weight = PANGO_WEIGHT_MEDIUM;
    } else if (name.find("bold") != std::string::npos) {
        weight = PANGO_WEIGHT_BOLD;
    }
    pango_font_description_set_weight(desc, weight);
    if (name.find("italic") != std::string::npos || name.find("oblique") != std::string::npos) {
        pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
    }
    const double size = std::max(1.0, font.pointSize());
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    return desc;
}

// A scratch context for measuring, made on first use.
cairo_surface_t* gMeasuringSurface = nullptr;
cairo_t* gMeasuringContext = nullptr;

// Gives back the measuring context and pango's font map at exit, so that the fonts
// they matched are released rather than left behind (leak checkers report them
// otherwise).
void releaseFontsAtExit() {
    static const bool registered = [] {
        std::atexit([] {
            if (gMeasuringContext) cairo_destroy(gMeasuringContext);
            if (gMeasuringSurface) cairo_surface_destroy(gMeasuringSurface);
            gMeasuringContext = nullptr;
            gMeasuringSurface = nullptr;
            pango_cairo_font_map_set_default(nullptr);
        });
        return true;
    }();
    (void)registered;
}

}  // namespace

void prepareFonts() {
    // Making the default font map starts fontconfig's set-up on pango's "FcInit" thread.
    (void)pango_cairo_font_map_get_default();
}

namespace {

PangoLayout* makeLayout(cairo_t* cr, const std::string& text, const UIFont& font, CGFloat maxWidth,
                        int numberOfLines, CGFloat maxHeight) {
    releaseFontsAtExit();
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // Unhinted metrics, so that a text measures the same on the unscaled measuring
    // context as it draws on a scaled screen context (hinted advances differ with the
    // scale, and a label sized at one scale would be cut short at another).
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    pango_layout_context_changed(layout);
    PangoFontDescription* desc = describeFont(font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    if (maxWidth > 0) {
        pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // An ellipsizing layout with no height limit keeps to one line, so a text
        // with no line limit and no height to fill is left to wrap as far as it needs.
        int height = 0;
        if (numberOfLines > 0) {
            height = -numberOfLines;
        } else if (maxHeight > 0) {
            height = static_cast<int>(std::ceil(maxHeight * PANGO_SCALE));
        }
        if (height != 0) {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            pango_layout_set_height(layout, height);
        }
    }
    return layout;
}

cairo_t* measuringContext() {
    if (!gMeasuringContext) {
        releaseFontsAtExit();
        gMeasuringSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        gMeasuringContext = cairo_create(gMeasuringSurface);
    }
    return gMeasuringContext;
}

// A rectangle of the context's user space in its device pixels.
CGRect toDevice(cairo_t* cr, double x1, double y1, double x2, double y2) {
    double xs[] = {x1, x2, x1, x2}, ys[] = {y1, y1, y2, y2};
    for (int i = 0; i < 4; ++i) cairo_user_to_device(cr, &xs[i], &ys[i]);
    const double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    const double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

void tellWatch(cairo_t* cr, PangoLayout* layout, const std::string& text, const UIColor& color, const CGRect& box,
               CGPoint origin) {
    if (!gWatch->drawn) return;
    DrawnText drawn;
    drawn.text = text;
    drawn.color = color;
    drawn.box = toDevice(cr, box.minX(), box.minY(), box.maxX(), box.maxY());
    PangoRectangle ink;
    pango_layout_get_extents(layout, &ink, nullptr);
    if (ink.width > 0 && ink.height > 0) {
        const double x = origin.x + static_cast<double>(ink.x) / PANGO_SCALE;
        const double y = origin.y + static_cast<double>(ink.y) / PANGO_SCALE;
        drawn.ink = toDevice(cr, x, y, x + static_cast<double>(ink.width) / PANGO_SCALE,
                             y + static_cast<double>(ink.height) / PANGO_SCALE);
    }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    drawn.clip = toDevice(cr, x1, y1, x2, y2);
    drawn.surface = cairo_get_target(cr);
    drawn.ellipsized = pango_layout_is_ellipsized(layout);
    drawn.unknownGlyphs = pango_layout_get_unknown_glyphs_count(layout);
    gWatch->drawn(drawn);
}

}  // namespace

CGSize measure(const std::string& text, const UIFont& font, CGFloat maxWidth, int numberOfLines) {
    if (text.empty()) return {};
    PangoLayout* layout = makeLayout(measuringContext(), text, font, maxWidth, numberOfLines, 0);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    g_object_unref(layout);
    return {static_cast<CGFloat>(w) / PANGO_SCALE, static_cast<CGFloat>(h) / PANGO_SCALE};
}

void draw(cairo_t* cr, const std::string& text, const CGRect& rect, const UIFont& font, const UIColor& color,
          NSTextAlignment alignment, int numberOfLines, VerticalPlacement placement) {
    if (text.empty() || !cr || color.alpha() <= 0) return;
    const CGRect r = rect.standardized();
    PangoLayout* layout = makeLayout(cr, text, font, std::max(1.0, r.width()), numberOfLines, r.height());
    switch (alignment) {
        case NSTextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        case NSTextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
        case NSTextAlignment::Justified:
            pango_layout_set_justify(layout, TRUE);
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
            break;
        default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    const CGFloat textHeight = static_cast<CGFloat>(h) / PANGO_SCALE;
    CGFloat y = r.minY();
    if (placement == VerticalPlacement::Center) y += (r.height() - textHeight) / 2;
    if (gWatch) {
        tellWatch(cr, layout, text, color, r, {r.minX(), y});
    }
    const Glyphs glyphs = gWatch ? gWatch->glyphs : Glyphs::AsAsked;
    if (glyphs != Glyphs::Hidden) {
        const UIColor& shown = glyphs == Glyphs::Painted ? gWatch->paint : color;
        cairo_save(cr);
        cairo_set_source_rgba(cr, shown.red(), shown.green(), shown.blue(), color.alpha());
        cairo_move_to(cr, r.minX(), y);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
    }
    g_object_unref(layout);
}

void setWatch(std::optional<Watch> watch) {
    assert(Foundation::RunLoop::main().isCurrentThread());
    gWatch = std::move(watch);
}

}  // namespace UIKit::TextDrawing

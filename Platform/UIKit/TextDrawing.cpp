#include "Platform/UIKit/TextDrawing.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <cairo.h>
#include <pango/pangocairo.h>

namespace UIKit::TextDrawing {

namespace {

constexpr const char* kFontFamily = "DejaVu Sans, Noto Sans, Droid Sans Fallback, Sans";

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
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        if (numberOfLines == 1) {
            pango_layout_set_height(layout, -1);
        } else if (numberOfLines > 1) {
            pango_layout_set_height(layout, -numberOfLines);
        } else if (maxHeight > 0) {
            pango_layout_set_height(layout, static_cast<int>(maxHeight * PANGO_SCALE));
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
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
    cairo_move_to(cr, r.minX(), y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

}  // namespace UIKit::TextDrawing

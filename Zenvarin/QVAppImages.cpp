/*
 * Draws the app's fixed images with cairo and writes each as a PNG at twice its point size. Square
 * images come from specs() as a name, a side in points and a painter that draws in a unit square.
 * The passcode images come from passcodeSpecs() with their own width and height, and painters that
 * draw in points. writeAll walks both lists and hands each entry to writePNG or writeSizedPNG.
 * imageNames walks the same two lists, so the names it reports match the files written. The theme
 * colour is read from NWUtil each time a list is built.
 */
#include "Zenvarin/QVAppImages.h"

#include <cairo.h>

#include <cmath>
#include <functional>

#include "Platform/Foundation/Log.h"
#include "ProductCommon/NWUtil.h"

namespace {

// Pixels per point in every written file, matching the "@2x" suffix writeAll puts in the names; a
// 30-point tab image becomes 60 by 60 pixels.
constexpr double kScale = 2;
constexpr double kTabSize = 30;   // points
constexpr double kPadSize = 44;
constexpr double kIconSize = 60;
// 146/255 ≈ 0.573, used for all three channels of the unselected glyphs.
constexpr double kGrey = 146.0 / 255;

enum class Glyph { Lock, Setting, More };

struct Colour {
    double r, g, b;
};

// Takes only red, green and blue; the painters pass them to cairo_set_source_rgb, so the colour is
// drawn fully opaque.
Colour themeColour() {
    const auto theme = NWUtil::themeColor();
    return {theme.red, theme.green, theme.blue};
}

// A glyph centred in a unit square (0..1), drawn in the current source colour.
void drawGlyph(cairo_t* cr, Glyph glyph) {
    switch (glyph) {
        case Glyph::Lock:
            cairo_set_line_width(cr, 0.09);
            // The shackle: a half circle from the left point (0.3, 0.42) over the top (0.5, 0.22)
            // to the right point (0.7, 0.42), then the right leg down to the body's top edge at
            // 0.48.
            cairo_arc(cr, 0.5, 0.42, 0.2, M_PI, 2 * M_PI);
            cairo_line_to(cr, 0.7, 0.48);
            // move_to starts a separate piece for the left leg, so no line joins it to the right
            // leg.
            cairo_move_to(cr, 0.3, 0.48);
            cairo_line_to(cr, 0.3, 0.42);
            cairo_stroke(cr);
            // The body covers 0.2 to 0.8 across and 0.48 to 0.88 down, and is filled after the
            // shackle has been stroked.
            cairo_rectangle(cr, 0.2, 0.48, 0.6, 0.4);
            cairo_fill(cr);
            break;
        case Glyph::Setting: {
            const int teeth = 8;
            for (int i = 0; i < teeth; ++i) {
                const double a = 2 * M_PI * i / teeth;
                cairo_save(cr);
                cairo_translate(cr, 0.5, 0.5);
                cairo_rotate(cr, a);
                // Each tooth spans 0.22 to 0.42 from the centre, so its inner end lies under the
                // ring (radius 0.28) and the teeth merge with it.
                cairo_rectangle(cr, -0.07, -0.42, 0.14, 0.2);
                cairo_fill(cr);
                cairo_restore(cr);
            }
            // Even-odd filling of two circles leaves the inner one (radius 0.11) as a hole;
            // cairo_new_sub_path keeps the second arc from being joined to the first by a line.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_arc(cr, 0.5, 0.5, 0.28, 0, 2 * M_PI);
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0.5, 0.5, 0.11, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
        }
        case Glyph::More:
            for (int i = 0; i < 3; ++i) {
                // Dots at x = 0.2, 0.5 and 0.8, each of radius 0.1, so the outer ones reach 0.1
                // and 0.9.
                cairo_arc(cr, 0.2 + 0.3 * i, 0.5, 0.1, 0, 2 * M_PI);
                cairo_fill(cr);
            }
            break;
    }
}

using Painter = std::function<void(cairo_t*)>;

bool writePNG(const std::string& path, double points, const Painter& paint) {
    // Rounded to whole pixels: 44 points give 88 pixels.
    const int pixels = static_cast<int>(std::lround(points * kScale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    cairo_t* cr = cairo_create(surface);
    // Maps the unit square the painters use onto the whole pixel square.
    cairo_scale(cr, pixels, pixels);
    paint(cr);
    // Only the context is released here; the surface stays alive until it has been written.
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    // Only the PNG write status is checked and logged; false tells writeAll that an image failed.
    if (status != CAIRO_STATUS_SUCCESS) {
        ZLOG_ERROR("Fail to write image {}: {}", path, cairo_status_to_string(status));
        return false;
    }
    return true;
}

// Captures the glyph and colour by value, so the painter stays valid after specs() returns.
Painter glyphPainter(Glyph glyph, Colour colour) {
    return [glyph, colour](cairo_t* cr) {
        cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
        drawGlyph(cr, glyph);
    };
}

// The app icon: a white lock on a rounded square of the theme colour.
void paintAppIcon(cairo_t* cr) {
    const auto theme = themeColour();
    const double r = 0.22;
    cairo_new_sub_path(cr);
    cairo_arc(cr, 1 - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, 1 - r, 1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, 1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, theme.r, theme.g, theme.b);
    cairo_fill(cr);
    // Maps the glyph's unit square to the middle 0.2 to 0.8 of the icon; the lock's line width
    // shrinks by the same 0.6.
    cairo_translate(cr, 0.2, 0.2);
    cairo_scale(cr, 0.6, 0.6);
    cairo_set_source_rgb(cr, 1, 1, 1);
    drawGlyph(cr, Glyph::Lock);
}

// The protected-apps grid's add button: a plus in a ring, in the theme colour.
void paintAddAppButton(cairo_t* cr) {
    const auto theme = themeColour();
    cairo_set_source_rgb(cr, theme.r, theme.g, theme.b);
    cairo_set_line_width(cr, 0.06);
    // A ring of radius 0.44 with line width 0.06, so its outer edge reaches 0.47 from the centre
    // and stays inside the image.
    cairo_arc(cr, 0.5, 0.5, 0.44, 0, 2 * M_PI);
    cairo_stroke(cr);
    // Two crossing bars of 0.48 by 0.06, both centred at 0.5, form the plus; a single fill covers
    // both.
    cairo_rectangle(cr, 0.47, 0.26, 0.06, 0.48);
    cairo_rectangle(cr, 0.26, 0.47, 0.48, 0.06);
    cairo_fill(cr);
}

// The icon of an app that has none: a light grey rounded square.
void paintDefaultAppIcon(cairo_t* cr) {
    const double r = 0.22;
    cairo_new_sub_path(cr);
    cairo_arc(cr, 1 - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, 1 - r, 1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, 1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
    cairo_fill(cr);
}

// The More screen's heart button: a heart in the theme colour.
void paintHeart(cairo_t* cr) {
    const auto theme = themeColour();
    // Starts at the bottom tip, goes up the left lobe to the dip at (0.5, 0.28), then down the
    // right lobe back to the tip.
    cairo_move_to(cr, 0.5, 0.86);
    cairo_curve_to(cr, 0.12, 0.6, 0.02, 0.38, 0.14, 0.22);
    cairo_curve_to(cr, 0.26, 0.08, 0.44, 0.12, 0.5, 0.28);
    cairo_curve_to(cr, 0.56, 0.12, 0.74, 0.08, 0.86, 0.22);
    cairo_curve_to(cr, 0.98, 0.38, 0.88, 0.6, 0.5, 0.86);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, theme.r, theme.g, theme.b);
    cairo_fill(cr);
}

struct ImageSpec {
    std::string name;
    double points;
    Painter paint;
};

std::vector<ImageSpec> specs() {
    const Colour grey{kGrey, kGrey, kGrey};
    const Colour theme = themeColour();
    // The icon, the grid's two images and the heart, then four images for each of the three
    // glyphs, 16 entries in all.
    std::vector<ImageSpec> list{{"MyIcon", kIconSize, paintAppIcon}};
    // The protected-apps grid.
    list.push_back({"AddAppButton", kIconSize, paintAddAppButton});
    list.push_back({"DefaultAppIcon", kIconSize, paintDefaultAppIcon});
    // The More screen.
    list.push_back({"ic_heart", kTabSize, paintHeart});
    const std::pair<const char*, Glyph> glyphs[] = {{"lock", Glyph::Lock}, {"setting", Glyph::Setting}, {"more", Glyph::More}};
    for (const auto& [base, glyph] : glyphs) {
        const std::string name = base;
        // For "lock" this adds "lock" and "lock_h" at 30 points and "lock_pad" and "lock_pad_h" at
        // 44; the "_h" ones use the theme colour, the others grey.
        list.push_back({name, kTabSize, glyphPainter(glyph, grey)});
        list.push_back({name + "_h", kTabSize, glyphPainter(glyph, theme)});
        list.push_back({name + "_pad", kPadSize, glyphPainter(glyph, grey)});
        list.push_back({name + "_pad_h", kPadSize, glyphPainter(glyph, theme)});
    }
    return list;
}

// ---- the passcode-entry screen's images (drawn in points, any width and height) ----

struct SizedImageSpec {
    std::string name;
    double width, height;  // points
    Painter paint;         // in points
};

// Adds a closed rounded-rectangle sub-path, corners clockwise from the top right; r is used as
// given and is not limited to half the sides.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

std::vector<SizedImageSpec> passcodeSpecs() {
    return {
        // One digit box: white with a grey edge.
        {"QVKQPasscode_background", 61, 53,
         [](cairo_t* cr) {
             // Inset by half a point, so the 1-point border, centred on the path, spans 0 to 61 by
             // 0 to 53 and fills the image edge to edge.
             roundedRect(cr, 0.5, 0.5, 60, 52, 6);
             cairo_set_source_rgb(cr, 1, 1, 1);
             // Keeps the path so the border is stroked along the same outline.
             cairo_fill_preserve(cr);
             cairo_set_source_rgb(cr, 0.7, 0.7, 0.72);
             cairo_set_line_width(cr, 1);
             cairo_stroke(cr);
         }},
        // The dot of a filled box.
        {"QVKQPasscode_marker", 17, 17,
         [](cairo_t* cr) {
             // Radius 8 about the centre of a 17-point square leaves half a point of margin on
             // each side.
             cairo_arc(cr, 8.5, 8.5, 8, 0, 2 * M_PI);
             cairo_set_source_rgb(cr, 0.2, 0.22, 0.26);
             cairo_fill(cr);
         }},
        // The failure banner: a red pill whose round ends lie inside its 19-point caps.
        {"QVKQPasscode_failed_bg", 40, 26,
         [](cairo_t* cr) {
             // Corner radius 13 is half the height of 26, so each end is a full half circle.
             roundedRect(cr, 0, 0, 40, 26, 13);
             cairo_set_source_rgb(cr, 0.84, 0.19, 0.17);
             cairo_fill(cr);
         }},
    };
}

bool writeSizedPNG(const std::string& path, const SizedImageSpec& spec) {
    const int width = static_cast<int>(std::lround(spec.width * kScale));
    const int height = static_cast<int>(std::lround(spec.height * kScale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // Scales by kScale rather than by the image size, so these painters draw in points; 61 by 53
    // points give 122 by 106 pixels.
    cairo_scale(cr, kScale, kScale);
    spec.paint(cr);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        ZLOG_ERROR("Fail to write image {}: {}", path, cairo_status_to_string(status));
        return false;
    }
    return true;
}

}  // namespace

// Built from the same two lists as writeAll, in the same order.
std::vector<std::string> QVAppImages::imageNames() {
    std::vector<std::string> names;
    for (const auto& spec : specs()) names.push_back(spec.name);
    for (const auto& spec : passcodeSpecs()) names.push_back(spec.name);
    return names;
}

bool QVAppImages::writeAll(const std::string& bundleFolder) {
    bool ok = true;
    for (const auto& spec : specs()) {
        // The write comes before "&& ok" so that one failure does not skip the remaining images;
        // ok ends false if any write failed.
        ok = writePNG(bundleFolder + "/" + spec.name + "@2x.png", spec.points, spec.paint) && ok;
    }
    for (const auto& spec : passcodeSpecs()) ok = writeSizedPNG(bundleFolder + "/" + spec.name + "@2x.png", spec) && ok;
    return ok;
}

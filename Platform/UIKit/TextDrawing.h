#pragma once
// Text measured and drawn with pango on cairo, in an installed sans font whose
// weight follows the UIFont's name; characters that font lacks (Chinese, for one)
// come from a font that has them.

#include <functional>
#include <optional>
#include <string>

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"

typedef struct _cairo cairo_t;

namespace UIKit {

enum class NSTextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

namespace TextDrawing {

enum class VerticalPlacement { Top, Center };

// Starts reading the fonts' configuration on a thread of pango's own, so that it goes
// on while the process does its other start-up work and the first text measured waits
// less for it, or not at all. For processes about to draw; calling it again does nothing.
void prepareFonts();

// The size the text takes in `font`, wrapped at `maxWidth` (0: no wrapping) into at
// most `numberOfLines` lines (0: as many as it needs).
CGSize measure(const std::string& text, const UIFont& font, CGFloat maxWidth = 0, int numberOfLines = 0);

// Draws the text inside `rect` (in the context's current coordinates), aligned
// horizontally, at the top or centred vertically. One line when `numberOfLines` is
// 1; else wrapped to the rectangle's width, into at most that many lines (0: as many
// as the rectangle's height holds). Text that does not fit ends with an ellipsis.
void draw(cairo_t* cr, const std::string& text, const CGRect& rect, const UIFont& font, const UIColor& color,
          NSTextAlignment alignment, int numberOfLines, VerticalPlacement placement);

// ---- watching what is drawn ----
// For tests that look at every text of a screen: what each draw() came to, in the
// device pixels of the surface it drew on.
struct DrawnText {
    std::string text;
    UIColor color;               // as asked (the context's alpha included)
    CGRect box;                  // the rectangle it was given
    CGRect ink;                  // where its glyphs fall (empty: none)
    CGRect clip;                 // the context's clip
    const void* surface = nullptr;  // the surface drawn on (a screen, or an image being made)
    bool ellipsized = false;     // cut short, ending with an ellipsis
    int unknownGlyphs = 0;       // characters that no installed font has (drawn as boxes)
};

// How draw() puts down glyphs while a watch is set: as asked; not at all (to see
// what lies behind the texts); or in the watch's paint colour (to see which texts
// something covers).
enum class Glyphs { AsAsked, Hidden, Painted };

struct Watch {
    std::function<void(const DrawnText&)> drawn;
    Glyphs glyphs = Glyphs::AsAsked;
    UIColor paint{1, 0, 1, 1};
};

// Sets the watch (nullopt: none, the default). Main thread only, as drawing is.
void setWatch(std::optional<Watch> watch);

}  // namespace TextDrawing
}  // namespace UIKit

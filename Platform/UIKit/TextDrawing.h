#pragma once
// Text measured and drawn with pango on cairo, in an installed sans font whose
// weight follows the UIFont's name.

#include <string>

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"

typedef struct _cairo cairo_t;

namespace UIKit {

enum class NSTextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

namespace TextDrawing {

enum class VerticalPlacement { Top, Center };

// The size the text takes in `font`, wrapped at `maxWidth` (0: no wrapping) and cut
// to `numberOfLines` lines (0: any number).
CGSize measure(const std::string& text, const UIFont& font, CGFloat maxWidth = 0, int numberOfLines = 0);

// Draws the text inside `rect` (in the context's current coordinates), aligned
// horizontally, at the top or centred vertically, wrapped to the rectangle's width
// when `numberOfLines` is not 1, ending with an ellipsis when it does not fit.
void draw(cairo_t* cr, const std::string& text, const CGRect& rect, const UIFont& font, const UIColor& color,
          NSTextAlignment alignment, int numberOfLines, VerticalPlacement placement);

}  // namespace TextDrawing
}  // namespace UIKit

#pragma once
// Looks at the screen as it is now, as a user would, and tells what is wrong with it:
//   cut text      a text that ends with an ellipsis;
//   clipped text  a text whose glyphs run past what clips it: its view, a view around
//                 it or the screen (a list that has scrolled a row partly out of its
//                 view is not counted: scrolling shows the rest);
//   missing glyph a character that no installed font has, drawn as a box;
//   low contrast  a label or button title whose glyphs differ from the pixels
//                 behind them by less than 3:1 (relative luminance, as WCAG measures
//                 it); not one that is disabled, nor one under the dimmed screen
//                 around an alert or a form sheet;
//   control outside  a button, switch, text field, table row, grid cell, label or
//                 button title that shows outside the screen, or outside the form
//                 sheet that holds it (and any view that a form sheet holds, drawn
//                 outside it);
//   under a bar   a control (outside lists) under a navigation or tab bar drawn over
//                 it, or a list whose first or last rows cannot be scrolled out from
//                 under one, or a table that scrolls by less than a row (laid out to
//                 fit) whose last row at rest is cut by its foot or lies under a bar;
//   section end   a grouped table section whose last row with a height is not drawn
//                 as the section's end: its card rounded at the top but square at
//                 this row's bottom, or a separator line under it as between two rows
//                 (rows of height 0 after it are hidden and end nothing).
// Controls and lists under the dimmed screen around an alert or a form sheet are not
// in use then and are not looked at.
// Only what shows counts: a text wholly covered or clipped away is not looked at.
//
// It renders every visible window three times: texts as asked, texts left out (what
// lies behind them) and texts painted in one colour (which parts of them show), and
// walks the views of those windows.

#include <cstdint>
#include <string>
#include <vector>

namespace screens {

enum class Check { CutText, ClippedText, MissingGlyph, LowContrast, ControlOutside, UnderBar, SectionEnd };

const char* checkName(Check check);

struct Fault {
    Check check;
    std::string detail;  // the text or the view, and where
    // Low contrast: the text's colour and the colour most of its glyphs lie on
    // (0xAARRGGBB).
    std::uint32_t textColour = 0, backColour = 0;
};

// The least contrast a label or button title must have with what lies behind it.
constexpr double kMinimumContrast = 3.0;

std::vector<Fault> inspectScreen();

// The contrast ratio of two colours (0xAARRGGBB, opaque): from 1 (the same) to 21.
double contrastRatio(std::uint32_t a, std::uint32_t b);

}  // namespace screens

/*
 * Draws a text layer's string over its base content, turning the alignment mode into a text
 * alignment and the wrapped flag into a line count.
 */
#include "Platform/UIKit/CATextLayer.h"

#include "Platform/UIKit/CGContext.h"

namespace UIKit {

void CATextLayer::drawInContext(CGContext& context) const {
    CALayer::drawInContext(context);
    if (string_.empty()) return;
    // Natural, left and any unrecognised mode all draw left-aligned.
    NSTextAlignment alignment = NSTextAlignment::Left;
    if (alignmentMode_ == kCAAlignmentCenter) alignment = NSTextAlignment::Center;
    if (alignmentMode_ == kCAAlignmentRight) alignment = NSTextAlignment::Right;
    if (alignmentMode_ == kCAAlignmentJustified) alignment = NSTextAlignment::Justified;
    context.drawText(string_, bounds(), UIFont(fontName_, fontSize_), foregroundColor_, alignment, wrapped_ ? 0 : 1,
                     TextDrawing::VerticalPlacement::Top);
}

}  // namespace UIKit

/*
 * Paints a selected grid cell: the view starts with no background colour, and each drawRect fills
 * the asked rectangle with fillColor inside a saved and restored graphics state.
 */
#include "Zenvarin/CustomCellBackground.h"

#include "Platform/UIKit/CGContext.h"

CustomCellBackground::CustomCellBackground(const UIKit::CGRect& frame) : UIKit::UIView(frame) {
    // No background colour, so only what drawRect paints shows.
    setBackgroundColor(std::nullopt);
}

void CustomCellBackground::drawRect(const UIKit::CGRect& rect) {
    UIKit::CGContext* context = UIKit::UIGraphicsGetCurrentContext();
    if (!context) return;
    context->saveGState();
    context->setFillColor(fillColor());
    context->fillRect(rect);
    context->restoreGState();
}

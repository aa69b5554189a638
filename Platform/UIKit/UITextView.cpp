/*
 * Draws a text view's text top-aligned, inset by kTextInset on every side, and reports that text
 * to automation. Each setter marks the view for redraw; setText skips this when the text is
 * unchanged.
 */
#include "Platform/UIKit/UITextView.h"

#include "Platform/UIKit/CGContext.h"

namespace UIKit {

// Both constructors give the view a white background.
UITextView::UITextView() { setBackgroundColor(UIColor::whiteColor()); }

UITextView::UITextView(const CGRect& frame) : UIView(frame) { setBackgroundColor(UIColor::whiteColor()); }

void UITextView::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    setNeedsDisplay();
}

void UITextView::setFont(const UIFont& font) {
    font_ = font;
    setNeedsDisplay();
}

void UITextView::setTextColor(const UIColor& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void UITextView::setTextAlignment(NSTextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void UITextView::drawRect(const CGRect&) {
    if (text_.empty()) return;
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect b = bounds();
    // The inset applies to all four sides: bounds of 100×40 give an 84×24 area starting at (8, 8).
    const CGRect inside{b.origin.x + kTextInset, b.origin.y + kTextInset, b.size.width - 2 * kTextInset,
                        b.size.height - 2 * kTextInset};
    // A view 16 points or less wide or tall draws nothing.
    if (inside.size.width <= 0 || inside.size.height <= 0) return;
    ctx->drawText(text_, inside, font_, textColor_, alignment_, 0, TextDrawing::VerticalPlacement::Top);
}

std::optional<std::string> UITextView::displayedText() const {
    // Empty text falls back to the accessibility label or text layers.
    if (!text_.empty()) return text_;
    return UIView::displayedText();
}

}  // namespace UIKit

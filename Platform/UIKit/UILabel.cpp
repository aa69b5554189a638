#include "Platform/UIKit/UILabel.h"

#include "Platform/UIKit/CGContext.h"

namespace UIKit {

namespace {
constexpr double kDisabledTextAlpha = 0.44;
}

UILabel::UILabel() { setUserInteractionEnabled(false); }

UILabel::UILabel(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

void UILabel::contentChanged() {
    setNeedsDisplay();
    setNeedsLayout();
    if (auto s = superview()) s->setNeedsLayout();
}

void UILabel::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    contentChanged();
}

void UILabel::setFont(const UIFont& font) {
    if (font == font_) return;  // else a superview that sets it in its layout never settles
    font_ = font;
    contentChanged();
}

void UILabel::setTextColor(const UIColor& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void UILabel::setTextAlignment(NSTextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void UILabel::setNumberOfLines(int lines) {
    numberOfLines_ = lines < 0 ? 0 : lines;
    contentChanged();
}

void UILabel::setHighlighted(bool h) {
    highlighted_ = h;
    setNeedsDisplay();
}

void UILabel::setEnabled(bool e) {
    enabled_ = e;
    setNeedsDisplay();
}

UIColor UILabel::effectiveTextColor() const {
    if (highlighted_ && highlightedTextColor_) return *highlightedTextColor_;
    if (!enabled_) return textColor_.colorWithAlphaComponent(textColor_.alpha() * kDisabledTextAlpha);
    return textColor_;
}

// With no line limit the text wraps at the width given (or the label's own) and the
// label is as tall as its lines; a line limit cuts what does not fit with an ellipsis.
CGSize UILabel::sizeThatFits(CGSize size) const {
    const CGFloat wrapWidth = numberOfLines_ == 1 ? 0 : size.width;
    return TextDrawing::measure(text_, font_, wrapWidth, numberOfLines_);
}

CGSize UILabel::intrinsicContentSize() const {
    // Lines wrap at the preferred width, else at the label's own width, so that a
    // label placed by constraints grows as tall as its wrapped text.
    CGFloat wrapWidth = 0;
    if (numberOfLines_ != 1) wrapWidth = preferredMaxLayoutWidth_ > 0 ? preferredMaxLayoutWidth_ : bounds().width();
    return TextDrawing::measure(text_, font_, wrapWidth, numberOfLines_);
}

void UILabel::drawRect(const CGRect&) {
    if (text_.empty()) return;
    if (CGContext* ctx = UIGraphicsGetCurrentContext()) {
        ctx->drawText(text_, bounds(), font_, effectiveTextColor(), alignment_, numberOfLines_,
                      TextDrawing::VerticalPlacement::Center);
    }
}

std::optional<std::string> UILabel::displayedText() const {
    if (!text_.empty()) return text_;
    return UIView::displayedText();
}

}  // namespace UIKit

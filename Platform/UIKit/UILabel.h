/*
 * Declares a label whose text, font, colours, alignment, line limit and state are plain fields
 * with defaults. Setters that change the text's size (text, font, line count) go through
 * contentChanged, which marks the label and its superview for layout. The colour, alignment,
 * highlight and enabled setters only mark it for redisplay. effectiveTextColor folds the highlight
 * and enabled state into the colour drawn. sizeThatFits and intrinsicContentSize measure the text
 * with the font and line limit.
 */
#pragma once
// A line (or lines) of text, centred vertically in the label's bounds. Labels take
// no touches by default.

#include <optional>
#include <string>

#include "Platform/UIKit/TextDrawing.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

enum class NSLineBreakMode { WordWrapping = 0, CharWrapping, Clipping, TruncatingHead, TruncatingTail, TruncatingMiddle };

class UILabel : public UIView {
public:
    UILabel();
    explicit UILabel(const CGRect& frame);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font);
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(const UIColor& color);
    const std::optional<UIColor>& highlightedTextColor() const { return highlightedTextColor_; }
    // Used only while highlighted; with no value, highlighted text keeps the normal colour.
    void setHighlightedTextColor(std::optional<UIColor> color) { highlightedTextColor_ = std::move(color); }
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    // 0 means as many as needed.
    int numberOfLines() const { return numberOfLines_; }
    // A negative count is stored as 0, meaning unlimited lines.
    void setNumberOfLines(int lines);
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(NSLineBreakMode mode) { lineBreakMode_ = mode; }
    // Kept; text that does not fit ends with an ellipsis.
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFontSize_ = adjusts; }
    CGFloat minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(CGFloat f) { minimumScaleFactor_ = f; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h);
    bool isEnabled() const { return enabled_; }
    // A disabled label draws its text colour at 0.44 of its alpha. A highlighted label with a
    // highlighted colour set draws that colour instead.
    void setEnabled(bool e);
    CGFloat preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    // Zero or less makes intrinsicContentSize wrap at the label's own width.
    void setPreferredMaxLayoutWidth(CGFloat w) { preferredMaxLayoutWidth_ = w; }

    // The colour the text is drawn in now (highlighted or disabled looks included).
    UIColor effectiveTextColor() const;

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    void drawRect(const CGRect& rect) override;
    std::optional<std::string> displayedText() const override;

private:
    void contentChanged();

    std::string text_;
    UIFont font_ = UIFont::systemFontOfSize(UIFont::kLabelFontSize);
    UIColor textColor_ = UIColor::blackColor();
    std::optional<UIColor> highlightedTextColor_;
    NSTextAlignment alignment_ = NSTextAlignment::Natural;
    // 1 means a single unwrapped line: both measurements pass a wrap width of 0.
    int numberOfLines_ = 1;
    NSLineBreakMode lineBreakMode_ = NSLineBreakMode::TruncatingTail;
    bool adjustsFontSize_ = false;
    CGFloat minimumScaleFactor_ = 0;
    bool highlighted_ = false;
    bool enabled_ = true;
    CGFloat preferredMaxLayoutWidth_ = 0;
};

}  // namespace UIKit

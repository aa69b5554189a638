#pragma once
// A block of text, drawn from the top left inside kTextInset points, wrapped to the
// view's width, as many lines as fit. Its text is what automation finds for it.
// Editing is kept as a flag (the screens that use it only show text).

#include <optional>
#include <string>

#include "Platform/UIKit/TextDrawing.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UITextView : public UIView {
public:
    static constexpr CGFloat kTextInset = 8;
    static constexpr CGFloat kDefaultFontSize = 12;

    UITextView();
    explicit UITextView(const CGRect& frame);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font);
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(const UIColor& color);
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }

    void drawRect(const CGRect& rect) override;
    std::optional<std::string> displayedText() const override;

private:
    std::string text_;
    UIFont font_ = UIFont::systemFontOfSize(kDefaultFontSize);
    UIColor textColor_ = UIColor::blackColor();
    NSTextAlignment alignment_ = NSTextAlignment::Natural;
    bool editable_ = true;
    bool selectable_ = true;
};

}  // namespace UIKit

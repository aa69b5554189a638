/*
 * Runs the text field's editing life cycle. becomeFirstResponder and resignFirstResponder ask the
 * delegate, set or clear editing_, notify UIKeyboard and send EditingDidBegin or EditingDidEnd.
 * Every edit goes through replace, which asks the delegate, clamps the byte range, splices text_
 * and sends EditingChanged. drawRect and displayedText show the same content: the text, one bullet
 * per UTF-8 character when secure, or else the placeholder.
 */
#include "Platform/UIKit/UITextField.h"

#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UITouch.h"

namespace UIKit {

namespace {
constexpr const char* kFlagEditing = "editing";
constexpr const char* kFlagSecure = "secure";
constexpr const char* kFlagPlaceholder = "placeholder";
constexpr CGFloat kTextInset = 7;
const UIColor kPlaceholderColor{0.78, 0.78, 0.80, 1};
const UIColor kBorderColor{0.80, 0.80, 0.80, 1};
constexpr CGFloat kRoundedCorner = 5;

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx); a two-byte character followed
// by 'a' is 3 bytes and counts as 2.
std::size_t utf8Count(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}
}  // namespace

void UITextField::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void UITextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

bool UITextField::becomeFirstResponder() {
    // Already editing: returns true without asking the delegate again or resending events.
    if (editing_ && isFirstResponder()) return true;
    // Holds this field through a shared pointer for the rest of the call, while delegate code and
    // control actions run.
    auto keep = sharedAs<UITextField>();
    auto d = delegate();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    // The delegate is asked before the responder change; if UIControl refuses, editing_ stays
    // false and no event is sent.
    if (!UIControl::becomeFirstResponder()) return false;
    editing_ = true;
    UIKeyboard::editingChanged();
    // Clears text_ directly, after editing_ is set, so no delegate check and no EditingChanged
    // event happen.
    if (clearsOnBeginEditing_) text_.clear();
    // Fetched again because the earlier callbacks may have replaced or released the delegate.
    if ((d = delegate())) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    setNeedsDisplay();
    return true;
}

bool UITextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = sharedAs<UITextField>();
    auto d = delegate();
    // A refusal leaves the field first responder and still editing.
    if (d && !d->textFieldShouldEndEditing(*this)) return false;
    // editing_ is cleared whatever this base call returns.
    UIControl::resignFirstResponder();
    editing_ = false;
    UIKeyboard::editingChanged();
    if ((d = delegate())) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    setNeedsDisplay();
    return true;
}

bool UITextField::replace(NSRange range, const std::string& string) {
    // Edits are accepted only while editing; setText is the route for changes from code.
    if (!editing_) return false;
    auto keep = sharedAs<UITextField>();
    // The delegate sees the range as requested, before any clamping.
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRangeReplacementString(*this, range, string)) {
        return false;
    }
    // Clamps into text_: with 5 bytes of text, {7, 2} becomes {5, 0}, an append, and {3, 9}
    // becomes {3, 2}.
    if (range.location > text_.size()) range.location = text_.size();
    if (range.location + range.length > text_.size()) range.length = text_.size() - range.location;
    text_.replace(range.location, range.length, string);
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingChanged);
    return true;
}

// The range {size, 0} replaces nothing, so the string is appended at the end.
bool UITextField::insertText(const std::string& string) { return replace({text_.size(), 0}, string); }

bool UITextField::deleteBackward() {
    if (!editing_ || text_.empty()) return false;
    // Steps back over continuation bytes to the lead byte, so a multi-byte character is removed
    // whole. For 'a' followed by a 3-byte character (4 bytes), start goes 3, 2, 1, and {1, 3} is
    // deleted.
    std::size_t start = text_.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
    return replace({start, text_.size() - start}, "");
}

// Sends EditingDidEndOnExit but does not resign first responder; editing_ is left as it is.
bool UITextField::pressReturnKey() {
    if (!editing_) return false;
    auto keep = sharedAs<UITextField>();
    if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return false;
    sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
    return true;
}

void UITextField::endTrackingWithTouch(UITouch* touch, UIEvent*) {
    // Editing starts only when the touch ends inside bounds; a drag that ends outside does
    // nothing.
    if (touch && bounds().contains(touch->locationInView(this))) becomeFirstResponder();
}

void UITextField::drawRect(const CGRect&) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect b = bounds();
    switch (borderStyle_) {
        case UITextBorderStyle::None: break;
        // Line and Bezel share one drawing: a 1-point black outline inset by half a point, so the
        // whole stroke stays inside bounds.
        case UITextBorderStyle::Line:
        case UITextBorderStyle::Bezel:
            ctx->setStrokeColor(UIColor::blackColor());
            ctx->setLineWidth(1);
            ctx->strokeRect(b.insetBy(0.5, 0.5));
            break;
        case UITextBorderStyle::RoundedRect: {
            // Filled white, then outlined in kBorderColor with corners of radius kRoundedCorner.
            const auto path = UIBezierPath::bezierPathWithRoundedRect(b.insetBy(0.5, 0.5), kRoundedCorner);
            ctx->setFillColor(UIColor::whiteColor());
            ctx->fillPath(path);
            ctx->setStrokeColor(kBorderColor);
            ctx->strokePath(path);
            break;
        }
    }
    // Text is inset kTextInset on the left and right only when a border is drawn.
    const CGRect inner = b.insetBy(borderStyle_ == UITextBorderStyle::None ? 0 : kTextInset, 0);
    if (!text_.empty()) {
        std::string shown = text_;
        if (secure_) {
            shown.clear();
            // One bullet per character, not per byte.
            for (std::size_t i = 0, n = utf8Count(text_); i < n; ++i) shown += kSecureBullet;
        }
        ctx->drawText(shown, inner, font_, textColor_, alignment_, 1, TextDrawing::VerticalPlacement::Center);
    } else if (!placeholder_.empty()) {
        ctx->drawText(placeholder_, inner, font_, kPlaceholderColor, alignment_, 1,
                      TextDrawing::VerticalPlacement::Center);
    }
}

std::optional<std::string> UITextField::displayedText() const {
    if (!text_.empty()) {
        if (!secure_) return text_;
        std::string bullets;
        for (std::size_t i = 0, n = utf8Count(text_); i < n; ++i) bullets += kSecureBullet;
        return bullets;
    }
    if (!placeholder_.empty()) return placeholder_;
    // With neither text nor placeholder, falls back to the accessibility label or text layers.
    return UIView::displayedText();
}

void UITextField::describeState(std::vector<std::string>& flags) const {
    UIControl::describeState(flags);
    if (editing_) flags.emplace_back(kFlagEditing);
    if (secure_) flags.emplace_back(kFlagSecure);
    // The placeholder flag is set only when the placeholder is what is shown.
    if (text_.empty() && !placeholder_.empty()) flags.emplace_back(kFlagPlaceholder);
}

}  // namespace UIKit

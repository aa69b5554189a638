/*
 * Declares the one-line text field, its delegate interface and the value types used while editing.
 * The field keeps its text as a UTF-8 std::string. The public keyboard methods (insertText,
 * deleteBackward, pressReturnKey) act only while editing_ is true, which becomeFirstResponder sets
 * and resignFirstResponder clears. The delegate is held weakly and looked up again at each use, so
 * the field never keeps it alive.
 */
#pragma once
// A one-line text field. A tap makes it the first responder (editing); typing comes
// from the keyboard stand-in (insertText, deleteBackward, pressReturnKey), which the
// automation interface drives. Each typed key is offered to the delegate first
// (textFieldShouldChangeCharactersInRangeReplacementString) and sends EditingChanged
// when taken. Ranges count bytes of the UTF-8 text. setText changes the text
// without asking the delegate and sends nothing, as on the platform.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/TextDrawing.h"
#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIFont.h"

namespace UIKit {

// Declared ahead so the delegate's methods can take the field by reference.
class UITextField;

// A byte range in the UTF-8 text: location is the first byte and length the byte count. replace
// clamps both to the text, so ranges past the end do not throw.
struct NSRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const NSRange&) const = default;
};

// drawRect draws Line and Bezel the same way, RoundedRect filled with a rounded outline, and None
// with no border.
enum class UITextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class UIKeyboardType {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
    DecimalPad = 8,
};
// Returned by returnKeyType(); pressReturnKey behaves the same for every case.
enum class UIReturnKeyType { Default = 0, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class UITextAutocapitalizationType { None = 0, Words, Sentences, AllCharacters };
enum class UITextAutocorrectionType { Default = 0, No, Yes };
enum class UITextFieldViewMode { Never = 0, WhileEditing, UnlessEditing, Always };

// Every method has a default: the Should methods answer true and the Did methods do nothing, so a
// delegate overrides only what it needs.
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    // The comma expression discards the unused parameter and yields true.
    virtual bool textFieldShouldBeginEditing(UITextField& textField) { return (void)textField, true; }
    virtual void textFieldDidBeginEditing(UITextField& textField) { (void)textField; }
    virtual bool textFieldShouldEndEditing(UITextField& textField) { return (void)textField, true; }
    virtual void textFieldDidEndEditing(UITextField& textField) { (void)textField; }
    // range counts bytes and is the one requested, before replace clamps it.
    virtual bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& textField, NSRange range,
                                                                          const std::string& string) {
        (void)textField;
        (void)range;
        (void)string;
        return true;
    }
    virtual bool textFieldShouldClear(UITextField& textField) { return (void)textField, true; }
    // Asked by pressReturnKey; false stops EditingDidEndOnExit from being sent.
    virtual bool textFieldShouldReturn(UITextField& textField) { return (void)textField, true; }
};

class UITextField : public UIControl {
public:
    // Added once per UTF-8 character of the text when secure entry is on.
    static constexpr const char* kSecureBullet = "\u2022";

    UITextField() = default;
    explicit UITextField(const CGRect& frame) : UIControl(frame) {}

    // The real text even when secure; only drawRect and displayedText substitute bullets.
    const std::string& text() const { return text_; }
    // Marks the view for redraw; no delegate call and no control event.
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const UIFont& font() const { return font_; }
    // This setter and the other inline ones do not call setNeedsDisplay; the change shows at the
    // next redraw.
    void setFont(const UIFont& font) { font_ = font; }
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(const UIColor& color) { textColor_ = color; }
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment a) { alignment_ = a; }
    UITextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(UITextBorderStyle style) { borderStyle_ = style; }
    UIKeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(UIKeyboardType type) { keyboardType_ = type; }
    UIReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(UIReturnKeyType type) { returnKeyType_ = type; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure) { secure_ = secure; }
    UITextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(UITextAutocapitalizationType t) { autocapitalization_ = t; }
    UITextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(UITextAutocorrectionType t) { autocorrection_ = t; }
    UITextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(UITextFieldViewMode mode) { clearButtonMode_ = mode; }
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    // When true, each start of editing empties text_ before textFieldDidBeginEditing runs.
    void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
    std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }
    // Held weakly: the caller keeps the delegate alive. Once it is gone, delegate() returns null
    // and every Should check passes as if answered true.
    void setDelegate(std::weak_ptr<UITextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
    // True between a successful becomeFirstResponder and the next successful resignFirstResponder.
    bool isEditing() const { return editing_; }

    // ---- the keyboard stand-in (only while editing) ----
    // Offers `string` to the delegate at the end of the text; false when refused or
    // not editing.
    bool insertText(const std::string& string);
    // Removes the last character (if the delegate agrees).
    bool deleteBackward();
    // The return key: asks textFieldShouldReturn; on yes sends EditingDidEndOnExit.
    bool pressReturnKey();

    // A disabled field cannot become first responder, so it cannot start editing.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void endTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    void drawRect(const CGRect& rect) override;
    // The text (bullets when secure), else the placeholder.
    std::optional<std::string> displayedText() const override;
    void describeState(std::vector<std::string>& flags) const override;

private:
    // The single path for every typed edit; false when not editing or when the delegate refuses.
    bool replace(NSRange range, const std::string& string);

    std::string text_;
    std::string placeholder_;
    UIFont font_ = UIFont::systemFontOfSize(UIFont::kSystemFontSize);
    UIColor textColor_ = UIColor::blackColor();
    NSTextAlignment alignment_ = NSTextAlignment::Natural;
    UITextBorderStyle borderStyle_ = UITextBorderStyle::None;
    UIKeyboardType keyboardType_ = UIKeyboardType::Default;
    UIReturnKeyType returnKeyType_ = UIReturnKeyType::Default;
    UITextAutocapitalizationType autocapitalization_ = UITextAutocapitalizationType::Sentences;
    UITextAutocorrectionType autocorrection_ = UITextAutocorrectionType::Default;
    UITextFieldViewMode clearButtonMode_ = UITextFieldViewMode::Never;
    bool secure_ = false;
    bool clearsOnBeginEditing_ = false;
    // The keyboard methods refuse every edit while this is false.
    bool editing_ = false;
    std::weak_ptr<UITextFieldDelegate> delegate_;
};

}  // namespace UIKit

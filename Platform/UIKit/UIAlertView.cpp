/*
 * Shows a modal alert in a window of its own at the alert level over a dimmed background. build
 * recreates the labels and buttons on each show, while the text fields for the style are created
 * only once; layoutSubviews stacks everything and centres the alert in its window. show registers
 * the alert in a process-wide list that keeps it alive. A click goes to the delegate, then the
 * handler, then dismissal, which hides the window at once and defers didDismiss and cleanup to the
 * main run loop.
 */
#include "Platform/UIKit/UIAlertView.h"

#include <algorithm>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

namespace {

constexpr CGFloat kPadding = 16;
constexpr CGFloat kLabelSpacing = 6;
constexpr CGFloat kTextFieldHeight = 30;
constexpr CGFloat kButtonHeight = 44;
constexpr CGFloat kCornerRadius = 12;
constexpr CGFloat kTitleFontSize = 17;
constexpr CGFloat kMessageFontSize = 13;
constexpr double kDimAlpha = 0.4;
const UIColor kAlertBackground{0.97, 0.97, 0.97, 1};
const UIColor kSeparatorColor{0.80, 0.80, 0.80, 1};
constexpr const char* kLoginPlaceholder = "Login";
constexpr const char* kPasswordPlaceholder = "Password";

std::vector<std::shared_ptr<UIAlertView>>& shown() {
    // Owning list: an alert stays alive here from show until its deferred dismissal cleanup.
    static std::vector<std::shared_ptr<UIAlertView>> alerts;
    return alerts;
}

}  // namespace

// Fixed width, zero height until layoutSubviews sizes it.
UIAlertView::UIAlertView() : UIView(CGRectMake(0, 0, kWidth, 0)) {
    setAccessibilityIdentifier(kIdentifier);
    setBackgroundColor(kAlertBackground);
    layer()->setCornerRadius(kCornerRadius);
    setClipsToBounds(true);
}

std::shared_ptr<UIAlertView> UIAlertView::alertWithTitle(std::string title, std::string message,
                                                         std::weak_ptr<UIAlertViewDelegate> delegate,
                                                         std::optional<std::string> cancelButtonTitle,
                                                         std::vector<std::string> otherButtonTitles) {
    auto alert = std::make_shared<UIAlertView>();
    alert->title_ = std::move(title);
    alert->message_ = std::move(message);
    alert->delegate_ = std::move(delegate);
    // The cancel button is added first, so it takes index 0: cancel "OK" with others {"A","B"}
    // gives indexes 0, 1 and 2.
    if (cancelButtonTitle) alert->cancelIndex_ = alert->addButtonWithTitle(*cancelButtonTitle);
    for (auto& t : otherButtonTitles) alert->addButtonWithTitle(std::move(t));
    return alert;
}

long UIAlertView::addButtonWithTitle(std::string title) {
    buttonTitles_.push_back(std::move(title));
    return static_cast<long>(buttonTitles_.size()) - 1;
}

std::string UIAlertView::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return {};
    return buttonTitles_[static_cast<std::size_t>(index)];
}

// With cancel at 0 this returns 1; with no buttons, or only the cancel button, it returns -1.
long UIAlertView::firstOtherButtonIndex() const {
    for (long i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelIndex_) return i;
    }
    return -1;
}

std::shared_ptr<UITextField> UIAlertView::textFieldAtIndex(long index) const {
    if (index < 0 || index >= static_cast<long>(textFields_.size())) return nullptr;
    return textFields_[static_cast<std::size_t>(index)];
}

std::shared_ptr<UIButton> UIAlertView::buttonAtIndex(long index) const {
    if (index < 0 || index >= static_cast<long>(buttons_.size())) return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

void UIAlertView::build() {
    // Iterates a copy because removeFromSuperview changes subviews(); this clears anything left
    // from an earlier build.
    for (const auto& v : std::vector<std::shared_ptr<UIView>>(subviews().begin(), subviews().end())) {
        v->removeFromSuperview();
    }
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(kTitleFontSize));
    titleLabel_->setTextAlignment(NSTextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(title_);
    addSubview(titleLabel_);
    messageLabel_ = std::make_shared<UILabel>();
    messageLabel_->setFont(UIFont::systemFontOfSize(kMessageFontSize));
    messageLabel_->setTextAlignment(NSTextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setText(message_);
    addSubview(messageLabel_);

    // Fields are created once and then reused, so typed text survives a rebuild; changing style_
    // afterwards does not change the fields.
    if (textFields_.empty()) {
        auto makeField = [this](bool secure, const char* placeholder) {
            auto field = std::make_shared<UITextField>();
            field->setBorderStyle(UITextBorderStyle::Line);
            field->setSecureTextEntry(secure);
            if (placeholder) field->setPlaceholder(placeholder);
            textFields_.push_back(field);
        };
        switch (style_) {
            case UIAlertViewStyle::Default: break;
            case UIAlertViewStyle::SecureTextInput: makeField(true, nullptr); break;
            case UIAlertViewStyle::PlainTextInput: makeField(false, nullptr); break;
            case UIAlertViewStyle::LoginAndPasswordInput:
                makeField(false, kLoginPlaceholder);
                makeField(true, kPasswordPlaceholder);
                break;
        }
    }
    for (const auto& field : textFields_) addSubview(field);

    // Buttons are rebuilt on each build; each target captures a weak pointer and its own index.
    buttons_.clear();
    std::weak_ptr<UIAlertView> weakSelf = sharedAs<UIAlertView>();
    for (long i = 0; i < numberOfButtons(); ++i) {
        auto button = UIButton::buttonWithType(UIButtonType::System);
        button->setTitle(buttonTitleAtIndex(i), UIControlStateNormal);
        if (i == cancelIndex_) button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(UIFont::kSystemFontSize));
        button->layer()->setBorderWidth(0.5);
        button->layer()->setBorderColor(kSeparatorColor);
        button->addTarget(
            nullptr,
            [weakSelf, i](UIControl&) {
                if (auto alert = weakSelf.lock()) alert->clicked(i);
            },
            UIControlEventTouchUpInside);
        buttons_.push_back(button);
        addSubview(button);
    }
}

void UIAlertView::layoutSubviews() {
    // Before build there is nothing to lay out.
    if (!titleLabel_) return;
    const CGFloat inner = kWidth - 2 * kPadding;
    CGFloat y = kPadding;
    auto placeLabel = [&](const std::shared_ptr<UILabel>& label) {
        // An empty label gets zero height and adds no spacing below it.
        if (label->text().empty()) {
            label->setFrame(CGRectMake(kPadding, y, inner, 0));
            return;
        }
        const CGSize s = label->sizeThatFits({inner, 0});
        label->setFrame(CGRectMake(kPadding, y, inner, s.height));
        y += s.height + kLabelSpacing;
    };
    placeLabel(titleLabel_);
    placeLabel(messageLabel_);
    for (const auto& field : textFields_) {
        field->setFrame(CGRectMake(kPadding, y, inner, kTextFieldHeight));
        y += kTextFieldHeight + kLabelSpacing;
    }
    // Swaps the spacing added after the last item for full padding above the buttons.
    y += kPadding - kLabelSpacing;
    // Exactly two buttons sit side by side at half width each; any other count stacks them. A
    // one-line title of height h with two buttons gives 16+h+6+10+44.
    if (buttons_.size() == 2) {
        buttons_[0]->setFrame(CGRectMake(0, y, kWidth / 2, kButtonHeight));
        buttons_[1]->setFrame(CGRectMake(kWidth / 2, y, kWidth / 2, kButtonHeight));
        y += kButtonHeight;
    } else {
        for (const auto& b : buttons_) {
            b->setFrame(CGRectMake(0, y, kWidth, kButtonHeight));
            y += kButtonHeight;
        }
    }
    auto window = window_;
    // Centred in the window's bounds once shown, otherwise in the alert's own bounds.
    const CGRect area = window ? window->bounds() : bounds();
    setFrame(CGRectMake(area.midX() - kWidth / 2, area.midY() - y / 2, kWidth, y));
}

void UIAlertView::show() {
    // A second show while visible does nothing; the alert must be owned by a shared_ptr to be
    // shown.
    if (visible_) return;
    auto me = sharedAs<UIAlertView>();
    if (!me) {
        ZLOG_ERROR("An alert must be made with std::make_shared to be shown");
        return;
    }
    build();
    window_ = std::make_shared<UIWindow>();
    window_->setWindowLevel(UIWindowLevelAlert);
    window_->setBackgroundColor(UIColor::blackColor().colorWithAlphaComponent(kDimAlpha));
    window_->addSubview(me);
    visible_ = true;
    shown().push_back(me);
    if (auto d = delegate()) d->willPresentAlertView(*this);
    setNeedsLayout();
    window_->makeKeyAndVisible();
    window_->layoutIfNeeded();
    layoutIfNeeded();
    // The first text field takes the typing at once, as the system's alert does.
    if (!textFields_.empty()) textFields_.front()->becomeFirstResponder();
    std::weak_ptr<UIAlertView> weakSelf = me;
    // Deferred to the next turn of the main run loop, and skipped if the alert was destroyed or
    // dismissed in between.
    Foundation::RunLoop::main().perform([weakSelf] {
        auto alert = weakSelf.lock();
        if (!alert || !alert->visible_) return;
        if (auto d = alert->delegate()) d->didPresentAlertView(*alert);
    });
}

void UIAlertView::clicked(long index) {
    // Clicks after dismissal are ignored; keep holds the alert through callbacks that might drop
    // its last owner.
    if (!visible_) return;
    auto keep = sharedAs<UIAlertView>();
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
    if (handler_) handler_(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void UIAlertView::dismissWithClickedButtonIndex(long buttonIndex, bool) {
    if (!visible_) return;
    auto me = sharedAs<UIAlertView>();
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
    // Fields give up first responder before the window is hidden.
    for (const auto& field : textFields_) field->resignFirstResponder();
    visible_ = false;
    if (window_) window_->setHidden(true);
    // The lambda's strong pointer keeps the alert alive until it has left the list and let go of
    // its window.
    Foundation::RunLoop::main().perform([me, buttonIndex] {
        if (auto d = me->delegate()) d->alertViewDidDismissWithButtonIndex(*me, buttonIndex);
        auto& list = shown();
        list.erase(std::remove(list.begin(), list.end(), me), list.end());
        me->removeFromSuperview();
        me->window_.reset();
    });
}

// Returns a copy of the list.
std::vector<std::shared_ptr<UIAlertView>> UIAlertView::shownAlerts() { return shown(); }

void UIAlertView::forgetShownAlerts() {
    // Moving out and then clearing leaves the list empty; no delegate is told, and each alert
    // drops its window.
    auto alerts = std::move(shown());
    shown().clear();
    for (auto& a : alerts) {
        a->visible_ = false;
        a->removeFromSuperview();
        a->window_.reset();
    }
}

}  // namespace UIKit

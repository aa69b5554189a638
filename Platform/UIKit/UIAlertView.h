#pragma once
// A system alert: a title, a message, optional text fields and buttons. Shown, it
// sits centred in a window of its own at the alert level (made key) over a dimmed
// screen, so that its buttons are found and tapped like any other. A tapped button
// tells the delegate (alertViewClickedButtonAtIndex) and the clicked-button handler,
// then dismisses the alert: alertViewWillDismissWithButtonIndex at once,
// alertViewDidDismissWithButtonIndex on the next turn of the main run loop. A shown
// alert is kept alive until it has been dismissed. An alert with text fields makes
// its first field the first responder as it shows, and its fields give that up as it
// is dismissed.
//
// Button indices: with a cancel button title, the cancel button is index 0 and the
// other titles follow; addButtonWithTitle appends.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UIAlertView;
class UIButton;
class UILabel;
class UITextField;
class UIWindow;

enum class UIAlertViewStyle { Default = 0, SecureTextInput = 1, PlainTextInput = 2, LoginAndPasswordInput = 3 };

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView& alertView, long buttonIndex) {
        (void)alertView;
        (void)buttonIndex;
    }
    virtual void willPresentAlertView(UIAlertView& alertView) { (void)alertView; }
    virtual void didPresentAlertView(UIAlertView& alertView) { (void)alertView; }
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) {
        (void)alertView;
        (void)buttonIndex;
    }
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) {
        (void)alertView;
        (void)buttonIndex;
    }
};

class UIAlertView : public UIView {
public:
    static constexpr CGFloat kWidth = 270;
    static constexpr const char* kIdentifier = "alert";

    UIAlertView();
    static std::shared_ptr<UIAlertView> alertWithTitle(std::string title, std::string message,
                                                       std::weak_ptr<UIAlertViewDelegate> delegate,
                                                       std::optional<std::string> cancelButtonTitle,
                                                       std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    std::shared_ptr<UIAlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIAlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    UIAlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(UIAlertViewStyle style) { style_ = style; }
    // Called after the delegate when a button is tapped.
    void setClickedButtonHandler(std::function<void(UIAlertView&, long buttonIndex)> handler) {
        handler_ = std::move(handler);
    }

    long addButtonWithTitle(std::string title);
    // Empty for an index out of range.
    std::string buttonTitleAtIndex(long index) const;
    long numberOfButtons() const { return static_cast<long>(buttonTitles_.size()); }
    // -1 when there is none.
    long cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(long index) { cancelIndex_ = index; }
    // The first button that is not the cancel button, or -1.
    long firstOtherButtonIndex() const;
    // The text fields of the text-input styles (made at show), null otherwise.
    std::shared_ptr<UITextField> textFieldAtIndex(long index) const;
    // The button view of an index once shown, or null.
    std::shared_ptr<UIButton> buttonAtIndex(long index) const;

    void show();
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);
    // The window the shown alert sits in, or null.
    std::shared_ptr<UIWindow> alertWindow() const { return window_; }

    // Alerts shown and not yet dismissed, oldest first.
    static std::vector<std::shared_ptr<UIAlertView>> shownAlerts();
    // Drops every shown alert without telling anyone (between tests).
    static void forgetShownAlerts();

    void layoutSubviews() override;

private:
    void build();
    void clicked(long index);

    std::string title_, message_;
    std::weak_ptr<UIAlertViewDelegate> delegate_;
    std::function<void(UIAlertView&, long)> handler_;
    UIAlertViewStyle style_ = UIAlertViewStyle::Default;
    std::vector<std::string> buttonTitles_;
    long cancelIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UILabel> titleLabel_, messageLabel_;
    std::vector<std::shared_ptr<UITextField>> textFields_;
    std::vector<std::shared_ptr<UIButton>> buttons_;
};

}  // namespace UIKit

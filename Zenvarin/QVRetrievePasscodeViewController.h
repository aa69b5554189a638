#pragma once
// The recovery e-mail screen (scene "vc-retrievePasscode" of the storyboard "Setting"):
// one e-mail field, focused as the screen loads, showing the stored "AuthEmail", and a
// Save button in the navigation bar (the keyboard's return key saves too). A valid
// address is stored trimmed of white space and newlines and the screen pops itself; an
// invalid one (longer than kMaxAddressLength once trimmed, too) gets an alert and
// nothing is stored. Whoever pushes the screen may set a
// delegate, which hears viewControllerDidPopup once the screen has left its navigation
// controller, by Save or by the back button.
//
// The scene's metrics (all optional): "placeholder" and "saveButton", keys of the
// default string table for the field's placeholder and the Save button's title;
// "fieldTop", "fieldHeight", "sideMargin" for the field's place.

#include <cstddef>
#include <memory>
#include <string>

#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIViewController.h"

class QVRetrievePasscodeViewController;

class QVRetrievePasscodeViewControllerDelegate {
public:
    virtual ~QVRetrievePasscodeViewControllerDelegate() = default;
    // The screen has been removed from its navigation controller.
    virtual void viewControllerDidPopup(QVRetrievePasscodeViewController& controller) = 0;
};

class QVRetrievePasscodeViewController : public UIKit::UIViewController, public UIKit::UITextFieldDelegate {
public:
    static constexpr const char* kClassName = "QVRetrievePasscodeViewController";
    static constexpr const char* kStoryboardName = "Setting";
    static constexpr const char* kSceneIdentifier = "vc-retrievePasscode";
    static constexpr const char* kEmailFieldIdentifier = "emailTextField";
    static constexpr const char* kInvalidAddressTitleKey = "DIALOG_TITLE_INAVLID_AUTH_MAIL_ADDRESS";
    static constexpr const char* kInvalidAddressMessageKey = "DIALOG_MESSAGE_INAVLID_AUTH_MAIL_ADDRESS";
    static constexpr const char* kOKKey = "OK";
    // The longest address a mail can be sent to (RFC 5321: a path of 256 octets, its
    // angle brackets included), in bytes.
    static constexpr std::size_t kMaxAddressLength = 254;
    static constexpr const char* kMetricPlaceholder = "placeholder";
    static constexpr const char* kMetricSaveButton = "saveButton";
    static constexpr const char* kMetricFieldTop = "fieldTop";
    static constexpr const char* kMetricFieldHeight = "fieldHeight";
    static constexpr const char* kMetricSideMargin = "sideMargin";

    // The outlet (made with the view).
    std::shared_ptr<UIKit::UITextField> emailTextField() const { return emailTextField_.lock(); }
    std::shared_ptr<QVRetrievePasscodeViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QVRetrievePasscodeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The scene's title is a key of the default string table.
    void awakeFromNib() override;
    // The view with the field; the Save button in the navigation item.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void didMoveToParentViewController(const std::shared_ptr<UIKit::UIViewController>& parent) override;
    bool textFieldShouldReturn(UIKit::UITextField& textField) override;
    void saveButtonClicked();

private:
    std::weak_ptr<UIKit::UITextField> emailTextField_;
    std::weak_ptr<QVRetrievePasscodeViewControllerDelegate> delegate_;
};

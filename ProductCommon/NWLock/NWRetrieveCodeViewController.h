#pragma once
// What the two forgotten-code screens share: NWRetrievePasscodeViewController and
// NWRetrievePatternViewController are twins that differ only in the validate delegate
// that performs the reset and in what follows a reset. This base is the table screen
// both are; the steps without a view (making, mailing, checking and dropping the
// recovery code) are NWAuthCodeRecovery's.
//
// The scene (a storyboard scene whose class is one of the twins) describes the table
// statically (UITableViewController.h) and may give the screen's title ("title"):
//
//   section 0  row 0  the recovery address, masked (NWAuthCodeRecovery::maskedMailAddress)
//              row 1  the send row: the scene's own text until a valid code exists,
//                     then the "NWLock" text of "BUTTON_TITLE_RESEND_AUTHMAIL"
//   section 1  row 0  the code field (a row with a "textField" whose identifier is
//                     kAuthcodeTextFieldIdentifier)
//              row 1  the reset row
//
// With a valid code (made, mailed and at most 1200 seconds old) the table shows every
// section of the scene, else only section 0. The count is worked out again only when
// the table reloads (after a mail went out, or when the screen is made).
//
// Tapping the send row mails a new code (every tap, no limit): the network-activity
// indicator and a progress overlay labelled with the "NWLock" text of "SENDING" cover
// the screen's window until the request ends; then the table reloads after a sent
// mail, or the alert SEND_AUTH_MAIL_FAILED shows. Tapping the reset row checks the
// code field: NO_AUTHCODE_INPUTED, AUTHCODE_EXPIRED or AUTHCODE_NOT_MATCH alerts, or
// the reset (code file and lockout file deleted, the validate delegate stores the
// default code and returns it) and the twin's own follow-up (didResetWithCode).
//
// The left bar button (the "NWLock" text of "CANCEL") returns to the lock screen,
// animated. Each appearance reports a screen view under the screen's class name.
//
// Where these screens go further than the plain flow:
// - A failed mail leaves the open screen accepting the code of the last mail that went
//   out (NWAuthCodeRecovery restores it), as a reopened screen would.
// - Reset and send taps are ignored while a mail request is under way (the overlay
//   covers the window anyway).
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UITextField.h"
#include "ProductCommon/NWLock/NWAuthCodeController.h"
#include "ProductCommon/NWLock/NWAuthCodeRecovery.h"
#include "ProductCommon/QVTableViewController.h"

class NWRetrieveCodeViewController : public QVTableViewController, public UIKit::UIAlertViewDelegate {
public:
    // The address shown until the lock screen hands over the real one.
    static constexpr const char* kPlaceholderAuthMailAddress = "someone@example.com";

    static constexpr long kSectionMail = 0;
    static constexpr long kSectionAuthCode = 1;
    static constexpr long kRowMailAddress = 0;
    static constexpr long kRowSendAuthMail = 1;
    static constexpr long kRowAuthCodeField = 0;
    static constexpr long kRowReset = 1;

    // Accessibility identifiers the scene gives its rows and field (automation, tests).
    static constexpr const char* kMailAddressRowIdentifier = "NWRetrieve.mailAddress";
    static constexpr const char* kSendRowIdentifier = "NWRetrieve.sendAuthMail";
    static constexpr const char* kAuthcodeTextFieldIdentifier = "NWRetrieve.authCode";
    static constexpr const char* kResetRowIdentifier = "NWRetrieve.reset";
    static constexpr const char* kCancelButtonIdentifier = "NWRetrieve.cancel";

    // Keys of the "NWLock" string table.
    static constexpr const char* kTextResendAuthMail = "BUTTON_TITLE_RESEND_AUTHMAIL";
    static constexpr const char* kTextSending = "SENDING";
    static constexpr const char* kTextOK = "OK";
    static constexpr const char* kTextCancel = "CANCEL";
    static constexpr const char* kTextSendFailedTitle = "DIALOG_TITLE_SEND_AUTH_MAIL_FAILED";
    static constexpr const char* kTextSendFailedMessage = "DIALOG_MESSAGE_SEND_AUTH_MAIL_FAILED";
    static constexpr const char* kTextNoAuthCodeTitle = "DIALOG_TITLE_NO_AUTHCODE_INPUTED";
    static constexpr const char* kTextNoAuthCodeMessage = "DIALOG_MESSAGE_NO_AUTHCODE_INPUTED";
    static constexpr const char* kTextExpiredTitle = "DIALOG_TITLE_AUTHCODE_EXPIRED";
    static constexpr const char* kTextExpiredMessage = "DIALOG_MESSAGE_AUTHCODE_EXPIRED";
    static constexpr const char* kTextNotMatchTitle = "DIALOG_TITLE_AUTHCODE_NOT_MATCH";
    static constexpr const char* kTextNotMatchMessage = "DIALOG_MESSAGE_AUTHCODE_NOT_MATCH";

    ~NWRetrieveCodeViewController() override;

    // ---- configuration (the lock screen sets these before the push) ----
    const std::string& authMailAddress() const { return authMailAddress_; }
    void setAuthMailAddress(std::string address) { authMailAddress_ = std::move(address); }

    // ---- the scene's parts ----
    // The code field, once the view has loaded (null before, or when the scene has none).
    std::shared_ptr<UIKit::UITextField> authcodeTextField() const { return authcodeTextField_.lock(); }
    const std::shared_ptr<NWAuthCodeController>& authCodeController() const {
        return recovery_->authCodeController();
    }
    const std::shared_ptr<NWAuthCodeRecovery>& authCodeRecovery() const { return recovery_; }
    // The overlay of the mail request under way, or null.
    std::shared_ptr<UIKit::ProgressHUD> progressHUD() const { return hud_.lock(); }

    // ---- lifecycle ----
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // ---- table ----
    long numberOfSectionsInTableView(UIKit::UITableView& tableView) override;
    std::shared_ptr<UIKit::UITableViewCell> tableViewCellForRowAtIndexPath(UIKit::UITableView& tableView,
                                                                         const UIKit::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;

    // ---- actions ----
    // Mails a new code to authMailAddress (see the top).
    void sendAuthMail();
    // Checks the code field and resets (both twins keep this name for the step).
    void resetPasscode();
    // Back to the lock screen, animated.
    void didCancelButtonClicked();

    // The send row's text: the resend text while a valid code exists, else the scene's.
    std::string sendRowTitle() const;
    // A text of the scene: looked up in the scene's "stringsTable" of the storyboard's
    // bundle, the text itself when the table lacks it.
    std::string sceneText(const std::string& text) const;

protected:
    NWRetrieveCodeViewController();

    // The reset through the twin's validate delegate.
    virtual NWAuthCodeRecovery::ResetResult performReset(const std::optional<std::string>& enteredCode) = 0;
    // What follows a reset that stored `newCode`.
    virtual void didResetWithCode(const std::string& newCode) = 0;
    // Shows a plain alert with these texts and one button titled with the "NWLock"
    // text of "OK", this screen as its delegate; `tag` marks it.
    std::shared_ptr<UIKit::UIAlertView> showAlert(const std::string& title, const std::string& message, long tag = 0);

private:
    void sendAuthMailDidFinish(bool sent);

    std::string authMailAddress_ = kPlaceholderAuthMailAddress;
    std::shared_ptr<NWAuthCodeRecovery> recovery_;
    std::weak_ptr<UIKit::UITextField> authcodeTextField_;
    std::weak_ptr<UIKit::ProgressHUD> hud_;
    std::string sceneSendRowTitle_;
};

#pragma once
// The forgotten-passcode screen: the scene "retrievePasscode" of the passcode lock
// storyboards ("LSPon", "LSPad"), pushed by the lock screen over the segue
// "showRetrievePasscodeSegue" after it has handed over its recovery address and its
// validate delegate (NWRetrievePasscodeTarget). The table, the mail and the checks
// are NWRetrieveCodeViewController's; this twin resets through the passcode validate
// delegate's resetPasscode and then shows the new passcode in the alert
// PASSCODE_RESETED (tag 27, its message the "NWLock" text of
// "DIALOG_MESSAGE_PASSCODE_RESETED" filled with the new passcode); dismissing that
// alert returns to the lock screen, animated. The reset does not unlock: the user
// then enters the new passcode there.
//
// Registered for storyboards as "NWRetrievePasscodeViewController" by
// NWRecoveryKit::registerClasses.

#include <memory>
#include <string>

#include "ProductCommon/NWLock/NWLockPasscodeValidateDelegate.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWRetrievePasscodeTarget.h"
#include "ProductCommon/NWLock/NWRetrieveCodeViewController.h"

class NWRetrievePasscodeViewController : public NWRetrieveCodeViewController, public NWRetrievePasscodeTarget {
public:
    static constexpr const char* kClassName = "NWRetrievePasscodeViewController";
    static constexpr long kPasscodeResetedAlertTag = 27;
    static constexpr const char* kTextPasscodeResetedTitle = "DIALOG_TITLE_PASSCODE_RESETED";
    static constexpr const char* kTextPasscodeResetedMessage = "DIALOG_MESSAGE_PASSCODE_RESETED";

    // As a storyboard makes it: the placeholder address and a new code store.
    NWRetrievePasscodeViewController();
    ~NWRetrievePasscodeViewController() override;

    // NWRetrievePasscodeTarget
    void setAuthMailAddress(std::string address) override {
        NWRetrieveCodeViewController::setAuthMailAddress(std::move(address));
    }
    void setPasscodeValidateDelegate(std::weak_ptr<NWLockPasscodeValidateDelegate> delegate) override {
        passcodeValidateDelegate_ = std::move(delegate);
    }
    std::shared_ptr<NWLockPasscodeValidateDelegate> passcodeValidateDelegate() const {
        return passcodeValidateDelegate_.lock();
    }

    // UIAlertViewDelegate: the dismissed PASSCODE_RESETED alert leads back to the lock.
    void alertViewDidDismissWithButtonIndex(UIKit::UIAlertView& alertView, long buttonIndex) override;

protected:
    NWAuthCodeRecovery::ResetResult performReset(const std::optional<std::string>& enteredCode) override;
    void didResetWithCode(const std::string& newCode) override;

private:
    std::weak_ptr<NWLockPasscodeValidateDelegate> passcodeValidateDelegate_;
};

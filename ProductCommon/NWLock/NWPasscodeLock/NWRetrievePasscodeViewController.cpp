/*
 * Runs the recovery screen's reset and its follow-up. performReset passes the entered code and the
 * weak validate delegate received over the segue to authCodeRecovery. didResetWithCode shows the
 * new code in a tagged alert. Dismissing that alert pops back to the previous screen.
 */
#include "ProductCommon/NWLock/NWPasscodeLock/NWRetrievePasscodeViewController.h"

#include "Platform/UIKit/UINavigationController.h"
#include "ProductCommon/NWLock/NWLockUtil.h"

NWRetrievePasscodeViewController::NWRetrievePasscodeViewController() = default;

NWRetrievePasscodeViewController::~NWRetrievePasscodeViewController() = default;

NWAuthCodeRecovery::ResetResult NWRetrievePasscodeViewController::performReset(
    const std::optional<std::string>& enteredCode) {
    return authCodeRecovery()->resetPasscodeWithAuthCode(enteredCode, passcodeValidateDelegate_);
}

void NWRetrievePasscodeViewController::didResetWithCode(const std::string& newCode) {
    showAlert(NWLockUtil::l(kTextPasscodeResetedTitle),
              NWLockUtil::textWithStringValue(NWLockUtil::l(kTextPasscodeResetedMessage), newCode),
              kPasscodeResetedAlertTag);
}

void NWRetrievePasscodeViewController::alertViewDidDismissWithButtonIndex(UIKit::UIAlertView& alertView,
                                                                          long buttonIndex) {
    (void)buttonIndex;
    // Only the reset-confirmation alert pops the screen; other alerts leave it in place.
    if (alertView.tag() != kPasscodeResetedAlertTag) return;
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

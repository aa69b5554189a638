/*
 * Builds the save-failed alert from the localized title and message with one localized OK button
 * and no delegate, shows it and returns it to the caller.
 */
#include "Zenvarin/QVSaveFailedAlert.h"

#include "Platform/UIKit/UIAlertView.h"
#include "Zenvarin/QVAppText.h"

namespace QVSaveFailedAlert {

namespace {
constexpr const char* kButtonOK = "OK";
}  // namespace

std::shared_ptr<UIKit::UIAlertView> show() {
    auto alert = UIKit::UIAlertView::alertWithTitle(QVAppText::localized(kTitle), QVAppText::localized(kMessage), {},
                                                    QVAppText::localized(kButtonOK));
    alert->show();
    return alert;
}

}  // namespace QVSaveFailedAlert

/*
 * Shows the what's-new alert over a given screen, or logs and returns when that screen is null.
 * The title is a localized format filled with the app's short version string, and it is followed
 * by a localized message and an OK button. The alert is themed and left-aligned, and a tap outside
 * it does not dismiss it.
 */
#include "Zenvarin/QVWhatsNewDialog.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/StyledAlertView.h"
#include "ProductCommon/NWUtil.h"
#include "Zenvarin/QVAppText.h"

namespace {

constexpr const char* kInfoShortVersion = "CFBundleShortVersionString";

}  // namespace

void QVWhatsNewDialog::showWhatsNewDialogInViewController(const std::shared_ptr<UIKit::UIViewController>& viewController) {
    if (!viewController) {
        ZLOG_WARN("No screen to show the what's-new dialog over");
        return;
    }
    std::string version;
    if (auto bundle = Foundation::Bundle::mainBundle()) {
        const Foundation::Value* value = bundle->objectForInfoDictionaryKey(kInfoShortVersion);
        // A missing bundle, a missing key or a value that is not a string leaves version empty,
        // and the title is still shown with it.
        if (value && value->stringValue()) version = *value->stringValue();
    }
    auto alert = std::make_shared<UIKit::StyledAlertView>();
    alert->setIconTintColor(UIKit::UIColor(NWUtil::themeColor()));
    alert->setSubTitleAlignment(UIKit::NSTextAlignment::Left);
    alert->setShouldDismissOnTapOutside(false);
    alert->showSuccess(viewController, QVAppText::withArgument(QVAppText::localized(kTextTitle), version),
                       QVAppText::localized(kTextMessage), QVAppText::localized(kTextOK), 0);
}

/*
 * Offers Tarnwick at most once. promoteIf checks in order the stored promoted flag, whether
 * Tarnwick is installed, and the trigger; when all pass it shows the alert and sets the flag. The
 * GET_IT button reads the store address from the shared container and opens it only when
 * isAllowedStoreURL accepts it.
 */
#include "Zenvarin/QVPromotionController.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UIApplication.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVContainerSingleton.h"

namespace {

constexpr const char* kHttpsPrefix = "https://";
constexpr const char* kStorePrefix = "itms-apps://";

}  // namespace

bool QVPromotionController::isTarnwickContainedInApps(const QVAppHost::AppList& apps) {
    for (const auto& app : apps) {
        // Null entries are skipped, and a match needs the exact bundle identifier.
        if (app && app->identifier() == kTriggerApp) return true;
    }
    return false;
}

bool QVPromotionController::promoteIf(bool triggered) {
    // The flag is set right after the alert is shown, so a second trigger in the same run returns
    // false here.
    if (QVConfigHost::tarnwickPromoted()) return false;
    if (QVAppHost::isAppInstalledWithBundleId(kPromotedApp)) return false;
    if (!triggered) return false;
    promoteTarnwick();
    QVConfigHost::setTarnwickPromoted(true);
    return true;
}

bool QVPromotionController::doPromotionIfNeededWhenNewAppsLocked(const QVAppHost::AppList& apps) {
    return promoteIf(isTarnwickContainedInApps(apps));
}

bool QVPromotionController::doPromotionIfNeededWhenAppNormalStartsLockedApps(std::int64_t openCount,
                                                                             const QVAppHost::AppList& lockedApps) {
    // Either trigger is enough: with Photos not locked, an open count of 50 shows nothing and 51
    // shows the offer.
    return promoteIf(isTarnwickContainedInApps(lockedApps) || openCount >= kOpenCountThreshold);
}

void QVPromotionController::promoteTarnwick() {
    const std::string message =
        QVAppText::withArgument(QVAppText::localized(kTextMessage), QVAppText::localized(kTextAppName));
    auto alert = UIKit::UIAlertView::alertWithTitle(QVAppText::localized(kTextTitle), message,
                                                    std::static_pointer_cast<UIKit::UIAlertViewDelegate>(shared_from_this()),
                                                    QVAppText::localized(kTextCancel), {QVAppText::localized(kTextGetIt)});
    // The tag tells this alert apart in alertViewClickedButtonAtIndex; cancel is button 0 and
    // GET_IT is button 1.
    alert->setTag(kAlertTag);
    alert->show();
    Services::Analytics::sendScreenView(kScreenName);
}

bool QVPromotionController::isAllowedStoreURL(const std::string& url) {
    auto startsWithNoCase = [&url](const std::string& prefix) {
        if (url.size() <= prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        }
        return true;
    };
    return startsWithNoCase(kHttpsPrefix) || startsWithNoCase(kStorePrefix);
}

void QVPromotionController::alertViewClickedButtonAtIndex(UIKit::UIAlertView& alertView, long buttonIndex) {
    // Cancel and alerts with other tags do nothing, and send no event either.
    if (alertView.tag() != kAlertTag || buttonIndex != 1) return;
    auto container = QVContainerSingleton::sharedContainer();
    auto url = container ? container->stringForKey(kContainerStoreURL) : std::nullopt;
    if (!url) {
        ZLOG_WARN("No store address of the promoted app in the configuration container");
    } else if (!isAllowedStoreURL(*url)) {
        ZLOG_WARN("Store address refused (neither https nor the store's scheme): {}", *url);
    } else {
        UIKit::UIApplication::sharedApplication().openURL(*url);
    }
    // The event is sent even when no address was opened.
    Services::Analytics::sendEvent(kEventCategory, kEventAction, kEventLabel);
}

/*
 * Decides what kind of launch this is and runs the matching start work. viewControllerViewDidLoad
 * reads the bundle version, compares it with the stored last version and counts the open;
 * viewControllerViewDidAppear then runs the fresh-install, normal-start or upgrade work a single
 * time and stores the version. Reports go out through the tracker, the install report from a
 * background queue.
 */
#include "Zenvarin/QVMainViewControllerHelper.h"

#include <string>
#include <vector>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIDevice.h"
#include "ProductCommon/NWUtil.h"
#include "Zenvarin/QVAppHost.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVWhatsNewDialog.h"
#include "Zenvarin/UTR.h"
#include "Zenvarin/UTRTrackInfo.h"

namespace {

constexpr const char* kInfoBundleVersion = "CFBundleVersion";
constexpr const char* kInfoShortVersion = "CFBundleShortVersionString";

// Answers an empty string when the bundle, the key or a string value is missing.
std::string shortVersion() {
    auto bundle = Foundation::Bundle::mainBundle();
    const Foundation::Value* value = bundle ? bundle->objectForInfoDictionaryKey(kInfoShortVersion) : nullptr;
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : std::string();
}

}  // namespace

std::optional<std::int64_t> QVMainViewControllerHelper::bundleVersion() {
    auto bundle = Foundation::Bundle::mainBundle();
    const Foundation::Value* value = bundle ? bundle->objectForInfoDictionaryKey(kInfoBundleVersion) : nullptr;
    if (!value) return std::nullopt;
    std::int64_t version = 0;
    // A string must be all decimal digits; allowing at most 18 of them keeps the running value
    // below the int64 limit, so "25" gives 25 while "", "2.5" or a 19-digit string give none.
    if (const std::string* text = value->stringValue()) {
        if (text->empty() || text->size() > 18) return std::nullopt;
        for (char c : *text) {
            if (c < '0' || c > '9') return std::nullopt;
            version = version * 10 + (c - '0');
        }
    } else if (const std::int64_t* number = value->integerValue()) {
        version = *number;
    } else {
        return std::nullopt;
    }
    // Zero and negative values, from a string or an integer, count as unreadable.
    if (version <= 0) return std::nullopt;
    return version;
}

void QVMainViewControllerHelper::viewControllerViewDidLoad() {
    // A later load after the start work, or after a readable version was found, changes nothing;
    // an unreadable version sets neither, so the next load tries again.
    if (startWorkDone_ || versionToStore_) return;  // classified already in this process
    auto version = bundleVersion();
    if (!version) {
        ZLOG_ERROR("{}", kLogNoBundleVersion);
        launchStatus_ = kLaunchStatusNone;
        return;
    }
    const std::int64_t last = QVConfigHost::lastBundleVersion();
    // A stored 0 means no version was ever stored. For example with version 25: stored 0 is a
    // fresh install, 25 a normal start, 20 an upgrade from 20 to 25, and 30 nothing to do.
    if (last == 0) {
        launchStatus_ = kLaunchStatusFreshInstall;
    } else if (last == *version) {
        launchStatus_ = kLaunchStatusNormalStart;
    } else if (last < *version) {
        launchStatus_ = kLaunchStatusUpgrade;
        lastBundleVersion_ = last;
        currentBundleVersion_ = *version;
    } else {
        launchStatus_ = kLaunchStatusNone;
    }
    // Kept for every readable version, the case where the stored one is higher included, and
    // written only at the first appearance.
    versionToStore_ = *version;
    QVConfigHost::increaseOpenCount();
}

void QVMainViewControllerHelper::viewControllerViewDidAppear() {
    // Setting the flag first makes the work run once even if the screen appears again.
    if (startWorkDone_) return;
    startWorkDone_ = true;
    switch (launchStatus_) {
        case kLaunchStatusUpgrade:
            onUpgradeToFrom(currentBundleVersion_, lastBundleVersion_);
            break;
        case kLaunchStatusNormalStart:
            onNormalStartWithOpenCount(QVConfigHost::openCount());
            break;
        case kLaunchStatusFreshInstall:
            if (versionToStore_) onFreshInstall();
            break;
        default:
            break;
    }
    // The stored version becomes this bundle's only after the work ran, so the next launch
    // compares against it.
    if (versionToStore_) QVConfigHost::setLastBundleVersion(*versionToStore_);
    launchStatus_ = kLaunchStatusNone;
}

void QVMainViewControllerHelper::viewControllerViewWillDisappear() {}

UTRTrackInfo QVMainViewControllerHelper::deviceTrackInfo() {
    UTRTrackInfo info;
    info.setProductId(kProductId);
    info.setDeviceId(NWUtil::deviceId());
    // A missing sign-in email is sent as an empty string.
    info.setEmail(QVConfigHost::authEmail().value_or(""));
    info.setLanguage(NWUtil::preferedLanugage());
    info.setDeviceModel(NWUtil::systemPlatform());
    info.setOsVersion(UIKit::UIDevice::currentDevice()->systemVersion());
    return info;
}

void QVMainViewControllerHelper::sendInstallReport() {
    UTRTrackInfo info = deviceTrackInfo();
    info.setAppVersion(shortVersion());
    // The lambda holds its own copy of info, so the report does not depend on this call's frame.
    Foundation::DispatchQueue::global(Foundation::QueuePriority::Background).async([info] {
        // Only a successful report sets the flag that onNormalStartWithOpenCount checks, so a
        // failed install report is sent again at a later normal start.
        if (UTR::sharedInstance()->trackFreshInstall(info)) QVConfigHost::setIsFreshInstallTracked(true);
    });
}

void QVMainViewControllerHelper::onFreshInstall() {
    ZLOG_VERBOSE("==> {}", "QVMainViewControllerHelper::onFreshInstall");
    sendInstallReport();
}

void QVMainViewControllerHelper::onNormalStartWithOpenCount(std::int64_t openCount) {
    ZLOG_VERBOSE("==> {}", "QVMainViewControllerHelper::onNormalStartWithOpenCount");
    // At or below the unsupported foundation level only the alert is shown and no promotion runs.
    if (Foundation::Device::current().foundationVersion <= Foundation::Device::kFoundationVersionUnsupported) {
        auto alert = UIKit::UIAlertView::alertWithTitle(QVAppText::localized(kTextNotSupportedTitle),
                                                        QVAppText::localized(kTextNotSupportedMessage), {},
                                                        QVAppText::localized(kTextOK));
        alert->show();
    } else {
        // The promotion controller is made on first need and kept for later starts.
        if (!promotionController_) promotionController_ = std::make_shared<QVPromotionController>();
        promotionController_->doPromotionIfNeededWhenAppNormalStartsLockedApps(
            openCount, QVAppHost::lockedApps().value_or(QVAppHost::AppList{}));
    }
    if (!QVConfigHost::isFreshInstallTracked()) sendInstallReport();
}

void QVMainViewControllerHelper::onUpgradeToFrom(std::int64_t currentVersion, std::int64_t lastVersion) {
    ZLOG_VERBOSE("==> {}", "QVMainViewControllerHelper::onUpgradeToFrom");
    QVWhatsNewDialog::showWhatsNewDialogInViewController(viewController());
    QVAppHost::onUpgradeToFrom(currentVersion, lastVersion);

    UTRTrackInfo info = deviceTrackInfo();
    info.setUserTrackId(QVConfigHost::userTrackId());
    info.setAppVersion(std::to_string(currentVersion));
    info.setPriorAppVersion(std::to_string(lastVersion));
    UTR::sharedInstance()->trackUpgradeAsync(info);

    // Example: coming from version 22 or lower also reports every locked app's identifier with the
    // same track info; from 23 on it stops here.
    if (lastVersion > kOldUpgradeThreshold) return;
    std::vector<std::string> identifiers;
    for (const auto& app : QVAppHost::lockedApps().value_or(QVAppHost::AppList{})) {
        // Null entries are skipped, and no report is sent when no identifiers remain.
        if (app) identifiers.push_back(app->identifier());
    }
    if (!identifiers.empty()) UTR::sharedInstance()->trackAddLockedAppsAsyncWithTrackInfo(identifiers, info);
}

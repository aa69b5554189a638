/*
 * Drives the More table screen: rows for feedback mail, sharing and a new-version check in the
 * first section, plus a heart button that opens a social compose sheet when one of the listed
 * services is available. The check reads a remote container on a background queue, then answers on
 * the main queue only while the screen is showing, offering the package manager when a newer
 * bundle version exists. isShowing_ follows appear and disappear, checking_ stops overlapping
 * checks, and targetServiceType_ chosen at load decides both whether the heart appears and where
 * it posts.
 */
#include "Zenvarin/QVMoreViewController.h"

#include <cstdint>
#include <string>
#include <vector>

#include <spdlog/fmt/fmt.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Services/Analytics.h"
#include "Platform/Social/SLComposeViewController.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIView.h"
#include "ProductCommon/QVConfiguration.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVContainerSingleton.h"
#include "Zenvarin/QVFeedbackMail.h"

namespace {

constexpr const char* kInfoBundleVersion = "CFBundleVersion";
constexpr const char* kInfoBundleIdentifier = "CFBundleIdentifier";
constexpr const char* kContainerLatestBundleVersion = "latest_bundle_version";
constexpr const char* kContainerLatestShortVersion = "latest_short_version";

// Keys of the default string table.
constexpr const char* kTextLoveWords = "LOVE_WORDS";
constexpr const char* kTextLikeButton = "LIKE_BUTTON";
constexpr const char* kTextShareContent = "SHARE_CONTENT";
constexpr const char* kTextShareSubject = "SHARE_SUBJECT";
constexpr const char* kTextNewVersionTitle = "DIALOG_TITLE_NEW_VERSION_AVALIABLE";
constexpr const char* kTextNewVersionMessage = "DIALOG_MESSAGE_NEW_VERSION_AVALIABLE";
constexpr const char* kTextCheckTitle = "DIALOG_TITLE_CHECK_NEW_VERSION";
constexpr const char* kTextNoNewVersionMessage = "DIALOG_MESSAGE_NO_NEW_VERSION_AVALIABLE";
constexpr const char* kTextOK = "OK";
constexpr const char* kTextNotNow = "NOT_NOW";

// Debug-mode suffixes of the answers.
constexpr const char* kDebugNewVersion = "{}, {} -> {}";
constexpr const char* kDebugNoNewVersion = "{}, latestVersion={}";

constexpr const char* kEventCategory = "promotion";
constexpr const char* kEventActionLike = "like_with_{}";
constexpr const char* kEventLabelDone = "done";
constexpr const char* kEventLabelCanceled = "canceled";

// Answers null when there is no main bundle or the key is absent.
const Foundation::Value* infoValue(const char* key) {
    auto bundle = Foundation::Bundle::mainBundle();
    return bundle ? bundle->objectForInfoDictionaryKey(key) : nullptr;
}

// The app's bundle version as a 32-bit signed integer (0 when it is none).
std::int32_t ownBundleVersion() {
    const Foundation::Value* value = infoValue(kInfoBundleVersion);
    if (!value) return 0;
    if (const std::string* text = value->stringValue()) {
        // A string counts only if std::stoll reads all of it: "41" gives 41, while "41a" or text
        // it cannot parse gives 0.
        try {
            std::size_t used = 0;
            const long long parsed = std::stoll(*text, &used);
            return used == text->size() ? static_cast<std::int32_t>(parsed) : 0;
        } catch (...) {
            return 0;
        }
    }
    // An integer value is used directly; any other value type gives 0.
    if (auto number = value->integerValue()) return static_cast<std::int32_t>(*number);
    return 0;
}

}  // namespace

void QVMoreViewController::initWithCoder() {
    // Starts hidden and with no service until viewDidLoad picks one.
    isShowing_ = false;
    targetServiceType_.reset();
}

void QVMoreViewController::awakeFromNib() {
    QVTableViewController::awakeFromNib();
    // The storyboard title is used as a string-table key and replaced by its localized text; an
    // empty title is left as is.
    if (!title().empty()) setTitle(QVAppText::localized(title()));
}

std::optional<std::string> QVMoreViewController::selectSLServiceType() {
    // The first available service in this order wins; the fourth is only tried above the iOS 6
    // foundation level.
    std::vector<std::string> types = {Social::SLServiceTypeTwitter, Social::SLServiceTypeFacebook,
                                      Social::SLServiceTypeSinaWeibo};
    if (Foundation::Device::current().foundationVersion > Foundation::Device::kFoundationVersionIOS6) {
        types.push_back(Social::SLServiceTypeTencentWeibo);
    }
    for (const auto& type : types) {
        if (Social::SLComposeViewController::isAvailableForServiceType(type)) return type;
    }
    return std::nullopt;
}

void QVMoreViewController::viewDidLoad() {
    QVTableViewController::viewDidLoad();
    targetServiceType_ = selectSLServiceType();
    // With no available service the screen gets no heart button.
    if (!targetServiceType_) return;
    // The action holds this screen weakly, so a tap after the screen is gone does nothing.
    std::weak_ptr<QVMoreViewController> weakSelf = sharedAs<QVMoreViewController>();
    auto heart = UIKit::UIBarButtonItem::itemWithImage(
        UIKit::UIImage::imageNamed(kHeartImageName), UIKit::UIBarButtonItemStyle::Plain, sharedAs<QVMoreViewController>(),
        [weakSelf](UIKit::UIBarButtonItem&) {
            if (auto self = weakSelf.lock()) self->postLoveWords();
        });
    // A picture alone: the label is what a spoken screen, and `tap`, find it by.
    heart->view()->setAccessibilityLabel(QVAppText::localized(kTextLikeButton));
    navigationItem()->setRightBarButtonItem(heart);
}

void QVMoreViewController::viewDidAppear(bool animated) {
    QVTableViewController::viewDidAppear(animated);
    isShowing_ = true;
    // The table is reloaded on every appearance, not only the first.
    if (auto table = tableView()) table->reloadData();
    Services::Analytics::sendScreenView(kClassName);
}

void QVMoreViewController::viewWillDisappear(bool animated) {
    QVTableViewController::viewWillDisappear(animated);
    isShowing_ = false;
}

// ---- the heart button ----

void QVMoreViewController::postLoveWords() {
    // Nothing happens without a chosen service or when no sheet can be made for it.
    if (!targetServiceType_) return;
    auto sheet = Social::SLComposeViewController::composeViewControllerForServiceType(*targetServiceType_);
    if (!sheet) return;
    sheet->setInitialText(QVAppText::localized(kTextLoveWords));
    // The event action names the service: "like_with_" followed by the service type string.
    const std::string action = fmt::format(kEventActionLike, *targetServiceType_);
    // The action string is copied into the handler; any result other than Done is reported as
    // canceled.
    sheet->setCompletionHandler([action](Social::SLComposeViewControllerResult result) {
        if (result == Social::SLComposeViewControllerResult::Done) {
            ZLOG_INFO("Post succeeded");
            Services::Analytics::sendEvent(kEventCategory, action, kEventLabelDone);
        } else {
            ZLOG_INFO("Post canceled");
            Services::Analytics::sendEvent(kEventCategory, action, kEventLabelCanceled);
        }
    });
    presentViewController(sheet, true);
}

// ---- rows ----

void QVMoreViewController::tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView,
                                                            const UIKit::NSIndexPath& indexPath) {
    // Rows outside section 0 are left to the base class.
    if (indexPath.section() != 0) {
        QVTableViewController::tableViewDidSelectRowAtIndexPath(tableView, indexPath);
        return;
    }
    // Deselected first, so the row does not stay highlighted whichever action follows.
    tableView.deselectRowAtIndexPath(indexPath, true);
    switch (indexPath.row()) {
    case kRowFeedback:
        QVFeedbackMail::send(sharedAs<QVMoreViewController>(), sharedAs<QVMoreViewController>());
        break;
    case kRowShare:
        showShareSheet();
        break;
    case kRowCheckNewVersion:
        checkNewVersion();
        break;
    default:
        break;
    }
}

// The mail sheet is dismissed whatever the result; result and error are not used.
void QVMoreViewController::mailComposeControllerDidFinishWithResultError(MessageUI::MFMailComposeViewController& controller,
                                                                         MessageUI::MFMailComposeResult result,
                                                                         const UIKit::NSError* error) {
    (void)result;
    (void)error;
    controller.dismissViewControllerAnimated(true);
}

void QVMoreViewController::showShareSheet() {
    // The shared text always goes; the home-page URL is added only when one is configured.
    std::vector<UIKit::UIActivityItem> items{UIKit::UIActivityItem::text(QVAppText::localized(kTextShareContent))};
    if (auto homePage = QVConfiguration::stringValue(kHomePageURLKey)) {
        items.push_back(UIKit::UIActivityItem::URL(*homePage));
    } else {
        ZLOG_WARN("No home page is configured; the share carries the text only");
    }
    auto sheet = std::make_shared<UIKit::UIActivityViewController>(std::move(items),
                                                                   std::vector<std::shared_ptr<UIKit::UIActivity>>{});
    // The subject is set by key on the sheet.
    sheet->setValueForKey(UIKit::UIActivityViewController::kKeySubject,
                          Foundation::Value(QVAppText::localized(kTextShareSubject)));
    sheet->setModalTransitionStyle(UIKit::UIModalTransitionStyle::CoverVertical);
    // Print, copy and assign-to-contact are always left out; three more activities are left out
    // only above the iOS 6 foundation level.
    std::vector<std::string> excluded{UIKit::UIActivityTypePrint, UIKit::UIActivityTypeCopyToPasteboard,
                                      UIKit::UIActivityTypeAssignToContact};
    if (Foundation::Device::current().foundationVersion > Foundation::Device::kFoundationVersionIOS6) {
        excluded.insert(excluded.end(), {UIKit::UIActivityTypeAddToReadingList, UIKit::UIActivityTypeSaveToCameraRoll,
                                         UIKit::UIActivityTypeAirDrop});
    }
    sheet->setExcludedActivityTypes(std::move(excluded));
    presentViewController(sheet, true);
}

// ---- the new-version check ----

void QVMoreViewController::checkNewVersion() {
    // A second tap while a check runs is logged and ignored; checking_ is cleared only in
    // answerNewVersionCheck.
    if (checking_) {
        ZLOG_INFO("A new-version check is already running");
        return;
    }
    checking_ = true;
    std::weak_ptr<QVMoreViewController> weakSelf = sharedAs<QVMoreViewController>();
    // The container is fetched off the main queue; the answer then runs synchronously on the main
    // queue, and only if the screen still exists.
    Foundation::DispatchQueue::global(Foundation::QueuePriority::Background).async([weakSelf] {
        auto container = QVContainerSingleton::sharedContainer();
        Foundation::DispatchQueue::main().sync([weakSelf, container] {
            if (auto self = weakSelf.lock()) self->answerNewVersionCheck(container);
        });
    });
}

void QVMoreViewController::answerNewVersionCheck(const std::shared_ptr<Services::RemoteConfigContainer>& container) {
    // Cleared first so a new check can start even when this answer shows nothing.
    checking_ = false;
    if (!isShowing_) {
        ZLOG_INFO("The More screen has gone; the new-version check shows nothing");
        return;
    }
    // No container reads as latest 0.
    const std::int64_t latest = container ? container->int64ForKey(kContainerLatestBundleVersion) : 0;
    ZLOG_INFO("New-version check: {} is {} in container {}", kContainerLatestBundleVersion, latest,
              container ? container->containerId() : std::string("(none)"));
    const std::int32_t own = ownBundleVersion();
    const bool debug = QVConfigHost::debugMode();
    std::shared_ptr<UIKit::UIAlertView> alert;
    // Without a container there is no version to offer (latest reads 0, and a bundle
    // version that reads below it offers nothing).
    if (container && own < latest && QVConfigHost::latestBundleVersion() < latest) {
        // Reached only when the stored latest version is also below the container's; e.g. own 40
        // and latest 42 offer the update with a stored 41 but not with a stored 42. A missing
        // short version is passed as empty.
        const std::string shortVersion = container->stringForKey(kContainerLatestShortVersion).value_or("");
        std::string message = QVAppText::withArgument(QVAppText::localized(kTextNewVersionMessage), shortVersion);
        // In debug mode the own and latest versions are appended, e.g. "message, 40 -> 42".
        if (debug) message = fmt::format(kDebugNewVersion, message, own, latest);
        alert = UIKit::UIAlertView::alertWithTitle(
            QVAppText::localized(kTextNewVersionTitle), message, sharedAs<QVMoreViewController>(),
            QVAppText::localized(kTextOK), {QVAppText::localized(kTextNotNow)});
        // The tag marks this alert for alertViewClickedButtonAtIndex, and this screen is its
        // delegate.
        alert->setTag(kNewVersionAlertTag);
    } else {
        std::string message = QVAppText::localized(kTextNoNewVersionMessage);
        if (debug) message = fmt::format(kDebugNoNewVersion, message, latest);
        // This alert has no delegate, so its button only closes it.
        alert = UIKit::UIAlertView::alertWithTitle(QVAppText::localized(kTextCheckTitle), message,
                                                   std::weak_ptr<UIKit::UIAlertViewDelegate>(),
                                                   QVAppText::localized(kTextOK));
    }
    alert->show();
}

void QVMoreViewController::alertViewClickedButtonAtIndex(UIKit::UIAlertView& alertView, long buttonIndex) {
    // Acts only on the new-version alert and its button 0, the OK button passed first; "not now"
    // does nothing.
    if (alertView.tag() != kNewVersionAlertTag || buttonIndex != 0) return;
    const Foundation::Value* identifierValue = infoValue(kInfoBundleIdentifier);
    const std::string* identifier = identifierValue ? identifierValue->stringValue() : nullptr;
    const auto form = QVConfiguration::stringValue(kPackageManagerURLFormKey);
    // Both the bundle identifier and the configured URL form are needed; the URL opened is the
    // form filled with the identifier.
    if (!identifier || !form) {
        ZLOG_ERROR("Cannot open the package manager: no bundle identifier or no package-manager URL form");
        return;
    }
    UIKit::UIApplication::sharedApplication().openURL(QVAppText::withArgument(*form, *identifier));
}

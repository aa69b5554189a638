/*
 * Runs the table screen shared by the forgotten-passcode and forgotten-pattern screens.
 * viewDidLoad reads the code field and the send row's text from the static scene, installs the
 * Cancel item and loads the stored recovery code. The table callbacks hide the code section until
 * authCodeController reports an available code, and they rewrite the address and send rows.
 * Selecting the send row runs sendAuthMail, whose completion clears the overlay and indicator,
 * then reloads or alerts. Selecting the reset row runs resetPasscode, which hands the field's text
 * to the subclass's performReset and maps each outcome to an alert or to didResetWithCode. While
 * recovery_ is sending, both actions are blocked.
 */
#include "ProductCommon/NWLock/NWRetrieveCodeViewController.h"

#include <algorithm>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/NWUtil.h"

namespace {

// Format strings for ZLOG; the {} takes the screen's class name.
constexpr const char* kLogNoWindow = "{} sends a recovery mail without a window to cover";
constexpr const char* kLogRequestRefused = "{} could not start a recovery mail request";
constexpr const char* kLogNoCodeField = "The scene of {} has no recovery-code field";

// True when the device's foundation version is above the iOS 6 constant; viewDidLoad clears the
// bar background only then.
bool isIOS7OrLater() {
    return Foundation::Device::current().foundationVersion > Foundation::Device::kFoundationVersionIOS6;
}

}  // namespace

// Each screen gets its own recovery object, and the code controller and the sending state both
// come from it.
NWRetrieveCodeViewController::NWRetrieveCodeViewController() : recovery_(NWAuthCodeRecovery::create()) {}

NWRetrieveCodeViewController::~NWRetrieveCodeViewController() = default;

std::string NWRetrieveCodeViewController::sceneText(const std::string& text) const {
    // With no "stringsTable" metric in the scene, or an empty text, the text comes back unchanged.
    // Otherwise the storyboard's bundle is used, falling back to the main bundle, and the text is
    // its own default, so a missing key returns it as is.
    const std::string table = storyboardMetricString(kMetricStringsTable, std::string());
    if (table.empty() || text.empty()) return text;
    std::shared_ptr<Foundation::Bundle> bundle = storyboard() ? storyboard()->bundle() : nullptr;
    if (!bundle) bundle = Foundation::Bundle::mainBundle();
    if (!bundle) return text;
    return bundle->localizedStringForKey(text, text, table);
}

// ---- lifecycle ----

void NWRetrieveCodeViewController::viewDidLoad() {
    QVTableViewController::viewDidLoad();
    // The lock screen may have made the bar transparent over its picture.
    if (isIOS7OrLater()) {
        if (auto nav = navigationController()) {
            nav->navigationBar()->setBackgroundImage(nullptr, UIKit::UIBarMetrics::Default);
        }
    }
    // The scene's title is treated as a key of the scene's strings table.
    if (!title().empty()) setTitle(sceneText(title()));

    // The handler captures a weak reference, so a tap that arrives after the screen is gone does
    // nothing.
    std::weak_ptr<NWRetrieveCodeViewController> weakSelf = sharedAs<NWRetrieveCodeViewController>();
    auto cancel = UIKit::UIBarButtonItem::itemWithTitle(
        NWLockUtil::l(kTextCancel), UIKit::UIBarButtonItemStyle::Plain, sharedAs<UIKit::UIResponder>(),
        [weakSelf](UIKit::UIBarButtonItem&) {
            if (auto me = weakSelf.lock()) me->didCancelButtonClicked();
        });
    if (auto button = cancel->view()) button->setAccessibilityIdentifier(kCancelButtonIdentifier);
    navigationItem()->setLeftBarButtonItem(cancel);

    // If the scene has no such view, or it is not a UITextField, this stays empty and only a
    // warning is logged; resetPasscode then passes no entered code.
    authcodeTextField_ =
        std::dynamic_pointer_cast<UIKit::UITextField>(staticViewWithIdentifier(kAuthcodeTextFieldIdentifier));
    if (authcodeTextField_.expired()) ZLOG_WARN(kLogNoCodeField, className());
    const auto sendPath = UIKit::NSIndexPath::indexPathForRowInSection(kRowSendAuthMail, kSectionMail);
    const auto resetPath = UIKit::NSIndexPath::indexPathForRowInSection(kRowReset, kSectionAuthCode);
    // The send row's scene text is saved before any reload rewrites it, so sendRowTitle can still
    // return it while no code is available.
    if (auto sendCell = staticCellForRowAtIndexPath(sendPath)) sceneSendRowTitle_ = sendCell->textLabel()->text();
    // The two action rows read as buttons.
    for (const auto& path : {sendPath, resetPath}) {
        if (auto cell = staticCellForRowAtIndexPath(path)) {
            cell->textLabel()->setTextColor(UIKit::UIColor(NWUtil::themeColor()));
        }
    }

    // The stored code is loaded here so that the section count and the send row's text reflect it.
    authCodeController()->loadAuthCode();
}

void NWRetrieveCodeViewController::viewDidAppear(bool animated) {
    QVTableViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(className());
}

// ---- table ----

long NWRetrieveCodeViewController::numberOfSectionsInTableView(UIKit::UITableView& tableView) {
    // Without an available code, only section 0 shows. For a two-section scene, min(2, 0 + 1)
    // gives 1; a scene with fewer sections keeps its own count.
    const long all = QVTableViewController::numberOfSectionsInTableView(tableView);
    if (authCodeController()->hasAvailableAuthCode()) return all;
    return std::min(all, kSectionMail + 1);
}

std::string NWRetrieveCodeViewController::sendRowTitle() const {
    if (authCodeController()->hasAvailableAuthCode()) return NWLockUtil::l(kTextResendAuthMail);
    return sceneSendRowTitle_;
}

std::shared_ptr<UIKit::UITableViewCell> NWRetrieveCodeViewController::tableViewCellForRowAtIndexPath(
    UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) {
    auto cell = QVTableViewController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    // Only rows of the mail section are rewritten; other cells, and a null cell, pass through as
    // the scene made them.
    if (!cell || indexPath.section() != kSectionMail) return cell;
    if (indexPath.row() == kRowMailAddress) {
        cell->textLabel()->setText(NWAuthCodeRecovery::maskedMailAddress(authMailAddress_));
    } else if (indexPath.row() == kRowSendAuthMail) {
        cell->textLabel()->setText(sendRowTitle());
    }
    return cell;
}

void NWRetrieveCodeViewController::tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView,
                                                                    const UIKit::NSIndexPath& indexPath) {
    // The row is deselected first, whatever follows; rows other than send and reset do nothing
    // more.
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section() == kSectionMail && indexPath.row() == kRowSendAuthMail) {
        sendAuthMail();
    } else if (indexPath.section() == kSectionAuthCode && indexPath.row() == kRowReset) {
        resetPasscode();
    }
}

// ---- sending ----

void NWRetrieveCodeViewController::sendAuthMail() {
    // A request already under way turns the tap into a no-op, so at most one mail is in flight.
    if (recovery_->isSendingAuthMail()) return;
    auto root = viewIfLoaded();
    auto window = root ? root->window() : nullptr;
    // Without a window the mail still goes out, with no overlay; only the activity indicator shows
    // progress.
    if (!window) ZLOG_WARN(kLogNoWindow, className());

    UIKit::UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(true);
    std::shared_ptr<UIKit::ProgressHUD> hud;
    if (window) hud = UIKit::ProgressHUD::showHUDAddedTo(window, NWLockUtil::l(kTextSending), true);
    // hud_ only observes the overlay, so progressHUD() returns null once nothing else holds it.
    hud_ = hud;

    std::weak_ptr<NWRetrieveCodeViewController> weakSelf = sharedAs<NWRetrieveCodeViewController>();
    std::weak_ptr<UIKit::ProgressHUD> weakHud = hud;
    const bool started =
        recovery_->sendAuthMail(authMailAddress_, [weakSelf, weakHud](const QVAuthMailSender::Result& result) {
            // The overlay and the indicator go away even when the screen has gone.
            if (auto shown = weakHud.lock()) shown->hide(true);
            UIKit::UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(false);
            // sendAuthMailDidFinish runs only while the screen is still alive.
            if (auto me = weakSelf.lock()) me->sendAuthMailDidFinish(result.sent());
        });
    // When the request cannot start, the overlay and indicator shown above are taken down at once,
    // without animation, and nothing else changes.
    if (!started) {
        ZLOG_ERROR(kLogRequestRefused, className());
        if (hud) hud->hide(false);
        UIKit::UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(false);
    }
}

void NWRetrieveCodeViewController::sendAuthMailDidFinish(bool sent) {
    if (sent) {
        // A sent mail means a fresh code, so reloading recounts the sections and switches the send
        // row to the resend text.
        if (auto table = std::dynamic_pointer_cast<UIKit::UITableView>(viewIfLoaded())) table->reloadData();
        return;
    }
    // A failure only alerts, and the table keeps its current sections.
    showAlert(NWLockUtil::l(kTextSendFailedTitle), NWLockUtil::l(kTextSendFailedMessage));
}

// ---- resetting ----

void NWRetrieveCodeViewController::resetPasscode() {
    if (recovery_->isSendingAuthMail()) return;
    auto field = authcodeTextField_.lock();
    // With no field, performReset receives no value at all rather than a text.
    std::optional<std::string> entered;
    if (field) {
        entered = field->text();
        // Editing ends so that the keyboard goes away before any alert appears.
        if (field->isEditing()) field->resignFirstResponder();
    }
    // The twin's performReset does the check through its validate delegate; below, each outcome
    // maps to one alert or to the follow-up.
    const NWAuthCodeRecovery::ResetResult result = performReset(entered);
    using Outcome = NWAuthCodeRecovery::ResetOutcome;
    switch (result.outcome) {
        case Outcome::NoAuthCodeInputed:
            showAlert(NWLockUtil::l(kTextNoAuthCodeTitle), NWLockUtil::l(kTextNoAuthCodeMessage));
            break;
        case Outcome::AuthCodeExpired:
            showAlert(NWLockUtil::l(kTextExpiredTitle), NWLockUtil::l(kTextExpiredMessage));
            break;
        case Outcome::AuthCodeNotMatch:
            showAlert(NWLockUtil::l(kTextNotMatchTitle), NWLockUtil::l(kTextNotMatchMessage));
            break;
        case Outcome::NoResetDelegate:
            // Logged by the recovery; the lock screens only lead here with a delegate.
            break;
        case Outcome::Reset:
            // Only a successful reset hands the stored code to the twin.
            didResetWithCode(result.newCode);
            break;
    }
}

std::shared_ptr<UIKit::UIAlertView> NWRetrieveCodeViewController::showAlert(const std::string& title,
                                                                           const std::string& message, long tag) {
    auto alert = UIKit::UIAlertView::alertWithTitle(title, message, sharedAs<UIKit::UIAlertViewDelegate>(),
                                                    NWLockUtil::l(kTextOK));
    // The tag lets the alert delegate callbacks tell alerts apart; every call in this file uses
    // the default of 0.
    alert->setTag(tag);
    alert->show();
    return alert;
}

void NWRetrieveCodeViewController::didCancelButtonClicked() {
    // Pops only when the screen sits inside a navigation controller; otherwise the tap does
    // nothing.
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

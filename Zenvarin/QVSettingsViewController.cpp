/*
 * Drives the static settings table. Each storyboard cell is dressed with its live value (a switch,
 * an on/off detail or the lock type) when the table asks for it. Rows that do not fit the lock
 * type or device are hidden and given zero height. A toggle writes straight to the config store,
 * and a failed write flips the switch back and alerts. The lock-type and change rows open passcode
 * or pattern prompts with this controller as delegate; after dismissal, their request codes decide
 * whether to store, switch the lock on or off, or push the lock-type or recovery e-mail screen.
 */
#include "Zenvarin/QVSettingsViewController.h"

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "ProductCommon/QVTouchIdController.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVPasscodeHost.h"
#include "Zenvarin/QVPasscodeViewController.h"
#include "Zenvarin/QVRequestCodes.h"
#include "Zenvarin/QVSaveFailedAlert.h"
#include "Zenvarin/QVSetPatternPrompt.h"
#include "Zenvarin/QVSwitchAccessory.h"

namespace {
// Section and row indices of the storyboard's static table; the unnamed rows (0, and 1 in the
// feedback section) are matched by number below.
constexpr long kSectionLock = 0;
constexpr long kSectionGeneral = 1;
constexpr long kSectionLockType = 2;
constexpr long kSectionFeedback = 3;
constexpr long kRowDelayLock = 1;
constexpr long kRowTouchId = 2;
constexpr long kRowSafeWifi = 3;
constexpr long kRowLockType = 0;
constexpr long kRowChangePasscode = 1;
constexpr long kRowRandomDialpad = 2;
constexpr long kRowChangePattern = 3;
constexpr long kRowPatternInvisible = 4;
// Any other stored value shows no lock-type text and hides all four lock-type rows below that row.
constexpr std::int64_t kLockTypePasscode = 0;
constexpr std::int64_t kLockTypePattern = 1;

// True when the running Foundation version is no later than iOS 6's.
bool isIOS6OrEarlier() {
    return Foundation::Device::current().foundationVersion <= Foundation::Device::kFoundationVersionIOS6;
}
}  // namespace

// The cache lets viewDidAppear tell whether the stored lock type differs from the one the table
// was last built with.
void QVSettingsViewController::initWithCoder() { lockTypeCache_ = QVConfigHost::lockType(); }

void QVSettingsViewController::awakeFromNib() {
    QVTableViewController::awakeFromNib();
    if (!title().empty()) setTitle(QVAppText::localized(title()));
}

void QVSettingsViewController::viewDidAppear(bool animated) {
    QVTableViewController::viewDidAppear(animated);
    // Re-read from the store on every appearance rather than trusting what the cells showed
    // before.
    if (auto toggle = lockStatusSwitchButton()) toggle->setOn(QVConfigHost::lockStatus(), false);
    showOnOff(delayLockStatusLabel(), QVConfigHost::delayLockStatus());
    showOnOff(dislockInSafeWifiStatusLabel(), QVConfigHost::dislockInSafeWifiStatus());
    // Only a changed lock type reloads the table, since it decides which lock-type rows are
    // hidden; the cache then follows the store.
    if (const std::int64_t stored = QVConfigHost::lockType(); stored != lockTypeCache_) {
        if (auto table = std::dynamic_pointer_cast<UIKit::UITableView>(viewIfLoaded())) table->reloadData();
        lockTypeCache_ = stored;
    }
    Services::Analytics::sendScreenView(kClassName);
}

void QVSettingsViewController::showOnOff(const std::shared_ptr<UIKit::UILabel>& label, bool on) {
    if (label) label->setText(QVAppText::localized(on ? kTextTurnedOn : kTextTurnedOff));
}

// ---- table ----

std::shared_ptr<UIKit::UITableViewCell> QVSettingsViewController::tableViewCellForRowAtIndexPath(
    UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) {
    // The base class supplies the static cell; this method only dresses it, so every call redoes
    // the switch or text from the store.
    auto cell = QVTableViewController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    if (!cell) return cell;
    auto self = sharedAs<QVSettingsViewController>();
    const std::int64_t lockType = QVConfigHost::lockType();
    const long section = indexPath.section();
    const long row = indexPath.row();
    if (section == kSectionLock && row == 0) {
        // The lock switch is kept so that viewDidAppear and the prompt callbacks can set it; the
        // other installed switches are not kept.
        lockStatusSwitchButton_ = QVSwitchAccessory::install(*cell, QVConfigHost::lockStatus(), kTagLockStatus, self);
    } else if (section == kSectionGeneral) {
        if (row == 0) {
            QVSwitchAccessory::install(*cell, QVConfigHost::statusBarIcon(), kTagStatusBarIcon, self);
        } else if (row == kRowDelayLock) {
            delayLockStatusLabel_ = cell->detailTextLabel();
            showOnOff(cell->detailTextLabel(), QVConfigHost::delayLockStatus());
        } else if (row == kRowTouchId) {
            if (!QVTouchIdController::doesDeviceSupportTouchId()) {
                // Without Touch ID the row is hidden, and the height method then gives it zero.
                cell->setHidden(true);
            } else {
                QVSwitchAccessory::install(*cell, QVConfigHost::unlockWithTouchIdEnabled(), kTagUnlockWithTouchId, self);
            }
        } else if (row == kRowSafeWifi) {
            dislockInSafeWifiStatusLabel_ = cell->detailTextLabel();
            showOnOff(cell->detailTextLabel(), QVConfigHost::dislockInSafeWifiStatus());
        }
    } else if (section == kSectionLockType) {
        if (row == kRowLockType) {
            if (auto detail = cell->detailTextLabel()) {
                if (lockType == kLockTypePasscode) detail->setText(QVAppText::localized(kTextLockTypePasscode));
                if (lockType == kLockTypePattern) detail->setText(QVAppText::localized(kTextLockTypePattern));
            }
        } else if (row == kRowChangePasscode || row == kRowRandomDialpad) {
            // Rows 1 and 2 show only for the passcode type, rows 3 and 4 only for the pattern
            // type; a switch is installed only on a visible row.
            cell->setHidden(lockType != kLockTypePasscode);
            if (row == kRowRandomDialpad && !cell->isHidden()) {
                QVSwitchAccessory::install(*cell, QVConfigHost::randomPasscodeDialpad(), kTagRandomPasscodeDialpad, self);
            }
        } else if (row == kRowChangePattern || row == kRowPatternInvisible) {
            cell->setHidden(lockType != kLockTypePattern);
            if (row == kRowPatternInvisible && !cell->isHidden()) {
                QVSwitchAccessory::install(*cell, QVConfigHost::patternInvisible(), kTagPatternInvisible, self);
            }
        }
    } else if (section == kSectionFeedback) {
        if (row == 0) {
            QVSwitchAccessory::install(*cell, QVConfigHost::vibrationFeedback(), kTagVibrationFeedback, self);
        } else if (row == 1) {
            QVSwitchAccessory::install(*cell, QVConfigHost::hideSnapshotEnabled(), kTagHideSnapshot, self);
        }
    }
    return cell;
}

UIKit::CGFloat QVSettingsViewController::tableViewHeightForRowAtIndexPath(UIKit::UITableView& tableView,
                                                                         const UIKit::NSIndexPath& indexPath) {
    // The height comes from the dressed cell's hidden flag, so cellForRow runs again for every
    // height query.
    auto cell = tableViewCellForRowAtIndexPath(tableView, indexPath);
    if (cell && cell->isHidden()) return 0;
    return QVTableViewController::tableViewHeightForRowAtIndexPath(tableView, indexPath);
}

long QVSettingsViewController::tableViewNumberOfRowsInSection(UIKit::UITableView& tableView, long section) {
    const long rows = QVTableViewController::tableViewNumberOfRowsInSection(tableView, section);
    // No hiding of the app switcher's pictures before iOS 7.
    if (section == kSectionFeedback && isIOS6OrEarlier()) return rows > 0 ? rows - 1 : rows;
    return rows;
}

bool QVSettingsViewController::shouldPerformSegueWithIdentifier(const std::string& identifier,
                                                                const std::shared_ptr<UIKit::UIResponder>& sender) {
    // The lock-type segue is refused, so a tap on that row goes through the check in the select
    // method instead.
    if (identifier == kLockTypeSegue) return false;
    return QVTableViewController::shouldPerformSegueWithIdentifier(identifier, sender);
}

void QVSettingsViewController::tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView,
                                                                const UIKit::NSIndexPath& indexPath) {
    ZLOG_VERBOSE("==> {}, indexPath.section={}, indexPath.row={}",
                 "-[QVSettingsViewController tableView:didSelectRowAtIndexPath:]", indexPath.section(),
                 indexPath.row());
    tableView.deselectRowAtIndexPath(indexPath, true);
    // The storyboard's segues (the lock-type row's is refused above).
    QVTableViewController::tableViewDidSelectRowAtIndexPath(tableView, indexPath);
    if (indexPath.section() != kSectionLockType) return;
    switch (indexPath.row()) {
    case kRowLockType: {
        const std::int64_t lockType = QVConfigHost::lockType();
        // Pattern type with a stored pattern: validate it first. Passcode type with a stored
        // passcode: enter it first. Otherwise there is nothing to check against, so the lock-type
        // screen opens at once.
        if (lockType == kLockTypePattern && QVPasscodeHost::isPatternCodeReady()) {
            presentPatternPrompt(NWSetPatternViewController::kActionValidate, QVRequestCodeVerifyLockTypeChange);
        } else if (lockType == kLockTypePasscode && QVPasscodeHost::isPasscodeReady()) {
            presentPasscodePrompt(KQPasscodeAction::Enter, QVRequestCodeVerifyLockTypeChange);
        } else {
            pushLockTypeScreen();
        }
        break;
    }
    case kRowChangePasscode:
        // Change when a passcode exists, Set otherwise; with no request code, a set only stores
        // the passcode and pushes nothing.
        presentPasscodePrompt(QVPasscodeHost::isPasscodeReady() ? KQPasscodeAction::Change : KQPasscodeAction::Set,
                              QVRequestCodeNone);
        break;
    case kRowChangePattern:
        // With request code 0, NWSetPatternViewControllerDidValidate, which acts only on the
        // lock-type code, ignores these prompts.
        presentPatternPrompt(QVPasscodeHost::isPatternCodeReady() ? NWSetPatternViewController::kActionChange
                                                                  : NWSetPatternViewController::kActionSet,
                             0);
        break;
    default:
        break;
    }
}

void QVSettingsViewController::switchButtonToggled(UIKit::UISwitch& sender) {
    const bool on = sender.isOn();
    ZLOG_VERBOSE("==> {}, sender.tag={}, sender.on={}", "-[QVSettingsViewController switchButtonToggled:]",
                 sender.tag(), on ? 1 : 0);
    // Stays true for unknown tags, and for the lock switch when the prompt is shown instead, so
    // neither case reverts the switch.
    bool stored = true;
    switch (sender.tag()) {
    case kTagLockStatus:
        // Turning the lock on with no passcode stores nothing yet: the prompt's set callback
        // switches the lock on, and its cancel turns the switch back off.
        if (on && !QVPasscodeHost::isPasscodeReady()) {
            presentPasscodePrompt(KQPasscodeAction::Set, QVRequestCodeSetPasscodeBeforeLock,
                                  QVAppText::localized(kTextSetPasscodeBeforeLock));
        } else {
            stored = QVConfigHost::setLockStatus(on);
        }
        break;
    case kTagStatusBarIcon: stored = QVConfigHost::setStatusBarIcon(on); break;
    case kTagUnlockWithTouchId: stored = QVConfigHost::setUnlockWithTouchIdEnabled(on); break;
    case kTagRandomPasscodeDialpad: stored = QVConfigHost::setRandomPasscodeDialpad(on); break;
    case kTagPatternInvisible: stored = QVConfigHost::setPatternInvisible(on); break;
    case kTagVibrationFeedback: stored = QVConfigHost::setVibrationFeedback(on); break;
    case kTagHideSnapshot: stored = QVConfigHost::setHideSnapshotEnabled(on); break;
    default: break;
    }
    // A change that did not reach the disk: the switch shows what is stored.
    if (!stored) {
        sender.setOn(!on, true);
        QVSaveFailedAlert::show();
    }
}

// ---- prompts ----

void QVSettingsViewController::presentPasscodePrompt(KQPasscodeAction action, int requestCode,
                                                     const std::string& message) {
    auto self = sharedAs<QVSettingsViewController>();
    QVPasscodeViewController::Presentation presentation;
    presentation.action = action;
    // Both delegates are this controller, and the callbacks below dismiss the prompt.
    presentation.delegate = std::static_pointer_cast<KQPasscodeViewControllerDelegate>(self);
    presentation.validateDelegate = std::static_pointer_cast<KQPasscodeValidateDelegate>(self);
    presentation.requestCode = requestCode;
    presentation.message = message;
    QVPasscodeViewController::present(*this, presentation);
}

void QVSettingsViewController::presentPatternPrompt(std::int32_t action, std::int32_t requestCode) {
    auto self = sharedAs<QVSettingsViewController>();
    QVSetPatternPrompt::Presentation presentation;
    presentation.action = action;
    presentation.delegate = std::static_pointer_cast<NWSetPatternViewControllerDelegate>(self);
    presentation.validateDelegate = std::static_pointer_cast<NWSetPatternValidateDelegate>(self);
    presentation.requestCode = requestCode;
    QVSetPatternPrompt::present(*this, presentation);
}

void QVSettingsViewController::pushLockTypeScreen() {
    auto board = storyboard();
    // A missing storyboard, scene or navigation controller is logged and nothing is pushed.
    auto screen = board ? board->instantiateViewControllerWithIdentifier(kLockTypeIdentifier) : nullptr;
    auto navigation = navigationController();
    if (!screen || !navigation) {
        ZLOG_ERROR("Cannot show the lock-type screen \"{}\"", kLockTypeIdentifier);
        return;
    }
    navigation->pushViewController(screen, true);
}

void QVSettingsViewController::pushRetrievePasscodeScreen() {
    auto board = storyboard();
    auto screen = board ? board->instantiateViewControllerWithIdentifier(kRetrievePasscodeIdentifier) : nullptr;
    auto navigation = navigationController();
    if (!screen || !navigation) {
        ZLOG_ERROR("Cannot show the recovery e-mail screen \"{}\"", kRetrievePasscodeIdentifier);
        return;
    }
    navigation->pushViewController(screen, true);
}

void QVSettingsViewController::turnLockSwitchOff() {
    auto table = std::dynamic_pointer_cast<UIKit::UITableView>(viewIfLoaded());
    // The table's visible cell first; failing that, the storyboard's static cell, so the switch is
    // reached either way.
    auto cell = table ? table->cellForRowAtIndexPath(UIKit::NSIndexPath(0, kSectionLock)) : nullptr;
    if (!cell) cell = staticCellForRowAtIndexPath(UIKit::NSIndexPath(0, kSectionLock));
    // Only an accessory that is a UISwitch is changed, animated; the store is not touched.
    if (auto toggle = cell ? std::dynamic_pointer_cast<UIKit::UISwitch>(cell->accessoryView()) : nullptr) {
        toggle->setOn(false, true);
    }
}

void QVSettingsViewController::KQPasscodeViewControllerDidCancel(KQPasscodeViewController& controller) {
    const int requestCode = controller.requestCode();
    ZLOG_VERBOSE("==> {}, controller.requestCode={}", "-[QVSettingsViewController KQPasscodeViewControllerDidCancel:]",
                 requestCode);
    std::weak_ptr<QVSettingsViewController> weakSelf = sharedAs<QVSettingsViewController>();
    // The reaction waits for the dismissal; only the first-passcode flow has a switch to undo.
    controller.dismissViewControllerAnimated(true, [weakSelf, requestCode] {
        if (requestCode != QVRequestCodeSetPasscodeBeforeLock) return;
        if (auto self = weakSelf.lock()) self->turnLockSwitchOff();
    });
}

void QVSettingsViewController::KQPasscodeViewControllerDidSetPasscode(KQPasscodeViewController& controller) {
    std::weak_ptr<QVSettingsViewController> weakSelf = sharedAs<QVSettingsViewController>();
    // The passcode and request code are copied into the completion, which runs after the
    // dismissal.
    const std::string passcode = controller.passcode();
    const int requestCode = controller.requestCode();
    controller.dismissViewControllerAnimated(true, [weakSelf, passcode, requestCode] {
        const bool firstPasscode = requestCode == QVRequestCodeSetPasscodeBeforeLock;
        // Nothing unsaved goes on: the lock stays off and the screen stays.
        if (!QVPasscodeHost::storePasscode(passcode) || (firstPasscode && !QVConfigHost::setLockStatus(true))) {
            if (auto self = weakSelf.lock(); self && firstPasscode) self->turnLockSwitchOff();
            QVSaveFailedAlert::show();
            return;
        }
        if (!firstPasscode) return;
        // After the first passcode and the lock status are both stored, the recovery e-mail screen
        // is pushed.
        if (auto self = weakSelf.lock()) self->pushRetrievePasscodeScreen();
    });
}

void QVSettingsViewController::KQPasscodeViewControllerDidEnterPasscode(KQPasscodeViewController& controller) {
    // Any other enter just dismisses, animated.
    if (controller.requestCode() != QVRequestCodeVerifyLockTypeChange) {
        controller.dismissViewControllerAnimated(true);
        return;
    }
    std::weak_ptr<QVSettingsViewController> weakSelf = sharedAs<QVSettingsViewController>();
    // Dismissed without animation, then the lock-type screen is pushed in the completion.
    controller.dismissViewControllerAnimated(false, [weakSelf] {
        if (auto self = weakSelf.lock()) self->pushLockTypeScreen();
    });
}

void QVSettingsViewController::KQPasscodeViewControllerDidChangePasscode(KQPasscodeViewController& controller) {
    const std::string passcode = controller.passcode();
    // A failed store only shows the alert; the prompt is already gone.
    controller.dismissViewControllerAnimated(true, [passcode] {
        if (!QVPasscodeHost::storePasscode(passcode)) QVSaveFailedAlert::show();
    });
}

// Both checks defer to the passcode store; they answer the prompts' validate delegates.
bool QVSettingsViewController::isInputedPasscodeCorrect(const std::string& passcode) {
    return QVPasscodeHost::isPasscodeCorrect(passcode);
}

void QVSettingsViewController::NWSetPatternViewControllerDidCancel(
    const std::shared_ptr<NWSetPatternViewController>& controller) {
    if (controller) controller->dismissViewControllerAnimated(true);
}

void QVSettingsViewController::NWSetPatternViewControllerDidSetPattern(
    const std::shared_ptr<NWSetPatternViewController>& controller, const std::string& patternCode) {
    if (!controller) return;
    // The pattern is stored after dismissal for both the set and change actions.
    controller->dismissViewControllerAnimated(true, [patternCode] {
        if (!QVPasscodeHost::storePatternCode(patternCode)) QVSaveFailedAlert::show();
    });
}

void QVSettingsViewController::NWSetPatternViewControllerDidValidate(
    const std::shared_ptr<NWSetPatternViewController>& controller) {
    // Only a lock-type check is handled here; other validations return without dismissing.
    if (!controller || controller->requestCode() != QVRequestCodeVerifyLockTypeChange) return;
    std::weak_ptr<QVSettingsViewController> weakSelf = sharedAs<QVSettingsViewController>();
    controller->dismissViewControllerAnimated(false, [weakSelf] {
        if (auto self = weakSelf.lock()) self->pushLockTypeScreen();
    });
}

bool QVSettingsViewController::isPatternCorrect(const std::string& patternCode) {
    return QVPasscodeHost::isPatternCodeCorrect(patternCode);
}

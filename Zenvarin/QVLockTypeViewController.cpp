/*
 * Runs the lock-type table, where row 0 is passcode and row 1 is pattern, and the row of the
 * stored type has a checkmark. Tapping the other row presents the passcode or pattern prompt with
 * this controller as its delegate. When a credential is set, the prompt is dismissed and its
 * completion stores the credential. Only then does didChangeLockType store the type, move the
 * checkmark, reload the table and tell the delegate. Cancelling just dismisses the prompt.
 */
#include "Zenvarin/QVLockTypeViewController.h"

#include "Platform/Services/Analytics.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVPasscodeHost.h"
#include "Zenvarin/QVPasscodeViewController.h"
#include "Zenvarin/QVSaveFailedAlert.h"
#include "Zenvarin/QVSetPatternPrompt.h"

namespace {
constexpr std::int64_t kLockTypePasscode = 0;
constexpr std::int64_t kLockTypePattern = 1;
constexpr long kTypeSection = 0;

// Negative values become huge unsigned numbers, so only 0 and 1 pass. For example, 1 stays 1, 5
// gives 0, and -1 (2^64 - 1 unsigned) gives 0.
std::int64_t sameTypeOrPasscode(std::int64_t value) {
    const auto unsignedValue = static_cast<std::uint64_t>(value);
    return unsignedValue <= static_cast<std::uint64_t>(kLockTypePattern) ? value : kLockTypePasscode;
}
}  // namespace

std::int64_t QVLockTypeViewController::lockTypeByIndex(std::int64_t index) { return sameTypeOrPasscode(index); }

std::int64_t QVLockTypeViewController::indexByLockType(std::int64_t lockType) { return sameTypeOrPasscode(lockType); }

void QVLockTypeViewController::awakeFromNib() {
    QVTableViewController::awakeFromNib();
    if (!title().empty()) setTitle(QVAppText::localized(title()));
}

void QVLockTypeViewController::viewDidLoad() {
    QVTableViewController::viewDidLoad();
    // A stored type outside 0 and 1 shows the passcode row checked.
    selectedIndex_ = indexByLockType(QVConfigHost::lockType());
}

void QVLockTypeViewController::viewDidAppear(bool animated) {
    QVTableViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

std::shared_ptr<UIKit::UITableViewCell> QVLockTypeViewController::tableViewCellForRowAtIndexPath(
    UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) {
    auto cell = QVTableViewController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    if (cell && indexPath.section() == kTypeSection) {
        // The checkmark goes only on the row equal to selectedIndex_; every other row of the
        // section is cleared, which resets reused cells.
        cell->setAccessoryType(indexPath.row() == selectedIndex_ ? UIKit::UITableViewCellAccessoryType::Checkmark
                                                                 : UIKit::UITableViewCellAccessoryType::None);
    }
    return cell;
}

void QVLockTypeViewController::tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView,
                                                                const UIKit::NSIndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Tapping the row already checked does nothing.
    if (indexPath.section() != kTypeSection || indexPath.row() == selectedIndex_) return;
    // Row 1 maps to pattern; every other row maps to passcode.
    const std::int64_t newType = lockTypeByIndex(indexPath.row());
    auto self = sharedAs<QVLockTypeViewController>();
    if (newType == kLockTypePasscode) {
        QVPasscodeViewController::Presentation presentation;
        presentation.action = KQPasscodeAction::Set;
        // Either prompt calls back into the delegate methods below.
        presentation.delegate = std::static_pointer_cast<KQPasscodeViewControllerDelegate>(self);
        QVPasscodeViewController::present(*this, presentation);
    } else {
        QVSetPatternPrompt::Presentation presentation;
        presentation.action = NWSetPatternViewController::kActionSet;
        presentation.delegate = std::static_pointer_cast<NWSetPatternViewControllerDelegate>(self);
        QVSetPatternPrompt::present(*this, presentation);
    }
}

void QVLockTypeViewController::didChangeLockType(std::int64_t lockType) {
    // Not stored: the checkmark stays on the lock type in force.
    if (!QVConfigHost::setLockType(lockType)) {
        QVSaveFailedAlert::show();
        return;
    }
    // Reached only after a successful store, so the checkmark never shows an unsaved type.
    selectedIndex_ = indexByLockType(lockType);
    // viewIfLoaded is used so this never forces the view to load; an unloaded table is simply not
    // reloaded.
    if (auto table = std::dynamic_pointer_cast<UIKit::UITableView>(viewIfLoaded())) table->reloadData();
    if (auto listener = delegate()) listener->QVLockTypeViewControllerLockTypeDidChange(*this, lockType);
}

void QVLockTypeViewController::KQPasscodeViewControllerDidCancel(KQPasscodeViewController& controller) {
    controller.dismissViewControllerAnimated(true);
}

void QVLockTypeViewController::KQPasscodeViewControllerDidSetPasscode(KQPasscodeViewController& controller) {
    // Held weakly so the completion does not keep this controller alive. The passcode is copied
    // before dismissing, so the closure does not depend on the prompt.
    std::weak_ptr<QVLockTypeViewController> weakSelf = sharedAs<QVLockTypeViewController>();
    const std::string passcode = controller.passcode();
    controller.dismissViewControllerAnimated(true, [weakSelf, passcode] {
        // The credential is stored first; if that fails, the lock type is left unchanged.
        if (!QVPasscodeHost::storePasscode(passcode)) {
            QVSaveFailedAlert::show();
            return;
        }
        if (auto self = weakSelf.lock()) {
            self->didChangeLockType(kLockTypePasscode);
        } else {
            // If this controller is gone, the type is still stored, but there is no table to
            // reload and no delegate to tell.
            QVConfigHost::setLockType(kLockTypePasscode);
        }
    });
}

void QVLockTypeViewController::NWSetPatternViewControllerDidCancel(
    const std::shared_ptr<NWSetPatternViewController>& controller) {
    // A null controller is ignored.
    if (controller) controller->dismissViewControllerAnimated(true);
}

void QVLockTypeViewController::NWSetPatternViewControllerDidSetPattern(
    const std::shared_ptr<NWSetPatternViewController>& controller, const std::string& patternCode) {
    // Without a controller nothing is dismissed or stored.
    if (!controller) return;
    std::weak_ptr<QVLockTypeViewController> weakSelf = sharedAs<QVLockTypeViewController>();
    controller->dismissViewControllerAnimated(true, [weakSelf, patternCode] {
        if (!QVPasscodeHost::storePatternCode(patternCode)) {
            QVSaveFailedAlert::show();
            return;
        }
        if (auto self = weakSelf.lock()) {
            self->didChangeLockType(kLockTypePattern);
        } else {
            QVConfigHost::setLockType(kLockTypePattern);
        }
    });
}

/*
 * Runs the delay-lock settings table over the storyboard's static cells. viewDidLoad turns the
 * stored seconds into selectedIndex_, and the cell callback puts the switch on row 0 and the
 * checkmark on that index. Row taps and switch flips write through QVConfigHost first and change
 * the table only after the write reached disk. A failed write shows the save-failed alert and
 * leaves the table as it was.
 */
#include "Zenvarin/QVDelayLockViewController.h"

#include <array>

#include "Platform/Services/Analytics.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVSaveFailedAlert.h"
#include "Zenvarin/QVSwitchAccessory.h"

namespace {
// A row's index is its position here: row 3 is 1200 seconds, and indexBySeconds(1200) answers 3.
constexpr std::array<std::int64_t, 6> kDelaySeconds{60, 300, 600, 1200, 1800, 86400};
}  // namespace

std::int64_t QVDelayLockViewController::secondsByIndex(std::int64_t index) {
    // A negative index wraps to a huge unsigned value, so one bounds check covers both ends: -1
    // fails it and yields 60.
    const auto unsignedIndex = static_cast<std::uint64_t>(index);
    if (unsignedIndex >= kDelaySeconds.size()) return kDelaySeconds[0];
    return kDelaySeconds[unsignedIndex];
}

std::int64_t QVDelayLockViewController::indexBySeconds(std::int64_t seconds) {
    for (std::size_t i = 0; i < kDelaySeconds.size(); ++i) {
        if (kDelaySeconds[i] == seconds) return static_cast<std::int64_t>(i);
    }
    return 0;
}

void QVDelayLockViewController::awakeFromNib() {
    QVTableViewController::awakeFromNib();
    if (!title().empty()) setTitle(QVAppText::localized(title()));
}

void QVDelayLockViewController::viewDidLoad() {
    QVTableViewController::viewDidLoad();
    selectedIndex_ = indexBySeconds(QVConfigHost::delayLockSeconds());
}

void QVDelayLockViewController::viewDidAppear(bool animated) {
    QVTableViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

long QVDelayLockViewController::numberOfSectionsInTableView(UIKit::UITableView& tableView) {
    (void)tableView;
    // The length section exists only while delay lock is on, which is why the switch handler
    // reloads the whole table.
    return QVConfigHost::delayLockStatus() ? 2 : 1;
}

std::shared_ptr<UIKit::UITableViewCell> QVDelayLockViewController::tableViewCellForRowAtIndexPath(
    UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) {
    auto cell = QVTableViewController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    if (!cell) return cell;
    if (indexPath.section() == 0 && indexPath.row() == 0) {
        QVSwitchAccessory::install(*cell, QVConfigHost::delayLockStatus(), kDelayLockSwitchTag,
                                   sharedAs<QVDelayLockViewController>());
    } else if (indexPath.section() == kDelaySection && indexPath.row() == selectedIndex_) {
        cell->setAccessoryType(UIKit::UITableViewCellAccessoryType::Checkmark);
    }
    return cell;
}

void QVDelayLockViewController::switchButtonToggled(UIKit::UISwitch& sender) {
    if (sender.tag() != kDelayLockSwitchTag) return;
    const bool on = sender.isOn();
    if (!QVConfigHost::setDelayLockStatus(on)) {
        // Puts the switch back to the value still on disk before telling the user.
        sender.setOn(!on, true);
        QVSaveFailedAlert::show();
        return;
    }
    auto table = tableView();
    if (!table) return;
    // reloadData alone adds or drops section 1; when turning on, the extra section reload fades
    // the new lengths in.
    table->reloadData();
    if (on) table->reloadSectionsWithRowAnimation({kDelaySection}, UIKit::UITableViewRowAnimation::Fade);
}

void QVDelayLockViewController::tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView,
                                                                 const UIKit::NSIndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, false);
    if (indexPath.section() != kDelaySection || indexPath.row() == selectedIndex_) return;
    // Not stored: the checkmark stays on the length in force.
    if (!QVConfigHost::setDelayLockSeconds(secondsByIndex(indexPath.row()))) {
        QVSaveFailedAlert::show();
        return;
    }
    // Clears the checkmark on the previous row through its storyboard cell, found by
    // selectedIndex_ before that index changes.
    if (auto former = staticCellForRowAtIndexPath(UIKit::NSIndexPath(static_cast<long>(selectedIndex_), kDelaySection))) {
        former->setAccessoryType(UIKit::UITableViewCellAccessoryType::None);
    }
    // The visible cell is preferred; otherwise the static cell for that path takes the mark.
    if (auto chosen = tableView.cellForRowAtIndexPath(indexPath)) {
        chosen->setAccessoryType(UIKit::UITableViewCellAccessoryType::Checkmark);
    } else if (auto stored = staticCellForRowAtIndexPath(indexPath)) {
        stored->setAccessoryType(UIKit::UITableViewCellAccessoryType::Checkmark);
    }
    // Updated last, so a failed write above leaves the old index and its checkmark in place.
    selectedIndex_ = indexPath.row();
}

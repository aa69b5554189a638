/*
 * Drives the safe Wi-Fi settings table. viewDidLoad reads the feature switch and the stored list
 * from QVConfigHost, reads the joined network's name and subscribes to the local-Wi-Fi monitor,
 * whose change handler refreshes that name and reloads the table. The data-source overrides add a
 * dynamic list section built from safeWifiList_ to the storyboard's static sections, borrowing
 * that section's row 0 for height and indentation. Each edit (switch, add, delete) is written to
 * QVConfigHost first and is kept or rolled back by the save's result; then the table, the Edit
 * button and an analytics event follow.
 */
#include "Zenvarin/QVDislockInSafeWifiViewController.h"

#include <algorithm>
#include <string>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVTableViewCell.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVSaveFailedAlert.h"
#include "Zenvarin/QVSwitchAccessory.h"

namespace {
// Sentinel for a height not chosen yet; hiddenHeight treats any negative value as unset.
constexpr double kHiddenHeightUnset = -1.0;
constexpr double kHiddenHeightIOS6 = 1.0;
constexpr double kHiddenHeight = 6.0;
// File-wide cache shared by all instances; only resetHiddenHeightForTesting puts it back to unset.
double sharedHiddenHeight = kHiddenHeightUnset;
}  // namespace

double QVDislockInSafeWifiViewController::hiddenHeight() {
    // Chosen once from the device: a foundationVersion at or below the iOS 6 constant gives 1.0,
    // any newer one 6.0, and later calls return the cached value.
    if (sharedHiddenHeight < 0) {
        sharedHiddenHeight =
            Foundation::Device::current().foundationVersion <= Foundation::Device::kFoundationVersionIOS6
                ? kHiddenHeightIOS6
                : kHiddenHeight;
    }
    return sharedHiddenHeight;
}

// Makes the next hiddenHeight call read the device version again.
void QVDislockInSafeWifiViewController::resetHiddenHeightForTesting() { sharedHiddenHeight = kHiddenHeightUnset; }

QVDislockInSafeWifiViewController::~QVDislockInSafeWifiViewController() {
    // The monitor is absent if neither viewDidLoad nor initWithCoder ran; the handler is cleared
    // after stopping so no late notification reaches it.
    if (reachabilityForLocalWiFi_) {
        reachabilityForLocalWiFi_->stopNotifier();
        reachabilityForLocalWiFi_->setChangeHandler(nullptr);
    }
}

void QVDislockInSafeWifiViewController::initWithCoder() {
    reachabilityForLocalWiFi_ = SystemConfiguration::Reachability::reachabilityForLocalWiFi();
    setTableViewIndentationStyle(kNoIndentation);
}

void QVDislockInSafeWifiViewController::awakeFromNib() {
    QVTableViewController::awakeFromNib();
    // The storyboard title is a string-table key; an empty title is left as it is rather than
    // looked up.
    if (!title().empty()) setTitle(QVAppText::localized(title()));
}

void QVDislockInSafeWifiViewController::readCurrentSSID(const SystemConfiguration::Reachability& monitor) {
    // Any reachable status reads the name through NWUtil; NotReachable clears it, which makes the
    // add row show the no-Wi-Fi text.
    if (monitor.currentReachabilityStatus() != SystemConfiguration::NetworkStatus::NotReachable) {
        currentSSID_ = NWUtil::currentWiFiSSID();
    } else {
        currentSSID_.reset();
    }
}

void QVDislockInSafeWifiViewController::viewDidLoad() {
    QVTableViewController::viewDidLoad();
    featureEnabled_ = QVConfigHost::dislockInSafeWifiStatus();
    // A missing stored list counts as empty.
    safeWifiList_ = QVConfigHost::safeWifiList().value_or(std::vector<std::string>{});
    // Runs after featureEnabled_ and safeWifiList_ are loaded, since the button depends on both.
    updateRightBarButtonItem();
    // The monitor exists only once initWithCoder has run; it is created here when that has not
    // happened.
    if (!reachabilityForLocalWiFi_) initWithCoder();
    readCurrentSSID(*reachabilityForLocalWiFi_);
    // The handler captures only a weak reference, so a notification arriving after the controller
    // is gone does nothing.
    std::weak_ptr<QVDislockInSafeWifiViewController> weakSelf = sharedAs<QVDislockInSafeWifiViewController>();
    reachabilityForLocalWiFi_->setChangeHandler([weakSelf](SystemConfiguration::Reachability& monitor) {
        if (auto self = weakSelf.lock()) self->reachabilityChanged(monitor);
    });
    // The first SSID read comes before notifications start, so the first cells already show it.
    reachabilityForLocalWiFi_->startNotifier();
}

void QVDislockInSafeWifiViewController::viewDidAppear(bool animated) {
    QVTableViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

void QVDislockInSafeWifiViewController::reachabilityChanged(SystemConfiguration::Reachability& monitor) {
    readCurrentSSID(monitor);
    ZLOG_INFO("currentSSID updated to {}", currentSSID_ ? *currentSSID_ : std::string("(null)"));
    if (auto table = tableView()) table->reloadData();
}

// ---- sections and rows ----

long QVDislockInSafeWifiViewController::numberOfSectionsInTableView(UIKit::UITableView& tableView) {
    (void)tableView;
    // With the switch off only section 0 (the switch) is reported, hiding the add row and the
    // list; on gives switch, add and list sections.
    return featureEnabled_ ? 3 : 1;
}

std::optional<std::string> QVDislockInSafeWifiViewController::tableViewTitleForHeaderInSection(
    UIKit::UITableView& tableView, long section) {
    // An empty list gets no header text, no header view and only hiddenHeight, so its header
    // collapses; the same test appears in all three header methods.
    if (section == kListSection && safeWifiList_.empty()) return std::nullopt;
    return QVTableViewController::tableViewTitleForHeaderInSection(tableView, section);
}

std::shared_ptr<UIKit::UIView> QVDislockInSafeWifiViewController::tableViewViewForHeaderInSection(
    UIKit::UITableView& tableView, long section) {
    if (section == kListSection && safeWifiList_.empty()) return nullptr;
    return QVTableViewController::tableViewViewForHeaderInSection(tableView, section);
}

UIKit::CGFloat QVDislockInSafeWifiViewController::tableViewHeightForHeaderInSection(UIKit::UITableView& tableView,
                                                                                   long section) {
    if (section == kListSection && safeWifiList_.empty()) return hiddenHeight();
    return QVTableViewController::tableViewHeightForHeaderInSection(tableView, section);
}

long QVDislockInSafeWifiViewController::tableViewNumberOfRowsInSection(UIKit::UITableView& tableView, long section) {
    // The list section's row count comes from safeWifiList_, not the storyboard: three saved
    // networks give three rows. Other sections keep their static counts.
    if (section == kListSection) return static_cast<long>(safeWifiList_.size());
    return QVTableViewController::tableViewNumberOfRowsInSection(tableView, section);
}

UIKit::CGFloat QVDislockInSafeWifiViewController::tableViewHeightForRowAtIndexPath(
    UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) {
    if (indexPath.section() == kListSection) {
        // Every list row reuses the base's answer for row 0 of that section, so any number of
        // entries shares one height.
        return QVTableViewController::tableViewHeightForRowAtIndexPath(tableView, UIKit::NSIndexPath(0, kListSection));
    }
    return QVTableViewController::tableViewHeightForRowAtIndexPath(tableView, indexPath);
}

long QVDislockInSafeWifiViewController::tableViewIndentationLevelForRowAtIndexPath(
    UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) {
    if (indexPath.section() == kListSection) {
        // Same as the height: each list row takes the indentation of the section's row 0.
        return QVTableViewController::tableViewIndentationLevelForRowAtIndexPath(tableView,
                                                                                UIKit::NSIndexPath(0, kListSection));
    }
    return QVTableViewController::tableViewIndentationLevelForRowAtIndexPath(tableView, indexPath);
}

std::shared_ptr<UIKit::UITableViewCell> QVDislockInSafeWifiViewController::tableViewCellForRowAtIndexPath(
    UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) {
    if (indexPath.section() == kListSection) {
        // List cells are built here, not taken from the storyboard; a new one gets the Value1
        // style, which has room for the current marker, and no selection highlight.
        auto cell = tableView.dequeueReusableCellWithIdentifier(kWifiCellIdentifier);
        if (!cell) {
            cell = QVTableViewCell::initWithStyleReuseIdentifier(UIKit::UITableViewCellStyle::Value1,
                                                                 kWifiCellIdentifier);
            cell->setSelectionStyle(UIKit::UITableViewCellSelectionStyle::None);
        }
        applyTableLook(tableView, *cell);
        const auto row = static_cast<std::size_t>(indexPath.row());
        // A row past the end shows an empty entry instead of reading outside the vector.
        const std::string entry = row < safeWifiList_.size() ? safeWifiList_[row] : std::string();
        cell->textLabel()->setText(entry);
        // Only the entry equal to the joined network shows the localized CURRENT marker; every
        // other entry's detail is cleared, since the cell may be reused.
        cell->detailTextLabel()->setText(currentSSID_ && *currentSSID_ == entry ? QVAppText::localized(kCurrentKey)
                                                                                : std::string());
        return cell;
    }
    auto cell = QVTableViewController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    if (!cell) return cell;
    // Row 0 of section 0 gets the on/off switch; its tag routes toggles to switchButtonToggled.
    if (indexPath.section() == 0 && indexPath.row() == 0) {
        QVSwitchAccessory::install(*cell, featureEnabled_, kSafeWifiSwitchTag,
                                   sharedAs<QVDislockInSafeWifiViewController>());
    } else if (indexPath.section() == kAddSection && indexPath.row() == 0) {
        bool accepts = false;
        std::string text;
        std::string detail;
        // Three states: already listed (disabled), a readable name (enabled, name in the detail)
        // or no name (disabled). An empty name still takes the enabled branch here; the tap
        // handler refuses it.
        if (isCurrentSSIDInSafeWifiList()) {
            text = QVAppText::localized(kAlreadyAddedKey);
        } else if (currentSSID_) {
            text = QVAppText::localized(kAddCurrentKey);
            detail = *currentSSID_;
            accepts = true;
        } else {
            text = QVAppText::localized(kNoWifiKey);
        }
        cell->textLabel()->setText(text);
        cell->textLabel()->setEnabled(accepts);
        if (cell->detailTextLabel()) cell->detailTextLabel()->setText(detail);
        // Turning interaction off keeps taps on the greyed states from reaching
        // tableViewDidSelectRowAtIndexPath.
        cell->setUserInteractionEnabled(accepts);
    }
    return cell;
}

bool QVDislockInSafeWifiViewController::isCurrentSSIDInSafeWifiList() const {
    if (!currentSSID_) return false;
    // Exact, case-sensitive string comparison against each stored entry.
    return std::find(safeWifiList_.begin(), safeWifiList_.end(), *currentSSID_) != safeWifiList_.end();
}

// ---- adding and deleting ----

void QVDislockInSafeWifiViewController::reportCount() const {
    // Sends the list size as the label, e.g. "2" after a second network is added or "0" after the
    // last is deleted.
    Services::Analytics::sendEvent(kEventCategory, kEventActionCount, std::to_string(safeWifiList_.size()));
}

void QVDislockInSafeWifiViewController::tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView,
                                                                         const UIKit::NSIndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Only the add row reacts; other taps just clear the selection.
    if (indexPath.section() != kAddSection || indexPath.row() != 0) return;
    // The network the row shows, once, and never a nameless one.
    if (!currentSSID_ || currentSSID_->empty()) {
        ZLOG_INFO("No Wi-Fi network name to add to the safe list");
        return;
    }
    if (isCurrentSSIDInSafeWifiList()) {
        ZLOG_INFO("The joined Wi-Fi network is already in the safe list");
        return;
    }
    // Appended before saving so the whole new list is written; a failed save undoes the append and
    // shows the alert, leaving screen and store alike.
    safeWifiList_.push_back(*currentSSID_);
    if (!QVConfigHost::setSafeWifiList(safeWifiList_)) {
        safeWifiList_.pop_back();
        QVSaveFailedAlert::show();
        return;
    }
    // The list section fades, then the whole table reloads so the add row switches to the
    // already-added text.
    tableView.reloadSectionsWithRowAnimation({kListSection}, UIKit::UITableViewRowAnimation::Fade);
    tableView.reloadData();
    // Adding the first entry makes the Edit button appear.
    updateRightBarButtonItem();
    reportCount();
}

bool QVDislockInSafeWifiViewController::tableViewCanEditRowAtIndexPath(UIKit::UITableView& tableView,
                                                                       const UIKit::NSIndexPath& indexPath) {
    (void)tableView;
    return indexPath.section() == kListSection;
}

void QVDislockInSafeWifiViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    UIKit::UITableView& tableView, UIKit::UITableViewCellEditingStyle editingStyle,
    const UIKit::NSIndexPath& indexPath) {
    // Only deletions in the list section are handled, and only for rows still inside the list.
    if (editingStyle != UIKit::UITableViewCellEditingStyle::Delete || indexPath.section() != kListSection) return;
    const auto row = static_cast<std::size_t>(indexPath.row());
    if (row >= safeWifiList_.size()) return;
    // The removal is made on a copy and saved first; safeWifiList_ changes only after the save
    // succeeds, so a failed save leaves the row in place.
    auto remaining = safeWifiList_;
    remaining.erase(remaining.begin() + static_cast<long>(row));
    if (!QVConfigHost::setSafeWifiList(remaining)) {
        QVSaveFailedAlert::show();
        return;
    }
    safeWifiList_ = std::move(remaining);
    tableView.deleteRowsAtIndexPathsWithRowAnimation({indexPath}, UIKit::UITableViewRowAnimation::None);
    tableView.reloadData();
    // Deleting the last entry ends editing mode and removes the Edit button, which is offered only
    // for a non-empty list.
    if (safeWifiList_.empty()) {
        setEditing(false, true);
        updateRightBarButtonItem();
    }
    reportCount();
}

// ---- the switch and the edit button ----

void QVDislockInSafeWifiViewController::switchButtonToggled(UIKit::UISwitch& sender) {
    if (sender.tag() != kSafeWifiSwitchTag) return;
    // A failed save flips the switch back, animated, so it again matches the stored value.
    if (!QVConfigHost::setDislockInSafeWifiStatus(sender.isOn())) {
        sender.setOn(!sender.isOn(), true);
        QVSaveFailedAlert::show();
        return;
    }
    featureEnabled_ = sender.isOn();
    if (auto table = tableView()) {
        table->reloadData();
        // Turning on reloads the table and then fades in the add and list sections; turning off
        // only reloads, and the section count then drops them.
        if (featureEnabled_) {
            table->reloadSectionsWithRowAnimation({kAddSection, kListSection}, UIKit::UITableViewRowAnimation::Fade);
        }
    }
    updateRightBarButtonItem();
    Services::Analytics::sendEvent(kEventCategory, kEventActionToggle, featureEnabled_ ? kEventLabelOn : kEventLabelOff);
}

void QVDislockInSafeWifiViewController::updateRightBarButtonItem() {
    // Edit is shown only while the feature is on and the list has entries; otherwise the right
    // button is removed.
    navigationItem()->setRightBarButtonItem(featureEnabled_ && !safeWifiList_.empty() ? editButtonItem() : nullptr);
}

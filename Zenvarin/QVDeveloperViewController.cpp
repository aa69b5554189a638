/*
 * Runs the developer table, whose section 0 mixes two switch rows, an install-time row and action
 * rows. The reset, badge-reset and respring rows open a Yes/No alert tagged with their action, and
 * alertViewClickedButtonAtIndex carries out the action by that tag. The icon-cache rebuild runs at
 * once on a background queue behind a progress overlay. Each settings write goes through
 * QVConfigHost; when one fails, the save-failed alert shows instead of going on.
 */
#include "Zenvarin/QVDeveloperViewController.h"

#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Services/Analytics.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UIWindow.h"
#include "Zenvarin/QVAppHost.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVSaveFailedAlert.h"
#include "Zenvarin/QVSwitchAccessory.h"
#include "Zenvarin/ZRUrlHelper.h"

using UIKit::UIBarButtonItem;

void QVDeveloperViewController::awakeFromNib() {
    QVTableViewController::awakeFromNib();
    if (!title().empty()) setTitle(QVAppText::localized(title()));
}

void QVDeveloperViewController::viewDidLoad() {
    QVTableViewController::viewDidLoad();
    auto self = sharedAs<QVDeveloperViewController>();
    // The bar button's handler captures only a weak reference, so the button held by the
    // navigation item does not keep the screen alive.
    std::weak_ptr<QVDeveloperViewController> weak = self;
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithBarButtonSystemItem(
        UIKit::UIBarButtonSystemItem::Cancel, self, [weak](UIBarButtonItem&) {
            if (auto screen = weak.lock()) screen->cancelButtonDidClick();
        }));
}

void QVDeveloperViewController::viewDidAppear(bool animated) {
    QVTableViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

std::string QVDeveloperViewController::installTimeText() {
    const auto installed = QVConfigHost::installTime();
    // With no stored install time, the detail label is left empty.
    if (!installed) return {};
    Foundation::DateFormatter formatter;
    formatter.setDateFormat(kInstallTimeFormat);
    return formatter.stringFromDate(*installed);
}

std::shared_ptr<UIKit::UITableViewCell> QVDeveloperViewController::tableViewCellForRowAtIndexPath(
    UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) {
    auto cell = QVTableViewController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    if (!cell || indexPath.section() != 0) return cell;
    auto self = sharedAs<QVDeveloperViewController>();
    switch (indexPath.row()) {
        case kRowDebugMode:
            QVSwitchAccessory::install(*cell, QVConfigHost::debugMode(), kSwitchTagDebugMode, self);
            break;
        case kRowStagingServer:
            QVSwitchAccessory::install(*cell, QVConfigHost::stagingServer(), kSwitchTagStagingServer, self);
            break;
        case kRowInstallTime:
            if (auto detail = cell->detailTextLabel()) {
                detail->setText(installTimeText());
                // Small enough that the date and the row's title share a 320-point row whole.
                detail->setFont(UIKit::UIFont::systemFontOfSize(kInstallTimeFontSize));
            }
            break;
        default:
            break;
    }
    return cell;
}

void QVDeveloperViewController::tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView,
                                                                 const UIKit::NSIndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section() != 0) return;
    switch (indexPath.row()) {
        case kRowReset:
            showAlert(kAlertTitleReset, kAlertMessageReset, kAlertTagReset);
            break;
        case kRowResetBadge:
            showAlert(kAlertTitleResetBadge, kAlertMessageResetBadge, kAlertTagResetBadge);
            break;
        case kRowRespring:
            showAlert(kAlertTitleRespring, kAlertMessageRespring, kAlertTagRespring);
            break;
        case kRowInstallTime:
            // Overwrites the install time with the fixed kResetInstallTime and reloads, so the row
            // shows the new date at once.
            QVConfigHost::setInstallTime(Foundation::Date{kResetInstallTime});
            tableView.reloadData();
            break;
        case kRowRebuildIconCache:
            rebuildIconCache();
            break;
        default:
            // The switches act themselves; rows 5 and 6 follow the storyboard's segues.
            QVTableViewController::tableViewDidSelectRowAtIndexPath(tableView, indexPath);
            break;
    }
}

void QVDeveloperViewController::switchButtonToggled(UIKit::UISwitch& sender) {
    const bool on = sender.isOn();
    bool stored = true;
    if (sender.tag() == kSwitchTagStagingServer) {
        stored = QVConfigHost::setStagingServer(on);
        // The URL mode changes only when the setting reached disk, so the app's server and the
        // stored switch agree.
        if (stored) ZRUrlHelper::updateUrlMode(on ? ZRUrlHelper::kUrlModeStaging : ZRUrlHelper::kUrlModeProduction);
    } else if (sender.tag() == kSwitchTagDebugMode) {
        stored = QVConfigHost::setDebugMode(on);
        // Offers the respring alert, whose Yes restarts the home screen through
        // SBSRequestRespring.
        if (stored) showAlert(kAlertTitleRespring, kAlertMessageRespringForDebugMode, kAlertTagRespring);
    }
    if (!stored) {
        // Tags other than the two switches keep stored true and change nothing. A failed write
        // flips the switch back to the value on disk.
        sender.setOn(!on, true);
        QVSaveFailedAlert::show();
    }
}

void QVDeveloperViewController::showAlert(const std::string& title, const std::string& message, long tag) {
    // The alert calls back into this screen. kButtonYes is its first button, index 0, the only
    // index alertViewClickedButtonAtIndex acts on.
    auto alert = UIKit::UIAlertView::alertWithTitle(title, message, sharedAs<QVDeveloperViewController>(), kButtonYes,
                                                    {kButtonNo});
    alert->setTag(tag);
    alert->show();
}

void QVDeveloperViewController::alertViewClickedButtonAtIndex(UIKit::UIAlertView& alertView, long buttonIndex) {
    if (buttonIndex != 0) return;
    switch (alertView.tag()) {
        case kAlertTagReset:
            // A failed reset keeps the app running so the user sees the alert.
            if (!resetToDefaults()) {
                QVSaveFailedAlert::show();
                break;
            }
            ZLOG_INFO("Reset to default; the app ends");
            // After a successful reset the app ends, so its next start registers the defaults anew
            // over the emptied domain.
            UIKit::UIApplication::sharedApplication().handleSystemEvent(UIKit::UIApplicationSystemEvent::Terminate);
            break;
        case kAlertTagResetBadge:
            UIKit::UIApplication::sharedApplication().setApplicationIconBadgeNumber(0);
            break;
        case kAlertTagRespring:
            SpringBoardServices::SBSRequestRespring();
            break;
        default:
            break;
    }
}

bool QVDeveloperViewController::resetToDefaults(const std::function<void()>& betweenSteps) {
    // Locked apps are cleared first; if that fails, the settings are left untouched and false is
    // returned. betweenSteps, when given, runs only after that first step succeeds.
    if (!QVAppHost::resetLockedApps()) return false;
    if (betweenSteps) betweenSteps();
    // The answer is then the settings reset's; a failure here leaves the locked apps already
    // cleared.
    return QVConfigHost::resetPreferences();
}

void QVDeveloperViewController::rebuildIconCache() {
    auto window = view()->window();
    // Without a window there is nowhere to show the overlay, so nothing is rebuilt.
    if (!window) return;
    UIKit::ProgressHUD::showHUDAddedTo(window, kRebuildingText, true);
    // Only the main thread holds the window: the worker keeps a weak reference.
    std::weak_ptr<UIKit::UIWindow> weakWindow = window;
    Foundation::DispatchQueue::global(Foundation::QueuePriority::Background).async([weakWindow] {
        SpringBoardServices::SBSRebuildIconCache();
        // The overlay is hidden back on the main queue, and only if the window still exists by
        // then.
        Foundation::DispatchQueue::main().async([weakWindow] {
            if (auto shown = weakWindow.lock()) UIKit::ProgressHUD::hideHUDForView(shown, true);
        });
    });
}

void QVDeveloperViewController::cancelButtonDidClick() { dismissViewControllerAnimated(true); }

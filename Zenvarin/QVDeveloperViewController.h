#pragma once
// The developer screen, the root of the "Develop" storyboard's navigation controller
// (opened from the About screen's developer door). Section 0, nine static rows:
//   0 reset everything (alert, tag 0)     5 the paths screen (row segue)
//   1 reset the icon badge (alert, tag 1) 6 the language screen (row segue)
//   2 "DebugMode" switch (tag 27)         7 the install time; a tap sets 2000-01-01
//   3 respring (alert, tag 3)             8 rebuild the icon cache
//   4 staging-server switch (tag 28)
// The respring and the icon-cache rebuild are requests of the home-screen services
// (SBSRequestRespring, SBSRebuildIconCache): the home screen restarts itself, or
// scans the Applications folder again, while "Rebuilding..." shows over the window.
// A reset ends the app's process through the app's own termination.

#include <functional>
#include <memory>
#include <string>

#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UISwitch.h"
#include "ProductCommon/QVTableViewController.h"

class QVDeveloperViewController : public QVTableViewController, public UIKit::UIAlertViewDelegate {
public:
    static constexpr const char* kClassName = "QVDeveloperViewController";
    static constexpr const char* kStoryboardName = "Develop";

    // Rows of section 0.
    static constexpr long kRowReset = 0;
    static constexpr long kRowResetBadge = 1;
    static constexpr long kRowDebugMode = 2;
    static constexpr long kRowRespring = 3;
    static constexpr long kRowStagingServer = 4;
    static constexpr long kRowInstallTime = 7;
    static constexpr long kRowRebuildIconCache = 8;

    // Alert and switch tags.
    static constexpr long kAlertTagReset = 0;
    static constexpr long kAlertTagResetBadge = 1;
    static constexpr long kAlertTagRespring = 3;
    static constexpr long kSwitchTagDebugMode = 27;
    static constexpr long kSwitchTagStagingServer = 28;

    // The alerts' texts and the overlay's (the developer screens are not translated).
    static constexpr const char* kAlertTitleReset = "Reset to Default";
    static constexpr const char* kAlertMessageReset = "Are you sure to reset?\nYou need to do a Respring after reset.";
    static constexpr const char* kAlertTitleResetBadge = "Reset Badge";
    static constexpr const char* kAlertMessageResetBadge = "Are you sure to reset badge?";
    static constexpr const char* kAlertTitleRespring = "Respring";
    static constexpr const char* kAlertMessageRespring = "Are you sure to Respring?";
    static constexpr const char* kAlertMessageRespringForDebugMode =
        "Respring is needed to make the change take effect right now, respring?";
    static constexpr const char* kButtonYes = "Yes";
    static constexpr const char* kButtonNo = "NO";
    static constexpr const char* kRebuildingText = "Rebuilding...";
    // How the install time is shown (local time).
    static constexpr const char* kInstallTimeFormat = "yyyy/MM/dd HH:mm:ss";
    static constexpr double kInstallTimeFontSize = 15;
    // What a tap on the install-time row stores: 2000-01-01 00:00:00 UTC.
    static constexpr double kResetInstallTime = 946684800;

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    std::shared_ptr<UIKit::UITableViewCell> tableViewCellForRowAtIndexPath(
        UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    void switchButtonToggled(UIKit::UISwitch& sender);
    void alertViewClickedButtonAtIndex(UIKit::UIAlertView& alertView, long buttonIndex) override;
    // The Cancel bar button: the developer screens go, animated.
    void cancelButtonDidClick();

    // The stored install time as the row shows it; empty when none is stored.
    static std::string installTimeText();

    // The reset behind the Reset row: the locked-apps list is emptied first, then the
    // settings domain. A reset cut short between the two (the app killed) leaves the
    // user's settings and codes with nothing locked, never apps still locked under
    // settings that were reset. The second step runs only when the first succeeded;
    // false when either failed. `betweenSteps` (tests) runs after the first step.
    static bool resetToDefaults(const std::function<void()>& betweenSteps = {});

private:
    void showAlert(const std::string& title, const std::string& message, long tag);
    void rebuildIconCache();
};

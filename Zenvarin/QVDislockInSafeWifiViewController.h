#pragma once
// The safe Wi-Fi screen (storyboard "Setting"): no locking on chosen Wi-Fi networks.
// Section 0 holds the switch ("DislockInSafeWifi"); while it is on, section 1 the row
// that adds the joined network and section 2 the list ("SafeWifiList"), whose rows the
// standard Edit button lets the user delete. The joined network's name follows the
// local-Wi-Fi monitor's change notification while the screen exists.
//
// The add row adds the network it shows (currentSSID at the tap), once: a tap while
// that network is listed, while no name can be read or with an empty name adds
// nothing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SystemConfiguration/Reachability.h"
#include "Platform/UIKit/UISwitch.h"
#include "ProductCommon/QVTableViewController.h"

class QVDislockInSafeWifiViewController : public QVTableViewController {
public:
    static constexpr const char* kClassName = "QVDislockInSafeWifiViewController";
    static constexpr long kSafeWifiSwitchTag = 16;
    static constexpr long kAddSection = 1;
    static constexpr long kListSection = 2;
    static constexpr unsigned long kNoIndentation = 2;
    static constexpr const char* kWifiCellIdentifier = "WifiCell";
    static constexpr const char* kAlreadyAddedKey = "LABEL_CURRENT_WIFI_ALREADY_ADDED";
    static constexpr const char* kAddCurrentKey = "LABEL_ADD_CURRENT_WIFI";
    static constexpr const char* kNoWifiKey = "LABEL_NO_WIFI_DETECTED";
    static constexpr const char* kCurrentKey = "CURRENT";
    static constexpr const char* kEventCategory = "usage";
    static constexpr const char* kEventActionCount = "safe_wifi_count";
    static constexpr const char* kEventActionToggle = "safe_wifi_toggle";
    static constexpr const char* kEventLabelOn = "turned_on";
    static constexpr const char* kEventLabelOff = "turned_off";

    // The header height of an empty list: 1.0 up to iOS 6 (Foundation 993.0), else
    // 6.0; fixed at first use and shared by every instance.
    static double hiddenHeight();
    static void resetHiddenHeightForTesting();

    ~QVDislockInSafeWifiViewController() override;
    // As the storyboard makes it: the local-Wi-Fi monitor, no indentation.
    void initWithCoder();

    bool featureEnabled() const { return featureEnabled_; }
    const std::vector<std::string>& safeWifiList() const { return safeWifiList_; }
    const std::optional<std::string>& currentSSID() const { return currentSSID_; }
    const std::shared_ptr<SystemConfiguration::Reachability>& reachabilityForLocalWiFi() const {
        return reachabilityForLocalWiFi_;
    }

    // The scene's title is a key of the default string table.
    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void reachabilityChanged(SystemConfiguration::Reachability& monitor);

    long numberOfSectionsInTableView(UIKit::UITableView& tableView) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(UIKit::UITableView& tableView, long section) override;
    std::shared_ptr<UIKit::UIView> tableViewViewForHeaderInSection(UIKit::UITableView& tableView,
                                                                   long section) override;
    UIKit::CGFloat tableViewHeightForHeaderInSection(UIKit::UITableView& tableView, long section) override;
    long tableViewNumberOfRowsInSection(UIKit::UITableView& tableView, long section) override;
    UIKit::CGFloat tableViewHeightForRowAtIndexPath(UIKit::UITableView& tableView,
                                                    const UIKit::NSIndexPath& indexPath) override;
    long tableViewIndentationLevelForRowAtIndexPath(UIKit::UITableView& tableView,
                                                    const UIKit::NSIndexPath& indexPath) override;
    std::shared_ptr<UIKit::UITableViewCell> tableViewCellForRowAtIndexPath(
        UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    bool respondsToTableViewCanEditRowAtIndexPath() const override { return true; }
    bool tableViewCanEditRowAtIndexPath(UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    bool respondsToTableViewCommitEditingStyleForRowAtIndexPath() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(UIKit::UITableView& tableView,
                                                      UIKit::UITableViewCellEditingStyle editingStyle,
                                                      const UIKit::NSIndexPath& indexPath) override;

    bool isCurrentSSIDInSafeWifiList() const;
    void switchButtonToggled(UIKit::UISwitch& sender);
    void updateRightBarButtonItem();

private:
    void readCurrentSSID(const SystemConfiguration::Reachability& monitor);
    void reportCount() const;

    bool featureEnabled_ = false;
    std::vector<std::string> safeWifiList_;
    std::shared_ptr<SystemConfiguration::Reachability> reachabilityForLocalWiFi_;
    std::optional<std::string> currentSSID_;
};

#pragma once
// The delay-lock screen (storyboard "Setting"): section 0 holds the delay-lock switch
// ("DelayLockStatus"); section 1, shown only while delay lock is on, the six delay
// lengths, the stored one ("DelayLockSeconds") with a checkmark. A stored length that
// is none of the six puts the checkmark on the first row and stays stored until
// another row is chosen.

#include <cstdint>
#include <memory>

#include "Platform/UIKit/UISwitch.h"
#include "ProductCommon/QVTableViewController.h"

class QVDelayLockViewController : public QVTableViewController {
public:
    static constexpr const char* kClassName = "QVDelayLockViewController";
    static constexpr long kDelayLockSwitchTag = 0;
    static constexpr long kDelaySection = 1;

    // Row index to seconds: 60, 300, 600, 1200, 1800, 86400; 60 for any index above 5
    // (taken unsigned, so negative indices too).
    static std::int64_t secondsByIndex(std::int64_t index);
    // The index of an exact match among those six, else 0.
    static std::int64_t indexBySeconds(std::int64_t seconds);

    std::int64_t selectedIndex() const { return selectedIndex_; }

    // The scene's title is a key of the default string table.
    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    long numberOfSectionsInTableView(UIKit::UITableView& tableView) override;
    std::shared_ptr<UIKit::UITableViewCell> tableViewCellForRowAtIndexPath(
        UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    void switchButtonToggled(UIKit::UISwitch& sender);

private:
    std::int64_t selectedIndex_ = 0;
};

/*
 * Table controller whose rows come from items_, built when the view loads. selectedIndex_ is the
 * row of the content area currently shown, kept in step by tap handling and restored on
 * reappearance.
 */
#pragma once
// The iPad side bar: three rows (protected apps, settings, more) that switch the main
// screen's content area; the row of the content shown stays selected.

#include <cstddef>
#include <memory>
#include <vector>

#include "Platform/UIKit/UITableViewController.h"
#include "Zenvarin/QVSideBarItem.h"

class QVLeftSideBarViewController : public UIKit::UITableViewController {
public:
    static constexpr const char* kClassName = "QVLeftSideBarViewController";
    // Returned for every row by the height callback.
    static constexpr UIKit::CGFloat kRowHeight = 110;
    // Reported as the row count of section 0; it must stay equal to the number of entries the
    // controller builds in viewDidLoad.
    static constexpr long kRowCount = 3;
    // Keys of the default string table.
    static constexpr const char* kTextProtect = "PANEL_TITLE_PROTECT";
    static constexpr const char* kTextSetting = "PANEL_TITLE_SETTING";
    static constexpr const char* kTextMore = "PANEL_TITLE_MORE";

    QVLeftSideBarViewController();

    // Empty until viewDidLoad has run.
    const std::vector<std::shared_ptr<QVSideBarItem>>& items() const { return items_; }
    std::size_t selectedIndex() const { return selectedIndex_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    long tableViewNumberOfRowsInSection(UIKit::UITableView& tableView, long section) override;
    std::shared_ptr<UIKit::UITableViewCell> tableViewCellForRowAtIndexPath(UIKit::UITableView& tableView,
                                                                           const UIKit::NSIndexPath& indexPath) override;
    long numberOfSectionsInTableView(UIKit::UITableView& tableView) override;
    UIKit::CGFloat tableViewHeightForRowAtIndexPath(UIKit::UITableView& tableView,
                                                    const UIKit::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;

private:
    std::vector<std::shared_ptr<QVSideBarItem>> items_;
    // Changes only when the main pad confirms it switched to that row's area, or when the view
    // loads (reset to 0).
    std::size_t selectedIndex_ = 0;
};

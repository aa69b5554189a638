#pragma once
// The base of the settings-style table screens. On an iPad with iOS 7 or later, a
// grouped table that is not shown in a form sheet gets the indented look: the table
// draws no separators of its own, its content is inset 100 points on the left and is
// 100 points narrower than the table, and its QVTableViewCell cells narrow themselves
// by 200 points and round their section's outer corners (QVTableViewCell.h).
//
// tableViewIndentationStyle: 0 (automatic, at creation) decides by the rule above,
// 1 always indents, any other value never does.
//
// On iOS 6 (Foundation version 993.0 or lower) the table has no background view and a
// background of white 0.9, and each cell a white background and labels highlighted in
// white.
//
// Subclasses that make their own cells apply the look by calling this class's
// tableViewCellForRowAtIndexPath (for static content) or applyTableLook (for cells
// they make), and keep tableViewWillDisplayCellForRowAtIndexPath (calling it when they
// override it).

#include <memory>

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UITableViewController.h"

class QVTableViewController : public UIKit::UITableViewController {
public:
    static constexpr unsigned long kIndentationAutomatic = 0;
    static constexpr unsigned long kIndentationAlways = 1;
    static constexpr double kIOS6BackgroundWhite = 0.9;

    // As made by a storyboard (style 0); the table's style comes from the scene.
    QVTableViewController();
    explicit QVTableViewController(UIKit::UITableViewStyle style);

    // The free width on each side of the indented content: 100.
    static double indentationWidth() { return 100; }

    unsigned long tableViewIndentationStyle() const { return tableViewIndentationStyle_; }
    void setTableViewIndentationStyle(unsigned long style) { tableViewIndentationStyle_ = style; }
    bool shouldEnableIndentation();

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    virtual void didRotateFromInterfaceOrientation(UIKit::UIInterfaceOrientation fromOrientation) {
        (void)fromOrientation;
    }
    void didMoveToParentViewController(const std::shared_ptr<UIKit::UIViewController>& parent) override {
        (void)parent;
    }

    std::shared_ptr<UIKit::UITableViewCell> tableViewCellForRowAtIndexPath(
        UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(UIKit::UITableView& tableView,
                                                   const std::shared_ptr<UIKit::UITableViewCell>& cell,
                                                   const UIKit::NSIndexPath& indexPath) override;

    // Clips the cell to its bounds, gives a QVTableViewCell the indented look and the
    // table's separator colour, and the iOS 6 colours.
    void applyTableLook(UIKit::UITableView& tableView, UIKit::UITableViewCell& cell);

private:
    unsigned long tableViewIndentationStyle_ = kIndentationAutomatic;
};

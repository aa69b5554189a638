/*
 * Drives the iPad side bar as a plain table with one section of three fixed rows. viewDidLoad
 * builds items_ from pairs of icon names and a localized title, and each cell is filled from the
 * item at its row. A tap asks the parent QVMainPadViewController to show that area. Only if it
 * succeeds does selectedIndex_ move; otherwise the tap is undone. viewWillAppear selects the
 * selectedIndex_ row again, so the highlighted row follows the content actually shown.
 */
#include "Zenvarin/QVLeftSideBarViewController.h"

#include "Platform/UIKit/NSIndexPath.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVLeftSideBarTableViewCell.h"
#include "Zenvarin/QVMainPadViewController.h"
#include "Zenvarin/QVShellStyle.h"

QVLeftSideBarViewController::QVLeftSideBarViewController() : UITableViewController(UIKit::UITableViewStyle::Plain) {
    // The selection must survive reappearing, because the highlighted row marks the area on
    // screen.
    setClearsSelectionOnViewWillAppear(false);
}

void QVLeftSideBarViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    struct Row {
        const char* icon;
        const char* highlighted;
        const char* title;
    };
    // Each row pairs a normal and a highlighted image name with a string-table key, localized in
    // the loop below.
    static constexpr Row kRows[] = {{"lock_pad", "lock_pad_h", kTextProtect},
                                    {"setting_pad", "setting_pad_h", kTextSetting},
                                    {"more_pad", "more_pad_h", kTextMore}};
    // Cleared first so that loading the view a second time does not append a second set of three
    // items.
    items_.clear();
    for (const auto& row : kRows) {
        items_.push_back(QVSideBarItem::initWithIconHighlitedIconName(UIKit::UIImage::imageNamed(row.icon),
                                                                      UIKit::UIImage::imageNamed(row.highlighted),
                                                                      QVAppText::localized(row.title)));
    }
    // Row 0 matches the area the main pad shows when it loads.
    selectedIndex_ = 0;
}

void QVLeftSideBarViewController::viewWillAppear(bool animated) {
    UITableViewController::viewWillAppear(animated);
    auto table = tableView();
    const auto indexPath = UIKit::NSIndexPath::indexPathForRowInSection(static_cast<long>(selectedIndex_), 0);
    // Scrolls the row to the bottom of the visible area only when it is not fully in it.
    const auto row = table->rectForRowAtIndexPath(indexPath);
    const auto visible = table->bounds();
    // The row counts as visible only when it lies wholly inside the bounds. For example, a row at
    // y 220 with height 110 ends at 330; in a 300-point-high visible area starting at 0 it is not
    // in view, so it is scrolled to the bottom.
    const bool inView = row.origin.y >= visible.origin.y &&
                        row.origin.y + row.size.height <= visible.origin.y + visible.size.height;
    table->selectRowAtIndexPath(indexPath, true,
                                inView ? UIKit::UITableViewScrollPosition::None : UIKit::UITableViewScrollPosition::Bottom);
}

long QVLeftSideBarViewController::numberOfSectionsInTableView(UIKit::UITableView&) { return 1; }

long QVLeftSideBarViewController::tableViewNumberOfRowsInSection(UIKit::UITableView&, long section) {
    // The count is the fixed kRowCount, not items_.size(); the cell method below guards the index
    // for that reason.
    return section == 0 ? kRowCount : 0;
}

UIKit::CGFloat QVLeftSideBarViewController::tableViewHeightForRowAtIndexPath(UIKit::UITableView&,
                                                                             const UIKit::NSIndexPath&) {
    return kRowHeight;
}

std::shared_ptr<UIKit::UITableViewCell> QVLeftSideBarViewController::tableViewCellForRowAtIndexPath(
    UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<QVLeftSideBarTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(QVLeftSideBarTableViewCell::kReuseIdentifier));
    // A new cell is made when nothing is dequeued or the dequeued cell is not a side-bar cell.
    if (!cell) cell = std::make_shared<QVLeftSideBarTableViewCell>();
    const auto row = static_cast<std::size_t>(indexPath.row());
    // Rows without an item (for example before viewDidLoad) get no icon or title set here.
    if (row < items_.size()) {
        const auto& item = items_[row];
        cell->icon()->setImage(item->icon());
        cell->icon()->setHighlightedImage(item->highlitedIcon());
        cell->name()->setText(item->name());
    }
    // Colors are set on every cell; the highlighted text color shows while setSelected keeps the
    // label highlighted.
    cell->name()->setTextColor(QVShellStyle::titleGrey());
    cell->name()->setHighlightedTextColor(QVShellStyle::themeColor());
    return cell;
}

void QVLeftSideBarViewController::tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView,
                                                                   const UIKit::NSIndexPath& indexPath) {
    auto main = std::dynamic_pointer_cast<QVMainPadViewController>(parentViewController());
    // Navigation is only tried when the parent is the main pad and the row is non-negative. On
    // success the index is recorded; on failure the tapped row is deselected and selectedIndex_
    // keeps the last row shown.
    const bool shown = main && indexPath.row() >= 0 && main->navgateToViewAtIndex(static_cast<std::size_t>(indexPath.row()));
    if (shown) {
        selectedIndex_ = static_cast<std::size_t>(indexPath.row());
    } else {
        tableView.deselectRowAtIndexPath(indexPath, true);
    }
}

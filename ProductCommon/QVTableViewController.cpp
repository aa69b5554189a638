/*
 * Base controller that decides whether a settings table gets the indented look and applies it at
 * three points. viewDidLoad configures the table, viewWillLayoutSubviews narrows its content size,
 * and the cell hooks set each cell's flags. shouldEnableIndentation is evaluated afresh at each of
 * these calls and never cached, so a later change of tableViewIndentationStyle or presentation
 * takes effect at the next layout or cell. Both constructors register QVTableViewCell, so static
 * rows that name it can be created.
 */
#include "ProductCommon/QVTableViewController.h"

#include "Platform/Foundation/Device.h"
#include "Platform/UIKit/UINavigationController.h"
#include "ProductCommon/QVTableViewCell.h"

namespace {
// Any Foundation version above the iOS 6 constant counts as iOS 7 or later.
bool isIOS7OrLater() {
    return Foundation::Device::current().foundationVersion > Foundation::Device::kFoundationVersionIOS6;
}
}  // namespace

QVTableViewController::QVTableViewController() { QVTableViewCell::registerForStaticTables(); }

QVTableViewController::QVTableViewController(UIKit::UITableViewStyle style) : UITableViewController(style) {
    QVTableViewCell::registerForStaticTables();
}

bool QVTableViewController::shouldEnableIndentation() {
    // "Always" wins before any device or style check. Any value other than 0 or 1 ends here with
    // false.
    if (tableViewIndentationStyle_ == kIndentationAlways) return true;
    if (tableViewIndentationStyle_ != kIndentationAutomatic) return false;
    if (Foundation::Device::current().idiom != Foundation::UserInterfaceIdiom::Pad) return false;
    if (!isIOS7OrLater()) return false;
    // viewIfLoaded avoids loading the view just to ask. Before the view exists, the controller's
    // own table style decides.
    auto table = std::dynamic_pointer_cast<UIKit::UITableView>(viewIfLoaded());
    const UIKit::UITableViewStyle style = table ? table->style() : tableViewStyle();
    if (style != UIKit::UITableViewStyle::Grouped) return false;
    auto navigation = navigationController();
    // Without a navigation controller there is no form sheet to test, so indentation stays on.
    return !navigation || navigation->modalPresentationStyle() != UIKit::UIModalPresentationStyle::FormSheet;
}

void QVTableViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    auto table = tableView();
    if (!table) return;
    if (shouldEnableIndentation()) {
        table->setSeparatorStyle(UIKit::UITableViewCellSeparatorStyle::None);
        // Only the left edge is inset. The right margin comes from the content width set in
        // viewWillLayoutSubviews and from the cells narrowing themselves.
        table->setContentInset(UIKit::UIEdgeInsetsMake(0, indentationWidth(), 0, 0));
        // Section titles wrap within the indented cells, which narrow themselves.
        table->setSectionTitleWidthReduction(QVTableViewCell::kIndentedWidthReduction);
    }
    // The iOS 6 background is applied whether or not indentation is on.
    if (!isIOS7OrLater()) {
        table->setBackgroundView(nullptr);
        table->setBackgroundColor(UIKit::UIColor::colorWithWhite(kIOS6BackgroundWhite, 1.0));
    }
}

void QVTableViewController::viewWillLayoutSubviews() {
    UITableViewController::viewWillLayoutSubviews();
    if (!shouldEnableIndentation()) return;
    auto table = std::dynamic_pointer_cast<UIKit::UITableView>(viewIfLoaded());
    if (!table) return;
    // Recomputed on every layout, so after a rotation or resize the content is still 100 points
    // narrower than the table; for example, a 1024-point table gets 924.
    table->setContentSize({table->bounds().width() - indentationWidth(), table->contentSize().height});
}

void QVTableViewController::applyTableLook(UIKit::UITableView& tableView, UIKit::UITableViewCell& cell) {
    cell.setClipsToBounds(true);
    // Cells of any other class get only the clipping and the iOS 6 colours.
    if (auto* look = dynamic_cast<QVTableViewCell*>(&cell)) {
        look->setIndentationTableViewStyle(shouldEnableIndentation());
        look->setCustomSeparatorColor(tableView.separatorColor());
    }
    if (!isIOS7OrLater()) {
        cell.textLabel()->setHighlightedTextColor(UIKit::UIColor::whiteColor());
        if (cell.detailTextLabel()) cell.detailTextLabel()->setHighlightedTextColor(UIKit::UIColor::whiteColor());
        cell.setBackgroundColor(UIKit::UIColor::whiteColor());
    }
}

std::shared_ptr<UIKit::UITableViewCell> QVTableViewController::tableViewCellForRowAtIndexPath(
    UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) {
    auto cell = UITableViewController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    // A null cell from the base class is returned untouched.
    if (cell) applyTableLook(tableView, *cell);
    return cell;
}

void QVTableViewController::tableViewWillDisplayCellForRowAtIndexPath(
    UIKit::UITableView& tableView, const std::shared_ptr<UIKit::UITableViewCell>& cell,
    const UIKit::NSIndexPath& indexPath) {
    // With indentation off, a cell's top and bottom flags keep their old values; its
    // layoutSubviews ignores them in that case.
    if (!shouldEnableIndentation()) return;
    auto look = std::dynamic_pointer_cast<QVTableViewCell>(cell);
    if (!look) return;
    // Hidden rows (height 0) neither begin nor end the card a section is drawn as.
    look->setTop(tableView.isFirstShownRowInSection(indexPath));
    look->setBottom(tableView.isLastShownRowInSection(indexPath));
}

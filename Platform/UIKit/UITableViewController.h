#pragma once
// A screen that is one table: its view is a UITableView whose data source and
// delegate it is. Subclasses override the table operations they need (and may call
// these defaults); a table described statically by the storyboard scene is served by
// the defaults.
//
// Static tables. A scene's metrics may describe the table:
//
//   "metrics": {
//     "tableStyle": "plain" | "grouped",       optional, else the style given at creation
//     "rowHeight": <number>,                   optional, else 44
//     "stringsTable": "<table name>",          optional: every static text below is a key of this
//                                              string table of the storyboard's bundle (the text
//                                              itself when the table lacks the key)
//     "staticSections": [
//       { "header": "<text>", "footer": "<text>",          both optional
//         "rows": [
//           { "identifier": "<id>",            optional: the cell's accessibility identifier
//             "class": "<cell class>",         optional: a class registered with registerCellClass
//                                              (default "UITableViewCell")
//             "style": "default" | "value1" | "value2" | "subtitle",     default "default"
//             "text": "<text>", "detail": "<text>",                        optional
//             "image": "<image name>",         optional: from the storyboard's bundle
//             "accessory": "none" | "disclosureIndicator" | "detailDisclosureButton" |
//                          "checkmark" | "detailButton",                   default "none"
//             "selection": "none" | "blue" | "gray" | "default",           default "default"
//             "height": <number>,              optional, else the row height
//             "segue": "<segue identifier>",   optional: a segue of the scene, performed
//                                              (the cell the sender) when the row is selected
//             "textField": {                   optional: a text field filling the row's text area
//               "identifier": "<id>", "placeholder": "<text>", "text": "<text>",
//               "keyboard": "default" | "numberPad" | "email" | "decimalPad" | "phonePad",
//               "secure": <bool> } }
//         ] }, ...
//     ]
//   }
//
// The static cells are made when the view loads (so viewDidLoad can reach them,
// through staticCellForRowAtIndexPath or staticViewWithIdentifier) and are never
// reused. Malformed entries are logged and skipped (a row that is no dictionary is
// left out; unknown words keep the default).
//
// The class is registered for storyboards as "UITableViewController".

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

namespace UIKit {

class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    static constexpr const char* kClassName = "UITableViewController";
    static constexpr const char* kMetricTableStyle = "tableStyle";
    static constexpr const char* kMetricRowHeight = "rowHeight";
    static constexpr const char* kMetricStringsTable = "stringsTable";
    static constexpr const char* kMetricStaticSections = "staticSections";
    static constexpr const char* kKeyHeader = "header";
    static constexpr const char* kKeyFooter = "footer";
    static constexpr const char* kKeyRows = "rows";
    static constexpr const char* kKeyIdentifier = "identifier";
    static constexpr const char* kKeyClass = "class";
    static constexpr const char* kCellClassName = "UITableViewCell";
    static constexpr const char* kKeyStyle = "style";
    static constexpr const char* kKeyText = "text";
    static constexpr const char* kKeyDetail = "detail";
    static constexpr const char* kKeyImage = "image";
    static constexpr const char* kKeyAccessory = "accessory";
    static constexpr const char* kKeySelection = "selection";
    static constexpr const char* kKeyHeight = "height";
    static constexpr const char* kKeyTextField = "textField";
    static constexpr const char* kKeyPlaceholder = "placeholder";
    static constexpr const char* kKeyKeyboard = "keyboard";
    static constexpr const char* kKeySecure = "secure";
    static constexpr const char* kKeySegue = "segue";

    using CellFactory =
        std::function<std::shared_ptr<UITableViewCell>(UITableViewCellStyle style, const std::string& reuseIdentifier)>;
    // Registers (or replaces) the maker of a cell class for static rows.
    // "UITableViewCell" is registered from the start.
    static void registerCellClass(const std::string& className, CellFactory factory);
    static bool isCellClassRegistered(const std::string& className);

    explicit UITableViewController(UITableViewStyle style = UITableViewStyle::Plain);
    ~UITableViewController() override;

    // The view, as a table (loads it).
    std::shared_ptr<UITableView> tableView();
    void setTableView(std::shared_ptr<UITableView> tableView);
    // The style of the table this controller makes (the scene's "tableStyle" wins).
    UITableViewStyle tableViewStyle() const;
    // Deselects the selected row when the view is about to appear (default true).
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelection_ = clears; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // ---- static tables ----
    bool hasStaticContent() const { return !staticSections_.empty(); }
    std::shared_ptr<UITableViewCell> staticCellForRowAtIndexPath(const NSIndexPath& indexPath) const;
    // The view with that accessibility identifier inside the static cells (a cell
    // itself included), or null.
    std::shared_ptr<UIView> staticViewWithIdentifier(const std::string& identifier) const;

    // ---- data source (static content, else one empty section) ----
    long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                    const NSIndexPath& indexPath) override;
    bool respondsToNumberOfSectionsInTableView() const override { return true; }
    long numberOfSectionsInTableView(UITableView& tableView) override;
    bool respondsToTableViewTitleForHeaderInSection() const override { return true; }
    std::optional<std::string> tableViewTitleForHeaderInSection(UITableView& tableView, long section) override;
    bool respondsToTableViewTitleForFooterInSection() const override { return true; }
    std::optional<std::string> tableViewTitleForFooterInSection(UITableView& tableView, long section) override;

    // ---- delegate ----
    bool respondsToTableViewHeightForRowAtIndexPath() const override { return true; }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    bool respondsToTableViewWillDisplayCellForRowAtIndexPath() const override { return true; }
    bool respondsToTableViewDidSelectRowAtIndexPath() const override { return true; }
    // Performs the static row's segue, if it names one and shouldPerformSegueWithIdentifier agrees.
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;

    // ---- editing, header views and indentation ----
    // Also puts the table in (or out of) editing mode.
    void setEditing(bool editing, bool animated) override;
    // No header view, the table's own header height, no indentation.
    bool respondsToTableViewViewForHeaderInSection() const override { return true; }
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
    bool respondsToTableViewHeightForHeaderInSection() const override { return true; }
    CGFloat tableViewHeightForHeaderInSection(UITableView& tableView, long section) override;
    bool respondsToTableViewIndentationLevelForRowAtIndexPath() const override { return true; }
    long tableViewIndentationLevelForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;

private:
    struct StaticRow {
        std::shared_ptr<UITableViewCell> cell;
        std::optional<CGFloat> height;
        std::optional<std::string> segue;
    };
    struct StaticSection {
        std::optional<std::string> header;
        std::optional<std::string> footer;
        std::vector<StaticRow> rows;
    };
    void loadStaticContent();
    std::string localized(const std::string& text) const;
    std::shared_ptr<UITableViewCell> makeStaticCell(const Foundation::Dictionary& row);

    UITableViewStyle style_;
    bool clearsSelection_ = true;
    std::vector<StaticSection> staticSections_;
};

}  // namespace UIKit

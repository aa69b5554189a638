/*
 * Runs a screen whose view is a UITableView, with the controller as both its data source and its
 * delegate. When the view loads, the scene's storyboard metrics are turned into a list of static
 * sections holding ready-made cells, optional row heights and segue names. The data source and
 * delegate methods then answer from that list, checking every section and row index. Rows may name
 * a custom cell class; its maker comes from a process-wide registry guarded by a mutex, and makers
 * are always called outside the lock. The controller class registers itself with UIStoryboard
 * during static initialization.
 */
#include "Platform/UIKit/UITableViewController.h"

#include <map>
#include <mutex>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITextField.h"

namespace UIKit {

namespace {
// Words accepted in the storyboard metrics. The pair tables below map them to enum values. "none"
// and "default" appear in more than one table, but each lookup searches only its own table.
constexpr const char* kStylePlain = "plain";
constexpr const char* kStyleGrouped = "grouped";
constexpr const char* kCellDefault = "default";
constexpr const char* kCellValue1 = "value1";
constexpr const char* kCellValue2 = "value2";
constexpr const char* kCellSubtitle = "subtitle";
constexpr const char* kAccessoryNone = "none";
constexpr const char* kAccessoryDisclosure = "disclosureIndicator";
constexpr const char* kAccessoryDetailDisclosure = "detailDisclosureButton";
constexpr const char* kAccessoryCheckmark = "checkmark";
constexpr const char* kAccessoryDetail = "detailButton";
constexpr const char* kSelectionNone = "none";
constexpr const char* kSelectionBlue = "blue";
constexpr const char* kSelectionGray = "gray";
constexpr const char* kSelectionDefault = "default";
constexpr const char* kKeyboardDefault = "default";
constexpr const char* kKeyboardNumberPad = "numberPad";
constexpr const char* kKeyboardEmail = "email";
constexpr const char* kKeyboardDecimalPad = "decimalPad";
constexpr const char* kKeyboardPhonePad = "phonePad";

// Returns a pointer into the dictionary's own value, valid only while that entry lives. A missing
// key gives null silently. A value of another type also gives null, but logs a warning first.
const std::string* stringOf(const Foundation::Dictionary& dict, const char* key) {
    auto it = dict.find(key);
    if (it == dict.end()) return nullptr;
    const std::string* s = it->second.stringValue();
    if (!s) ZLOG_WARN("Static table: \"{}\" is a {}, not a string; ignored", key, it->second.typeName());
    return s;
}

// Accepts a real or an integer. An integer is widened, so "rowHeight": 50 gives 50.0. A missing
// key or a value of another type gives nullopt, and only the wrong type is logged.
std::optional<double> numberOf(const Foundation::Dictionary& dict, const char* key) {
    auto it = dict.find(key);
    if (it == dict.end()) return std::nullopt;
    if (const double* d = it->second.realValue()) return *d;
    if (const std::int64_t* i = it->second.integerValue()) return static_cast<double>(*i);
    ZLOG_WARN("Static table: \"{}\" is a {}, not a number; ignored", key, it->second.typeName());
    return std::nullopt;
}

// The value of `word` in a table of words, `fallback` (logged) when it is unknown.
template <class T, std::size_t N>
T wordValue(const std::string& word, const std::pair<const char*, T> (&table)[N], T fallback, const char* what) {
    // Linear scan where the first exact, case-sensitive match wins. For example, "Grouped" matches
    // nothing in kTableStyles, so the fallback is returned.
    for (const auto& [name, value] : table) {
        if (word == name) return value;
    }
    ZLOG_WARN("Static table: unknown {} \"{}\"", what, word);
    return fallback;
}

// Word tables for wordValue. The order matters only if a word is listed twice, since the first
// match wins.
const std::pair<const char*, UITableViewCellStyle> kCellStyles[] = {
    {kCellDefault, UITableViewCellStyle::Default},
    {kCellValue1, UITableViewCellStyle::Value1},
    {kCellValue2, UITableViewCellStyle::Value2},
    {kCellSubtitle, UITableViewCellStyle::Subtitle},
};
const std::pair<const char*, UITableViewCellAccessoryType> kAccessories[] = {
    {kAccessoryNone, UITableViewCellAccessoryType::None},
    {kAccessoryDisclosure, UITableViewCellAccessoryType::DisclosureIndicator},
    {kAccessoryDetailDisclosure, UITableViewCellAccessoryType::DetailDisclosureButton},
    {kAccessoryCheckmark, UITableViewCellAccessoryType::Checkmark},
    {kAccessoryDetail, UITableViewCellAccessoryType::DetailButton},
};
const std::pair<const char*, UITableViewCellSelectionStyle> kSelections[] = {
    {kSelectionNone, UITableViewCellSelectionStyle::None},
    {kSelectionBlue, UITableViewCellSelectionStyle::Blue},
    {kSelectionGray, UITableViewCellSelectionStyle::Gray},
    {kSelectionDefault, UITableViewCellSelectionStyle::Default},
};
const std::pair<const char*, UIKeyboardType> kKeyboards[] = {
    {kKeyboardDefault, UIKeyboardType::Default},
    {kKeyboardNumberPad, UIKeyboardType::NumberPad},
    {kKeyboardEmail, UIKeyboardType::EmailAddress},
    {kKeyboardDecimalPad, UIKeyboardType::DecimalPad},
    {kKeyboardPhonePad, UIKeyboardType::PhonePad},
};
const std::pair<const char*, UITableViewStyle> kTableStyles[] = {
    {kStylePlain, UITableViewStyle::Plain},
    {kStyleGrouped, UITableViewStyle::Grouped},
};

// The mutex guards every read and write of factories. Maps class names to makers for static rows.
struct CellRegistry {
    std::mutex mutex;
    std::map<std::string, UITableViewController::CellFactory> factories;
};

// A function-local static is built on first use, and C++11 makes that initialization thread-safe.
// This means registerCellClass works even when called from another file's static initializer.
CellRegistry& cellRegistry() {
    static CellRegistry registry;
    return registry;
}

// Evaluated once during static initialization of this file. It registers a maker that builds a
// controller with the default Plain style.
const bool kRegistered = [] {
    UIStoryboard::registerClass(UITableViewController::kClassName,
                                [] { return std::make_shared<UITableViewController>(); });
    return true;
}();
}  // namespace

// Assigning through operator[] replaces any maker already stored under the same name. A maker
// stored under kCellClassName is never used, because makeStaticCell skips the registry for that
// name.
void UITableViewController::registerCellClass(const std::string& className, CellFactory factory) {
    auto& registry = cellRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.factories[className] = std::move(factory);
}

bool UITableViewController::isCellClassRegistered(const std::string& className) {
    // The built-in cell class counts as registered without any map entry.
    if (className == kCellClassName) return true;
    auto& registry = cellRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.factories.count(className) > 0;
}

UITableViewController::UITableViewController(UITableViewStyle style) : style_(style) { (void)kRegistered; }

UITableViewController::~UITableViewController() = default;

// A "tableStyle" metric overrides style_. If the metric is missing or not a string, style_ is
// returned. An unknown word also falls back to style_, after a warning.
UITableViewStyle UITableViewController::tableViewStyle() const {
    if (const std::string* word = stringOf(storyboardMetrics(), kMetricTableStyle)) {
        return wordValue(*word, kTableStyles, style_, kMetricTableStyle);
    }
    return style_;
}

// Returns null, with a warning, when the view is not a UITableView, for example when a subclass's
// loadView installs another kind of view.
std::shared_ptr<UITableView> UITableViewController::tableView() {
    auto table = std::dynamic_pointer_cast<UITableView>(view());
    if (!table) ZLOG_WARN("{}'s view is not a table view", className());
    return table;
}

// The table is wired to this controller before it is installed. A null table is passed to setView
// without any wiring.
void UITableViewController::setTableView(std::shared_ptr<UITableView> tableView) {
    if (tableView) {
        tableView->setDataSource(sharedAs<UITableViewController>());
        tableView->setDelegate(sharedAs<UITableViewController>());
    }
    setView(std::move(tableView));
}

// Builds a table sized to the main screen's bounds that stretches with its superview. A
// "rowHeight" metric overrides the table's own row height. Static content is built before the
// table is installed, so the sections already exist when setTableView makes this controller the
// data source.
void UITableViewController::loadView() {
    auto table = std::make_shared<UITableView>(UIScreen::mainScreen()->bounds(), tableViewStyle());
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (auto height = numberOf(storyboardMetrics(), kMetricRowHeight)) table->setRowHeight(*height);
    loadStaticContent();
    setTableView(std::move(table));
}

// The base class runs first. viewIfLoaded is used so that a view which was never loaded is not
// loaded just to clear a selection.
void UITableViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (!clearsSelection_ || !isViewLoaded()) return;
    auto table = std::dynamic_pointer_cast<UITableView>(viewIfLoaded());
    if (!table) return;
    if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, animated);
}

// ---- static tables ----

std::string UITableViewController::localized(const std::string& text) const {
    // Text is translated only when the scene names a strings table and the text is not empty. The
    // bundle searched is the storyboard's bundle, else the main bundle, else the text is returned
    // unchanged. Because the text is also passed as the default value, a key missing from the
    // table yields the text itself.
    const std::string* table = stringOf(storyboardMetrics(), kMetricStringsTable);
    if (!table || text.empty()) return text;
    std::shared_ptr<Foundation::Bundle> bundle = storyboard() ? storyboard()->bundle() : nullptr;
    if (!bundle) bundle = Foundation::Bundle::mainBundle();
    if (!bundle) return text;
    return bundle->localizedStringForKey(text, text, *table);
}

// The style is resolved first because factories take it as an argument. It falls back to Default
// when the word is missing or unknown.
std::shared_ptr<UITableViewCell> UITableViewController::makeStaticCell(const Foundation::Dictionary& row) {
    UITableViewCellStyle style = UITableViewCellStyle::Default;
    if (const std::string* word = stringOf(row, kKeyStyle)) style = wordValue(*word, kCellStyles, style, kKeyStyle);
    std::shared_ptr<UITableViewCell> cell;
    // The factory is copied out under the lock and called after the lock is released. std::mutex
    // is not recursive, so a factory that calls registerCellClass would otherwise deadlock. An
    // empty reuse identifier is passed because static cells are never reused.
    if (const std::string* cls = stringOf(row, kKeyClass); cls && *cls != kCellClassName) {
        CellFactory factory;
        {
            auto& registry = cellRegistry();
            std::lock_guard<std::mutex> lock(registry.mutex);
            if (auto it = registry.factories.find(*cls); it != registry.factories.end()) factory = it->second;
        }
        if (factory) cell = factory(style, std::string());
        // This covers both an unregistered class name and a factory that returns null. In either
        // case the row falls back to a plain cell of the chosen style.
        if (!cell) ZLOG_WARN("Static table of {}: unknown cell class {}; using a plain cell", className(), *cls);
    }
    if (!cell) cell = std::make_shared<UITableViewCell>(style, std::string());
    if (const std::string* id = stringOf(row, kKeyIdentifier)) cell->setAccessibilityIdentifier(*id);
    if (const std::string* text = stringOf(row, kKeyText)) cell->textLabel()->setText(localized(*text));
    if (const std::string* detail = stringOf(row, kKeyDetail)) {
        // detailTextLabel can be null, which the warning below ties to the default style. In that
        // case the detail text is dropped.
        if (cell->detailTextLabel()) {
            cell->detailTextLabel()->setText(localized(*detail));
        } else {
            ZLOG_WARN("Static table: a default-style row has no detail text; \"{}\" ignored", *detail);
        }
    }
    if (const std::string* image = stringOf(row, kKeyImage)) {
        // The image is looked up in the storyboard's bundle, or with a null bundle when there is
        // no storyboard.
        cell->imageView()->setImage(UIImage::imageNamed(*image, storyboard() ? storyboard()->bundle() : nullptr));
    }
    if (const std::string* word = stringOf(row, kKeyAccessory)) {
        cell->setAccessoryType(wordValue(*word, kAccessories, UITableViewCellAccessoryType::None, kKeyAccessory));
    }
    if (const std::string* word = stringOf(row, kKeySelection)) {
        cell->setSelectionStyle(wordValue(*word, kSelections, UITableViewCellSelectionStyle::Default, kKeySelection));
    }
    if (auto it = row.find(kKeyTextField); it != row.end()) {
        const Foundation::Dictionary* fieldEntry = it->second.dictionaryValue();
        if (!fieldEntry) {
            ZLOG_WARN("Static table: \"{}\" is a {}, not a dictionary; ignored", kKeyTextField, it->second.typeName());
        } else {
            // The field is inset by kMargin on both sides and fills the content height. For
            // example, with 320 points of content width the field sits at x = kMargin and is 320 -
            // 2 * kMargin wide. Its autoresizing mask keeps it fitted when the content view
            // changes size later.
            const CGRect content = cell->contentView()->bounds();
            auto field = std::make_shared<UITextField>(
                CGRectMake(UITableViewCell::kMargin, 0, content.width() - 2 * UITableViewCell::kMargin,
                           content.height()));
            field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            if (const std::string* id = stringOf(*fieldEntry, kKeyIdentifier)) field->setAccessibilityIdentifier(*id);
            if (const std::string* p = stringOf(*fieldEntry, kKeyPlaceholder)) field->setPlaceholder(localized(*p));
            // Unlike the placeholder, the initial text is used as written and is not localized.
            if (const std::string* t = stringOf(*fieldEntry, kKeyText)) field->setText(*t);
            if (const std::string* k = stringOf(*fieldEntry, kKeyKeyboard)) {
                field->setKeyboardType(wordValue(*k, kKeyboards, UIKeyboardType::Default, kKeyKeyboard));
            }
            if (auto s = fieldEntry->find(kKeySecure); s != fieldEntry->end()) {
                // Only a boolean is accepted here. Any other type is logged and leaves the field's
                // secure setting unchanged.
                if (const bool* secure = s->second.boolValue()) {
                    field->setSecureTextEntry(*secure);
                } else {
                    ZLOG_WARN("Static table: \"{}\" is a {}, not a boolean; ignored", kKeySecure, s->second.typeName());
                }
            }
            cell->contentView()->addSubview(field);
        }
    }
    return cell;
}

void UITableViewController::loadStaticContent() {
    // Clearing first makes a repeated load replace the sections instead of appending to them. When
    // there is no "staticSections" key, the list stays empty and hasStaticContent() is false.
    staticSections_.clear();
    auto it = storyboardMetrics().find(kMetricStaticSections);
    if (it == storyboardMetrics().end()) return;
    const Foundation::Array* sections = it->second.arrayValue();
    if (!sections) {
        ZLOG_WARN("Static table of {}: \"{}\" is a {}, not an array; no static content", className(),
                  kMetricStaticSections, it->second.typeName());
        return;
    }
    for (const Foundation::Value& value : *sections) {
        const Foundation::Dictionary* section = value.dictionaryValue();
        // A skipped section shifts the index of every later section down by one.
        if (!section) {
            ZLOG_WARN("Static table of {}: a section is a {}, not a dictionary; skipped", className(), value.typeName());
            continue;
        }
        StaticSection made;
        if (const std::string* h = stringOf(*section, kKeyHeader)) made.header = localized(*h);
        if (const std::string* f = stringOf(*section, kKeyFooter)) made.footer = localized(*f);
        // A section whose "rows" entry is missing, or is not an array, is still added, with no
        // rows.
        if (auto rows = section->find(kKeyRows); rows != section->end()) {
            const Foundation::Array* list = rows->second.arrayValue();
            if (!list) {
                ZLOG_WARN("Static table of {}: \"{}\" is a {}, not an array; section left empty", className(),
                          kKeyRows, rows->second.typeName());
            } else {
                for (const Foundation::Value& rowValue : *list) {
                    const Foundation::Dictionary* row = rowValue.dictionaryValue();
                    if (!row) {
                        ZLOG_WARN("Static table of {}: a row is a {}, not a dictionary; skipped", className(),
                                  rowValue.typeName());
                        continue;
                    }
                    std::optional<std::string> segue;
                    if (const std::string* id = stringOf(*row, kKeySegue)) segue = *id;
                    // A missing or non-numeric "height" becomes nullopt, and
                    // tableViewHeightForRowAtIndexPath then uses the table's row height instead.
                    made.rows.push_back({makeStaticCell(*row), numberOf(*row, kKeyHeight), std::move(segue)});
                }
            }
        }
        staticSections_.push_back(std::move(made));
    }
}

std::shared_ptr<UITableViewCell> UITableViewController::staticCellForRowAtIndexPath(const NSIndexPath& indexPath) const {
    // Indices are signed, so both ends are checked. Any out-of-range section or row gives null.
    if (indexPath.section() < 0 || indexPath.section() >= static_cast<long>(staticSections_.size())) return nullptr;
    const auto& rows = staticSections_[indexPath.section()].rows;
    if (indexPath.row() < 0 || indexPath.row() >= static_cast<long>(rows.size())) return nullptr;
    return rows[indexPath.row()].cell;
}

namespace {
// Depth-first search that checks the view itself before its subviews, and returns the first match
// in that order. The view must not be null, because it is dereferenced.
std::shared_ptr<UIView> findIdentified(const std::shared_ptr<UIView>& view, const std::string& identifier) {
    if (view->accessibilityIdentifier() == identifier) return view;
    for (const auto& sub : view->subviews()) {
        if (auto found = findIdentified(sub, identifier)) return found;
    }
    return nullptr;
}
}  // namespace

std::shared_ptr<UIView> UITableViewController::staticViewWithIdentifier(const std::string& identifier) const {
    // Views without an identifier may report an empty one. Rejecting an empty identifier keeps
    // this search from matching such views.
    if (identifier.empty()) return nullptr;
    // Sections and rows are searched in order. When an identifier is used twice, the earliest row
    // wins.
    for (const auto& section : staticSections_) {
        for (const auto& row : section.rows) {
            // The content view joins the cell's subviews only at its first layout.
            if (auto found = findIdentified(row.cell, identifier)) return found;
            if (auto found = findIdentified(row.cell->contentView(), identifier)) return found;
        }
    }
    return nullptr;
}

// ---- data source ----

long UITableViewController::numberOfSectionsInTableView(UITableView& tableView) {
    (void)tableView;
    // With no static content there is one section. tableViewNumberOfRowsInSection reports 0 rows
    // for it, because staticSections_ is empty.
    return hasStaticContent() ? static_cast<long>(staticSections_.size()) : 1;
}

long UITableViewController::tableViewNumberOfRowsInSection(UITableView& tableView, long section) {
    (void)tableView;
    if (section < 0 || section >= static_cast<long>(staticSections_.size())) return 0;
    return static_cast<long>(staticSections_[section].rows.size());
}

std::shared_ptr<UITableViewCell> UITableViewController::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                                       const NSIndexPath& indexPath) {
    (void)tableView;
    // Subclasses that serve dynamic rows override this method. The default knows only static cells
    // and returns null for any other index.
    auto cell = staticCellForRowAtIndexPath(indexPath);
    if (!cell) ZLOG_ERROR("{} has no cell for row {}", className(), indexPath.description());
    return cell;
}

std::optional<std::string> UITableViewController::tableViewTitleForHeaderInSection(UITableView& tableView,
                                                                                   long section) {
    (void)tableView;
    if (section < 0 || section >= static_cast<long>(staticSections_.size())) return std::nullopt;
    // May be nullopt when the section had no "header" entry.
    return staticSections_[section].header;
}

std::optional<std::string> UITableViewController::tableViewTitleForFooterInSection(UITableView& tableView,
                                                                                   long section) {
    (void)tableView;
    if (section < 0 || section >= static_cast<long>(staticSections_.size())) return std::nullopt;
    return staticSections_[section].footer;
}

// Example: with a "rowHeight" metric of 60 and a row without "height", the result is 60. If that
// row had "height": 80, the result would be 80.
CGFloat UITableViewController::tableViewHeightForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    if (indexPath.section() >= 0 && indexPath.section() < static_cast<long>(staticSections_.size())) {
        const auto& rows = staticSections_[indexPath.section()].rows;
        if (indexPath.row() >= 0 && indexPath.row() < static_cast<long>(rows.size()) && rows[indexPath.row()].height) {
            return *rows[indexPath.row()].height;
        }
    }
    return tableView.rowHeight();
}

// ---- selection, editing, header views and indentation ----

void UITableViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    (void)tableView;
    if (indexPath.section() < 0 || indexPath.section() >= static_cast<long>(staticSections_.size())) return;
    const auto& rows = staticSections_[indexPath.section()].rows;
    if (indexPath.row() < 0 || indexPath.row() >= static_cast<long>(rows.size())) return;
    const StaticRow& row = rows[indexPath.row()];
    // The row's cell is passed as the sender. shouldPerformSegueWithIdentifier can veto the segue
    // before it is performed.
    if (!row.segue || !shouldPerformSegueWithIdentifier(*row.segue, row.cell)) return;
    performSegueWithIdentifier(*row.segue, row.cell);
}

void UITableViewController::setEditing(bool editing, bool animated) {
    UIViewController::setEditing(editing, animated);
    // Applied only when the view is a UITableView.
    if (auto table = std::dynamic_pointer_cast<UITableView>(view())) table->setEditing(editing, animated);
}

std::shared_ptr<UIView> UITableViewController::tableViewViewForHeaderInSection(UITableView& tableView, long section) {
    (void)tableView;
    (void)section;
    // Returning null leaves the section without a custom header view.
    return nullptr;
}

CGFloat UITableViewController::tableViewHeightForHeaderInSection(UITableView& tableView, long section) {
    (void)tableView;
    (void)section;
    // UITableViewAutomaticDimension tells the table to use its own header height.
    return UITableViewAutomaticDimension;
}

long UITableViewController::tableViewIndentationLevelForRowAtIndexPath(UITableView& tableView,
                                                                       const NSIndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    // Every row gets indentation level 0.
    return 0;
}

}  // namespace UIKit

#pragma once
// Tables: rows in sections, in the plain or the grouped style, filled by a data
// source and watched by a delegate, with the rows on screen laid out as subviews
// (so that the automation interface finds and taps them like any view).
//
// Geometry. The table scrolls its content: its bounds' origin is the content offset,
// and content coordinates start at (0, 0) with the first section. The content rests
// at its top-left corner: setting the content inset moves the offset to
// (-left, -top). Each section is its header, its rows and its footer, stacked:
//   - plain: a header or footer with a title is 22 points high, none without one;
//   - grouped: a header is 35 points high (55.5 for the first section when it has a
//     title), a footer 20 (37 with a title);
//   - a row is rowHeight (44) high unless the delegate answers heightForRow.
// A header or footer title is a UILabel subview, 15 points from the left and wrapped
// 15 points short of the right (and short of the title width reduction, for a table
// whose cells narrow themselves). Every row is as wide as the table's bounds, less a
// section index (the cell may narrow itself in setFrame).
//
// The data is read again only by reloadData (and on the first layout); a layout pass
// (layoutSubviews) then lays out the rows that meet the visible rectangle (the
// bounds): each new one comes from the data source's cellForRowAtIndexPath, is told
// to the delegate (willDisplayCell) and added; rows that leave the rectangle go to
// the reuse pool (dequeueReusableCellWithIdentifier). The content size's height is
// that of all sections; its width is the bounds' width unless set (setContentSize),
// after which the width set stays.
//
// Selection. Lifting a finger on a row (UITableViewCell.h) selects it: the previous
// selection is cleared, the cell shows its selected look and the delegate hears
// didSelectRowAtIndexPath (when it answers it). selectRowAtIndexPath and
// deselectRowAtIndexPath change the selection without telling the delegate.
//
// Separators: with the single-line style, each row but the last of its section draws
// a hairline (1 / screen scale) in separatorColor along its bottom edge, from 15
// points in (60 when the cell shows an image); with the style none, nothing. Rows of
// height 0 are hidden: a section ends at its last row that has a height.
//
// Background: the background view, when set, fills the bounds behind every row. A
// grouped table has the grouped background colour; on iOS 6 (Foundation version
// 993.0 or lower) it also starts with a background view of that colour.
//
// Section index: when the data source answers sectionIndexTitlesForTableView with
// titles, a strip kSectionIndexWidth wide stands on the table's right edge over the
// visible rectangle (inside the content inset), frontmost, with one button per title
// stacked from its middle (each at most kSectionIndexEntryHeight high); the rows
// leave it that width. Touching
// entry k scrolls section k (tableViewSectionForSectionIndexTitleAtIndex, else k) to
// the top, as far as the content allows. The titles are read with the data.
//
// Editing. setEditing puts the table in editing mode: each row the data source lets
// edit (canEditRowAtIndexPath, yes when not answered, for a data source that answers
// commitEditingStyle) shows a delete control at its left; a tap on the control, or
// on the row itself, reveals a "Delete" button at the row's right (hiding any other
// one), and a tap on "Delete" hands the row to the data source's
// commitEditingStyleForRowAtIndexPath with the delete style. While editing, rows are
// not selected. Leaving editing mode hides every control. deleteRowsAtIndexPaths
// and reloadSections change the rows on screen after the data source has changed:
// the rows kept move to their new places, the others are asked again. Animations
// are not drawn; the rows are where they end.
//
// Headers: a delegate may give a section a header view (viewForHeaderInSection) in
// place of its title label, and a header height (heightForHeaderInSection;
// UITableViewAutomaticDimension, or no answer, keeps the height above). A delegate
// may indent a row (indentationLevelForRowAtIndexPath, times the cell's indentation
// width, 10).
//
// Data sources and delegates are held weakly. Optional operations come with a query,
// respondsTo<Operation>(), false by default, beside the operation (whose default body
// does nothing); an object that answers the operation overrides both, and the table
// asks first.
//
// Create with std::make_shared<UITableView>(frame, style).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/NSIndexPath.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UITableView;

enum class UITableViewStyle { Plain = 0, Grouped = 1 };
enum class UITableViewCellSeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };
enum class UITableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };

// ---- editing, section reloads and header views ----
enum class UITableViewRowAnimation { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
// A header height that means "the table's own".
inline constexpr CGFloat UITableViewAutomaticDimension = -1;

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;

    virtual long tableViewNumberOfRowsInSection(UITableView& tableView, long section) = 0;
    virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                            const NSIndexPath& indexPath) = 0;

    // One section when not answered.
    virtual bool respondsToNumberOfSectionsInTableView() const { return false; }
    virtual long numberOfSectionsInTableView(UITableView& tableView) {
        (void)tableView;
        return 1;
    }
    // No title when not answered (or answered with none).
    virtual bool respondsToTableViewTitleForHeaderInSection() const { return false; }
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(UITableView& tableView, long section) {
        (void)tableView;
        (void)section;
        return std::nullopt;
    }
    virtual bool respondsToTableViewTitleForFooterInSection() const { return false; }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(UITableView& tableView, long section) {
        (void)tableView;
        (void)section;
        return std::nullopt;
    }

    // ---- section index ----
    // The titles of the index strip on the table's right edge; no strip when not
    // answered or answered with none.
    virtual bool respondsToSectionIndexTitlesForTableView() const { return false; }
    virtual std::vector<std::string> sectionIndexTitlesForTableView(UITableView& tableView) {
        (void)tableView;
        return {};
    }
    // The section that touching index entry `index` (showing `title`) scrolls to;
    // entry k scrolls to section k when not answered. An answer outside the table's
    // sections scrolls nowhere.
    virtual bool respondsToTableViewSectionForSectionIndexTitleAtIndex() const { return false; }
    virtual long tableViewSectionForSectionIndexTitleAtIndex(UITableView& tableView, const std::string& title,
                                                             long index) {
        (void)tableView;
        (void)title;
        return index;
    }

    // ---- editing ----
    // Whether the row can be edited; when not answered, yes for a data source that
    // answers commitEditingStyle.
    virtual bool respondsToTableViewCanEditRowAtIndexPath() const { return false; }
    virtual bool tableViewCanEditRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
        return true;
    }
    // The user confirmed the edit of a row ("Delete").
    virtual bool respondsToTableViewCommitEditingStyleForRowAtIndexPath() const { return false; }
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& tableView,
                                                              UITableViewCellEditingStyle editingStyle,
                                                              const NSIndexPath& indexPath) {
        (void)tableView;
        (void)editingStyle;
        (void)indexPath;
    }
};

class UITableViewDelegate {
public:
    virtual ~UITableViewDelegate() = default;

    // The row's height; the table's rowHeight when not answered.
    virtual bool respondsToTableViewHeightForRowAtIndexPath() const { return false; }
    virtual CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
        return UITableViewCell::kDefaultHeight;
    }
    // A cell is about to be shown (after it has its frame, before it is added).
    virtual bool respondsToTableViewWillDisplayCellForRowAtIndexPath() const { return false; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(UITableView& tableView,
                                                           const std::shared_ptr<UITableViewCell>& cell,
                                                           const NSIndexPath& indexPath) {
        (void)tableView;
        (void)cell;
        (void)indexPath;
    }
    // The user selected a row (lifted a finger on it).
    virtual bool respondsToTableViewDidSelectRowAtIndexPath() const { return false; }
    virtual void tableViewDidSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
    }

    // ---- header views and indentation ----
    // A view shown as the section's header in place of its title (null: the title).
    virtual bool respondsToTableViewViewForHeaderInSection() const { return false; }
    virtual std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) {
        (void)tableView;
        (void)section;
        return nullptr;
    }
    // The header's height; UITableViewAutomaticDimension: the table's own.
    virtual bool respondsToTableViewHeightForHeaderInSection() const { return false; }
    virtual CGFloat tableViewHeightForHeaderInSection(UITableView& tableView, long section) {
        (void)tableView;
        (void)section;
        return UITableViewAutomaticDimension;
    }
    // The row's indentation level (0 when not answered).
    virtual bool respondsToTableViewIndentationLevelForRowAtIndexPath() const { return false; }
    virtual long tableViewIndentationLevelForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
        return 0;
    }
};

class UITableView : public UIView {
public:
    static constexpr CGFloat kPlainHeaderHeight = 22;
    static constexpr CGFloat kGroupedHeaderHeight = 35;
    static constexpr CGFloat kGroupedFirstTitledHeaderHeight = 55.5;
    static constexpr CGFloat kGroupedFooterHeight = 20;
    static constexpr CGFloat kGroupedTitledFooterHeight = 37;
    static constexpr CGFloat kSectionTitleInset = 15;
    static constexpr CGFloat kSeparatorInset = 15;
    static constexpr CGFloat kSeparatorInsetWithImage = 60;
    static constexpr CGFloat kSectionTitleFontSize = 14;
    static UIColor defaultSeparatorColor() { return UIColor::colorWithRed(200.0 / 255, 199.0 / 255, 204.0 / 255); }
    static UIColor groupTableViewBackgroundColor() {
        return UIColor::colorWithRed(239.0 / 255, 239.0 / 255, 244.0 / 255);
    }
    static UIColor sectionTitleColor() { return UIColor::colorWithRed(109.0 / 255, 109.0 / 255, 114.0 / 255); }

    explicit UITableView(const CGRect& frame = CGRectZero, UITableViewStyle style = UITableViewStyle::Plain);
    ~UITableView() override;

    UITableViewStyle style() const { return style_; }

    std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource);
    std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UITableViewDelegate> delegate);

    // ---- data ----
    // Forgets the rows on screen and reads the data source again (the next layout
    // pass shows the new rows). The selection is cleared.
    void reloadData();
    long numberOfSections();
    long numberOfRowsInSection(long section);

    // ---- rows on screen ----
    // The cell showing the row, when it is on screen, else null.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath) const;
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell& cell) const;
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleRows() const;
    // A recycled cell of that identifier, or null.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The row's rectangle in content coordinates (zero for a row that does not exist).
    CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath);
    // Whether the row begins (ends) its section as shown: no row with a height comes
    // before (after) it, so hidden rows of height 0 do not count.
    bool isFirstShownRowInSection(const NSIndexPath& indexPath);
    bool isLastShownRowInSection(const NSIndexPath& indexPath);
    // The section's header label, when the section has a title and is on screen.
    std::shared_ptr<UILabel> headerLabelForSection(long section) const;
    std::shared_ptr<UILabel> footerLabelForSection(long section) const;

    // ---- selection ----
    std::optional<NSIndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(const NSIndexPath& indexPath, bool animated, UITableViewScrollPosition position);
    void deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }

    // ---- look ----
    CGFloat rowHeight() const { return rowHeight_; }
    void setRowHeight(CGFloat height);
    UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle style);
    const UIColor& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const UIColor& color);
    const std::shared_ptr<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    // How much narrower than the table the section titles are laid out (0 by default):
    // the width that cells which narrow themselves give up, so that a title wraps
    // within the rows it stands over.
    CGFloat sectionTitleWidthReduction() const { return sectionTitleWidthReduction_; }
    void setSectionTitleWidthReduction(CGFloat reduction);

    // ---- scrolling ----
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset, bool animated = false);
    const CGSize& contentSize() const { return contentSize_; }
    void setContentSize(CGSize size);
    const UIEdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const UIEdgeInsets& insets);
    // Scrolls the least needed (None), or to put the row at the top, middle or bottom.
    void scrollToRowAtIndexPath(const NSIndexPath& indexPath, UITableViewScrollPosition position, bool animated);

    // ---- section index ----
    static constexpr CGFloat kSectionIndexWidth = 16;
    static constexpr CGFloat kSectionIndexEntryHeight = 14;
    static constexpr CGFloat kSectionIndexFontSize = 11;
    static UIColor sectionIndexColor() { return UIColor::colorWithRed(0, 122.0 / 255, 1); }
    // The index's titles (loads the data); empty when there is no index.
    const std::vector<std::string>& sectionIndexTitles();
    // The strip, once laid out with titles; null without an index.
    std::shared_ptr<UIView> sectionIndexView() const { return indexStrip_; }
    // What touching entry `index` does.
    void sectionIndexEntryTouched(long index);
    // Scrolls the section's top (its header) to the top of the visible rectangle, as far
    // as the content allows.
    void scrollToSection(long section, bool animated);

    // ---- for cells ----
    // A finger was lifted on `cell`: select its row and tell the delegate.
    void cellWasTapped(UITableViewCell& cell);

    // ---- editing, section reloads and header views ----
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated);
    // Whether the data source lets the row be edited (see above).
    bool canEditRowAtIndexPath(const NSIndexPath& indexPath);
    // The row whose "Delete" button shows, if any.
    std::optional<NSIndexPath> indexPathForDeleteConfirmation() const;
    // Reveals (or hides) the row's "Delete" button; only in editing mode, for an
    // editable row on screen.
    void setShowingDeleteConfirmationForRowAtIndexPath(const NSIndexPath& indexPath, bool showing);
    // The data source has removed these rows: their cells leave, the rows after them
    // move up. A data source whose counts disagree gets a full reload (logged).
    void deleteRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath>& indexPaths,
                                                UITableViewRowAnimation animation);
    // Asks the data source again for these sections' rows, titles and headers; a
    // change in the number of sections gets a full reload (logged).
    void reloadSectionsWithRowAnimation(const std::vector<long>& sections, UITableViewRowAnimation animation);
    // The delegate's header view of the section, when it gave one and it is laid out.
    std::shared_ptr<UIView> headerViewForSection(long section) const;
    // The section's header height as laid out (0 for a section that does not exist).
    CGFloat heightForHeaderInSection(long section);
    // For cells: the delete control or the "Delete" button of `cell` was tapped.
    void cellDeleteControlWasTapped(UITableViewCell& cell);
    void cellDeleteConfirmationWasTapped(UITableViewCell& cell);

    void layoutSubviews() override;

private:
    // ---- editing, section reloads and header views ----
    void applyEditingState(UITableViewCell& cell, const NSIndexPath& indexPath);
    void removeSectionDecorations(long section);
    bool editing_ = false;
    std::optional<NSIndexPath> deleteConfirmation_;
    std::map<long, std::shared_ptr<UIView>> headerViews_;

    struct SectionGeometry {
        CGFloat top = 0;
        CGFloat headerHeight = 0;
        CGFloat footerHeight = 0;
        std::optional<std::string> header;
        std::optional<std::string> footer;
        std::shared_ptr<UIView> headerView;
        std::vector<CGFloat> rowTops;
        std::vector<CGFloat> rowHeights;
        CGFloat bottom = 0;
    };
    void loadDataIfNeeded();
    void computeGeometry();
    void recycle(const NSIndexPath& indexPath);
    void layoutVisibleRows();
    void layoutSectionTitles();
    void configureSeparator(UITableViewCell& cell, const NSIndexPath& indexPath) const;
    // Whether every row of the section before (else after) the row has height 0.
    bool onlyHiddenRowsBeside(const NSIndexPath& indexPath, bool before) const;
    std::shared_ptr<UILabel> makeTitleLabel(const std::string& text) const;
    // The width a section title wraps in.
    CGFloat sectionTitleWidth() const;
    // Section index.
    void loadSectionIndex();
    void layoutSectionIndex();
    // The rows' width: the bounds' width, less the strip's while an index shows.
    CGFloat rowWidth() const;

    UITableViewStyle style_;
    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> delegate_;
    bool needsReload_ = true;
    std::vector<SectionGeometry> sections_;
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reusePool_;
    std::map<long, std::shared_ptr<UILabel>> headerLabels_;
    std::map<long, std::shared_ptr<UILabel>> footerLabels_;
    std::optional<NSIndexPath> selected_;
    bool allowsSelection_ = true;
    CGFloat rowHeight_ = UITableViewCell::kDefaultHeight;
    CGFloat sectionTitleWidthReduction_ = 0;
    UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyle::SingleLine;
    UIColor separatorColor_ = defaultSeparatorColor();
    std::shared_ptr<UIView> backgroundView_;
    CGSize contentSize_;
    bool contentWidthSet_ = false;
    UIEdgeInsets contentInset_;
    // Section index.
    std::vector<std::string> indexTitles_;
    std::shared_ptr<UIView> indexStrip_;
    bool indexStripStale_ = false;
};

}  // namespace UIKit

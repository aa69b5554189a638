/*
 * Lays out a scrolling list of sections and rows whose content comes from a weakly held data
 * source and delegate. reloadData only marks the data stale; loadDataIfNeeded, called by layout
 * and by the query methods, drops every shown cell and title and rebuilds sections_ with
 * computeGeometry, which stacks header, row and footer heights into absolute tops. Scrolling moves
 * the bounds origin; layoutSubviews then moves cells that left the bounds into per-identifier
 * reuse pools and asks the data source only for rows newly in view. Row deletes and section
 * reloads are checked against the data source's new counts and fall back to a full reload when
 * they disagree.
 */
#include "Platform/UIKit/UITableView.h"

#include <algorithm>
#include <cmath>

#include "Platform/UIKit/UIButton.h"

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"

namespace UIKit {

namespace {
// One line of section title; it is also the part of a footer's height that wrapping adds to.
constexpr CGFloat kTitleHeight = 22;
constexpr CGFloat kTitleGap = 7;  // between a grouped header's title and its rows, or a footer's rows and title

// A section title's height when it wraps `width` wide: one title line or more.
CGFloat titleHeight(const UILabel& title, CGFloat width) {
    // At least one line, and rounded up: a title measuring 15 gets 22, one measuring 30.4 gets 31.
    return std::max(kTitleHeight, std::ceil(title.sizeThatFits({width, 0}).height));
}

// A foundation version at or below the constant counts as that older system.
bool isIOS6() { return Foundation::Device::current().foundationVersion <= Foundation::Device::kFoundationVersionIOS6; }
}  // namespace

// Clips so that rows scrolled past the edges are not drawn outside the table.
UITableView::UITableView(const CGRect& frame, UITableViewStyle style) : UIView(frame), style_(style) {
    setClipsToBounds(true);
    if (style_ == UITableViewStyle::Grouped) {
        setBackgroundColor(groupTableViewBackgroundColor());
        if (isIOS6()) {
            // Put behind the rows at the first layout: a view takes subviews only once
            // a shared_ptr owns it.
            auto background = std::make_shared<UIView>(bounds());
            background->setBackgroundColor(groupTableViewBackgroundColor());
            background->setUserInteractionEnabled(false);
            backgroundView_ = background;
        }
    } else {
        setBackgroundColor(UIColor::whiteColor());
    }
}

UITableView::~UITableView() = default;

// Either source feeds the geometry, so setting one schedules a full reload.
void UITableView::setDataSource(std::weak_ptr<UITableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    reloadData();
}

void UITableView::setDelegate(std::weak_ptr<UITableViewDelegate> delegate) {
    delegate_ = std::move(delegate);
    reloadData();
}

// ---- data ----

void UITableView::reloadData() {
    // Lazy: several calls before the next layout or query cost a single reload.
    needsReload_ = true;
    setNeedsLayout();
}

// The flag is cleared first, so a query the data source makes during computeGeometry does not
// start another reload. Cells without a reuse identifier are dropped; selection and delete
// confirmation are cleared because their index paths may now name other rows.
void UITableView::loadDataIfNeeded() {
    if (!needsReload_) return;
    needsReload_ = false;
    for (const auto& [indexPath, cell] : visible_) {
        cell->removeFromSuperview();
        if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(cell);
    }
    visible_.clear();
    for (const auto& [section, label] : headerLabels_) label->removeFromSuperview();
    for (const auto& [section, label] : footerLabels_) label->removeFromSuperview();
    headerLabels_.clear();
    footerLabels_.clear();
    for (const auto& [section, view] : headerViews_) view->removeFromSuperview();
    headerViews_.clear();
    deleteConfirmation_.reset();
    selected_.reset();
    computeGeometry();
    loadSectionIndex();
}

void UITableView::computeGeometry() {
    sections_.clear();
    // Keeps the table alive while data source and delegate callbacks run.
    auto keep = sharedAs<UITableView>();
    auto source = dataSource_.lock();
    auto watcher = delegate_.lock();
    long count = 0;
    // No data source gives zero sections; a data source that does not give a section count gets
    // one section.
    if (source) count = source->respondsToNumberOfSectionsInTableView() ? source->numberOfSectionsInTableView(*this) : 1;
    if (count < 0) {
        ZLOG_WARN("Table data source gave {} sections; showing none", count);
        count = 0;
    }
    const bool grouped = style_ == UITableViewStyle::Grouped;
    CGFloat y = 0;
    for (long s = 0; s < count; ++s) {
        SectionGeometry g;
        g.top = y;
        // source is non-null here, since count stays zero without it.
        if (source->respondsToTableViewTitleForHeaderInSection()) g.header = source->tableViewTitleForHeaderInSection(*this, s);
        if (source->respondsToTableViewTitleForFooterInSection()) g.footer = source->tableViewTitleForFooterInSection(*this, s);
        // An empty title counts as none and takes no title space.
        if (g.header && g.header->empty()) g.header.reset();
        if (g.footer && g.footer->empty()) g.footer.reset();
        if (watcher && watcher->respondsToTableViewViewForHeaderInSection()) {
            g.headerView = watcher->tableViewViewForHeaderInSection(*this, s);
        }
        if (grouped) {
            // Grouped: only a titled first section gets the taller header; every grouped section
            // has some header and footer height.
            g.headerHeight = (s == 0 && g.header) ? kGroupedFirstTitledHeaderHeight : kGroupedHeaderHeight;
            g.footerHeight = g.footer ? kGroupedTitledFooterHeight : kGroupedFooterHeight;
        } else {
            // Plain: a header or footer takes space only when it has a title, or for the header, a
            // view.
            g.headerHeight = (g.header || g.headerView) ? kPlainHeaderHeight : 0;
            g.footerHeight = g.footer ? kPlainHeaderHeight : 0;
        }
        // A wrapped footer grows by its height beyond one line: a footer measuring 40.3 becomes 41
        // and adds 41 − 22 = 19. The label is built only to be measured.
        if (g.footer) g.footerHeight += titleHeight(*makeTitleLabel(*g.footer), sectionTitleWidth()) - kTitleHeight;  // a wrapped footer grows
        // The delegate's header height replaces the computed one; a negative answer is ignored.
        // Footers have no such override.
        if (watcher && watcher->respondsToTableViewHeightForHeaderInSection()) {
            const CGFloat asked = watcher->tableViewHeightForHeaderInSection(*this, s);
            if (asked >= 0) g.headerHeight = asked;
        }
        long rows = source->tableViewNumberOfRowsInSection(*this, s);
        if (rows < 0) {
            ZLOG_WARN("Table data source gave {} rows in section {}; showing none", rows, s);
            rows = 0;
        }
        // Tops are absolute content coordinates: a section at 0 with a 22 header and 44-point rows
        // has rows at 22 and 66.
        y += g.headerHeight;
        const bool askHeight = watcher && watcher->respondsToTableViewHeightForRowAtIndexPath();
        for (long r = 0; r < rows; ++r) {
            CGFloat h = askHeight ? watcher->tableViewHeightForRowAtIndexPath(*this, NSIndexPath(r, s)) : rowHeight_;
            // Negative heights become zero; a zero-height row is hidden and never gets a cell.
            h = std::max<CGFloat>(0, h);
            g.rowTops.push_back(y);
            g.rowHeights.push_back(h);
            y += h;
        }
        y += g.footerHeight;
        g.bottom = y;
        sections_.push_back(std::move(g));
    }
    contentSize_.height = y;
    // The width follows the bounds unless setContentSize fixed it.
    if (!contentWidthSet_) contentSize_.width = bounds().width();
}

long UITableView::numberOfSections() {
    // Queries reload first so their answers match the data source.
    loadDataIfNeeded();
    return static_cast<long>(sections_.size());
}

long UITableView::numberOfRowsInSection(long section) {
    loadDataIfNeeded();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return 0;
    return static_cast<long>(sections_[section].rowTops.size());
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& indexPath) {
    loadDataIfNeeded();
    // CGRectZero marks a row that does not exist; scrollToRowAtIndexPath checks for it.
    if (indexPath.section() < 0 || indexPath.section() >= static_cast<long>(sections_.size())) return CGRectZero;
    const SectionGeometry& g = sections_[indexPath.section()];
    if (indexPath.row() < 0 || indexPath.row() >= static_cast<long>(g.rowTops.size())) return CGRectZero;
    return CGRectMake(0, g.rowTops[indexPath.row()], rowWidth(), g.rowHeights[indexPath.row()]);
}

bool UITableView::isFirstShownRowInSection(const NSIndexPath& indexPath) {
    loadDataIfNeeded();
    return onlyHiddenRowsBeside(indexPath, true);
}

bool UITableView::isLastShownRowInSection(const NSIndexPath& indexPath) {
    loadDataIfNeeded();
    return onlyHiddenRowsBeside(indexPath, false);
}

bool UITableView::onlyHiddenRowsBeside(const NSIndexPath& indexPath, bool before) const {
    if (indexPath.section() < 0 || indexPath.section() >= static_cast<long>(sections_.size())) return false;
    const std::vector<CGFloat>& heights = sections_[indexPath.section()].rowHeights;
    const long row = indexPath.row();
    if (row < 0 || row >= static_cast<long>(heights.size())) return false;
    const auto hidden = [](CGFloat h) { return h <= 0; };
    // Before looks at the rows ahead of row, otherwise at the rows after it: with heights {0, 44,
    // 44}, row 1 is the first shown and row 2 the last.
    return before ? std::all_of(heights.begin(), heights.begin() + row, hidden)
                  : std::all_of(heights.begin() + row + 1, heights.end(), hidden);
}

// ---- rows on screen ----

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& indexPath) const {
    // Only rows on screen have cells; an existing row scrolled out of view gives null.
    auto found = visible_.find(indexPath);
    return found == visible_.end() ? nullptr : found->second;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell& cell) const {
    for (const auto& [indexPath, shown] : visible_) {
        if (shown.get() == &cell) return indexPath;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    for (const auto& [indexPath, cell] : visible_) cells.push_back(cell);
    return cells;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
    std::vector<NSIndexPath> paths;
    for (const auto& [indexPath, cell] : visible_) paths.push_back(indexPath);
    return paths;
}

// The most recently recycled cell comes first and is prepared for reuse before it is handed out;
// null means the data source must make a new cell.
std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto pool = reusePool_.find(identifier);
    if (pool == reusePool_.end() || pool->second.empty()) return nullptr;
    auto cell = pool->second.back();
    pool->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<UILabel> UITableView::headerLabelForSection(long section) const {
    auto found = headerLabels_.find(section);
    return found == headerLabels_.end() ? nullptr : found->second;
}

std::shared_ptr<UILabel> UITableView::footerLabelForSection(long section) const {
    auto found = footerLabels_.find(section);
    return found == footerLabels_.end() ? nullptr : found->second;
}

// ---- selection ----

void UITableView::selectRowAtIndexPath(const NSIndexPath& indexPath, bool animated, UITableViewScrollPosition position) {
    // Single selection: a different selected row is deselected first.
    if (selected_ && *selected_ != indexPath) deselectRowAtIndexPath(*selected_, animated);
    selected_ = indexPath;
    // A row off screen only records selected_; its cell picks up the state when laid out.
    if (auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(true, animated);
    if (position != UITableViewScrollPosition::None) scrollToRowAtIndexPath(indexPath, position, animated);
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated) {
    if (selected_ == indexPath) selected_.reset();
    if (auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(false, animated);
}

void UITableView::cellWasTapped(UITableViewCell& cell) {
    // While editing, a tap acts on the delete control and never selects.
    if (editing_) {
        cellDeleteControlWasTapped(cell);
        return;
    }
    if (!allowsSelection_) return;
    auto keep = sharedAs<UITableView>();
    const std::optional<NSIndexPath> indexPath = indexPathForCell(cell);
    if (!indexPath) return;
    // The row is selected without scrolling before the delegate hears of it.
    selectRowAtIndexPath(*indexPath, false, UITableViewScrollPosition::None);
    auto watcher = delegate_.lock();
    if (watcher && watcher->respondsToTableViewDidSelectRowAtIndexPath()) {
        watcher->tableViewDidSelectRowAtIndexPath(*this, *indexPath);
    }
}

// ---- look ----

void UITableView::setRowHeight(CGFloat height) {
    rowHeight_ = height;
    // Row heights feed the geometry, so this reloads; separator changes only need a new layout.
    reloadData();
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    setNeedsLayout();
}

void UITableView::setSeparatorColor(const UIColor& color) {
    separatorColor_ = color;
    setNeedsLayout();
}

void UITableView::setBackgroundView(std::shared_ptr<UIView> view) {
    // The old view is removed only when it differs; the new one goes to index 0, behind cells and
    // titles.
    if (backgroundView_ && backgroundView_ != view) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        insertSubviewAtIndex(backgroundView_, 0);
    }
}

// ---- scrolling ----

void UITableView::setContentOffset(CGPoint offset, bool animated) {
    (void)animated;
    const CGRect b = bounds();
    // The offset is the bounds origin; it is not clamped, and an unchanged offset causes no
    // layout. animated is not used.
    if (b.origin == offset) return;
    setBounds(CGRectMake(offset.x, offset.y, b.size.width, b.size.height));
    setNeedsLayout();
}

void UITableView::setContentSize(CGSize size) {
    contentSize_ = size;
    // From now on the width no longer follows the bounds; the height is still recomputed at each
    // reload.
    contentWidthSet_ = true;
}

void UITableView::setContentInset(const UIEdgeInsets& insets) {
    contentInset_ = insets;
    // Setting insets also scrolls so the content's top-left corner sits at the inset edge.
    setContentOffset({-insets.left, -insets.top});
}

void UITableView::scrollToRowAtIndexPath(const NSIndexPath& indexPath, UITableViewScrollPosition position,
                                         bool animated) {
    const CGRect row = rectForRowAtIndexPath(indexPath);
    if (row == CGRectZero) return;
    const CGRect b = bounds();
    const CGFloat top = row.minY() - contentInset_.top;
    // For None: a row spanning 500–544 with 480-point bounds at 0 and no insets is below the view,
    // so y = 544 − 480 = 64. Middle ignores the insets, and no position is clamped to the content.
    const CGFloat bottom = row.maxY() - b.height() + contentInset_.bottom;
    CGFloat y = b.origin.y;
    switch (position) {
        case UITableViewScrollPosition::Top:
            y = top;
            break;
        case UITableViewScrollPosition::Bottom:
            y = bottom;
            break;
        case UITableViewScrollPosition::Middle:
            y = row.midY() - b.height() / 2;
            break;
        case UITableViewScrollPosition::None:
            if (row.minY() < b.minY() + contentInset_.top) y = top;
            else if (row.maxY() > b.maxY() - contentInset_.bottom) y = bottom;
            break;
    }
    setContentOffset({b.origin.x, y}, animated);
}

// ---- layout ----

void UITableView::layoutSubviews() {
    UIView::layoutSubviews();
    // Data first, then the background, rows, titles and finally the index strip, which therefore
    // ends up above the rest.
    loadDataIfNeeded();
    if (!contentWidthSet_) contentSize_.width = bounds().width();
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        // The background is kept as the first subview, behind everything added later.
        if (subviews().empty() || subviews().front() != backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
    }
    layoutVisibleRows();
    layoutSectionTitles();
    layoutSectionIndex();
}

void UITableView::configureSeparator(UITableViewCell& cell, const NSIndexPath& indexPath) const {
    // The last shown row of a section draws no separator.
    const bool visible = separatorStyle_ != UITableViewCellSeparatorStyle::None && !onlyHiddenRowsBeside(indexPath, false);
    cell.setTableSeparator(visible, separatorColor_, cell.showsImage() ? kSeparatorInsetWithImage : kSeparatorInset);
}

void UITableView::recycle(const NSIndexPath& indexPath) {
    auto found = visible_.find(indexPath);
    if (found == visible_.end()) return;
    auto cell = found->second;
    visible_.erase(found);
    cell->removeFromSuperview();
    // A cell without a reuse identifier is dropped rather than pooled.
    if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(cell);
}

void UITableView::layoutVisibleRows() {
    auto keep = sharedAs<UITableView>();
    const CGRect visibleRect = bounds();
    const CGFloat width = rowWidth();

    // Rows that left the visible rectangle (or the table) go first, so that their
    // cells can be reused for the rows coming in.
    std::vector<NSIndexPath> leaving;
    // Collected first because recycle erases entries from visible_.
    for (const auto& [indexPath, cell] : visible_) {
        const CGRect rect = rectForRowAtIndexPath(indexPath);
        if (rect.size.height <= 0 || !rect.intersects(visibleRect)) leaving.push_back(indexPath);
    }
    for (const auto& indexPath : leaving) recycle(indexPath);

    auto source = dataSource_.lock();
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const SectionGeometry& g = sections_[s];
        // Sections wholly outside the bounds are skipped without looking at their rows.
        if (g.bottom <= visibleRect.minY() || g.top >= visibleRect.maxY()) continue;
        for (std::size_t r = 0; r < g.rowTops.size(); ++r) {
            const CGRect rect = CGRectMake(0, g.rowTops[r], width, g.rowHeights[r]);
            if (rect.size.height <= 0 || !rect.intersects(visibleRect)) continue;
            const NSIndexPath indexPath(static_cast<long>(r), static_cast<long>(s));
            // A row already shown only gets its frame and its separator and editing state
            // refreshed.
            if (auto shown = cellForRowAtIndexPath(indexPath)) {
                shown->setFrame(rect);
                configureSeparator(*shown, indexPath);
                applyEditingState(*shown, indexPath);
                continue;
            }
            // Without a data source, no new cells are made.
            if (!source) return;
            auto cell = source->tableViewCellForRowAtIndexPath(*this, indexPath);
            if (!cell) {
                ZLOG_ERROR("Table data source gave no cell for row {}", indexPath.description());
                continue;
            }
            // A cell shown elsewhere in this table moves to this row.
            if (auto other = indexPathForCell(*cell)) visible_.erase(*other);
            cell->tableView_ = keep;
            cell->setFrame(rect);
            // The selection comes from selected_, so a reused cell does not keep its former row's
            // state.
            cell->setSelected(selected_ == indexPath, false);
            configureSeparator(*cell, indexPath);
            // The indentation level is asked only when a cell is newly placed.
            if (auto watcher = delegate_.lock(); watcher && watcher->respondsToTableViewIndentationLevelForRowAtIndexPath()) {
                cell->setIndentationLevel(watcher->tableViewIndentationLevelForRowAtIndexPath(*this, indexPath));
            }
            applyEditingState(*cell, indexPath);
            // Registered before willDisplay so that lookups made by the delegate find the cell.
            visible_[indexPath] = cell;
            auto watcher = delegate_.lock();
            if (watcher && watcher->respondsToTableViewWillDisplayCellForRowAtIndexPath()) {
                watcher->tableViewWillDisplayCellForRowAtIndexPath(*this, cell, indexPath);
            }
            cell->setNeedsLayout();
            addSubview(cell);
            // The data source or delegate may have reloaded the table meanwhile.
            if (needsReload_) return;
        }
    }
}

std::shared_ptr<UILabel> UITableView::makeTitleLabel(const std::string& text) const {
    auto label = std::make_shared<UILabel>();
    label->setText(text);
    label->setFont(UIFont::systemFontOfSize(kSectionTitleFontSize));
    label->setTextColor(sectionTitleColor());
    // Zero lines lets a title wrap as far as it needs.
    label->setNumberOfLines(0);
    return label;
}

CGFloat UITableView::sectionTitleWidth() const {
    // Bounds width less the reduction and an inset on each side, never below zero.
    return std::max<CGFloat>(0, bounds().width() - sectionTitleWidthReduction_ - 2 * kSectionTitleInset);
}

void UITableView::setSectionTitleWidthReduction(CGFloat reduction) {
    // An unchanged reduction costs no reload.
    if (reduction == sectionTitleWidthReduction_) return;
    sectionTitleWidthReduction_ = reduction;
    reloadData();  // a wrapped footer's height follows its width
}

void UITableView::layoutSectionTitles() {
    const CGFloat width = sectionTitleWidth();
    const bool grouped = style_ == UITableViewStyle::Grouped;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const SectionGeometry& g = sections_[s];
        const long section = static_cast<long>(s);
        // A header view takes the place of a header title; it is swapped only when the delegate
        // gave a different one.
        if (g.headerView) {
            auto& view = headerViews_[section];
            if (view != g.headerView) {
                if (view) view->removeFromSuperview();
                view = g.headerView;
                addSubview(view);
            }
            view->setFrame(CGRectMake(0, g.top, bounds().width(), g.headerHeight));
        } else if (g.header) {
            auto& label = headerLabels_[section];
            if (!label) {
                label = makeTitleLabel(*g.header);
                addSubview(label);
            }
            // Grouped titles sit at the bottom of the header, a gap above the first row: a header
            // 55 tall at top 0 puts the title at 55 − 22 − 7 = 26. Plain titles sit at the top.
            const CGFloat y = grouped ? g.top + g.headerHeight - kTitleHeight - kTitleGap : g.top;
            label->setFrame(CGRectMake(kSectionTitleInset, y, width, kTitleHeight));
        }
        if (g.footer) {
            auto& label = footerLabels_[section];
            if (!label) {
                label = makeTitleLabel(*g.footer);
                addSubview(label);
            }
            // Grouped footers start a gap below the last row; the label height follows the wrapped
            // text.
            const CGFloat y = g.bottom - g.footerHeight + (grouped ? kTitleGap : 0);
            label->setFrame(CGRectMake(kSectionTitleInset, y, width, titleHeight(*label, width)));
        }
    }
}

// ---- section index ----

const std::vector<std::string>& UITableView::sectionIndexTitles() {
    loadDataIfNeeded();
    return indexTitles_;
}

void UITableView::loadSectionIndex() {
    std::vector<std::string> titles;
    auto source = dataSource_.lock();
    if (source && source->respondsToSectionIndexTitlesForTableView()) titles = source->sectionIndexTitlesForTableView(*this);
    // The strip is marked for rebuilding when the titles change, or when the titles are now empty
    // but a strip is still shown.
    if (titles != indexTitles_ || (titles.empty() && indexStrip_)) indexStripStale_ = true;
    indexTitles_ = std::move(titles);
}

void UITableView::layoutSectionIndex() {
    // Each entry reaches the table through a weak pointer, so the buttons keep no table alive.
    if (indexStripStale_) {
        indexStripStale_ = false;
        if (indexStrip_) indexStrip_->removeFromSuperview();
        indexStrip_.reset();
        if (!indexTitles_.empty()) {
            indexStrip_ = std::make_shared<UIView>();
            indexStrip_->setAccessibilityIdentifier("UITableViewIndex");
            std::weak_ptr<UITableView> weak = sharedAs<UITableView>();
            for (std::size_t k = 0; k < indexTitles_.size(); ++k) {
                auto entry = UIButton::buttonWithType(UIButtonType::Custom);
                entry->setTitle(indexTitles_[k], UIControlStateNormal);
                entry->setTitleColor(sectionIndexColor(), UIControlStateNormal);
                entry->titleLabel()->setFont(UIFont::boldSystemFontOfSize(kSectionIndexFontSize));
                const long index = static_cast<long>(k);
                entry->addTarget(
                    entry,
                    [weak, index](UIControl&) {
                        if (auto table = weak.lock()) table->sectionIndexEntryTouched(index);
                    },
                    UIControlEventTouchUpInside);
                indexStrip_->addSubview(entry);
            }
        }
    }
    if (!indexStrip_) return;
    const CGRect b = bounds();
    const CGFloat top = b.minY() + contentInset_.top;
    const CGFloat height = std::max<CGFloat>(0, b.height() - contentInset_.top - contentInset_.bottom);
    // The strip runs down the right edge between the top and bottom insets.
    indexStrip_->setFrame(CGRectMake(b.maxX() - kSectionIndexWidth, top, kSectionIndexWidth, height));
    const auto& entries = indexStrip_->subviews();
    const CGFloat entryHeight =
        entries.empty() ? 0 : std::min<CGFloat>(kSectionIndexEntryHeight, height / static_cast<CGFloat>(entries.size()));
    CGFloat y = (height - entryHeight * static_cast<CGFloat>(entries.size())) / 2;
    for (const auto& entry : entries) {
        entry->setFrame(CGRectMake(0, y, kSectionIndexWidth, entryHeight));
        y += entryHeight;
    }
    // Re-added whenever something else became the last subview, so the strip stays above the
    // cells.
    if (subviews().empty() || subviews().back() != indexStrip_) addSubview(indexStrip_);
}

CGFloat UITableView::rowWidth() const {
    const CGFloat width = bounds().width();
    // Rows narrow by the strip's width only while index titles exist.
    return indexTitles_.empty() ? width : std::max<CGFloat>(0, width - kSectionIndexWidth);
}

void UITableView::sectionIndexEntryTouched(long index) {
    auto keep = sharedAs<UITableView>();
    loadDataIfNeeded();
    if (index < 0 || index >= static_cast<long>(indexTitles_.size())) return;
    long section = index;
    auto source = dataSource_.lock();
    if (source && source->respondsToTableViewSectionForSectionIndexTitleAtIndex()) {
        // The data source may map the title to another section; otherwise the entry's index is
        // used, and an out-of-range result is only logged by scrollToSection.
        section = source->tableViewSectionForSectionIndexTitleAtIndex(*this, indexTitles_[index], index);
    }
    scrollToSection(section, false);
}

void UITableView::scrollToSection(long section, bool animated) {
    loadDataIfNeeded();
    if (section < 0 || section >= static_cast<long>(sections_.size())) {
        ZLOG_WARN("Table has no section {} to scroll to ({} sections)", section, sections_.size());
        return;
    }
    const CGRect b = bounds();
    const CGFloat lowest = -contentInset_.top;
    // highest never falls below lowest: with 300 points of content, 480-point bounds and no
    // insets, highest = max(0, −180) = 0, so the table stays at the top.
    const CGFloat highest = std::max(lowest, contentSize_.height + contentInset_.bottom - b.height());
    const CGFloat y = std::clamp(sections_[section].top - contentInset_.top, lowest, highest);
    setContentOffset({b.origin.x, y}, animated);
}

// ---- editing, section reloads and header views ----

void UITableView::setEditing(bool editing, bool animated) {
    // Entering editing clears the selection; leaving it clears the delete confirmation.
    if (editing_ == editing) return;
    editing_ = editing;
    if (!editing) deleteConfirmation_.reset();
    if (editing && selected_) deselectRowAtIndexPath(*selected_, animated);
    for (const auto& [indexPath, cell] : visible_) applyEditingState(*cell, indexPath);
    setNeedsLayout();
}

bool UITableView::canEditRowAtIndexPath(const NSIndexPath& indexPath) {
    auto source = dataSource_.lock();
    if (!source) return false;
    // Without an answer, a row counts as editable when the data source can commit edits.
    if (source->respondsToTableViewCanEditRowAtIndexPath()) return source->tableViewCanEditRowAtIndexPath(*this, indexPath);
    return source->respondsToTableViewCommitEditingStyleForRowAtIndexPath();
}

void UITableView::applyEditingState(UITableViewCell& cell, const NSIndexPath& indexPath) {
    // Rows that cannot be edited, or any row while not editing, show neither the editing state nor
    // a confirmation.
    const bool editable = editing_ && canEditRowAtIndexPath(indexPath);
    cell.setEditing(editable, false);
    cell.setShowingDeleteConfirmation(editable && deleteConfirmation_ == indexPath);
}

std::optional<NSIndexPath> UITableView::indexPathForDeleteConfirmation() const { return deleteConfirmation_; }

void UITableView::setShowingDeleteConfirmationForRowAtIndexPath(const NSIndexPath& indexPath, bool showing) {
    // Showing needs editing, a cell on screen and an editable row; hiding is always allowed.
    if (showing && (!editing_ || !cellForRowAtIndexPath(indexPath) || !canEditRowAtIndexPath(indexPath))) return;
    const std::optional<NSIndexPath> former = deleteConfirmation_;
    if (showing) {
        deleteConfirmation_ = indexPath;
    } else if (deleteConfirmation_ == indexPath) {
        deleteConfirmation_.reset();
    }
    // The former row and the given row are both refreshed, so at most one confirmation shows.
    if (former) {
        if (auto cell = cellForRowAtIndexPath(*former)) applyEditingState(*cell, *former);
    }
    if (auto cell = cellForRowAtIndexPath(indexPath)) applyEditingState(*cell, indexPath);
}

void UITableView::cellDeleteControlWasTapped(UITableViewCell& cell) {
    if (!editing_) return;
    const std::optional<NSIndexPath> indexPath = indexPathForCell(cell);
    if (!indexPath) return;
    // Tapping the confirmed row hides its confirmation; an editable row takes the confirmation; a
    // row that cannot be edited hides the current one.
    if (deleteConfirmation_ == indexPath) {
        setShowingDeleteConfirmationForRowAtIndexPath(*indexPath, false);
    } else if (canEditRowAtIndexPath(*indexPath)) {
        setShowingDeleteConfirmationForRowAtIndexPath(*indexPath, true);
    } else if (deleteConfirmation_) {
        setShowingDeleteConfirmationForRowAtIndexPath(*deleteConfirmation_, false);
    }
}

void UITableView::cellDeleteConfirmationWasTapped(UITableViewCell& cell) {
    auto keep = sharedAs<UITableView>();
    const std::optional<NSIndexPath> indexPath = indexPathForCell(cell);
    if (!editing_ || !indexPath || deleteConfirmation_ != indexPath) return;
    // The confirmation is hidden before the data source commits, so the data source may delete the
    // row at once.
    setShowingDeleteConfirmationForRowAtIndexPath(*indexPath, false);
    auto source = dataSource_.lock();
    if (source && source->respondsToTableViewCommitEditingStyleForRowAtIndexPath()) {
        source->tableViewCommitEditingStyleForRowAtIndexPath(*this, UITableViewCellEditingStyle::Delete, *indexPath);
    }
}

// Dropped so that layoutSectionTitles rebuilds them from the new geometry.
void UITableView::removeSectionDecorations(long section) {
    if (auto it = headerLabels_.find(section); it != headerLabels_.end()) {
        it->second->removeFromSuperview();
        headerLabels_.erase(it);
    }
    if (auto it = footerLabels_.find(section); it != footerLabels_.end()) {
        it->second->removeFromSuperview();
        footerLabels_.erase(it);
    }
    if (auto it = headerViews_.find(section); it != headerViews_.end()) {
        it->second->removeFromSuperview();
        headerViews_.erase(it);
    }
}

void UITableView::deleteRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath>& indexPaths,
                                                         UITableViewRowAnimation animation) {
    (void)animation;
    // A reload still to come reads the data as it is now.
    if (needsReload_) return;
    auto keep = sharedAs<UITableView>();
    // Sorted by section; each section's rows are sorted and deduplicated below, which the lookups
    // in moved rely on.
    std::map<long, std::vector<long>> deleted;  // rows by section, sorted
    for (const auto& indexPath : indexPaths) {
        const long section = indexPath.section();
        // Any row that does not exist abandons the delete for a full reload.
        if (section < 0 || section >= static_cast<long>(sections_.size()) || indexPath.row() < 0 ||
            indexPath.row() >= static_cast<long>(sections_[section].rowTops.size())) {
            ZLOG_ERROR("Cannot delete row {}: the table has no such row; reloading", indexPath.description());
            reloadData();
            return;
        }
        deleted[section].push_back(indexPath.row());
    }
    for (auto& [section, rows] : deleted) {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    std::vector<std::size_t> formerCounts;
    for (const auto& g : sections_) formerCounts.push_back(g.rowTops.size());
    // Each section must now have exactly its deleted rows fewer: a section of 5 losing rows 1 and
    // 3 must report 3.
    computeGeometry();
    bool consistent = sections_.size() == formerCounts.size();
    for (std::size_t s = 0; consistent && s < sections_.size(); ++s) {
        const auto it = deleted.find(static_cast<long>(s));
        const std::size_t removed = it == deleted.end() ? 0 : it->second.size();
        consistent = sections_[s].rowTops.size() + removed == formerCounts[s];
    }
    if (!consistent) {
        ZLOG_ERROR("The table's data source changed its rows other than by the {} deleted; reloading",
                   indexPaths.size());
        reloadData();
        return;
    }
    // The new index path of a row kept, or none for a deleted row.
    auto moved = [&deleted](const NSIndexPath& indexPath) -> std::optional<NSIndexPath> {
        const auto it = deleted.find(indexPath.section());
        if (it == deleted.end()) return indexPath;
        const auto& rows = it->second;
        if (std::binary_search(rows.begin(), rows.end(), indexPath.row())) return std::nullopt;
        // With rows 1 and 3 deleted, row 4 has two deleted rows before it and becomes row 2; row 0
        // stays.
        const long before = std::lower_bound(rows.begin(), rows.end(), indexPath.row()) - rows.begin();
        return NSIndexPath(indexPath.row() - before, indexPath.section());
    };
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> kept;
    // Cells of kept rows move to their new index paths; cells of deleted rows go to the reuse
    // pools.
    for (const auto& [indexPath, cell] : visible_) {
        if (auto now = moved(indexPath)) {
            kept[*now] = cell;
        } else {
            cell->removeFromSuperview();
            if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(cell);
        }
    }
    visible_ = std::move(kept);
    // Selection and delete confirmation follow their row, or vanish with it.
    if (selected_) selected_ = moved(*selected_);
    if (deleteConfirmation_) deleteConfirmation_ = moved(*deleteConfirmation_);
    // Titles and header views of the changed sections are asked again at layout.
    for (const auto& [section, rows] : deleted) removeSectionDecorations(section);
    setNeedsLayout();
}

void UITableView::reloadSectionsWithRowAnimation(const std::vector<long>& sections, UITableViewRowAnimation animation) {
    (void)animation;
    if (needsReload_) return;
    auto keep = sharedAs<UITableView>();
    std::vector<std::size_t> formerCounts;
    for (const auto& g : sections_) formerCounts.push_back(g.rowTops.size());
    std::vector<long> reloaded;
    for (long section : sections) {
        // Any unknown section abandons the call for a full reload.
        if (section < 0 || section >= static_cast<long>(formerCounts.size())) {
            ZLOG_ERROR("Cannot reload section {}: the table has {} sections; reloading all", section,
                       formerCounts.size());
            reloadData();
            return;
        }
        reloaded.push_back(section);
    }
    computeGeometry();
    bool consistent = sections_.size() == formerCounts.size();
    for (std::size_t s = 0; consistent && s < sections_.size(); ++s) {
        const bool asked = std::find(reloaded.begin(), reloaded.end(), static_cast<long>(s)) != reloaded.end();
        // Reloaded sections may change their row counts; every other section must keep its count.
        consistent = asked || sections_[s].rowTops.size() == formerCounts[s];
    }
    if (!consistent) {
        ZLOG_ERROR("The table's data source changed sections it did not reload; reloading all");
        reloadData();
        return;
    }
    auto inReloaded = [&reloaded](long section) {
        return std::find(reloaded.begin(), reloaded.end(), section) != reloaded.end();
    };
    std::vector<NSIndexPath> leaving;
    for (const auto& [indexPath, cell] : visible_) {
        if (inReloaded(indexPath.section())) leaving.push_back(indexPath);
    }
    // Cells of reloaded sections are recycled; the next layout asks the data source for them
    // again.
    for (const auto& indexPath : leaving) recycle(indexPath);
    if (selected_ && inReloaded(selected_->section())) selected_.reset();
    if (deleteConfirmation_ && inReloaded(deleteConfirmation_->section())) deleteConfirmation_.reset();
    for (long section : reloaded) removeSectionDecorations(section);
    setNeedsLayout();
}

std::shared_ptr<UIView> UITableView::headerViewForSection(long section) const {
    auto found = headerViews_.find(section);
    return found == headerViews_.end() ? nullptr : found->second;
}

CGFloat UITableView::heightForHeaderInSection(long section) {
    loadDataIfNeeded();
    // Reloads first; an unknown section has no header height.
    if (section < 0 || section >= static_cast<long>(sections_.size())) return 0;
    return sections_[section].headerHeight;
}

}  // namespace UIKit

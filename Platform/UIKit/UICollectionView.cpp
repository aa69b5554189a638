/*
 * Implements the collection view: it keeps the item counts per section as read from the data
 * source, the cells on screen keyed by index path, a reuse pool per reuse identifier and at most
 * one selected index path. Data changes are deferred: reloadData only sets needsReload_ and asks
 * for layout, and loadCountsIfNeeded, called from the count, size, attribute and layout entry
 * points, recycles the cells on screen and reads the counts again. layoutSubviews asks the flow
 * layout for the attributes inside the bounds, recycles the cells that left and asks the data
 * source for the cells that came in. Batch updates collect deletes and inserts across nested
 * calls, then applyBatch checks them against the new counts and either moves the cells and
 * selection to their new index paths or falls back to a reload.
 */
#include "Platform/UIKit/UICollectionView.h"

#include <algorithm>
#include <set>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"

namespace UIKit {

UICollectionView::UICollectionView(const CGRect& frame, std::shared_ptr<UICollectionViewFlowLayout> layout)
    : UIView(frame) {
    // Cells are subviews placed in content coordinates, so clipping keeps the ones only partly
    // inside the scrolled bounds from drawing outside the view.
    setClipsToBounds(true);
    setBackgroundColor(UIColor::blackColor());
    // Going through the setter turns a null layout into a default flow layout and sets the
    // layout's back pointer.
    setCollectionViewLayout(std::move(layout));
}

UICollectionView::~UICollectionView() {
    // The layout is shared and may outlive this view; its raw back pointer is cleared only while
    // it still points here, so a layout since handed to another collection keeps pointing there.
    if (layout_ && layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
}

void UICollectionView::setCollectionViewLayout(std::shared_ptr<UICollectionViewFlowLayout> layout) {
    if (layout_ && layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
    // A null argument gets a fresh default layout, which keeps collectionViewLayout() non-null.
    layout_ = layout ? std::move(layout) : std::make_shared<UICollectionViewFlowLayout>();
    layout_->collectionView_ = this;
    layout_->invalidateLayout();
    setNeedsLayout();
}

void UICollectionView::setDataSource(std::weak_ptr<UICollectionViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    // Nothing is read here; the counts and cells come in at the next layout pass or count query.
    reloadData();
}

void UICollectionView::setDelegate(std::weak_ptr<UICollectionViewDelegate> delegate) {
    delegate_ = std::move(delegate);
    // The delegate takes part in showing cells, so a new one also makes every item on screen be
    // shown again.
    reloadData();
}

// ---- cells ----

void UICollectionView::registerCellClassForReuseIdentifier(CellFactory factory, const std::string& identifier) {
    // Cells already sitting in the reuse pool keep whatever class they were made from.
    cellFactories_[identifier] = std::move(factory);
}

std::shared_ptr<UICollectionViewCell> UICollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, const NSIndexPath& indexPath) {
    // The pool is last in, first out; prepareForReuse clears the recycled cell's selected and
    // highlighted state and its touch tracking.
    auto pool = reusePool_.find(identifier);
    if (pool != reusePool_.end() && !pool->second.empty()) {
        auto cell = pool->second.back();
        pool->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = cellFactories_.find(identifier);
    if (factory == cellFactories_.end() || !factory->second) {
        // The index path serves only this message.
        ZLOG_ERROR("No cell class registered for reuse identifier {} (item {})", identifier, indexPath.description());
        return nullptr;
    }
    auto cell = factory->second(identifier);
    if (!cell) {
        ZLOG_ERROR("The cell class of reuse identifier {} made no cell", identifier);
        return nullptr;
    }
    // Tagging the cell lets recycle and forgetVisibleCells return it to this identifier's pool; a
    // cell whose identifier is empty is never pooled.
    cell->setReuseIdentifier(identifier);
    return cell;
}

// ---- data ----

void UICollectionView::reloadData() {
    // Only marks the counts stale, so several reloads in a row cost one read of the data source.
    needsReload_ = true;
    setNeedsLayout();
}

std::vector<long> UICollectionView::readCounts() {
    std::vector<long> counts;
    // Holds a strong reference so that data source code releasing the collection view cannot
    // destroy it in the middle of this call.
    auto keep = sharedAs<UICollectionView>();
    auto source = dataSource_.lock();
    // With no data source the result is empty, which shows zero sections.
    if (!source) return counts;
    long sections = source->respondsToNumberOfSectionsInCollectionView() ? source->numberOfSectionsInCollectionView(*this)
                                                                         : 1;
    // Negative answers become zero with a warning; for example -3 sections show none, and so do -1
    // items in a section.
    if (sections < 0) {
        ZLOG_WARN("Collection data source gave {} sections; showing none", sections);
        sections = 0;
    }
    for (long s = 0; s < sections; ++s) {
        long items = source->collectionViewNumberOfItemsInSection(*this, s);
        if (items < 0) {
            ZLOG_WARN("Collection data source gave {} items in section {}; showing none", items, s);
            items = 0;
        }
        counts.push_back(items);
    }
    return counts;
}

void UICollectionView::forgetVisibleCells() {
    for (const auto& [indexPath, cell] : visible_) {
        cell->removeFromSuperview();
        if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(cell);
    }
    visible_.clear();
}

void UICollectionView::loadCountsIfNeeded() {
    if (!needsReload_) return;
    // Cleared before the data source is asked, so a count query made from inside readCounts does
    // not start another load.
    needsReload_ = false;
    forgetVisibleCells();
    // Every reload drops the selection.
    if (selected_) {
        if (auto cell = cellForItemAtIndexPath(*selected_)) cell->setSelected(false);
        selected_.reset();
    }
    counts_ = readCounts();
    // The layout must be recomputed for the new counts before it answers any geometry query.
    layout_->invalidateLayout();
}

long UICollectionView::numberOfSections() {
    loadCountsIfNeeded();
    return static_cast<long>(counts_.size());
}

long UICollectionView::numberOfItemsInSection(long section) {
    loadCountsIfNeeded();
    // An out-of-range section, negative or too large, answers 0 instead of failing.
    if (section < 0 || section >= static_cast<long>(counts_.size())) return 0;
    return counts_[static_cast<std::size_t>(section)];
}

void UICollectionView::performBatchUpdates(const std::function<void()>& updates,
                                           std::function<void(bool finished)> completion) {
    auto keep = sharedAs<UICollectionView>();
    loadCountsIfNeeded();
    // The old counts are taken before `updates` runs, since the caller changes its data inside it.
    const std::vector<long> oldCounts = counts_;
    // Only the outermost call starts a fresh change list; nested calls and the delete and insert
    // calls append to it, and the check runs once, when the depth returns to zero.
    if (batchDepth_ == 0) batch_ = {};
    ++batchDepth_;
    if (updates) updates();
    --batchDepth_;
    if (batchDepth_ == 0) {
        const BatchChanges changes = std::move(batch_);
        batch_ = {};
        applyBatch(oldCounts, changes);
    }
    // The completion is posted even when applyBatch fell back to a reload, and always with true.
    if (completion) Foundation::RunLoop::main().perform([completion = std::move(completion)] { completion(true); });
}

void UICollectionView::deleteItemsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths) {
    if (batchDepth_ == 0) {
        // Outside a batch the call wraps itself in one; at depth 1 the inner call only records.
        // Capturing indexPaths by reference works because `updates` runs before
        // performBatchUpdates returns.
        performBatchUpdates([this, &indexPaths] { deleteItemsAtIndexPaths(indexPaths); });
        return;
    }
    batch_.deletes.insert(batch_.deletes.end(), indexPaths.begin(), indexPaths.end());
}

void UICollectionView::insertItemsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths) {
    if (batchDepth_ == 0) {
        performBatchUpdates([this, &indexPaths] { insertItemsAtIndexPaths(indexPaths); });
        return;
    }
    batch_.inserts.insert(batch_.inserts.end(), indexPaths.begin(), indexPaths.end());
}

// Moves the cells on screen to their items' new places, or reloads when the data
// source's new counts do not follow from the old ones and the changes.
void UICollectionView::applyBatch(const std::vector<long>& oldCounts, const BatchChanges& changes) {
    // The checks run in order (section count, duplicates, deletes against the old counts, inserts
    // against the new counts, then each section's arithmetic) and the first failure is the one
    // reported. For example an old count of 5 with 1 insert and 2 deletes expects 4; a data source
    // answering 5 fails.
    const std::vector<long> newCounts = readCounts();
    const std::set<NSIndexPath> deletes(changes.deletes.begin(), changes.deletes.end());
    const std::set<NSIndexPath> inserts(changes.inserts.begin(), changes.inserts.end());
    auto countIn = [](const std::set<NSIndexPath>& paths, long section) {
        return std::count_if(paths.begin(), paths.end(), [section](const NSIndexPath& p) { return p.section() == section; });
    };
    std::string mismatch;
    if (newCounts.size() != oldCounts.size()) {
        mismatch = fmt::format("the number of sections went from {} to {}", oldCounts.size(), newCounts.size());
    } else if (deletes.size() != changes.deletes.size() || inserts.size() != changes.inserts.size()) {
        mismatch = "an item was deleted or inserted twice";
    } else {
        for (const auto& p : deletes) {
            if (p.section() < 0 || p.section() >= static_cast<long>(oldCounts.size()) || p.row() < 0 ||
                p.row() >= oldCounts[static_cast<std::size_t>(p.section())]) {
                mismatch = fmt::format("deleted item {} did not exist", p.description());
                break;
            }
        }
        for (const auto& p : inserts) {
            if (!mismatch.empty()) break;
            if (p.section() < 0 || p.section() >= static_cast<long>(newCounts.size()) || p.row() < 0 ||
                p.row() >= newCounts[static_cast<std::size_t>(p.section())]) {
                mismatch = fmt::format("inserted item {} is outside the new items", p.description());
            }
        }
        for (std::size_t s = 0; mismatch.empty() && s < oldCounts.size(); ++s) {
            const long section = static_cast<long>(s);
            const long expected = oldCounts[s] + countIn(inserts, section) - countIn(deletes, section);
            if (newCounts[s] != expected) {
                mismatch = fmt::format(
                    "section {} has {} items after the update, but {} before it plus {} inserted minus {} deleted "
                    "make {}",
                    section, newCounts[s], oldCounts[s], countIn(inserts, section), countIn(deletes, section), expected);
            }
        }
    }
    if (!mismatch.empty()) {
        ZLOG_WARN("Collection batch update does not match its data ({}); reloading the collection instead", mismatch);
        reloadData();
        return;
    }
    if (needsReload_) return;  // reloaded meanwhile: everything is read afresh anyway

    // Old place to new place, section by section: the surviving items keep their order
    // and fill the places that were not inserted.
    std::map<NSIndexPath, NSIndexPath> moved;
    // Example: a section with 4 items, row 1 deleted and row 0 inserted, keeps 4 items; survivors
    // are rows 0, 2, 3 and free slots are 1, 2, 3, so old row 0 goes to 1, 2 stays 2 and 3 stays
    // 3.
    for (std::size_t s = 0; s < oldCounts.size(); ++s) {
        const long section = static_cast<long>(s);
        std::vector<long> survivors, slots;
        for (long i = 0; i < oldCounts[s]; ++i) {
            if (!deletes.count(NSIndexPath(i, section))) survivors.push_back(i);
        }
        for (long i = 0; i < newCounts[s]; ++i) {
            if (!inserts.count(NSIndexPath(i, section))) slots.push_back(i);
        }
        // Once the checks pass, the survivors and the free slots of each section are equal in
        // number; the double bound only keeps the indexing in range.
        for (std::size_t k = 0; k < survivors.size() && k < slots.size(); ++k) {
            moved[NSIndexPath(survivors[k], section)] = NSIndexPath(slots[k], section);
        }
    }
    std::map<NSIndexPath, std::shared_ptr<UICollectionViewCell>> kept;
    // Cells of deleted items are deselected and pooled; the rest are rekeyed to their new index
    // path, and their frames are updated by the next layout pass.
    for (const auto& [indexPath, cell] : visible_) {
        auto to = moved.find(indexPath);
        if (to == moved.end()) {
            cell->removeFromSuperview();
            cell->setSelected(false);
            if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(cell);
            continue;
        }
        kept[to->second] = cell;
    }
    visible_ = std::move(kept);
    // The selection follows its item; a deleted selected item leaves nothing selected.
    if (selected_) {
        auto to = moved.find(*selected_);
        if (to == moved.end()) selected_.reset();
        else selected_ = to->second;
    }
    counts_ = newCounts;
    layout_->invalidateLayout();
    setNeedsLayout();
}

// ---- items on screen ----

std::shared_ptr<UICollectionViewCell> UICollectionView::cellForItemAtIndexPath(const NSIndexPath& indexPath) const {
    auto found = visible_.find(indexPath);
    return found == visible_.end() ? nullptr : found->second;
}

std::optional<NSIndexPath> UICollectionView::indexPathForCell(const UICollectionViewCell& cell) const {
    // A linear search by identity over the cells on screen; a pooled or foreign cell gives
    // nullopt.
    for (const auto& [indexPath, shown] : visible_) {
        if (shown.get() == &cell) return indexPath;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<UICollectionViewCell>> UICollectionView::visibleCells() const {
    std::vector<std::shared_ptr<UICollectionViewCell>> cells;
    for (const auto& [indexPath, cell] : visible_) cells.push_back(cell);
    return cells;
}

std::vector<NSIndexPath> UICollectionView::indexPathsForVisibleItems() const {
    std::vector<NSIndexPath> paths;
    for (const auto& [indexPath, cell] : visible_) paths.push_back(indexPath);
    return paths;
}

std::optional<UICollectionViewLayoutAttributes> UICollectionView::layoutAttributesForItemAtIndexPath(
    const NSIndexPath& indexPath) {
    loadCountsIfNeeded();
    // Repeats the width check of layoutSubviews, so a query made after a resize but before the
    // next layout pass gets geometry for the new width.
    if (bounds().width() != layoutWidth_) {
        layoutWidth_ = bounds().width();
        layout_->invalidateLayout();
    }
    return layout_->layoutAttributesForItemAtIndexPath(indexPath);
}

// ---- selection ----

std::vector<NSIndexPath> UICollectionView::indexPathsForSelectedItems() const {
    if (!selected_) return {};
    return {*selected_};
}

void UICollectionView::selectItemAtIndexPath(const NSIndexPath& indexPath, bool animated) {
    // A single selection: the previous item is deselected first, which touches its cell if it is
    // on screen.
    if (selected_ && *selected_ != indexPath) deselectItemAtIndexPath(*selected_, animated);
    // Recorded even for an item that is not on screen; layoutVisibleItems applies it to the cell
    // when the item is shown.
    selected_ = indexPath;
    if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(true);
}

void UICollectionView::deselectItemAtIndexPath(const NSIndexPath& indexPath, bool animated) {
    (void)animated;
    // The selection is cleared only when it is this item; the cell, if shown, is deselected either
    // way.
    if (selected_ == indexPath) selected_.reset();
    if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(false);
}

void UICollectionView::cellWasTapped(UICollectionViewCell& cell) {
    if (!allowsSelection_) return;
    // Keeps the view alive while the delegate runs, since it may drop the collection view.
    auto keep = sharedAs<UICollectionView>();
    const std::optional<NSIndexPath> indexPath = indexPathForCell(cell);
    // A cell that is no longer on screen, such as one recycled while a touch was in progress, does
    // not select anything.
    if (!indexPath) return;
    selectItemAtIndexPath(*indexPath, false);
    auto watcher = delegate_.lock();
    if (watcher && watcher->respondsToCollectionViewDidSelectItemAtIndexPath()) {
        watcher->collectionViewDidSelectItemAtIndexPath(*this, *indexPath);
    }
}

// ---- scrolling ----

void UICollectionView::setContentOffset(CGPoint offset, bool animated) {
    (void)animated;
    const CGRect b = bounds();
    // Scrolling only moves the bounds origin; the next layout pass swaps the cells for the new
    // visible rectangle. The animated flag has no effect.
    if (b.origin == offset) return;
    setBounds(CGRectMake(offset.x, offset.y, b.size.width, b.size.height));
    setNeedsLayout();
}

CGSize UICollectionView::contentSize() {
    loadCountsIfNeeded();
    // The counts are brought up to date first, so the layout sizes the content for the current
    // data.
    return layout_->collectionViewContentSize();
}

// ---- layout ----

void UICollectionView::layoutSubviews() {
    UIView::layoutSubviews();
    // Counts first, then invalidation for a width change (layoutWidth_ starts at -1, so the first
    // pass always invalidates), then the cells are placed.
    loadCountsIfNeeded();
    if (bounds().width() != layoutWidth_) {
        layoutWidth_ = bounds().width();
        layout_->invalidateLayout();
    }
    layoutVisibleItems();
}

void UICollectionView::recycle(const NSIndexPath& indexPath) {
    auto found = visible_.find(indexPath);
    if (found == visible_.end()) return;
    auto cell = found->second;
    visible_.erase(found);
    cell->removeFromSuperview();
    // A cell with an empty reuse identifier is dropped from the view and not pooled.
    if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(cell);
}

void UICollectionView::layoutVisibleItems() {
    auto keep = sharedAs<UICollectionView>();
    // The bounds are in content coordinates, the same ones as the layout's frames.
    const CGRect visibleRect = bounds();
    const auto attributes = layout_->layoutAttributesForElementsInRect(visibleRect);
    std::set<NSIndexPath> wanted;
    for (const auto& a : attributes) wanted.insert(a.indexPath);

    // Items that left the visible rectangle (or the collection) go first, so that their
    // cells can be reused for the items coming in.
    std::vector<NSIndexPath> leaving;
    for (const auto& [indexPath, cell] : visible_) {
        if (!wanted.count(indexPath)) leaving.push_back(indexPath);
    }
    // Recycling before asking for new cells lets the data source dequeue the cells that just left.
    for (const auto& indexPath : leaving) recycle(indexPath);

    auto source = dataSource_.lock();
    for (const auto& a : attributes) {
        // An item already on screen only gets its frame updated; the data source is not asked
        // again.
        if (auto shown = cellForItemAtIndexPath(a.indexPath)) {
            shown->setFrame(a.frame);
            continue;
        }
        // Without a data source no new cells can be made, so placing stops.
        if (!source) return;
        auto cell = source->collectionViewCellForItemAtIndexPath(*this, a.indexPath);
        if (!cell) {
            ZLOG_ERROR("Collection data source gave no cell for item {}", a.indexPath.description());
            continue;
        }
        // A cell shown elsewhere in this collection moves to this item.
        if (auto other = indexPathForCell(*cell)) visible_.erase(*other);
        // This back pointer is what touchesEnded uses to report a tap to the collection view.
        cell->collectionView_ = keep;
        cell->setFrame(a.frame);
        // A recycled cell's selected state is set from selected_, so it does not carry over from
        // its previous item.
        cell->setSelected(selected_ == a.indexPath);
        visible_[a.indexPath] = cell;
        auto watcher = delegate_.lock();
        if (watcher && watcher->respondsToCollectionViewWillDisplayCellForItemAtIndexPath()) {
            watcher->collectionViewWillDisplayCellForItemAtIndexPath(*this, cell, a.indexPath);
        }
        cell->setNeedsLayout();
        addSubview(cell);
        // The data source or delegate may have reloaded the collection meanwhile.
        if (needsReload_) return;
    }
}

}  // namespace UIKit

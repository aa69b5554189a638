#pragma once
// Collections: items in sections, laid out by a flow layout (UICollectionViewFlowLayout.h)
// as a line-wrapped grid, filled by a data source and watched by a delegate, with the
// items on screen as subviews (so that the automation interface finds and taps them).
//
// Geometry. The collection view scrolls its content: its bounds' origin is the content
// offset; the layout gives each item's frame in content coordinates.
//
// Cells. The data source makes each cell, normally through
// dequeueReusableCellWithReuseIdentifier(identifier, indexPath), which hands out a
// recycled cell of that identifier or makes a new one of the class registered for it
// (registerCellClassForReuseIdentifier; a collection view controller registers its
// storyboard prototypes). A layout pass shows the items that meet the visible
// rectangle; items that leave it go to the reuse pool.
//
// Data. The counts are read again only by reloadData (and at the first layout) and by
// batch updates. performBatchUpdates(updates, completion) runs `updates`, in which
// the caller changes its data and calls deleteItemsAtIndexPaths /
// insertItemsAtIndexPaths, then reads the counts again: each section's new count must
// be its old count plus its inserts minus its deletes (UIKit throws when it is not).
// Here a mismatch is logged as a warning and the collection view falls back to a
// plain reload; nothing is thrown. Either way the completion runs on the next turn
// of the main run loop with `finished` true. Outside a batch, the delete and insert
// calls are a batch of their own.
//
// Selection. Lifting a finger on a cell selects its item (the previous selection is
// cleared) and tells the delegate (didSelectItemAtIndexPath, when it answers it).
// selectItemAtIndexPath and deselectItemAtIndexPath change the selection without
// telling the delegate.
//
// Data sources and delegates are held weakly. Optional operations come with a query,
// respondsTo<Operation>(), false by default; an object that answers the operation
// overrides both, and the collection view asks first.
//
// Create with std::make_shared<UICollectionView>(frame, layout).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/NSIndexPath.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UICollectionViewFlowLayout.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UICollectionView;

class UICollectionViewDataSource {
public:
    virtual ~UICollectionViewDataSource() = default;

    virtual long collectionViewNumberOfItemsInSection(UICollectionView& collectionView, long section) = 0;
    virtual std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& collectionView, const NSIndexPath& indexPath) = 0;

    // One section when not answered.
    virtual bool respondsToNumberOfSectionsInCollectionView() const { return false; }
    virtual long numberOfSectionsInCollectionView(UICollectionView& collectionView) {
        (void)collectionView;
        return 1;
    }
};

class UICollectionViewDelegate {
public:
    virtual ~UICollectionViewDelegate() = default;

    // The user selected an item (lifted a finger on it).
    virtual bool respondsToCollectionViewDidSelectItemAtIndexPath() const { return false; }
    virtual void collectionViewDidSelectItemAtIndexPath(UICollectionView& collectionView,
                                                        const NSIndexPath& indexPath) {
        (void)collectionView;
        (void)indexPath;
    }
    // A cell is about to be shown (after it has its frame, before it is added).
    virtual bool respondsToCollectionViewWillDisplayCellForItemAtIndexPath() const { return false; }
    virtual void collectionViewWillDisplayCellForItemAtIndexPath(UICollectionView& collectionView,
                                                                 const std::shared_ptr<UICollectionViewCell>& cell,
                                                                 const NSIndexPath& indexPath) {
        (void)collectionView;
        (void)cell;
        (void)indexPath;
    }
};

class UICollectionView : public UIView {
public:
    explicit UICollectionView(const CGRect& frame = CGRectZero,
                              std::shared_ptr<UICollectionViewFlowLayout> layout = nullptr);
    ~UICollectionView() override;

    // Never null: a default flow layout when none is given.
    const std::shared_ptr<UICollectionViewFlowLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<UICollectionViewFlowLayout> layout);

    std::shared_ptr<UICollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<UICollectionViewDataSource> dataSource);
    std::shared_ptr<UICollectionViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UICollectionViewDelegate> delegate);

    // ---- cells ----
    using CellFactory = std::function<std::shared_ptr<UICollectionViewCell>(const std::string& reuseIdentifier)>;
    // New cells of `identifier` come from `factory` (replacing an earlier one).
    void registerCellClassForReuseIdentifier(CellFactory factory, const std::string& identifier);
    // A recycled cell of that identifier, else a new one from its registered class;
    // null (logged) when there is neither.
    std::shared_ptr<UICollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                                const NSIndexPath& indexPath);

    // ---- data ----
    // Forgets the items on screen and reads the counts again (the next layout pass
    // shows the new items). The selection is cleared.
    void reloadData();
    long numberOfSections();
    long numberOfItemsInSection(long section);
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool finished)> completion = {});
    void deleteItemsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths);
    void insertItemsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths);

    // ---- items on screen ----
    // The cell showing the item, when it is on screen, else null.
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(const NSIndexPath& indexPath) const;
    std::optional<NSIndexPath> indexPathForCell(const UICollectionViewCell& cell) const;
    std::vector<std::shared_ptr<UICollectionViewCell>> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleItems() const;
    std::optional<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const NSIndexPath& indexPath);

    // ---- selection ----
    std::vector<NSIndexPath> indexPathsForSelectedItems() const;
    void selectItemAtIndexPath(const NSIndexPath& indexPath, bool animated);
    void deselectItemAtIndexPath(const NSIndexPath& indexPath, bool animated);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }

    // ---- scrolling ----
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset, bool animated = false);
    CGSize contentSize();

    // ---- for cells ----
    // A finger was lifted on `cell`: select its item and tell the delegate.
    void cellWasTapped(UICollectionViewCell& cell);

    void layoutSubviews() override;

private:
    struct BatchChanges {
        std::vector<NSIndexPath> deletes;
        std::vector<NSIndexPath> inserts;
    };
    void loadCountsIfNeeded();
    std::vector<long> readCounts();
    void forgetVisibleCells();
    void recycle(const NSIndexPath& indexPath);
    void layoutVisibleItems();
    void applyBatch(const std::vector<long>& oldCounts, const BatchChanges& changes);

    std::shared_ptr<UICollectionViewFlowLayout> layout_;
    std::weak_ptr<UICollectionViewDataSource> dataSource_;
    std::weak_ptr<UICollectionViewDelegate> delegate_;
    std::map<std::string, CellFactory> cellFactories_;
    bool needsReload_ = true;
    std::vector<long> counts_;  // items per section, as last read
    std::map<NSIndexPath, std::shared_ptr<UICollectionViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<UICollectionViewCell>>> reusePool_;
    std::optional<NSIndexPath> selected_;
    bool allowsSelection_ = true;
    int batchDepth_ = 0;
    CGFloat layoutWidth_ = -1;  // the width the layout was last prepared for
    BatchChanges batch_;
};

}  // namespace UIKit

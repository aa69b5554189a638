#pragma once
// The line-wrapped grid of a collection view: items of one size, laid out left to
// right in rows that wrap at the collection view's width, section after section.
//
// In each section, within its insets, as many items fit on a row as leave at least
// minimumInteritemSpacing between neighbours (at least one); the space left on a full
// row is spread evenly between its items, so that the first item touches the left
// inset and the last the right one, and every row of the section keeps that spacing,
// so the columns line up (a section of one column puts its items at the left
// inset). Rows are minimumLineSpacing apart. A section starts below
// the previous section's bottom inset. The content height is the last section's
// bottom plus its bottom inset; its width is the collection view's.
//
// The layout reads the collection view's counts each time it is asked (prepareLayout
// caches them until the next invalidateLayout, which reloadData and batch updates
// call).

#include <memory>
#include <optional>
#include <vector>

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/NSIndexPath.h"

namespace UIKit {

class UICollectionView;

struct UICollectionViewLayoutAttributes {
    NSIndexPath indexPath;
    CGRect frame;
};

class UICollectionViewFlowLayout {
public:
    static constexpr CGFloat kDefaultItemSide = 50;
    static constexpr CGFloat kDefaultSpacing = 10;

    UICollectionViewFlowLayout() = default;
    virtual ~UICollectionViewFlowLayout() = default;

    const CGSize& itemSize() const { return itemSize_; }
    void setItemSize(CGSize size);
    CGFloat minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(CGFloat spacing);
    CGFloat minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(CGFloat spacing);
    const UIEdgeInsets& sectionInset() const { return sectionInset_; }
    void setSectionInset(const UIEdgeInsets& insets);

    // The collection view laid out (set by the collection view).
    UICollectionView* collectionView() const { return collectionView_; }

    // Computes every item's frame from the collection view's counts, once per
    // invalidation.
    virtual void prepareLayout();
    void invalidateLayout() { prepared_ = false; }
    CGSize collectionViewContentSize();
    // The item's frame in the collection view's content; none for an item that does
    // not exist.
    std::optional<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const NSIndexPath& indexPath);
    // The items whose frames meet `rect`.
    std::vector<UICollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const CGRect& rect);

private:
    friend class UICollectionView;
    UICollectionView* collectionView_ = nullptr;
    CGSize itemSize_{kDefaultItemSide, kDefaultItemSide};
    CGFloat interitemSpacing_ = kDefaultSpacing;
    CGFloat lineSpacing_ = kDefaultSpacing;
    UIEdgeInsets sectionInset_;
    bool prepared_ = false;
    std::vector<std::vector<CGRect>> frames_;  // by section, then item
    CGSize contentSize_;
};

}  // namespace UIKit

/*
 * Computes a flow layout's item frames and answers queries from them. Setters only store a value
 * and mark the layout invalid; each query calls prepareLayout first, which rebuilds frames_ and
 * contentSize_ only when invalid, so changes take effect at the next query. The collection view's
 * section and item counts are read only during that rebuild.
 */
#include "Platform/UIKit/UICollectionViewFlowLayout.h"

#include <algorithm>
#include <cmath>

#include "Platform/UIKit/UICollectionView.h"

namespace UIKit {

void UICollectionViewFlowLayout::setItemSize(CGSize size) {
    itemSize_ = size;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumInteritemSpacing(CGFloat spacing) {
    interitemSpacing_ = spacing;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumLineSpacing(CGFloat spacing) {
    lineSpacing_ = spacing;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setSectionInset(const UIEdgeInsets& insets) {
    sectionInset_ = insets;
    invalidateLayout();
}

void UICollectionViewFlowLayout::prepareLayout() {
    // prepared_ is set before the no-collection-view return, so a detached layout keeps reporting
    // empty content until invalidated again.
    if (prepared_) return;
    prepared_ = true;
    frames_.clear();
    contentSize_ = {};
    if (!collectionView_) return;
    const CGFloat width = collectionView_->bounds().width();
    // Item size and interitem spacing are clamped at zero; line spacing is used as given.
    const CGFloat itemWidth = std::max<CGFloat>(0, itemSize_.width);
    const CGFloat itemHeight = std::max<CGFloat>(0, itemSize_.height);
    const CGFloat spacing = std::max<CGFloat>(0, interitemSpacing_);
    const CGFloat available = std::max<CGFloat>(0, width - sectionInset_.left - sectionInset_.right);
    long perRow = 1;
    // n items fit when n*w + (n-1)*s <= available, i.e. n <= (available + s) / (w + s). Width 320
    // with 10-point side insets leaves 300; with 50-wide items and spacing 10, floor(310 / 60) = 5
    // per row. A zero width and spacing keeps one column.
    if (itemWidth + spacing > 0) {
        perRow = std::max<long>(1, static_cast<long>(std::floor((available + spacing) / (itemWidth + spacing))));
    }
    // The leftover is spread between columns: (300 - 5*50) / 4 = 12.5, so the fifth item ends at
    // 10 + 4*62.5 + 50 = 310, the right inset. One column gets no spacing.
    const CGFloat rowSpacing = perRow > 1 ? (available - perRow * itemWidth) / (perRow - 1) : 0;

    CGFloat y = 0;
    const long sections = collectionView_->numberOfSections();
    for (long s = 0; s < sections; ++s) {
        const long items = collectionView_->numberOfItemsInSection(s);
        std::vector<CGRect> frames;
        y += sectionInset_.top;
        CGFloat rowTop = y;
        for (long i = 0; i < items; ++i) {
            const long column = i % perRow;
            // A new row starts at each column 0 after the first item: with 5 per row and 50-high
            // items 10 apart, items 5 and 10 start 60 and 120 below the first row.
            if (i > 0 && column == 0) rowTop += itemHeight + lineSpacing_;
            frames.push_back(
                CGRectMake(sectionInset_.left + column * (itemWidth + rowSpacing), rowTop, itemWidth, itemHeight));
        }
        // An empty section still adds both insets but no row height; its empty frame list is kept
        // so frames_ stays indexed by section.
        if (items > 0) y = rowTop + itemHeight;
        y += sectionInset_.bottom;
        frames_.push_back(std::move(frames));
    }
    contentSize_ = {width, y};
}

CGSize UICollectionViewFlowLayout::collectionViewContentSize() {
    prepareLayout();
    return contentSize_;
}

std::optional<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const NSIndexPath& indexPath) {
    prepareLayout();
    const long s = indexPath.section(), i = indexPath.row();
    // Out-of-range sections or items give none instead of indexing past the cached frames.
    if (s < 0 || s >= static_cast<long>(frames_.size())) return std::nullopt;
    const auto& frames = frames_[static_cast<std::size_t>(s)];
    if (i < 0 || i >= static_cast<long>(frames.size())) return std::nullopt;
    return UICollectionViewLayoutAttributes{indexPath, frames[static_cast<std::size_t>(i)]};
}

std::vector<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const CGRect& rect) {
    prepareLayout();
    std::vector<UICollectionViewLayoutAttributes> found;
    for (std::size_t s = 0; s < frames_.size(); ++s) {
        for (std::size_t i = 0; i < frames_[s].size(); ++i) {
            const CGRect& frame = frames_[s][i];
            // Every cached frame is scanned; zero-sized ones are never reported, so a zero item
            // width or height shows nothing.
            if (frame.size.width <= 0 || frame.size.height <= 0 || !frame.intersects(rect)) continue;
            found.push_back({NSIndexPath(static_cast<long>(i), static_cast<long>(s)), frame});
        }
    }
    return found;
}

}  // namespace UIKit

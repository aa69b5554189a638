/*
 * Builds the grid cell's icon view and name label in the constructor, and gives the cell a custom
 * selected background once it wakes from the storyboard. It adds the two views to the content view
 * on the first layout pass, then frames them on every pass from the content view's bounds.
 */
#include "Zenvarin/QVProtectedAppCell.h"

#include <algorithm>

#include "Zenvarin/CustomCellBackground.h"

QVProtectedAppCell::QVProtectedAppCell(const UIKit::CGRect& frame, std::string reuseIdentifier)
    : UIKit::UICollectionViewCell(frame, std::move(reuseIdentifier)) {
    image_ = std::make_shared<UIKit::UIImageView>();
    // The icon and the name pass touches on to the cell, so that tapping the name
    // selects the item.
    image_->setUserInteractionEnabled(true);
    image_->setContentMode(UIKit::UIViewContentMode::ScaleAspectFit);
    label_ = std::make_shared<UIKit::UILabel>();
    label_->setUserInteractionEnabled(true);
    label_->setFont(UIKit::UIFont::systemFontOfSize(kLabelFontSize));
    label_->setTextAlignment(UIKit::NSTextAlignment::Center);
    label_->setBackgroundColor(UIKit::UIColor::clearColor());
}

void QVProtectedAppCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    setSelectedBackgroundView(std::make_shared<CustomCellBackground>(UIKit::CGRectZero));
}

void QVProtectedAppCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    // The flag makes the two subviews go in only once; every later layout pass just reframes them.
    if (!outletsInstalled_) {
        outletsInstalled_ = true;
        contentView()->addSubview(image_);
        contentView()->addSubview(label_);
    }
    const UIKit::CGRect b = contentView()->bounds();
    // Clamped at zero, so a cell shorter than the label gives an empty icon rather than a negative
    // frame; for example, bounds of 80 x 90 give a side of min(80, 70) = 70 and an icon x of (80 -
    // 70) / 2 = 5.
    const UIKit::CGFloat side = std::max<UIKit::CGFloat>(0, std::min(b.width(), b.height() - kLabelHeight));
    image_->setFrame(UIKit::CGRectMake((b.width() - side) / 2, 0, side, side));
    label_->setFrame(UIKit::CGRectMake(0, side, b.width(), kLabelHeight));
}

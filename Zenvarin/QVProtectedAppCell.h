#pragma once
// One cell of the protected-apps grid (reuse identifier "protectedAppCell"): the
// app's icon above its name. Made from the grid storyboard's prototype, it takes a
// CustomCellBackground of zero frame as its selected background view.
//
// Layout, with W x H the cell's bounds: the icon is a square of side min(W, H - 20)
// centred horizontally at the top; the name is a one-line label, 12-point system
// font, centred, across the full width in the 20 points below.

#include <memory>

#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

class QVProtectedAppCell : public UIKit::UICollectionViewCell {
public:
    static constexpr const char* kClassName = "QVProtectedAppCell";
    static constexpr const char* kReuseIdentifier = "protectedAppCell";
    static constexpr UIKit::CGFloat kLabelHeight = 20;
    static constexpr UIKit::CGFloat kLabelFontSize = 12;

    explicit QVProtectedAppCell(const UIKit::CGRect& frame = UIKit::CGRectZero, std::string reuseIdentifier = {});

    // Outlets.
    const std::shared_ptr<UIKit::UIImageView>& image() const { return image_; }
    const std::shared_ptr<UIKit::UILabel>& label() const { return label_; }

    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<UIKit::UIImageView> image_;
    std::shared_ptr<UIKit::UILabel> label_;
    bool outletsInstalled_ = false;
};

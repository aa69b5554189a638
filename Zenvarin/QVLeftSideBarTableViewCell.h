#pragma once
// One side-bar row: an icon beside its title; selected, both switch to their
// highlighted forms together.

#include <memory>

#include "Platform/UIKit/UITableViewCell.h"

class QVLeftSideBarTableViewCell : public UIKit::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "cell";

    QVLeftSideBarTableViewCell();

    std::shared_ptr<UIKit::UIImageView> icon() const { return imageView(); }
    std::shared_ptr<UIKit::UILabel> name() const { return textLabel(); }

    void setSelected(bool selected, bool animated) override;
};

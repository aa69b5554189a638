/*
 * Holds one side-bar row, its two images and its title, fixed at construction and read only
 * through const accessors. The constructor and the factory take every argument by value and move
 * it into its field, so temporaries passed in are not copied again.
 */
#pragma once
// One row of the iPad side bar: its icon, its highlighted icon and its title.

#include <memory>
#include <string>

#include "Platform/UIKit/UIImage.h"

class QVSideBarItem {
public:
    QVSideBarItem(std::shared_ptr<UIKit::UIImage> icon, std::shared_ptr<UIKit::UIImage> highlitedIcon, std::string name)
        : icon_(std::move(icon)), highlitedIcon_(std::move(highlitedIcon)), name_(std::move(name)) {}
    // Wraps the constructor in make_shared. Nothing checks that either image is non-null.
    static std::shared_ptr<QVSideBarItem> initWithIconHighlitedIconName(std::shared_ptr<UIKit::UIImage> icon,
                                                                         std::shared_ptr<UIKit::UIImage> highlitedIcon,
                                                                         std::string name) {
        return std::make_shared<QVSideBarItem>(std::move(icon), std::move(highlitedIcon), std::move(name));
    }

    const std::shared_ptr<UIKit::UIImage>& icon() const { return icon_; }
    const std::shared_ptr<UIKit::UIImage>& highlitedIcon() const { return highlitedIcon_; }
    const std::string& name() const { return name_; }

private:
    std::shared_ptr<UIKit::UIImage> icon_;
    std::shared_ptr<UIKit::UIImage> highlitedIcon_;
    std::string name_;
};

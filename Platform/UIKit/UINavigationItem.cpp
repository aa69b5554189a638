/*
 * Each setter stores its value and calls changed, which bumps the version and asks the bar showing
 * the item to lay out again; the bar can compare versions to know when to rebuild. The animated
 * flags are ignored.
 */
#include "Platform/UIKit/UINavigationItem.h"

#include "Platform/UIKit/UINavigationBar.h"

namespace UIKit {

void UINavigationItem::changed() {
    ++version_;
    // The bar is held weakly: if none was set or it is gone, only the version moves.
    if (auto bar = bar_.lock()) bar->setNeedsLayout();
}

void UINavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void UINavigationItem::setTitleView(std::shared_ptr<UIView> view) {
    titleView_ = std::move(view);
    changed();
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool) {
    left_ = std::move(item);
    changed();
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool) {
    right_ = std::move(item);
    changed();
}

void UINavigationItem::setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
    back_ = std::move(item);
    changed();
}

void UINavigationItem::setHidesBackButton(bool hides, bool) {
    hidesBackButton_ = hides;
    changed();
}

}  // namespace UIKit

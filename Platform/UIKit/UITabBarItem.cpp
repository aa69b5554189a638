/*
 * Stores a tab bar item's title, images, enabled flag and per-state title attributes, plus a
 * shared appearance holding default title attributes for every item. Each setter defined here
 * calls changed, which tells the bar given through setTabBar to update. titleColor and imageToDraw
 * decide what the bar draws: the item's own setting, then the appearance's, then the fallback; for
 * images, finished images before plain ones.
 */
#include "Platform/UIKit/UITabBarItem.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UITabBar.h"

namespace UIKit {

namespace {

// Only normal and selected: the others are not kept.
std::optional<UITextAttributes>* slotFor(UIControlState state, std::optional<UITextAttributes>& normal,
                                         std::optional<UITextAttributes>& selected) {
    // Any other state, including combined ones, gets null and a warning, and the caller then skips
    // the assignment.
    if (state == UIControlStateNormal) return &normal;
    if (state == UIControlStateSelected) return &selected;
    ZLOG_WARN("Tab bar item title attributes for control state {} are not kept", static_cast<unsigned>(state));
    return nullptr;
}

}  // namespace

UITabBarItem::Appearance& UITabBarItem::appearance() {
    // Made on first use and never destroyed, so it stays usable even while static objects are
    // being destroyed.
    static auto* proxy = new Appearance();
    return *proxy;
}

void UITabBarItem::Appearance::setTitleTextAttributesForState(const UITextAttributes& attributes,
                                                              UIControlState state) {
    if (auto* slot = slotFor(state, normal_, selected_)) *slot = attributes;
}

std::optional<UITextAttributes> UITabBarItem::Appearance::titleTextAttributesForState(UIControlState state) const {
    if (state == UIControlStateNormal) return normal_;
    if (state == UIControlStateSelected) return selected_;
    return std::nullopt;
}

void UITabBarItem::Appearance::reset() {
    normal_.reset();
    selected_.reset();
}

UITabBarItem::UITabBarItem(std::string title, std::shared_ptr<UIImage> image, std::shared_ptr<UIImage> selectedImage)
    : title_(std::move(title)), image_(std::move(image)), selectedImage_(std::move(selectedImage)) {}

// Does nothing when no bar was set or the bar is gone.
void UITabBarItem::changed() {
    if (auto bar = bar_.lock()) bar->itemDidChange();
}

void UITabBarItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void UITabBarItem::setImage(std::shared_ptr<UIImage> image) {
    image_ = std::move(image);
    changed();
}

void UITabBarItem::setSelectedImage(std::shared_ptr<UIImage> image) {
    selectedImage_ = std::move(image);
    changed();
}

// Finished images take precedence over image and selectedImage in imageToDraw, state by state.
void UITabBarItem::setFinishedSelectedImageWithFinishedUnselectedImage(std::shared_ptr<UIImage> selected,
                                                                       std::shared_ptr<UIImage> unselected) {
    finishedSelected_ = std::move(selected);
    finishedUnselected_ = std::move(unselected);
    changed();
}

void UITabBarItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

void UITabBarItem::setTitleTextAttributesForState(const UITextAttributes& attributes, UIControlState state) {
    // changed still runs when the state is ignored.
    if (auto* slot = slotFor(state, normal_, selected_)) *slot = attributes;
    changed();
}

std::optional<UITextAttributes> UITabBarItem::titleTextAttributesForState(UIControlState state) const {
    if (state == UIControlStateNormal) return normal_;
    if (state == UIControlStateSelected) return selected_;
    return std::nullopt;
}

// An attribute set without a foreground colour falls through: an item with only a normal font and
// an appearance normal colour of grey gives grey.
UIColor UITabBarItem::titleColor(bool selected, const UIColor& fallback) const {
    const auto state = selected ? UIControlStateSelected : UIControlStateNormal;
    for (const auto& attributes : {titleTextAttributesForState(state), appearance().titleTextAttributesForState(state)}) {
        if (attributes && attributes->foregroundColor) return *attributes->foregroundColor;
    }
    return fallback;
}

// Each state is chosen on its own: with only a finished selected image, the normal state still
// draws image_, tinted unless it is AlwaysOriginal. With no image at all, the result is empty.
UITabBarItem::ImageToDraw UITabBarItem::imageToDraw(bool selected) const {
    const auto& finished = selected ? finishedSelected_ : finishedUnselected_;
    if (finished) return {finished, false};
    auto image = selected && selectedImage_ ? selectedImage_ : image_;
    if (!image) return {};
    return {image, image->renderingMode() != UIImageRenderingMode::AlwaysOriginal};
}

}  // namespace UIKit

#pragma once
// A tab bar's item: a title and an image, an image for the selected state, or, in the
// older style, finished images that are drawn exactly as they are; the title's text
// attributes per state, set on the item or for every item through the appearance:
//
//   UITabBarItem::appearance().setTitleTextAttributesForState({grey}, UIControlStateNormal);
//   UITabBarItem::appearance().setTitleTextAttributesForState({theme}, UIControlStateSelected);
//
// How a tab bar draws the item's image in each state: a finished image as it is; else
// the selected image (selected state, when there is one) or the image, in its own
// colours when its rendering mode is AlwaysOriginal, otherwise its shape filled with
// the tab bar's tint (selected) or grey (normal).

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"

namespace UIKit {

class UITabBar;

// The attributes of a bar item's title; a missing one falls back.
struct UITextAttributes {
    std::optional<UIColor> foregroundColor;
    std::optional<UIFont> font;
    bool operator==(const UITextAttributes&) const = default;
};

class UITabBarItem {
public:
    // The appearance proxy of every tab bar item: what an item uses when it has no
    // setting of its own.
    class Appearance {
    public:
        // Only the normal and the selected state are kept; others are ignored (logged).
        void setTitleTextAttributesForState(const UITextAttributes& attributes, UIControlState state);
        std::optional<UITextAttributes> titleTextAttributesForState(UIControlState state) const;
        void reset();

    private:
        std::optional<UITextAttributes> normal_, selected_;
    };
    static Appearance& appearance();

    UITabBarItem(std::string title, std::shared_ptr<UIImage> image, std::shared_ptr<UIImage> selectedImage);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    const std::shared_ptr<UIImage>& selectedImage() const { return selectedImage_; }
    void setSelectedImage(std::shared_ptr<UIImage> image);
    void setFinishedSelectedImageWithFinishedUnselectedImage(std::shared_ptr<UIImage> selected,
                                                             std::shared_ptr<UIImage> unselected);
    const std::shared_ptr<UIImage>& finishedSelectedImage() const { return finishedSelected_; }
    const std::shared_ptr<UIImage>& finishedUnselectedImage() const { return finishedUnselected_; }
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Only the normal and the selected state are kept (as the appearance).
    void setTitleTextAttributesForState(const UITextAttributes& attributes, UIControlState state);
    std::optional<UITextAttributes> titleTextAttributesForState(UIControlState state) const;

    // What a tab bar draws: the title colour of a state (the item's, else the
    // appearance's, else `fallback`) and the image with whether it is tinted.
    UIColor titleColor(bool selected, const UIColor& fallback) const;
    struct ImageToDraw {
        std::shared_ptr<UIImage> image;
        bool tinted = false;
    };
    ImageToDraw imageToDraw(bool selected) const;

    // The bar showing the item, told of changes (UITabBar sets it).
    void setTabBar(std::weak_ptr<UITabBar> bar) { bar_ = std::move(bar); }

private:
    void changed();

    std::string title_;
    std::shared_ptr<UIImage> image_, selectedImage_, finishedSelected_, finishedUnselected_;
    std::optional<UITextAttributes> normal_, selected_;
    long tag_ = 0;
    bool enabled_ = true;
    std::weak_ptr<UITabBar> bar_;
};

}  // namespace UIKit

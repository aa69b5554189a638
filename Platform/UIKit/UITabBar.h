#pragma once
// A tab bar: a row of item buttons along the bottom of a tab bar controller's view,
// one of them selected. A button shows its item's image over its title (see
// UITabBarItem.h for the colours and images of each state) and is found and tapped
// through the automation interface by its title; a tap selects its item and tells
// the delegate (or, inside a tab bar controller, asks the controller).
//
// The look: the background is barTintColor, else a light grey; on the iOS 6 look
// (Foundation version 993.0 or lower), the bar's tint set on the bar or through its
// appearance is its background, as that system drew it, and a darker rounded
// selection indicator is drawn behind the selected item unless a selection indicator
// image is set (an empty image draws nothing). On later systems the indicator is
// drawn only from an image. A hairline runs along the top edge.
//
// Appearance: UITabBar::appearance() holds the tint, bar tint and selection indicator
// image that a new tab bar takes when it is made.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UITabBarItem.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UITabBar;

class UITabBarDelegate {
public:
    virtual ~UITabBarDelegate() = default;
    virtual void tabBarDidSelectItem(UITabBar& tabBar, const std::shared_ptr<UITabBarItem>& item) {
        (void)tabBar;
        (void)item;
    }
};

class UITabBar : public UIView {
public:
    static constexpr CGFloat kHeight = 49;
    static constexpr CGFloat kImageAreaHeight = 30;
    static constexpr CGFloat kTitleFontSize = 10;
    static constexpr const char* kIdentifier = "tabBar";
    static constexpr const char* kButtonIdentifier = "tabBarButton";

    class Appearance {
    public:
        void setTintColor(std::optional<UIColor> color) { tint_ = std::move(color); }
        void setBarTintColor(std::optional<UIColor> color) { barTint_ = std::move(color); }
        void setSelectionIndicatorImage(std::shared_ptr<UIImage> image) { indicator_ = std::move(image); }
        void reset();

    private:
        friend class UITabBar;
        std::optional<UIColor> tint_, barTint_;
        std::shared_ptr<UIImage> indicator_;
    };
    static Appearance& appearance();

    // Background light grey, unselected items grey.
    static UIColor defaultBarColor() { return UIColor::colorWithWhite(0.97); }
    static UIColor defaultUnselectedColor() { return UIColor::colorWithWhite(0.57); }

    UITabBar();

    const std::vector<std::shared_ptr<UITabBarItem>>& items() const { return items_; }
    // A selected item that is not among the new items is deselected.
    void setItems(std::vector<std::shared_ptr<UITabBarItem>> items, bool animated = false);
    std::shared_ptr<UITabBarItem> selectedItem() const { return selected_.lock(); }
    // Null, or an item of the bar (others are ignored, logged).
    void setSelectedItem(const std::shared_ptr<UITabBarItem>& item);

    std::shared_ptr<UITabBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UITabBarDelegate> delegate) { delegate_ = std::move(delegate); }

    // Also remembers that the bar's tint was given (the iOS 6 look's background).
    void setTintColor(std::optional<UIColor> color);
    const std::optional<UIColor>& barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<UIColor> color);
    const std::shared_ptr<UIImage>& selectionIndicatorImage() const { return indicator_; }
    void setSelectionIndicatorImage(std::shared_ptr<UIImage> image);

    // The colour the background is drawn in.
    UIColor barBackgroundColor() const;
    // Whether an indicator is drawn behind the selected item, and where (bar coordinates).
    bool drawsSelectionIndicator() const;
    CGRect frameForItem(std::size_t index) const;
    // The button showing the item (after layout), or null.
    std::shared_ptr<UIControl> buttonForItem(const std::shared_ptr<UITabBarItem>& item) const;

    // For the tab bar controller: decides what a tap on an item does in place of
    // selecting it and telling the delegate.
    void setItemTapHandler(std::function<void(const std::shared_ptr<UITabBarItem>&)> handler) {
        tapHandler_ = std::move(handler);
    }

    // An item changed (UITabBarItem calls it).
    void itemDidChange();

    void layoutSubviews() override;
    void drawRect(const CGRect& rect) override;

private:
    friend class UITabBarButton;
    void itemTapped(const std::shared_ptr<UITabBarItem>& item);
    void rebuildButtons();
    static bool iOS6Look();

    std::vector<std::shared_ptr<UITabBarItem>> items_;
    std::vector<std::shared_ptr<UIControl>> buttons_;
    std::weak_ptr<UITabBarItem> selected_;
    std::weak_ptr<UITabBarDelegate> delegate_;
    std::optional<UIColor> barTint_;
    std::optional<UIColor> givenTint_;
    std::shared_ptr<UIImage> indicator_;
    std::function<void(const std::shared_ptr<UITabBarItem>&)> tapHandler_;
};

}  // namespace UIKit

#pragma once
// The bar at the top of a navigation controller: the top item's title (or title
// view) in the middle, its right item on the right, and on the left its left item or,
// when there is an item below it, a back button titled with that item's back title
// (its back item's title, else its title, else "Back"). The buttons and the title
// label are ordinary subviews, so the automation interface finds and taps them; the
// back button's accessibility identifier is kBackButtonIdentifier and the title
// label's kTitleIdentifier.
//
// Its background: the background image for the default metrics when one is set
// (an empty image makes the bar transparent), else the bar tint colour, else (on
// iOS 6 profiles) the tint colour, else near-black for the black style and near-white
// for the default style. Bar button titles take the bar's tint colour; on iOS 6
// profiles the buttons are bordered instead (UIBarButton): white titles on plates a
// shade darker than the bar, the back button's plate pointed at its left end.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UIButton;
class UILabel;
class UINavigationItem;

enum class UIBarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };
enum class UIBarMetrics { Default = 0, Compact = 1 };

struct UINavigationBarTitleTextAttributes {
    std::optional<UIColor> textColor;
    std::optional<UIFont> font;
};

class UINavigationBar : public UIView {
public:
    static constexpr CGFloat kHeight = 44;
    static constexpr const char* kBackButtonIdentifier = "navigation.back";
    static constexpr const char* kTitleIdentifier = "navigation.title";
    static constexpr const char* kDefaultBackTitle = "Back";

    UINavigationBar();

    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);
    const std::optional<UIColor>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<UIColor> color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }
    std::shared_ptr<UIImage> backgroundImageForBarMetrics(UIBarMetrics metrics) const;
    void setBackgroundImage(std::shared_ptr<UIImage> image, UIBarMetrics metrics);
    const std::shared_ptr<UIImage>& shadowImage() const { return shadowImage_; }
    void setShadowImage(std::shared_ptr<UIImage> image) { shadowImage_ = std::move(image); }
    const UINavigationBarTitleTextAttributes& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(const UINavigationBarTitleTextAttributes& attributes);

    // The items, bottom to top (set by the navigation controller).
    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UINavigationItem>> items);
    std::shared_ptr<UINavigationItem> topItem() const;
    std::shared_ptr<UINavigationItem> backItem() const;
    // What the back button does (the navigation controller pops).
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    std::shared_ptr<UILabel> titleLabel() const { return titleLabel_; }
    std::shared_ptr<UIBarButton> backButton() const { return backButton_; }
    // The background drawn now, or none (transparent).
    std::optional<UIColor> effectiveBackgroundColor() const;

    void layoutSubviews() override;
    void drawRect(const CGRect& rect) override;

private:
    void rebuild();
    std::vector<unsigned long> signature() const;

    UIBarStyle barStyle_ = UIBarStyle::Default;
    std::optional<UIColor> barTintColor_;
    bool translucent_ = true;
    std::map<UIBarMetrics, std::shared_ptr<UIImage>> backgroundImages_;
    std::shared_ptr<UIImage> shadowImage_;
    UINavigationBarTitleTextAttributes titleAttributes_;
    std::vector<std::shared_ptr<UINavigationItem>> items_;
    std::function<void()> backAction_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIBarButton> backButton_;
    std::vector<std::shared_ptr<UIView>> shown_;  // views of the current items
    std::vector<unsigned long> builtSignature_;
    std::shared_ptr<UIView> leftView_, rightView_, titleView_;
    bool backButtonWired_ = false;
};

}  // namespace UIKit

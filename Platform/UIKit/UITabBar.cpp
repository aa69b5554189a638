/*
 * Lays out and draws a tab bar that splits its width equally among its items, one button subview
 * per item, rebuilt whenever the items change. Buttons hold the bar and their items only weakly;
 * their tap actions call itemTapped, which either goes to a custom handler or selects the item and
 * tells the delegate. The shared appearance proxy sets tint, bar tint and indicator image when a
 * bar is constructed. Colors and the selection indicator depend on whether the device runs the
 * older look, checked each time they are drawn.
 */
#include "Platform/UIKit/UITabBar.h"

#include <cairo.h>

#include <algorithm>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UIBezierPath.h"

namespace UIKit {

namespace {

constexpr CGFloat kImageTop = 4;
constexpr CGFloat kTitleTop = 35;
constexpr CGFloat kTitleHeight = 12;
constexpr CGFloat kHairlineWidth = 0.5;
constexpr CGFloat kIndicatorInset = 2;
constexpr CGFloat kIndicatorCornerRadius = 4;
const UIColor kHairlineColor = UIColor::colorWithWhite(0.7);
// The iOS 6 look's default selection indicator: a darker patch behind the item.
const UIColor kDefaultIndicatorColor = UIColor::blackColor().colorWithAlphaComponent(0.15);

// The image's shape filled with `color`, scaled into `rect`.
void drawTemplate(CGContext& context, const CGRect& rect, const UIImage& image, const UIColor& color) {
    // An image without a bitmap, or with zero width or height, draws nothing; this also keeps the
    // scale below from dividing by zero.
    const auto& bitmap = image.CGImage();
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0) return;
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    cairo_translate(cr, rect.minX(), rect.minY());
    // Scales the bitmap's pixel size to the rectangle, so the whole image fills `rect`.
    cairo_scale(cr, rect.width() / bitmap->width(), rect.height() / bitmap->height());
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
    // Only the bitmap's alpha is used: the solid color shows wherever the image is opaque.
    cairo_mask_surface(cr, bitmap->surface(), 0, 0);
    cairo_restore(cr);
}

}  // namespace

// One item's button: its image over its title, selected with its item.
class UITabBarButton : public UIControl {
public:
    // The bar is held weakly because the bar owns this button as a subview; a strong pointer would
    // keep both alive.
    UITabBarButton(std::weak_ptr<UITabBar> bar, std::shared_ptr<UITabBarItem> item)
        : bar_(std::move(bar)), item_(std::move(item)) {
        setAccessibilityIdentifier(UITabBar::kButtonIdentifier);
        setOpaque(false);
    }

    const std::shared_ptr<UITabBarItem>& item() const { return item_; }

    std::optional<std::string> displayedText() const override { return item_->title(); }

    void drawRect(const CGRect&) override {
        auto bar = bar_.lock();
        CGContext* context = UIGraphicsGetCurrentContext();
        if (!bar || !context) return;
        const bool selected = isSelected();
        // The older look always selects with the system tint; otherwise the bar's own tint is
        // used.
        const UIColor selectedTint = bar->iOS6Look() ? UIColor::systemTintColor() : bar->tintColor();
        const CGRect b = bounds();
        if (auto [image, tinted] = item_->imageToDraw(selected); image) {
            CGSize size = image->size();
            // Images taller than the image area are scaled down keeping their aspect ratio, then
            // narrowed again if still wider than the button; an image twice the area height
            // becomes half its size.
            if (size.height > UITabBar::kImageAreaHeight) {
                size = {size.width * UITabBar::kImageAreaHeight / size.height, UITabBar::kImageAreaHeight};
            }
            if (size.width > b.width()) size = {b.width(), size.height * b.width() / size.width};
            // Centered horizontally in the button and vertically within the image area below
            // kImageTop.
            const CGRect rect = CGRectMake(b.midX() - size.width / 2,
                                           kImageTop + (UITabBar::kImageAreaHeight - size.height) / 2, size.width,
                                           size.height);
            if (tinted) {
                drawTemplate(*context, rect, *image, selected ? selectedTint : UITabBar::defaultUnselectedColor());
            } else {
                context->drawImage(rect, *image);
            }
        }
        if (!item_->title().empty()) {
            // The item may supply its own title color; the selection color is only the fallback.
            const UIColor color = item_->titleColor(selected, selected ? selectedTint : UITabBar::defaultUnselectedColor());
            context->drawText(item_->title(), CGRectMake(0, kTitleTop, b.width(), kTitleHeight),
                              UIFont::systemFontOfSize(UITabBar::kTitleFontSize), color, NSTextAlignment::Center);
        }
    }

private:
    std::weak_ptr<UITabBar> bar_;
    std::shared_ptr<UITabBarItem> item_;
};

UITabBar::Appearance& UITabBar::appearance() {
    // Allocated once and never deleted, so the proxy stays valid until the process ends.
    static auto* proxy = new Appearance();
    return *proxy;
}

void UITabBar::Appearance::reset() {
    tint_.reset();
    barTint_.reset();
    indicator_.reset();
}

// Appearance values are copied only here, so changing the proxy later does not affect existing
// bars; tint goes through setTintColor so givenTint_ is recorded too.
UITabBar::UITabBar() : UIView(CGRectMake(0, 0, 320, kHeight)) {
    setAccessibilityIdentifier(kIdentifier);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    const auto& proxy = appearance();
    if (proxy.tint_) setTintColor(proxy.tint_);
    barTint_ = proxy.barTint_;
    indicator_ = proxy.indicator_;
}

bool UITabBar::iOS6Look() {
    return Foundation::Device::current().foundationVersion <= Foundation::Device::kFoundationVersionIOS6;
}

void UITabBar::setItems(std::vector<std::shared_ptr<UITabBarItem>> items, bool) {
    // Null items are dropped, and old items are detached before new ones are attached, so an item
    // on both lists ends up attached to this bar.
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    for (const auto& old : items_) old->setTabBar({});
    items_ = std::move(items);
    std::weak_ptr<UITabBar> me = sharedAs<UITabBar>();
    for (const auto& item : items_) item->setTabBar(me);
    // The selection is cleared if its item is not among the new items.
    if (auto selected = selectedItem(); selected && std::find(items_.begin(), items_.end(), selected) == items_.end()) {
        selected_.reset();
    }
    rebuildButtons();
}

void UITabBar::setSelectedItem(const std::shared_ptr<UITabBarItem>& item) {
    // A null item clears the selection; an item not on the bar is refused with a warning and
    // changes nothing.
    if (item && std::find(items_.begin(), items_.end(), item) == items_.end()) {
        ZLOG_WARN("Tab bar item '{}' is not on the bar; the selection stays", item->title());
        return;
    }
    selected_ = item;
    for (const auto& button : buttons_) {
        // The cast holds because buttons_ is filled only by rebuildButtons, which creates
        // UITabBarButton objects.
        button->setSelected(static_cast<UITabBarButton&>(*button).item() == item);
        button->setNeedsDisplay();
    }
    setNeedsDisplay();
}

void UITabBar::setTintColor(std::optional<UIColor> color) {
    // The explicitly given tint is remembered apart from the view's tint, because the older look
    // uses it as the bar background.
    givenTint_ = color;
    UIView::setTintColor(std::move(color));
    itemDidChange();
}

void UITabBar::setBarTintColor(std::optional<UIColor> color) {
    barTint_ = std::move(color);
    setNeedsDisplay();
}

void UITabBar::setSelectionIndicatorImage(std::shared_ptr<UIImage> image) {
    indicator_ = std::move(image);
    setNeedsDisplay();
}

// Precedence: bar tint, then the given tint in the older look only, then the default bar color.
UIColor UITabBar::barBackgroundColor() const {
    if (barTint_) return *barTint_;
    if (iOS6Look() && givenTint_) return *givenTint_;
    return defaultBarColor();
}

// A custom indicator image without a bitmap means no indicator at all, not the default patch.
bool UITabBar::drawsSelectionIndicator() const {
    if (!selectedItem()) return false;
    if (indicator_) return indicator_->CGImage() != nullptr;
    return iOS6Look();
}

CGRect UITabBar::frameForItem(std::size_t index) const {
    // Each item gets an equal slice: a 320-point bar with 4 items gives 80-point slices, item 2
    // starting at x 160; an index out of range gives an empty rectangle.
    if (items_.empty() || index >= items_.size()) return {};
    const CGRect b = bounds();
    const CGFloat width = b.width() / static_cast<CGFloat>(items_.size());
    return CGRectMake(b.minX() + width * static_cast<CGFloat>(index), b.minY(), width, b.height());
}

std::shared_ptr<UIControl> UITabBar::buttonForItem(const std::shared_ptr<UITabBarItem>& item) const {
    for (const auto& button : buttons_) {
        if (static_cast<UITabBarButton&>(*button).item() == item) return button;
    }
    return nullptr;
}

void UITabBar::rebuildButtons() {
    // All buttons are removed and made anew, so each one's enabled and selected state comes from
    // the current items.
    for (const auto& button : buttons_) button->removeFromSuperview();
    buttons_.clear();
    std::weak_ptr<UITabBar> me = sharedAs<UITabBar>();
    const auto selected = selectedItem();
    for (const auto& item : items_) {
        auto button = std::make_shared<UITabBarButton>(me, item);
        button->setSelected(item == selected);
        button->setEnabled(item->isEnabled());
        // The action captures weak pointers, so a button's target keeps neither the bar nor its
        // item alive, and a tap after either is gone does nothing.
        std::weak_ptr<UITabBarItem> weakItem = item;
        button->addTarget(
            nullptr,
            [me, weakItem](UIControl&) {
                auto bar = me.lock();
                auto tapped = weakItem.lock();
                if (bar && tapped) bar->itemTapped(tapped);
            },
            UIControlEventTouchUpInside);
        addSubview(button);
        buttons_.push_back(button);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void UITabBar::itemDidChange() {
    for (const auto& button : buttons_) {
        button->setEnabled(static_cast<UITabBarButton&>(*button).item()->isEnabled());
        button->setNeedsDisplay();
    }
    setNeedsLayout();
}

void UITabBar::itemTapped(const std::shared_ptr<UITabBarItem>& item) {
    if (tapHandler_) {
        // The handler is copied before the call so it stays alive even if it replaces tapHandler_;
        // a handler takes over fully, with no selection change and no delegate call.
        auto handler = tapHandler_;
        handler(item);
        return;
    }
    // The selection is updated before the delegate is told, so the delegate sees the new selected
    // item.
    setSelectedItem(item);
    if (auto d = delegate()) d->tabBarDidSelectItem(*this, item);
}

void UITabBar::layoutSubviews() {
    // Button i gets slice i, so the buttons track the bar's current bounds.
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setFrame(frameForItem(i));
}

void UITabBar::drawRect(const CGRect&) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    context->setFillColor(barBackgroundColor());
    context->fillRect(b);
    if (drawsSelectionIndicator()) {
        const auto selected = selectedItem();
        // drawsSelectionIndicator has already ensured there is a selection; its position in items_
        // picks the slice to highlight.
        const auto index = static_cast<std::size_t>(std::find(items_.begin(), items_.end(), selected) - items_.begin());
        const CGRect frame = frameForItem(index);
        if (indicator_) {
            context->drawImage(frame, *indicator_);
        } else {
            context->setFillColor(kDefaultIndicatorColor);
            context->fillPath(UIBezierPath::bezierPathWithRoundedRect(frame.insetBy(kIndicatorInset, kIndicatorInset),
                                                                       kIndicatorCornerRadius));
        }
    }
    context->setFillColor(kHairlineColor);
    // A half-point hairline across the top edge, drawn last so it lies over the background and
    // indicator.
    context->fillRect(CGRectMake(b.minX(), b.minY(), b.width(), kHairlineWidth));
}

}  // namespace UIKit

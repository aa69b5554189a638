/*
 * Lays out and draws the navigation bar from its stack of items. layoutSubviews compares a
 * signature of the items and bar style with the one last built, and calls rebuild only when it
 * differs. rebuild picks the left view (the top item's left button or the shared back button), the
 * right view and the title view, and adds them as subviews. Every layout pass then restyles the
 * title label, sets plate colours on iOS 6 profiles, and places the buttons at the edges with the
 * title between them. drawRect fills the background from an image or effectiveBackgroundColor.
 */
#include "Platform/UIKit/UINavigationBar.h"

#include <algorithm>
#include <cstdint>

#include "Platform/Foundation/Device.h"
#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationItem.h"

namespace UIKit {

namespace {
// Profiles at or below the iOS 6 foundation version count as iOS 6.
bool isIOS6() { return Foundation::Device::current().foundationVersion <= Foundation::Device::kFoundationVersionIOS6; }

const UIColor kBlackBarColor{0.08, 0.08, 0.08, 1};
const UIColor kDefaultBarColor{0.97, 0.97, 0.97, 1};
const UIColor kBarShadowColor{0.70, 0.70, 0.70, 1};
constexpr CGFloat kSideMargin = 8;
constexpr CGFloat kButtonHeight = 30;
constexpr CGFloat kMinimumButtonWidth = 44;
constexpr CGFloat kTitleFontSize = 17;
}  // namespace

UINavigationBar::UINavigationBar() {
    // The title label and back button are made once and reused for every top item; rebuild only
    // retitles them.
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(kTitleFontSize));
    titleLabel_->setTextAlignment(NSTextAlignment::Center);
    titleLabel_->setAccessibilityIdentifier(kTitleIdentifier);
    backButton_ = std::make_shared<UIBarButton>(UIBarButton::Shape::Back);
    backButton_->setAccessibilityIdentifier(kBackButtonIdentifier);
}

void UINavigationBar::setBarStyle(UIBarStyle style) {
    barStyle_ = style;
    setNeedsDisplay();
    setNeedsLayout();
}

void UINavigationBar::setBarTintColor(std::optional<UIColor> color) {
    barTintColor_ = std::move(color);
    setNeedsDisplay();
}

std::shared_ptr<UIImage> UINavigationBar::backgroundImageForBarMetrics(UIBarMetrics metrics) const {
    auto it = backgroundImages_.find(metrics);
    return it == backgroundImages_.end() ? nullptr : it->second;
}

void UINavigationBar::setBackgroundImage(std::shared_ptr<UIImage> image, UIBarMetrics metrics) {
    if (image) {
        backgroundImages_[metrics] = std::move(image);
    } else {
        backgroundImages_.erase(metrics);
    }
    setNeedsDisplay();
}

void UINavigationBar::setTitleTextAttributes(const UINavigationBarTitleTextAttributes& attributes) {
    titleAttributes_ = attributes;
    setNeedsLayout();
}

void UINavigationBar::setItems(std::vector<std::shared_ptr<UINavigationItem>> items) {
    items_ = std::move(items);
    auto me = sharedAs<UINavigationBar>();
    for (auto& item : items_) item->setBar(me);
    setNeedsLayout();
}

std::shared_ptr<UINavigationItem> UINavigationBar::topItem() const { return items_.empty() ? nullptr : items_.back(); }

std::shared_ptr<UINavigationItem> UINavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

// The signature holds item addresses with their version counters, then the bar style. A new,
// removed, reordered or changed item, or a style change, alters it. Title attributes are left out
// because every layout pass applies them anyway.
std::vector<unsigned long> UINavigationBar::signature() const {
    std::vector<unsigned long> sig;
    for (const auto& item : items_) {
        sig.push_back(reinterpret_cast<std::uintptr_t>(item.get()));
        sig.push_back(item->version());
    }
    sig.push_back(static_cast<unsigned long>(barStyle_));
    return sig;
}

void UINavigationBar::rebuild() {
    // The target is added once, on the first rebuild. It holds the bar weakly, so the button,
    // which the bar owns, does not keep the bar alive.
    if (!backButtonWired_) {
        std::weak_ptr<UINavigationBar> weakSelf = sharedAs<UINavigationBar>();
        backButton_->addTarget(
            nullptr,
            [weakSelf](UIControl&) {
                auto bar = weakSelf.lock();
                if (!bar || !bar->backAction_) return;
                // The action is copied before it runs, so it stays alive even if running it
                // replaces backAction_.
                auto action = bar->backAction_;
                action();
            },
            UIControlEventTouchUpInside);
        backButtonWired_ = true;
    }
    // shown_ lists exactly the views this bar added for the previous top item, so only those are
    // removed.
    for (auto& v : shown_) v->removeFromSuperview();
    shown_.clear();
    leftView_.reset();
    rightView_.reset();
    titleView_.reset();
    auto top = topItem();
    if (!top) return;
    auto back = backItem();
    if (top->leftBarButtonItem()) {
        leftView_ = top->leftBarButtonItem()->view();
    } else if (back && !top->hidesBackButton()) {
        std::string title = back->title();
        if (back->backBarButtonItem()) title = back->backBarButtonItem()->title();
        // The back button's title is the back item's backBarButtonItem title, else its own title,
        // else kDefaultBackTitle. A backBarButtonItem with an empty title gives "Back" even when
        // the item has a title.
        if (title.empty()) title = kDefaultBackTitle;
        backButton_->setTitle(title, UIControlStateNormal);
        backButton_->titleLabel()->setFont(UIFont::systemFontOfSize(UIFont::kSystemFontSize));
        leftView_ = backButton_;
    }
    if (top->rightBarButtonItem()) rightView_ = top->rightBarButtonItem()->view();
    if (top->titleView()) {
        titleView_ = top->titleView();
    } else {
        titleLabel_->setText(top->title());
        titleView_ = titleLabel_;
    }
    // The title is added first, then the left and right views; empty slots are skipped.
    for (auto& v : {titleView_, leftView_, rightView_}) {
        if (!v) continue;
        addSubview(v);
        shown_.push_back(v);
    }
}

void UINavigationBar::layoutSubviews() {
    const auto sig = signature();
    if (sig != builtSignature_) {
        builtSignature_ = sig;
        rebuild();
    }
    // This runs on every pass, not only on rebuild, so style and attribute changes reach the label
    // without a new signature.
    UIColor titleColor = barStyle_ == UIBarStyle::Default ? UIColor::blackColor() : UIColor::whiteColor();
    if (titleAttributes_.textColor) titleColor = *titleAttributes_.textColor;
    titleLabel_->setTextColor(titleColor);
    titleLabel_->setFont(titleAttributes_.font.value_or(UIFont::boldSystemFontOfSize(kTitleFontSize)));

    // iOS 6 bar buttons are bordered: plates a shade darker than the bar.
    std::optional<UIColor> plate;
    // When a background image is set there is no bar colour, so the tint picks the plate. Off iOS
    // 6 the plate is cleared.
    if (isIOS6()) plate = UIBarButton::plateColorForBar(effectiveBackgroundColor().value_or(tintColor()));
    for (const auto& v : {leftView_, rightView_}) {
        if (auto button = std::dynamic_pointer_cast<UIBarButton>(v)) button->setPlateColor(plate);
    }

    const CGRect b = bounds();
    auto placeButton = [&](const std::shared_ptr<UIView>& v, bool left) -> CGFloat {
        if (!v) return 0;
        CGSize s = v->sizeThatFits(b.size);
        // Buttons get a fixed 30-point height and at least 44 points of width; other views keep
        // their fitting size.
        if (std::dynamic_pointer_cast<UIButton>(v)) s = {std::max(kMinimumButtonWidth, s.width), kButtonHeight};
        const CGFloat x = left ? b.minX() + kSideMargin : b.maxX() - kSideMargin - s.width;
        v->setFrame(CGRectMake(x, b.midY() - s.height / 2, s.width, s.height));
        // Returns the width used from the bar's edge, including the margin; e.g. a 60-wide button
        // uses 68.
        return s.width + kSideMargin;
    };
    const CGFloat leftUsed = placeButton(leftView_, true);
    const CGFloat rightUsed = placeButton(rightView_, false);
    if (titleView_) {
        // Centred on the bar when it fits there, else in the room between the buttons.
        const CGFloat side = std::max(leftUsed, rightUsed) + kSideMargin;
        // The title gets equal room on both sides of the centre, measured from the wider button.
        // E.g. a 320-wide bar with left 68 and right 0 gives side 76 and a centred width of 168.
        const CGFloat centred = std::max(0.0, b.width() - 2 * side);
        // The fallback room runs from the left button to the right one: 76 to 312 in that example,
        // 236 wide.
        const CGFloat roomLeft = b.minX() + leftUsed + kSideMargin, roomRight = b.maxX() - rightUsed - kSideMargin;
        CGSize s = titleView_->sizeThatFits(b.size);
        // The title label spans the bar's full height with its text centred vertically; a custom
        // title view keeps its own height, capped at the bar's.
        const CGFloat h = titleView_ == titleLabel_ ? b.height() : std::min(b.height(), s.height);
        if (s.width <= centred) {
            titleView_->setFrame(CGRectMake(b.midX() - s.width / 2, b.midY() - h / 2, s.width, h));
        } else {
            const CGFloat room = std::max(0.0, roomRight - roomLeft);
            const CGFloat w = std::min(room, s.width);
            // Wider than even that room: the title is cut to the room and centred within it.
            titleView_->setFrame(CGRectMake(roomLeft + (room - w) / 2, b.midY() - h / 2, w, h));
        }
    }
}

std::optional<UIColor> UINavigationBar::effectiveBackgroundColor() const {
    // A background image for the default metrics means no colour fill, even when the image is
    // empty.
    if (backgroundImageForBarMetrics(UIBarMetrics::Default)) return std::nullopt;
    if (barTintColor_) return barTintColor_;
    if (isIOS6()) {
        const UIColor tint = tintColor();
        // On iOS 6 profiles a tint other than the system tint colours the bar.
        if (tint != UIColor::systemTintColor()) return tint;
    }
    return barStyle_ == UIBarStyle::Default ? kDefaultBarColor : kBlackBarColor;
}

void UINavigationBar::drawRect(const CGRect&) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect b = bounds();
    // The bar's background reaches up under the status bar when it sits just below it.
    const CGFloat top = frame().origin.y;
    // When the frame's top is above 0 and no more than the status bar height, the fill starts that
    // far above the bounds. The strip above the bar then gets the same background.
    const CGRect area = top > 0 && top <= UIApplication::kStatusBarHeight
                            ? CGRectMake(b.minX(), b.minY() - top, b.width(), b.height() + top)
                            : b;
    if (auto image = backgroundImageForBarMetrics(UIBarMetrics::Default)) {
        // The image replaces both the colour fill and the bottom line.
        ctx->drawImage(area, *image);
        return;
    }
    if (auto color = effectiveBackgroundColor()) {
        ctx->setFillColor(*color);
        ctx->fillRect(area);
    }
    ctx->setFillColor(kBarShadowColor);
    // A half-point line along the bottom edge.
    ctx->fillRect(CGRectMake(b.minX(), b.maxY() - 0.5, b.width(), 0.5));
}

}  // namespace UIKit

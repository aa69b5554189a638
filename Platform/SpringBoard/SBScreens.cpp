/*
 * Builds the home screen's windows as plain views tagged with accessibility identifiers: paged
 * icon grids over a dock, app placeholder and picture screens, the switcher's card grid, the
 * status bar strip and the lock screen. Every size comes from the main screen's bounds at the time
 * of the call, and homeLayout is the one place the icon grid is computed, so makeHomeWindow,
 * dockCapacity and iconsPerHomePage agree. Later calls find pages, dots and pictures again only
 * through their identifiers and tags. showHomePage, homePageOfIcon and showAppPicture therefore
 * work on any window built by the matching make function.
 */
#include "Platform/SpringBoard/SBScreens.h"

#include <algorithm>
#include <cmath>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/SpringBoard/SBDevice.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

namespace SpringBoard {
namespace {

using UIKit::CGRectMake;

constexpr double kIconNameHeight = 16;
constexpr double kIconNameGap = 4;
constexpr double kIconRowHeight = 96;
constexpr double kIconMinSpacing = 16;
constexpr double kHomeTopMargin = 18;
constexpr double kDockHeight = 96;
constexpr double kDockIconTop = 8;
constexpr double kDockAlpha = 0.25;
constexpr double kPageDotsHeight = 20;
constexpr double kPageDotSide = 7;
constexpr double kPageDotGap = 9;
constexpr double kOtherPageDotAlpha = 0.4;
constexpr double kNameFontSize = 12;
constexpr double kAppNameFontSize = 24;
constexpr double kAppIconTop = 0.3;   // of the screen's height
constexpr double kCardGap = 16;
constexpr double kCardNameHeight = 20;
constexpr double kStatusFontSize = 12;
constexpr double kStatusSideWidth = 0.3;  // of the screen's width
constexpr double kLockFontSize = 28;
constexpr const char* kLockedText = "Locked";
constexpr double kPlaceholderGrey = 0.75;

UIKit::CGRect screenBounds() { return UIKit::UIScreen::mainScreen()->bounds(); }

// Where the home screen's icons go on this screen.
struct HomeLayout {
    // At least one, however narrow the screen.
    std::size_t columns;
    double spacing;     // between the page's columns, and at either side
    double top;         // of the first row
    double dockTop;     // the pages end here
    // Rows times columns, so at least one icon per page.
    std::size_t perPage;
    std::size_t dockCount;
};

// Fits as many columns as leave at least kIconMinSpacing around each icon, then spreads the slack
// evenly. For a width of 320: floor((320-16)/76) = 4 columns and spacing (320-240)/5 = 16. The
// rows fill the space from below the status bar down to the page dots. For example, 380 points
// gives floor(380/96) = 3 rows, so 12 icons per page.
HomeLayout homeLayout() {
    const UIKit::CGRect bounds = screenBounds();
    HomeLayout layout{};
    const double width = bounds.width();
    layout.columns = static_cast<std::size_t>(
        std::max(1.0, std::floor((width - kIconMinSpacing) / (SBScreens::kIconSide + kIconMinSpacing))));
    layout.spacing = (width - static_cast<double>(layout.columns) * SBScreens::kIconSide) /
                     static_cast<double>(layout.columns + 1);
    layout.top = UIKit::UIApplication::kStatusBarHeight + kHomeTopMargin;
    layout.dockTop = bounds.height() - kDockHeight;
    const double rowsSpace = layout.dockTop - kPageDotsHeight - layout.top;
    const auto rows = static_cast<std::size_t>(std::max(1.0, std::floor(rowsSpace / kIconRowHeight)));
    layout.perPage = rows * layout.columns;
    // The dock never holds more icons than one row of the page grid.
    layout.dockCount = std::min(SBScreens::kDockCapacity, layout.columns);
    return layout;
}

bool isHomePage(const UIKit::UIView& view) {
    // A starts-with test on the identifier, which matches every page whatever its number.
    return view.accessibilityIdentifier().rfind(SBScreens::kHomePageIdPrefix, 0) == 0;
}

std::shared_ptr<UIKit::UILabel> makeLabel(const UIKit::CGRect& frame, const std::string& text, double fontSize,
                                          UIKit::UIColor color) {
    auto label = std::make_shared<UIKit::UILabel>(frame);
    label->setText(text);
    label->setFont(UIKit::UIFont::systemFontOfSize(fontSize));
    label->setTextColor(color);
    label->setTextAlignment(UIKit::NSTextAlignment::Center);
    // Every label is centred, so names and status texts stay centred in whatever frame they get.
    return label;
}

// An icon's button at (x, y) in `parent`, with the app's name under it.
void addIcon(UIKit::UIView& parent, const SBScreens::Icon& icon, double x, double y, double spacing) {
    // The button and its label are added straight to `parent`, so an icon is a direct subview of
    // its page or of the dock, which is where homePageOfIcon looks.
    auto button = std::make_shared<UIKit::UIButton>(UIKit::UIButtonType::Custom);
    button->setFrame(CGRectMake(x, y, SBScreens::kIconSide, SBScreens::kIconSide));
    button->setImage(icon.image, UIKit::UIControlStateNormal);
    button->setAccessibilityIdentifier(SBDevice::kIconIdPrefix + icon.bundleId);
    if (icon.onTap) {
        // The callback is copied into the closure, so the button keeps working after the Icon
        // vector is gone. With no callback the button has no action.
        auto onTap = icon.onTap;
        button->addTarget(nullptr, [onTap](UIKit::UIControl&) { onTap(); }, UIKit::UIControlEventTouchUpInside);
    }
    parent.addSubview(button);
    // The name is `spacing` wider than the icon and centred under it, so a long name can reach
    // halfway into the gap on each side.
    parent.addSubview(makeLabel(CGRectMake(x - spacing / 2, y + SBScreens::kIconSide + kIconNameGap,
                                           SBScreens::kIconSide + spacing, kIconNameHeight),
                                icon.name, kNameFontSize, UIKit::UIColor::whiteColor()));
}

}  // namespace

std::shared_ptr<UIKit::UIWindow> SBScreens::makeHomeWindow(const std::vector<Icon>& icons) {
    const UIKit::CGRect bounds = screenBounds();
    auto window = std::make_shared<UIKit::UIWindow>(bounds);
    window->setWindowLevel(UIKit::UIWindowLevelNormal);
    window->setBackgroundColor(UIKit::UIColor::colorWithRed(0.12, 0.26, 0.45));
    const HomeLayout layout = homeLayout();
    // The first icons go to the dock and the rest go to pages. For example, 30 icons with a dock
    // of 4 and 12 per page leave 26 for the pages, and (26+11)/12 = 3 pages. With no page icons
    // there is still one empty page.
    const std::size_t inDock = std::min(icons.size(), layout.dockCount);
    const std::size_t onPages = icons.size() - inDock;
    const std::size_t pageCount = std::max<std::size_t>(1, (onPages + layout.perPage - 1) / layout.perPage);

    for (std::size_t page = 0; page < pageCount; ++page) {
        // Every page covers the same area above the dock. Pages are switched by hiding, not by
        // moving.
        auto pageView = std::make_shared<UIKit::UIView>(CGRectMake(0, 0, bounds.width(), layout.dockTop));
        // The tag holds the zero-based page index that showHomePage and shownHomePage compare
        // against. The identifier carries the one-based number.
        pageView->setTag(static_cast<long>(page));
        pageView->setAccessibilityIdentifier(kHomePageIdPrefix + std::to_string(page + 1));
        pageView->setHidden(page != 0);
        // Page icons start after the dock's share of the list.
        const std::size_t first = inDock + page * layout.perPage;
        const std::size_t end = std::min(icons.size(), first + layout.perPage);
        for (std::size_t i = first; i < end; ++i) {
            // Slot order fills rows left to right and then moves down. With 4 columns, slot 5 is
            // column 1 of row 1.
            const std::size_t slot = i - first;
            const double x = layout.spacing + static_cast<double>(slot % layout.columns) * (kIconSide + layout.spacing);
            const double y = layout.top + static_cast<double>(slot / layout.columns) * kIconRowHeight;
            addIcon(*pageView, icons[i], x, y, layout.spacing);
        }
        window->addSubview(pageView);
    }

    auto dock = std::make_shared<UIKit::UIView>(CGRectMake(0, layout.dockTop, bounds.width(), kDockHeight));
    dock->setAccessibilityIdentifier(kDockId);
    dock->setBackgroundColor(UIKit::UIColor::colorWithWhite(1, kDockAlpha));
    // The dock's icons are spread evenly over its width.
    const double dockSpacing = (bounds.width() - static_cast<double>(inDock) * kIconSide) / static_cast<double>(inDock + 1);
    for (std::size_t i = 0; i < inDock; ++i) {
        addIcon(*dock, icons[i], dockSpacing + static_cast<double>(i) * (kIconSide + dockSpacing), kDockIconTop,
                dockSpacing);
    }
    window->addSubview(dock);

    if (pageCount > 1) {
        // The row is only as wide as its dots: 3 pages give 3*16-9 = 39 points. It is centred in
        // the band just above the dock.
        const double width = static_cast<double>(pageCount) * (kPageDotSide + kPageDotGap) - kPageDotGap;
        auto dots = std::make_shared<UIKit::UIView>(
            CGRectMake((bounds.width() - width) / 2, layout.dockTop - kPageDotsHeight, width, kPageDotsHeight));
        dots->setAccessibilityIdentifier(kPageDotsId);
        for (std::size_t page = 0; page < pageCount; ++page) {
            auto dot = std::make_shared<UIKit::UIView>(CGRectMake(static_cast<double>(page) * (kPageDotSide + kPageDotGap),
                                                                  (kPageDotsHeight - kPageDotSide) / 2, kPageDotSide,
                                                                  kPageDotSide));
            // Dots carry their page index as a tag, and showHomePage colours them by it. They have
            // no colour until that call.
            dot->setTag(static_cast<long>(page));
            dot->layer()->setCornerRadius(kPageDotSide / 2);
            dots->addSubview(dot);
        }
        window->addSubview(dots);
    }
    // Hides every page but the first and colours the dots. Without this call the dots would keep
    // their default colour.
    showHomePage(*window, 0);
    return window;
}

std::size_t SBScreens::homePageCount(const UIKit::UIWindow& home) {
    std::size_t count = 0;
    for (const auto& view : home.subviews()) count += isHomePage(*view) ? 1 : 0;
    // A window without page views still reports one page, so page 0 always passes the range check
    // in showHomePage.
    return std::max<std::size_t>(1, count);
}

std::size_t SBScreens::shownHomePage(const UIKit::UIWindow& home) {
    for (const auto& view : home.subviews()) {
        // Returns the tag of the first visible page view. It falls back to 0 when none is visible,
        // for example on a window that is not a home window.
        if (isHomePage(*view) && !view->isHidden()) return static_cast<std::size_t>(view->tag());
    }
    return 0;
}

bool SBScreens::showHomePage(UIKit::UIWindow& home, std::size_t page) {
    // Out-of-range pages are rejected before anything is hidden, so the shown page stays as it
    // was.
    if (page >= homePageCount(home)) return false;
    for (const auto& view : home.subviews()) {
        if (isHomePage(*view)) view->setHidden(static_cast<std::size_t>(view->tag()) != page);
        // Only the view with the page-dots identifier has its children recoloured. The current dot
        // is opaque white and the others are faded.
        if (view->accessibilityIdentifier() != kPageDotsId) continue;
        for (const auto& dot : view->subviews()) {
            const bool current = static_cast<std::size_t>(dot->tag()) == page;
            dot->setBackgroundColor(UIKit::UIColor::colorWithWhite(1, current ? 1 : kOtherPageDotAlpha));
        }
    }
    return true;
}

std::optional<std::size_t> SBScreens::homePageOfIcon(const UIKit::UIWindow& home, const std::string& bundleId) {
    const std::string identifier = SBDevice::kIconIdPrefix + bundleId;
    for (const auto& view : home.subviews()) {
        // Only page views are searched, so dock icons and unknown apps both give nothing.
        if (!isHomePage(*view)) continue;
        for (const auto& icon : view->subviews()) {
            if (icon->accessibilityIdentifier() == identifier) return static_cast<std::size_t>(view->tag());
        }
    }
    return std::nullopt;
}

// Both are recomputed from the current screen, matching what makeHomeWindow would build now.
std::size_t SBScreens::dockCapacity() { return homeLayout().dockCount; }

std::size_t SBScreens::iconsPerHomePage() { return homeLayout().perPage; }

std::shared_ptr<UIKit::UIView> SBScreens::makeAppScreenView(const std::string& name,
                                                            const std::shared_ptr<UIKit::UIImage>& icon,
                                                            const UIKit::CGRect& frame) {
    auto view = std::make_shared<UIKit::UIView>(frame);
    view->setBackgroundColor(UIKit::UIColor::colorWithWhite(0.96));
    const double width = frame.width(), height = frame.height();
    // The icon is centred across the view with its top at 30% of the height. The name sits 12
    // points below it, in a full-width band one and a half font sizes tall.
    const double iconTop = height * kAppIconTop;
    auto iconView = std::make_shared<UIKit::UIImageView>(CGRectMake((width - kIconSide) / 2, iconTop, kIconSide, kIconSide));
    iconView->setImage(icon);
    view->addSubview(iconView);
    auto label = makeLabel(CGRectMake(0, iconTop + kIconSide + kIconNameGap * 3, width, kAppNameFontSize * 1.5), name,
                           kAppNameFontSize, UIKit::UIColor::darkGrayColor());
    label->setAccessibilityIdentifier(SBDevice::kAppNameId);
    view->addSubview(label);
    return view;
}

std::shared_ptr<UIKit::UIWindow> SBScreens::makeAppWindow(const std::string& name,
                                                          const std::shared_ptr<UIKit::UIImage>& icon) {
    const UIKit::CGRect bounds = screenBounds();
    auto window = std::make_shared<UIKit::UIWindow>(bounds);
    window->setWindowLevel(UIKit::UIWindowLevelNormal);
    // The placeholder view covers the whole window.
    window->addSubview(makeAppScreenView(name, icon, bounds));
    return window;
}

std::shared_ptr<UIKit::UIWindow> SBScreens::makeAppPictureWindow() {
    const UIKit::CGRect bounds = screenBounds();
    auto window = std::make_shared<UIKit::UIWindow>(bounds);
    window->setWindowLevel(UIKit::UIWindowLevelNormal);
    window->setBackgroundColor(UIKit::UIColor::whiteColor());
    auto picture = std::make_shared<UIKit::UIImageView>(bounds);
    picture->setAccessibilityIdentifier(kAppPictureId);
    window->addSubview(picture);
    return window;
}

// Only direct subviews with kAppPictureId that are image views get the picture. On any other
// window the call does nothing.
void SBScreens::showAppPicture(UIKit::UIWindow& window, const std::shared_ptr<UIKit::UIImage>& picture) {
    for (const auto& view : window.subviews()) {
        if (view->accessibilityIdentifier() != kAppPictureId) continue;
        if (auto imageView = std::dynamic_pointer_cast<UIKit::UIImageView>(view)) imageView->setImage(picture);
    }
}

UIKit::CGSize SBScreens::switcherCardSize() {
    const UIKit::CGRect bounds = screenBounds();
    // Each side is rounded on its own: 320 by 568 gives 128 by 227.
    return {std::round(bounds.width() * kSwitcherCardScale), std::round(bounds.height() * kSwitcherCardScale)};
}

std::shared_ptr<UIKit::UIWindow> SBScreens::makeSwitcherWindow(const std::vector<Card>& cards) {
    const UIKit::CGRect bounds = screenBounds();
    auto window = std::make_shared<UIKit::UIWindow>(bounds);
    window->setWindowLevel(SBDevice::kSwitcherWindowLevel);
    window->setBackgroundColor(UIKit::UIColor::colorWithWhite(0.1, 0.95));
    const UIKit::CGSize card = switcherCardSize();
    // Columns that fit with kCardGap before each card, at least one. For example,
    // floor((320-16)/144) = 2.
    const int columns = std::max(1, static_cast<int>((bounds.width() - kCardGap) / (card.width + kCardGap)));
    const double top = UIKit::UIApplication::kStatusBarHeight + kCardGap;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const double x = kCardGap + static_cast<double>(i % columns) * (card.width + kCardGap);
        // Each row is a card, its name band and a gap tall.
        const double y = top + static_cast<double>(i / columns) * (card.height + kCardNameHeight + kCardGap);
        if (cards[i].picture) {
            // This resizes and re-parents the caller's view, so a picture view belongs to this
            // window afterwards.
            cards[i].picture->setFrame(CGRectMake(x, y, card.width, card.height));
            window->addSubview(cards[i].picture);
        }
        // The button is added after the picture and has the same frame, so it lies over the
        // picture and takes the taps.
        auto button = std::make_shared<UIKit::UIButton>(UIKit::UIButtonType::Custom);
        button->setFrame(CGRectMake(x, y, card.width, card.height));
        button->setAccessibilityIdentifier(SBDevice::kSwitcherCardIdPrefix + cards[i].bundleId);
        if (cards[i].onChoose) {
            auto onChoose = cards[i].onChoose;
            button->addTarget(nullptr, [onChoose](UIKit::UIControl&) { onChoose(); }, UIKit::UIControlEventTouchUpInside);
        }
        window->addSubview(button);
        window->addSubview(makeLabel(CGRectMake(x, y + card.height, card.width, kCardNameHeight), cards[i].name,
                                     kNameFontSize, UIKit::UIColor::whiteColor()));
    }
    return window;
}

std::shared_ptr<UIKit::UIWindow> SBScreens::makeStatusBarWindow() {
    const UIKit::CGRect bounds = screenBounds();
    // The window is only the status bar's height tall, across the full width of the screen.
    auto window = std::make_shared<UIKit::UIWindow>(CGRectMake(0, 0, bounds.width(), UIKit::UIApplication::kStatusBarHeight));
    window->setWindowLevel(UIKit::UIWindowLevelStatusBar);
    window->setBackgroundColor(UIKit::UIColor::colorWithWhite(0, 0.6));
    return window;
}

void SBScreens::updateStatusBar(UIKit::UIWindow& window, const std::string& time, const std::string& wifi,
                                const std::vector<std::string>& items) {
    // The init-statement copies the subview list first, because removing views while walking the
    // window's own list would change it under the loop. This also makes repeated updates replace
    // the labels instead of stacking them.
    for (auto subviews = window.subviews(); const auto& view : subviews) view->removeFromSuperview();
    const double width = window.bounds().width(), height = window.bounds().height();
    // Left and right each take 30% of the width and the middle takes the rest. For example, 320
    // splits into 96, 128 and 96.
    const double side = width * kStatusSideWidth;
    auto white = UIKit::UIColor::whiteColor();
    auto timeLabel = makeLabel(CGRectMake(0, 0, side, height), time, kStatusFontSize, white);
    timeLabel->setAccessibilityIdentifier(kStatusTimeId);
    window.addSubview(timeLabel);
    auto wifiLabel = makeLabel(CGRectMake(side, 0, width - 2 * side, height), wifi, kStatusFontSize, white);
    wifiLabel->setAccessibilityIdentifier(kStatusWiFiId);
    window.addSubview(wifiLabel);
    std::string joined;
    // Item names are joined by single spaces. An empty list leaves an empty right label.
    for (const auto& item : items) joined += (joined.empty() ? "" : " ") + item;
    auto itemsLabel = makeLabel(CGRectMake(width - side, 0, side, height), joined, kStatusFontSize, white);
    itemsLabel->setAccessibilityIdentifier(kStatusItemId);
    window.addSubview(itemsLabel);
}

std::shared_ptr<UIKit::UIWindow> SBScreens::makeDeviceLockWindow() {
    const UIKit::CGRect bounds = screenBounds();
    auto window = std::make_shared<UIKit::UIWindow>(bounds);
    window->setWindowLevel(SBDevice::kDeviceLockWindowLevel);
    window->setBackgroundColor(UIKit::UIColor::blackColor());
    // The "Locked" label spans the full width with its top at one third of the screen's height.
    auto label = makeLabel(CGRectMake(0, bounds.height() / 3, bounds.width(), kLockFontSize * 1.5), kLockedText,
                           kLockFontSize, UIKit::UIColor::whiteColor());
    label->setAccessibilityIdentifier(kDeviceLockId);
    window->addSubview(label);
    return window;
}

std::shared_ptr<UIKit::UIImage> SBScreens::placeholderIcon() {
    const double scale = UIKit::UIScreen::mainScreen()->scale();
    // The icon is rendered at device pixels and tagged with the scale, so it stays kIconSide
    // points. At scale 2 that is a 120-pixel square.
    const int pixels = static_cast<int>(std::lround(kIconSide * scale));
    auto image = CoreGraphics::Image::filled(pixels, pixels, {kPlaceholderGrey, kPlaceholderGrey, kPlaceholderGrey, 1});
    return UIKit::UIImage::imageWithCGImage(image, scale);
}

}  // namespace SpringBoard

// Navigation bars as drawn: on iOS 6 the buttons are bordered (plates a shade darker
// than the tinted bar, white titles, the back button pointed), on iOS 7 and later they
// are titles in the tint colour on the bar itself. Read from the rendered window.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "UIKit/UIKitTestFixture.h"
#include "support/Pixels.h"

namespace zvtest {
namespace {

using namespace UIKit;

// A light tint, as the app's theme colour is: a title drawn in it on a bar filled with
// it cannot be seen.
const UIColor kLightTint = UIColor::colorWithRed(72.0 / 255, 173.0 / 255, 236.0 / 255);

// WCAG 2 contrast ratio of two opaque pixels.
double contrastOf(std::uint32_t a, std::uint32_t b) {
    auto luminance = [](std::uint32_t argb) {
        auto linear = [](unsigned channel) {
            const double v = channel / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(argb >> 16 & 0xFF) + 0.7152 * linear(argb >> 8 & 0xFF) + 0.0722 * linear(argb & 0xFF);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class NavigationBarTest : public UIKitTest {
protected:
    // A bar tinted as the app's iOS 6 bars are, showing a pushed screen with a Save
    // button: a back button on the left, Save on the right.
    void showBar(double foundationVersion) {
        auto facts = Foundation::Device::current();
        facts.foundationVersion = foundationVersion;
        facts.screenWidth = 320;  // an iPhone 5: little room for the title
        facts.screenHeight = 568;
        Foundation::Device::setCurrent(facts);
        auto root = std::make_shared<UIViewController>();
        root->setTitle("Protect");
        nav = UINavigationController::withRootViewController(root);
        nav->navigationBar()->setTintColor(kLightTint);
        window = showWindow(nav);
        auto pushed = std::make_shared<UIViewController>();
        pushed->setTitle("Recovery E-mail");
        pushed->navigationItem()->setRightBarButtonItem(
            UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItem::Save, nullptr, nullptr));
        nav->pushViewController(pushed, false);
        drain();
        picture = Picture(Renderer::renderWindow(window));
        ASSERT_TRUE(picture);
    }
    // The button's rectangle in the window.
    CGRect frameOf(const std::shared_ptr<UIView>& view) const {
        return view->convertRectToView(view->bounds(), nullptr);
    }
    std::shared_ptr<UIButton> saveButton() const {
        return std::dynamic_pointer_cast<UIButton>(nav->topViewController()->navigationItem()->rightBarButtonItem()->view());
    }
    // How many pixels of the rectangle show the colour.
    int pixelsOf(const CGRect& r, std::uint32_t argb, int tolerance) const {
        return picture.countOf(r.minX(), r.minY(), r.width(), r.height(), argb, tolerance);
    }

    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<UIWindow> window;
    Picture picture;
};

TEST_F(NavigationBarTest, IOS6BarButtonsAreBorderedWithTitlesThatReadOnTheirPlates) {
    showBar(Foundation::Device::kFoundationVersionIOS6);
    auto bar = nav->navigationBar();
    const CGRect barFrame = frameOf(bar);
    const std::uint32_t barPixel = picture.at(barFrame.midX(), barFrame.minY() + 3);
    EXPECT_TRUE(sameColor(barPixel, kLightTint.argb())) << "the iOS 6 bar is filled with its tint";

    struct Case {
        const char* name;
        std::shared_ptr<UIButton> button;
    };
    for (const Case& c : {Case{"back", bar->backButton()}, Case{"Save", saveButton()}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.button, nullptr);
        ASSERT_EQ(c.button->superview(), bar);
        const CGRect f = frameOf(c.button);
        // The plate: its own colour, a shade darker than the bar, just inside its right end.
        const std::uint32_t platePixel = picture.at(f.maxX() - 3, f.midY());
        EXPECT_FALSE(sameColor(platePixel, barPixel, 8)) << "no plate under the button";
        EXPECT_LT(brightnessOf(platePixel), brightnessOf(barPixel));
        // The title is drawn, in a colour that differs from the bar's and reads on what is
        // behind it.
        const std::uint32_t title = c.button->currentTitleColor().argb();
        EXPECT_GT(pixelsOf(f, title, 24), 20) << "no title pixels of " << hexColor(title);
        EXPECT_FALSE(sameColor(title, barPixel, 24));
        EXPECT_GE(contrastOf(title, platePixel), 3.0) << hexColor(title) << " on " << hexColor(platePixel);
        // The button stands inside the bar.
        EXPECT_TRUE(barFrame.contains(f.origin));
        EXPECT_TRUE(barFrame.contains({f.maxX(), f.maxY()}));
    }

    // The back button's left end is pointed: its top-left corner is the bar's, its left
    // tip the plate's; Save's plate is a rounded rectangle, filled there.
    const CGRect back = frameOf(bar->backButton());
    const CGRect save = frameOf(saveButton());
    const CGFloat plateTop = back.midY() - UIBarButton::kPlateHeight / 2;
    EXPECT_TRUE(sameColor(picture.at(back.minX() + 6, plateTop + 2), barPixel, 8));
    EXPECT_FALSE(sameColor(picture.at(back.minX() + 1.5, back.midY()), barPixel, 8));
    EXPECT_FALSE(sameColor(picture.at(save.minX() + 6, plateTop + 2), barPixel, 8));

    // The title is whole, between the buttons.
    auto title = bar->titleLabel();
    EXPECT_GE(title->frame().width(), TextDrawing::measure(title->text(), title->font()).width);
    EXPECT_GE(title->frame().minX(), bar->backButton()->frame().maxX());
    EXPECT_LE(title->frame().maxX(), saveButton()->frame().minX());
}

TEST_F(NavigationBarTest, IOS7BarButtonsAreTitlesInTheTintOnTheBar) {
    showBar(Foundation::Device::kFoundationVersionIOS7);
    auto bar = nav->navigationBar();
    const CGRect barFrame = frameOf(bar);
    const std::uint32_t barPixel = picture.at(barFrame.midX(), barFrame.minY() + 3);
    for (const auto& button : {std::static_pointer_cast<UIButton>(bar->backButton()), saveButton()}) {
        const CGRect f = frameOf(button);
        EXPECT_TRUE(sameColor(picture.at(f.maxX() - 1, f.midY()), barPixel)) << "no plate on iOS 7";
        EXPECT_TRUE(sameColor(button->currentTitleColor().argb(), kLightTint.argb()));
        EXPECT_GT(pixelsOf(f, kLightTint.argb(), 24), 20);
    }
}

}  // namespace
}  // namespace zvtest

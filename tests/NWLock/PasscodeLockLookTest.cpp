// How the passcode lock screen looks: its two themes, the navigation bar, the scene's
// layout on each screen size and system profile, the entry dots, and pictures of the
// screen written for a person to look at.

#include <cmath>

#include <cairo.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Device.h"
#include "ProductCommon/NWLock/NWLockNavController.h"
#include "ProductCommon/NWUtil.h"
#include "NWLock/NWLockTestSupport.h"
#include "support/Pixels.h"

namespace nwlocktest {
namespace {

using UIKit::UIColor;

// Checks how the passcode lock screen looks: which theme classes and colours it picks with and
// without a background picture, how the navigation bar is tinted on each system profile, how the
// dial pad's constraints and the whole scene lay out on each screen size, and where the entry dots
// sit and how they shake. The fixture's helpers feed these checks. setScreen swaps the current
// device facts before a screen is opened, dotCentres and inWindow turn view geometry into window
// points, and duskPicture draws a background picture. Looping tests open a fresh screen with
// openLock for each case and close it at the end of the iteration. The last test writes PNGs of
// both themes, reads them back and checks pixels at the dot centres.
class PasscodeLockLookTest : public NWLockTest {
protected:
    // Replaces the current device facts with a fresh DeviceFacts, so every field not passed here
    // falls back to its default. The default system version is itself read from a default
    // DeviceFacts.
    void setScreen(double width, double height, double foundationVersion = Foundation::DeviceFacts{}.foundationVersion,
                   Foundation::UserInterfaceIdiom idiom = Foundation::UserInterfaceIdiom::Phone) {
        auto facts = Foundation::DeviceFacts{};
        facts.screenWidth = width;
        facts.screenHeight = height;
        facts.foundationVersion = foundationVersion;
        facts.idiom = idiom;
        Foundation::Device::setCurrent(facts);
    }

    // The centres of the four entry dots, in the window: 7r apart, centred in the row,
    // r = half the row's height.
    static std::vector<UIKit::CGPoint> dotCentres(const NWPasscodeLockViewController& lock) {
        const auto& panel = lock.digitalPanelView();
        const auto b = panel->bounds();
        const double r = b.size.height / 2;
        std::vector<UIKit::CGPoint> centres;
        for (int i = 0; i < 4; ++i) {
            // The factor (2i - 3) runs -3, -1, 1, 3, giving offsets of ±3.5r and ±10.5r from the
            // middle. For a row 320 wide and 12 high (r = 6), that gives x = 97, 139, 181, 223 at
            // y = 6. Converting to a null view yields window coordinates.
            centres.push_back(panel->convertPointToView({b.size.width / 2 + (2 * i - 3) * 3.5 * r, r}, nullptr));
        }
        return centres;
    }

    // A dusk landscape: sky from deep blue to orange, a low sun and two ridges.
    static std::shared_ptr<UIKit::UIImage> duskPicture() {
        // 750 by 1334 pixels at scale 2 is 375 by 667 points, the same size as the window pictures
        // the last test reads back and compares pixel for pixel.
        constexpr int kWidth = 750, kHeight = 1334;
        auto image = CoreGraphics::Image::create(kWidth, kHeight, 2.0);
        cairo_t* cr = cairo_create(image->surface());
        // The gradient spans the top three quarters of the height. Below that, cairo's default
        // padding keeps the last, orange stop.
        cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kHeight * 0.75);
        cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.05, 0.08, 0.25);
        cairo_pattern_add_color_stop_rgb(sky, 0.6, 0.45, 0.22, 0.40);
        cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.95, 0.55, 0.25);
        cairo_set_source(cr, sky);
        cairo_paint(cr);
        cairo_pattern_destroy(sky);
        cairo_set_source_rgb(cr, 1.0, 0.80, 0.45);
        // The sun is centred at (510, about 934) pixels with a radius of 90, so the first ridge at
        // about 987 partly covers it.
        cairo_arc(cr, kWidth * 0.68, kHeight * 0.70, 90, 0, 2 * M_PI);
        cairo_fill(cr);
        // Each ridge is a filled polygon: from the bottom-left corner, along a wave of two summed
        // sines sampled every 10 pixels, then down to the bottom-right corner.
        auto ridge = [&](double base, double amplitude, double phase, double r, double g, double b) {
            cairo_move_to(cr, 0, kHeight);
            for (int x = 0; x <= kWidth; x += 10) {
                cairo_line_to(cr, x, base + amplitude * std::sin(x / 120.0 + phase) + amplitude / 2 * std::sin(x / 47.0));
            }
            cairo_line_to(cr, kWidth, kHeight);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, r, g, b);
            cairo_fill(cr);
        };
        ridge(kHeight * 0.74, 40, 0.3, 0.20, 0.12, 0.25);
        // The second ridge is drawn later and lower, so it covers the first one's base in a darker
        // colour.
        ridge(kHeight * 0.84, 55, 2.1, 0.08, 0.05, 0.12);
        cairo_destroy(cr);
        // The context is destroyed and the surface flushed so that cairo's drawing is in the
        // surface's memory before the image is wrapped as a UIImage.
        cairo_surface_flush(image->surface());
        return UIKit::UIImage::imageWithCGImage(image, 2.0);
    }

    // A null target view converts the rect into the window's coordinate space.
    static UIKit::CGRect inWindow(const std::shared_ptr<UIKit::UIView>& view) {
        return view->convertRectToView(view->bounds(), nullptr);
    }
};

TEST_F(PasscodeLockLookTest, DarkThemeWithoutPicture) {
    auto& lock = open();
    // With no background picture set, the screen, the dial pad and the dot row all take their dark
    // theme classes, and the text and dot outlines use slate blue.
    ASSERT_TRUE(std::dynamic_pointer_cast<NWLockScreenDarkTheme>(lock.theme()));
    EXPECT_TRUE(std::dynamic_pointer_cast<NWDialpadDarkTheme>(lock.dialpadView()->theme()));
    EXPECT_TRUE(std::dynamic_pointer_cast<NWDigitalPanelDarkTheme>(lock.digitalPanelView()->theme()));
    EXPECT_EQ(lock.promptLabel()->textColor(), NWLockScreenTheme::kSlateBlue);
    EXPECT_EQ(lock.deleteButon()->titleColorForState(UIKit::UIControlStateNormal), NWLockScreenTheme::kSlateBlue);
    EXPECT_EQ(lock.forgotButton()->titleColorForState(UIKit::UIControlStateNormal), NWLockScreenTheme::kSlateBlue);
    EXPECT_EQ(lock.digitalPanelView()->dotLayers().front()->strokeColor(), NWLockScreenTheme::kSlateBlue);
    EXPECT_FALSE(lock.backgroundImageView());
    // The dark theme leaves the navigation bar without a background image, unlike the light test
    // below.
    EXPECT_FALSE(shown.nav->navigationBar()->backgroundImageForBarMetrics(UIKit::UIBarMetrics::Default));
}

TEST_F(PasscodeLockLookTest, LightThemeOverThePicture) {
    auto picture = duskPicture();
    // The picture is set in the configure callback, before the screen is shown, which is when the
    // theme is chosen.
    auto& lock = open([&](NWPasscodeLockViewController& l) { l.setBackgroundImage(picture); });
    ASSERT_TRUE(std::dynamic_pointer_cast<NWLockScreenLightTheme>(lock.theme()));
    EXPECT_TRUE(std::dynamic_pointer_cast<NWDialpadLightTheme>(lock.dialpadView()->theme()));
    EXPECT_TRUE(std::dynamic_pointer_cast<NWDigitalPanelLightTheme>(lock.digitalPanelView()->theme()));
    EXPECT_EQ(lock.promptLabel()->textColor(), UIColor::whiteColor());
    EXPECT_EQ(lock.deleteButon()->titleColorForState(UIKit::UIControlStateNormal), UIColor::whiteColor());

    auto background = lock.backgroundImageView();
    ASSERT_TRUE(background);
    // The first subview is the bottom-most one in drawing order.
    EXPECT_EQ(lock.view()->subviews().front(), background) << "behind everything";
    EXPECT_EQ(background->image(), picture);
    EXPECT_EQ(background->contentMode(), UIKit::UIViewContentMode::ScaleAspectFill);
    EXPECT_TRUE(background->clipsToBounds());
    // The navigation bar is see-through and the picture reaches up behind it.
    auto barImage = shown.nav->navigationBar()->backgroundImageForBarMetrics(UIKit::UIBarMetrics::Default);
    ASSERT_TRUE(barImage);
    // The bar is given an image object that carries no bitmap, rather than no image at all as in
    // the dark test.
    EXPECT_FALSE(barImage->CGImage());
    const auto frame = inWindow(background);
    // The picture starts at the window's top edge and covers the full 375 by 667 window.
    EXPECT_DOUBLE_EQ(frame.minY(), 0);
    EXPECT_DOUBLE_EQ(frame.height(), 667);
    EXPECT_DOUBLE_EQ(frame.width(), 375);
}

TEST_F(PasscodeLockLookTest, NavigationBarTakesTheThemeColour) {
    struct Case {
        const char* name;
        double foundationVersion;
        bool barTint;
    };
    // iOS 7 and 8 tint the bar itself and draw its items in white. iOS 6 gets no bar tint and
    // tints only the items with the theme colour.
    const Case cases[] = {{"iOS 8", Foundation::Device::kFoundationVersionIOS8, true},
                          {"iOS 7", Foundation::Device::kFoundationVersionIOS7, true},
                          {"iOS 6", Foundation::Device::kFoundationVersionIOS6, false}};
    const UIColor theme(NWUtil::themeColor());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setScreen(375, 667, c.foundationVersion);
        auto s = openLock();
        ASSERT_TRUE(std::dynamic_pointer_cast<NWLockNavController>(s.nav));
        auto bar = s.nav->navigationBar();
        EXPECT_EQ(bar->barStyle(), UIKit::UIBarStyle::Black);
        if (c.barTint) {
            EXPECT_EQ(bar->barTintColor(), theme);
            EXPECT_EQ(bar->tintColor(), UIColor::whiteColor());
        } else {
            EXPECT_FALSE(bar->barTintColor());
            EXPECT_EQ(bar->tintColor(), theme);
        }
        s.close();
    }
}

TEST_F(PasscodeLockLookTest, DialpadConstraintsFollowSystemAndScreen) {
    struct Case {
        const char* name;
        double height;
        double foundationVersion;
        double multiplier;
        double centerOffset;
        double ratioConstant;
    };
    // iOS 7 and 8 keep the storyboard's multiplier and offset. iOS 6 uses a multiplier of 1.5 and
    // 30 more points of offset. The 3.5-inch screens also get a constant of -100.
    const double storyboardMultiplier = 1.6, storyboardOffset = 40;
    const Case cases[] = {
        {"iOS 8, 4.7 inch", 667, Foundation::Device::kFoundationVersionIOS8, storyboardMultiplier, storyboardOffset, 0},
        {"iOS 7, 3.5 inch", 480, Foundation::Device::kFoundationVersionIOS7, storyboardMultiplier, storyboardOffset,
         -100},
        {"iOS 6, 4 inch", 568, Foundation::Device::kFoundationVersionIOS6, 1.5, storyboardOffset + 30, 0},
        {"iOS 6, 3.5 inch", 480, Foundation::Device::kFoundationVersionIOS6, 1.5, storyboardOffset + 30, -100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setScreen(320, c.height, c.foundationVersion);
        auto s = openLock();
        auto ratio = s.lock->dialpadViewHeightRatio();
        ASSERT_TRUE(ratio);
        // The constraint reads view.height = multiplier × dialpad.height + constant and is
        // installed on the lock's view.
        EXPECT_EQ(ratio->firstItem(), s.lock->view());
        EXPECT_EQ(ratio->secondItem(), s.lock->dialpadView());
        EXPECT_EQ(ratio->owningView(), s.lock->view());
        EXPECT_DOUBLE_EQ(ratio->multiplier(), c.multiplier);
        EXPECT_DOUBLE_EQ(ratio->constant(), c.ratioConstant);
        EXPECT_DOUBLE_EQ(s.lock->dialpadViewVerticalCenter()->constant(), c.centerOffset);
        const double viewHeight = s.lock->view()->bounds().height();
        // This inverts that constraint. For a 480-point view with multiplier 1.6 and constant
        // -100, the pad is (480 + 100) / 1.6 = 362.5 points tall. The 0.01 tolerance allows for
        // layout rounding.
        EXPECT_NEAR(s.lock->dialpadView()->bounds().height(), (viewHeight - c.ratioConstant) / c.multiplier, 0.01);
        s.close();
    }
}

TEST_F(PasscodeLockLookTest, StoryboardFollowsTheIdiom) {
    // The pad idiom picks its storyboard even with a null bundle. The phone case passes a real
    // bundle.
    setScreen(768, 1024, Foundation::DeviceFacts{}.foundationVersion, Foundation::UserInterfaceIdiom::Pad);
    auto pad = NWPasscodeLockViewController::storyboardWithBundle(nullptr);
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->name(), "LSPad");
    setScreen(375, 667);
    auto phone = NWPasscodeLockViewController::storyboardWithBundle(Foundation::Bundle::bundleWithPath(bundlePath));
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->name(), "LSPon");
}

TEST_F(PasscodeLockLookTest, SceneFitsEveryScreen) {
    struct Case {
        double width, height;
        Foundation::UserInterfaceIdiom idiom;
    };
    const Case cases[] = {{320, 480, Foundation::UserInterfaceIdiom::Phone},
                          {320, 568, Foundation::UserInterfaceIdiom::Phone},
                          {375, 667, Foundation::UserInterfaceIdiom::Phone},
                          {414, 736, Foundation::UserInterfaceIdiom::Phone},
                          {768, 1024, Foundation::UserInterfaceIdiom::Pad}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.width)) + "x" + std::to_string(static_cast<int>(c.height)));
        setScreen(c.width, c.height, Foundation::DeviceFacts{}.foundationVersion, c.idiom);
        // An answering validator plus an address makes the forgot button visible, as the
        // forgot-button cases in the other test file show, so both bottom buttons are laid out.
        validator->answersReset = true;
        auto s = openLock([](NWPasscodeLockViewController& l) { l.setAuthEmail(kAuthEmail); });
        ASSERT_TRUE(UIKit::Automation::isVisible(*s.lock->forgotButton()));
        ASSERT_TRUE(UIKit::Automation::isVisible(*s.lock->deleteButon()));
        const auto screen = UIKit::CGRectMake(0, 0, c.width, c.height);
        const auto prompt = inWindow(s.lock->promptLabel());
        const auto dots = inWindow(s.lock->digitalPanelView());
        const auto pad = inWindow(s.lock->dialpadView());
        // From top to bottom: the prompt, then the dot row, then every key. Each key stays on
        // screen and clear of both buttons.
        EXPECT_LE(prompt.maxY(), dots.minY());
        for (const auto& key : s.lock->dialpadView()->cells()) {
            const auto k = inWindow(key);
            EXPECT_GE(k.minY(), dots.maxY()) << key->code();
            EXPECT_LE(k.maxY(), c.height) << key->code();
            EXPECT_FALSE(k.intersects(inWindow(s.lock->deleteButon()))) << key->code();
            EXPECT_FALSE(k.intersects(inWindow(s.lock->forgotButton()))) << key->code();
            EXPECT_GE(key->radius(), 28) << "keys stay big enough to hit";
        }
        // Only the pad's centre must be on screen; its frame may extend past the edges.
        EXPECT_TRUE(screen.contains({pad.midX(), pad.midY()}));
        for (const auto& button : {s.lock->deleteButon(), s.lock->forgotButton()}) {
            const auto b = inWindow(button);
            EXPECT_GE(b.minX(), 0);
            EXPECT_LE(b.maxX(), c.width);
            EXPECT_LE(b.maxY(), c.height);
            // A button without a title measures as an empty string. The check is that the title's
            // drawn width fits the button, so it is not cut off.
            const auto title = button->currentTitle().value_or("");
            EXPECT_LE(UIKit::TextDrawing::measure(title, button->titleLabel()->font()).width, b.width()) << title;
        }

        s.close();
    }
}

TEST_F(PasscodeLockLookTest, DotsAreSevenRadiiApartAndCentred) {
    auto& lock = open();
    auto panel = lock.digitalPanelView();
    const auto& dots = panel->dotLayers();
    ASSERT_EQ(dots.size(), 4u);
    // Since each dot's position is the left edge of its 2r-wide box and dots are 7r apart, the
    // symmetry check puts the first position at midX - 11.5r. Its centre is then midX - 10.5r, the
    // same as dotCentres computes.
    const double r = panel->bounds().height() / 2;
    const double midX = panel->bounds().midX();
    for (std::size_t i = 0; i < dots.size(); ++i) {
        // Position y equals midY - r, which is 0 when the row's bounds start at zero. So the
        // position marks the top of each dot's box, not its centre.
        EXPECT_DOUBLE_EQ(dots[i]->position().y, panel->bounds().midY() - r);
        EXPECT_DOUBLE_EQ(dots[i]->lineWidth(), 1.5);
        ASSERT_TRUE(dots[i]->path());
        EXPECT_DOUBLE_EQ(dots[i]->path()->bounds().width(), 2 * r);
        if (i > 0) {
            EXPECT_DOUBLE_EQ(dots[i]->position().x - dots[i - 1]->position().x, 7 * r);
        }
    }
    // The row's outer edges are equally far from the middle.
    EXPECT_DOUBLE_EQ(midX - dots.front()->position().x, dots.back()->position().x + 2 * r - midX);

    // Two typed digits fill the first two dots with slate blue. The third stays clear.
    ASSERT_TRUE(UIKit::Automation::typeDigits("12"));
    EXPECT_EQ(dots[0]->fillColor(), NWLockScreenTheme::kSlateBlue);
    EXPECT_EQ(dots[1]->fillColor(), NWLockScreenTheme::kSlateBlue);
    EXPECT_EQ(dots[2]->fillColor(), UIColor::clearColor());
}

TEST_F(PasscodeLockLookTest, FailedEntryShakesTheRowFor0Point6Seconds) {
    auto& lock = open();
    auto panel = lock.digitalPanelView();
    int shakes = 0;
    // A wrong four-digit entry starts the panel's shake under its shake key.
    ASSERT_TRUE(UIKit::Automation::typeDigits("0000"));
    auto shake = panel->layer()->animationForKey(NWDigitalPanelView::kShakeAnimationKey);
    ASSERT_TRUE(shake);
    auto keyframes = std::dynamic_pointer_cast<UIKit::CAKeyframeAnimation>(shake);
    ASSERT_TRUE(keyframes);
    EXPECT_EQ(keyframes->keyPath(), "transform.translation.x");
    // The keyframe animation has nine x-translation values played over 0.6 seconds.
    EXPECT_EQ(keyframes->values().size(), 9u);
    EXPECT_DOUBLE_EQ(keyframes->duration(), 0.6);

    // The shake is triggered directly to check its completion timing: it has not run at 0.5 s and
    // has run once by 0.7 s, which brackets the 0.6 s duration.
    panel->shakeWithCompletion([&shakes] { ++shakes; });
    advance(0.5);
    EXPECT_EQ(shakes, 0);
    advance(0.2);
    EXPECT_EQ(shakes, 1);
}

// Writes two pictures of the screen into the build's test-tmp folder, for a person.
TEST_F(PasscodeLockLookTest, WritesPicturesOfBothThemes) {
    const std::string folder = std::string(ZV_TEST_TMP) + "/NWLock";
    // create_directories does nothing if the folder already exists.
    fs::create_directories(folder);

    // The answering validator and the address make the forgot button appear in the picture.
    validator->answersReset = true;
    auto dark = openLock([](NWPasscodeLockViewController& l) {
        l.setCustomTitle("Zenvarin");
        l.setAuthEmail(kAuthEmail);
    });
    ASSERT_TRUE(UIKit::Automation::typeDigits("12"));
    advance(0.5);  // the keys have let go
    const std::string darkPath = folder + "/passcode-lock-dark.png";
    EXPECT_TRUE(UIKit::Renderer::writeWindowPNG(dark.window, darkPath));
    // The dot centres are read before close, while the panel is still in the window.
    const auto darkDots = dotCentres(*dark.lock);
    dark.close();

    auto picture = duskPicture();
    // The light screen uses the dusk picture, Touch ID and one typed digit, so its picture differs
    // from the dark one in prompt, background and filled count.
    auto light = openLock([&](NWPasscodeLockViewController& l) {
        l.setCustomTitle("Photos");
        l.setBackgroundImage(picture);
        l.setTouchIdEnabled(true);
        l.setAuthEmail(kAuthEmail);
    });
    ASSERT_TRUE(UIKit::Automation::typeDigits("7"));
    advance(0.5);
    const std::string lightPath = folder + "/passcode-lock-light.png";
    EXPECT_TRUE(UIKit::Renderer::writeWindowPNG(light.window, lightPath));
    const auto lightDots = dotCentres(*light.lock);
    light.close();

    auto darkImage = CoreGraphics::Image::fromPNGFile(darkPath);
    auto lightImage = CoreGraphics::Image::fromPNGFile(lightPath);
    ASSERT_TRUE(darkImage);
    ASSERT_TRUE(lightImage);
    // The written PNGs are 750 by 1334 pixels, the 375 by 667 window at scale 2; each image is
    // checked in one dimension only.
    EXPECT_EQ(darkImage->width(), 750);
    EXPECT_EQ(lightImage->height(), 1334);
    // Plain white behind the dark theme's pad; the picture behind the light one.
    EXPECT_EQ(darkImage->pixel(20, 1000), 0xFFFFFFFFu);
    EXPECT_TRUE(zvtest::sameColor(lightImage->pixel(20, 1000), picture->CGImage()->pixel(20, 1000)));

    // The entry dots: the digits typed so far filled in the theme's colour, the rest
    // empty rings showing what lies behind them.
    const zvtest::Picture darkPicture(darkImage), lightPicture(lightImage);
    // This is slate blue from 8-bit components, compared with a tolerance through sameColor.
    const UIColor slate{77 / 255.0, 89 / 255.0, 125 / 255.0, 1};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("dot " + std::to_string(i));
        const auto d = darkDots[static_cast<std::size_t>(i)];
        // In the dark picture, the first two dots are filled slate. The other two are empty rings
        // whose centres show the white behind them.
        EXPECT_TRUE(zvtest::sameColor(darkPicture.at(d.x, d.y), i < 2 ? slate : UIColor::whiteColor()));
        const auto l = lightDots[static_cast<std::size_t>(i)];
        // An empty ring's centre shows the dusk picture. That picture is sampled at scale 2 so the
        // same point coordinates land on the matching pixel.
        const std::uint32_t behind = zvtest::Picture(picture->CGImage(), 2).at(l.x, l.y);
        // One digit was typed on the light screen, so only the first dot is filled white.
        EXPECT_TRUE(zvtest::sameColor(lightPicture.at(l.x, l.y), i < 1 ? UIColor::whiteColor().argb() : behind));
    }
}

}  // namespace
}  // namespace nwlocktest

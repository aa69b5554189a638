// The lock window's orientation, the home-screen helpers (name, icon, Home press) and
// the switcher card.

#include <cmath>
#include <numbers>

#include "ZenvarinTweak/QVTAppSnapshotController.h"
#include "ZenvarinTweak/QVTFakeSnapshotImageView.h"
#include "ZenvarinTweak/QVTHelper.h"
#include "ZenvarinTweak/QVTLockWindow.h"
#include "TweakLockWindow/TweakLockWindowSupport.h"

namespace lockwindowtest {
namespace {

using UIKit::UIInterfaceOrientation;

// Compares only the linear part (a, b, c, d) of the transform with a pure rotation, so any
// translation is ignored. For -90 degrees the expected matrix has a = cos(-π/2) ≈ 0 and b =
// sin(-π/2) = -1, each within 1e-9.
void expectRotation(const UIKit::CGAffineTransform& t, double degrees) {
    const auto expected = UIKit::CGAffineTransform::makeRotation(degrees * std::numbers::pi / 180.0);
    EXPECT_NEAR(t.a, expected.a, 1e-9);
    EXPECT_NEAR(t.b, expected.b, 1e-9);
    EXPECT_NEAR(t.c, expected.c, 1e-9);
    EXPECT_NEAR(t.d, expected.d, 1e-9);
}

// ---- Orientation -----------------------------------------------------------------------

TEST(QVTLockWindowAngles, OrientationToAngle) {
    // Landscape right maps to +90 degrees and landscape left to -90. Unknown falls back to the
    // portrait angle 0 rather than failing.
    EXPECT_EQ(QVTLockWindow::angleForOrientation(UIInterfaceOrientation::Portrait), 0);
    EXPECT_EQ(QVTLockWindow::angleForOrientation(UIInterfaceOrientation::PortraitUpsideDown), 180);
    EXPECT_EQ(QVTLockWindow::angleForOrientation(UIInterfaceOrientation::LandscapeRight), 90);
    EXPECT_EQ(QVTLockWindow::angleForOrientation(UIInterfaceOrientation::LandscapeLeft), -90);
    EXPECT_EQ(QVTLockWindow::angleForOrientation(UIInterfaceOrientation::Unknown), 0);
}

TEST_F(LockWindowTest, KeyLockWindowTurnsToLandscapeLeftOverPointThreeSeconds) {
    show(QVTLaunchReasonIconTap);
    auto window = controller->topWindow();
    ASSERT_TRUE(window);
    // The key window starts unrotated in portrait and is already observing orientation, which is
    // what lets the status-bar setter below turn it.
    expectRotation(window->transform(), 0);
    EXPECT_TRUE(window->isObservingOrientation());
    const UIKit::CGRect screen = UIKit::UIScreen::mainScreen()->bounds();

    // Changing the status-bar orientation alone turns the window: the transform is -90 degrees at
    // once, while the geometry animates.
    UIKit::UIApplication::sharedApplication().setStatusBarOrientation(UIInterfaceOrientation::LandscapeLeft);
    expectRotation(window->transform(), -90);
    // During the turn: a square of the screen's height, centred horizontally.
    const double h = screen.size.height, w = screen.size.width;
    // During the turn the bounds become a square whose side is the screen height, so the rotated
    // window covers the screen whichever way it faces. On a 320 by 568 screen that is 568 by 568
    // with centre x at 160.
    EXPECT_NEAR(window->center().x, w / 2, 1e-9);
    EXPECT_NEAR(window->bounds().size.width, h, 1e-9);
    EXPECT_NEAR(window->bounds().size.height, h, 1e-9);
    // After the 0.3 s animation the centre sits at the screen's middle (w/2, h/2) and the rotation
    // is still -90.
    advance(0.3);
    EXPECT_NEAR(window->center().x, w / 2, 1e-9);
    EXPECT_NEAR(window->center().y, h / 2, 1e-9);
    expectRotation(window->transform(), -90);
}

TEST_F(LockWindowTest, WindowShownInLandscapeTurnsAtOnceAndStopsWatchingWhenGone) {
    // The orientation is set before the window exists, so the window must read it when shown
    // rather than wait for a change.
    UIKit::UIApplication::sharedApplication().setStatusBarOrientation(UIInterfaceOrientation::PortraitUpsideDown);
    show(QVTLaunchReasonIconTap);
    auto window = controller->topWindow();
    ASSERT_TRUE(window);
    expectRotation(window->transform(), 180);

    // Dismissing on success stops the observation, so the later landscape change leaves the
    // transform at 180.
    controller->dismissLockWindowOnUnlockSuccess();
    EXPECT_FALSE(window->isObservingOrientation());
    UIKit::UIApplication::sharedApplication().setStatusBarOrientation(UIInterfaceOrientation::LandscapeRight);
    expectRotation(window->transform(), 180);
}

// ---- Helpers ---------------------------------------------------------------------------

TEST_F(LockWindowTest, AppNameComesFromTheInstalledAppsOnly) {
    // Only installed apps yield a name; kOtherApp gives nullopt, not an empty name.
    EXPECT_EQ(QVTHelper::appNameOfBundleIdentifier(kApp), kAppName);
    EXPECT_EQ(QVTHelper::appNameOfBundleIdentifier(kOtherApp), std::nullopt);
}

TEST_F(LockWindowTest, IconComesFromTheHomeScreenIconClass) {
    // The icon is asked of the fake home screen in exactly one format, kIconImageFormat, and comes
    // back 60 by 60 points.
    auto icon = QVTHelper::iconOfBundleIdentifier(kApp);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), (UIKit::CGSize{60, 60}));
    EXPECT_EQ(FakeHomeScreen::current().iconFormats, std::vector<std::int64_t>{QVTHelper::kIconImageFormat});

    LogLines log;
    // An unknown app gives no icon and logs kFailGetApplicationMessage. A throwing renderer also
    // gives no icon, with the exception caught and logged instead of propagating.
    EXPECT_FALSE(QVTHelper::iconOfBundleIdentifier(kOtherApp));
    EXPECT_NE(log.all().find(QVTHelper::kFailGetApplicationMessage), std::string::npos) << log.all();

    FakeHomeScreen::current().throwOnIcon = true;
    EXPECT_FALSE(QVTHelper::iconOfBundleIdentifier(kApp));
    EXPECT_NE(log.all().find("icon renderer failed"), std::string::npos) << log.all();
}

TEST_F(LockWindowTest, ReturnToSpringBoardPressesHomeAndSurvivesAnException) {
    EXPECT_TRUE(QVTHelper::returnToSpringBoardFromApp(kApp));
    EXPECT_EQ(FakeHomeScreen::current().homePresses, 1);

    // Even when the Home press throws, the call reports true, the press is still counted (now 2)
    // and the failure is logged.
    FakeHomeScreen::current().throwOnHomePress = true;
    LogLines log;
    EXPECT_TRUE(QVTHelper::returnToSpringBoardFromApp(kApp));
    EXPECT_EQ(FakeHomeScreen::current().homePresses, 2);
    EXPECT_NE(log.all().find("menu button failed"), std::string::npos) << log.all();
}

TEST_F(LockWindowTest, ActivationCancelRunsItsReturnToTheHomeScreenOnce) {
    // The failure callback here presses Home. Three fail dismissals, one after the window is gone,
    // must press it only once, so the callback is dropped after its first run.
    controller->showLockWindowForBundleIdReasonAtUnlockSucceededAtUnlockFailed(
        kApp, QVTLaunchReasonActivated, nullptr, [] { QVTHelper::returnToSpringBoardFromApp(kApp); });
    controller->dismissLockWindowOnUnlockFail();
    controller->dismissLockWindowOnUnlockFail();
    advance(0.2);
    controller->dismissLockWindowOnUnlockFail();  // no window: nothing held any more
    EXPECT_EQ(FakeHomeScreen::current().homePresses, 1);
}

// ---- The switcher card -----------------------------------------------------------------

struct Pixel {
    int r, g, b, a;
    // Reads one pixel at point coordinates by multiplying by the image scale: point (160, 284) at
    // scale 2 reads pixel (320, 568). The 32-bit value is unpacked with alpha in the top byte,
    // then red, green and blue.
    static Pixel of(const UIKit::UIImage& image, double x, double y) {
        const double s = image.scale();
        const std::uint32_t p = image.CGImage()->pixel(static_cast<int>(x * s), static_cast<int>(y * s));
        return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff),
                static_cast<int>(p >> 24)};
    }
    // Card colour is an opaque neutral grey at level 242 ± 1; the test icon is opaque pure red.
    bool isCardWhite() const { return a == 255 && std::abs(r - 242) <= 1 && r == g && g == b; }
    bool isIcon() const { return a == 255 && r == 255 && g == 0 && b == 0; }
};

TEST_F(LockWindowTest, CardIsWhiteWithTheIconCentredInItsSquare) {
    // The device facts are set first so the card is drawn at scale 2 for a 320 by 568 screen.
    Foundation::DeviceFacts facts;
    facts.screenWidth = 320;
    facts.screenHeight = 568;
    facts.screenScale = 2;
    Foundation::Device::setCurrent(facts);
    const UIKit::CGSize size{320, 568};

    // The side equals the float 170.4 widened to double (about 170.39999). It is therefore
    // computed in single precision, and an exact compare with the double 170.4 would fail.
    const double side = QVTAppSnapshotController::defaultIconSideForSize(size);
    EXPECT_EQ(side, static_cast<double>(170.4f));
    EXPECT_NEAR(side, 170.39999, 1e-5);
    // The rect is centred: with side ≈ 170.4 its origin is about (74.8, 198.8).
    const UIKit::CGRect rect = QVTAppSnapshotController::iconRectForSize(size, side);
    EXPECT_EQ(rect, (UIKit::CGRect{(320 - side) / 2, (568 - side) / 2, side, side}));

    auto card = QVTAppSnapshotController::fakeSnapshotWithSizeAppBundleId(size, kApp);
    ASSERT_TRUE(card && card->CGImage());
    EXPECT_EQ(card->size(), size);
    EXPECT_EQ(card->scale(), 2);
    // The corner is card colour, the centre is icon, and just inside the rect's corner is icon.
    // One point left of the rect or below it is card colour, which pins the icon's edges.
    EXPECT_TRUE(Pixel::of(*card, 1, 1).isCardWhite());
    EXPECT_TRUE(Pixel::of(*card, 160, 284).isIcon());
    EXPECT_TRUE(Pixel::of(*card, rect.origin.x + 1, rect.origin.y + 1).isIcon());
    EXPECT_TRUE(Pixel::of(*card, rect.origin.x - 1, 284).isCardWhite());
    EXPECT_TRUE(Pixel::of(*card, 160, rect.origin.y + side + 1).isCardWhite());

    // A gesture snapshot's card with an icon of 100 points.
    auto small = QVTAppSnapshotController::fakeSnapshotWithSizeAppBundleIdIconSize({300, 200}, kApp, 100);
    ASSERT_TRUE(small);
    // A 100-point icon on a 300 by 200 card spans x 100 to 200 around centre 150, so x 199 is icon
    // and x 201 is card.
    EXPECT_TRUE(Pixel::of(*small, 150 + 49, 100).isIcon());
    EXPECT_TRUE(Pixel::of(*small, 150 + 51, 100).isCardWhite());

    // Without an icon the card is plain.
    LogLines log;
    // Without an icon the card still renders, and its centre shows only card colour.
    auto plain = QVTAppSnapshotController::fakeSnapshotWithSizeAppBundleId(size, kOtherApp);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(Pixel::of(*plain, 160, 284).isCardWhite());

    // The image view takes its frame size from the card image, 320 by 568 points.
    auto view = std::make_shared<QVTFakeSnapshotImageView>(card);
    EXPECT_EQ(view->frame().size, size);
}

}  // namespace
}  // namespace lockwindowtest

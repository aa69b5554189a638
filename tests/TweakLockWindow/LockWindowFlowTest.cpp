// The agent's lock window: building it from the settings, showing it by reason, the
// unlock flows (code, pattern, fingerprint), the cancel's fade-out, the held launch
// that runs once, and the code resets.

#include <cmath>

#include "ProductCommon/NWLock/NWPasscodeLock/NWPasscodeLockViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternAutomation.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLockViewController.h"
#include "TweakLockWindow/TweakLockWindowSupport.h"
#include "support/Pixels.h"

namespace lockwindowtest {
namespace {

using UIKit::Automation;

// Casts the controller's lock screen to the passcode type; the result is null while a pattern
// screen is up, which callers catch with ASSERT_TRUE.
std::shared_ptr<NWPasscodeLockViewController> passcodeScreen(const std::shared_ptr<QVTController>& c) {
    return std::dynamic_pointer_cast<NWPasscodeLockViewController>(c->lockViewController());
}

// ---- Icon tap: the passcode window, wrong and right codes -----------------------------

TEST_F(LockWindowTest, IconTapShowsTitledPasscodeWindowAndOnlyTheRightCodeLaunchesOnce) {
    show(QVTLaunchReasonIconTap);

    auto window = controller->topWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(visible(window));
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(controller->isLockWindowShowing());
    // Icon-tap windows sit ten levels below the status bar and fill the main screen's bounds.
    EXPECT_EQ(window->windowLevel(), UIKit::UIWindowLevelStatusBar - 10);
    EXPECT_EQ(window->frame(), UIKit::UIScreen::mainScreen()->bounds());
    auto screen = passcodeScreen(controller);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->customTitle(), kAppName);
    EXPECT_EQ(screen->analyticsScreenName(), QVTController::kPasscodeScreenName);
    // Showing records exactly one screen view under the passcode name, and the controller itself
    // is the screen's delegate.
    EXPECT_EQ(screenViews(QVTController::kPasscodeScreenName), 1u);
    EXPECT_EQ(screen->delegate(), std::static_pointer_cast<NWLockViewControllerDelegate>(controller));

    // A wrong code keeps the window, counts one failed attempt, runs no launch and leaves the skip
    // flag unset.
    enterPasscode("0000");
    EXPECT_TRUE(controller->isLockWindowShowing());
    EXPECT_EQ(screen->failedAttempts(), 1);
    EXPECT_EQ(launches, 0);
    EXPECT_FALSE(QVTController::skipNextActivatedLock());

    // The right code runs the held launch once, hides and releases the window, drops the callback
    // and sets the skip flag for the next activation.
    enterPasscode(kPasscode);
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(controller->isLockWindowShowing());
    EXPECT_FALSE(controller->topWindow());
    EXPECT_FALSE(visible(window));
    EXPECT_FALSE(controller->hasLaunchCallback());
    EXPECT_TRUE(QVTController::skipNextActivatedLock());
    EXPECT_FALSE(controller->inDelayLockPeriod());  // "DelayLockStatus" off

    // A late success with no window runs nothing again and lets nothing through.
    QVTController::setSkipNextActivatedLock(false);
    // With the flag cleared and no window, a success runs nothing and leaves the flag false. It is
    // recorded as one no-window success analytics event.
    controller->dismissLockWindowOnUnlockSuccess();
    EXPECT_EQ(launches, 1);
    EXPECT_FALSE(QVTController::skipNextActivatedLock());
    EXPECT_EQ(analyticsEvents(noWindowEvent(QVTController::kAnalyticsSuccessAction)), 1u);
}

// One row per launch reason: the expected window level, and whether a successful unlock sets the
// skip-next-activated flag.
struct ReasonCase {
    QVTLaunchReason reason;
    double level;
    bool setsSkipFlag;
};

TEST_F(LockWindowTest, WindowLevelAndSkipFlagFollowTheReason) {
    // App switcher and Activated sit one level below alert level; icon tap and None sit ten below
    // the status bar. Only Activated leaves the skip flag unset.
    const ReasonCase cases[] = {
        {QVTLaunchReasonIconTap, UIKit::UIWindowLevelStatusBar - 10, true},
        {QVTLaunchReasonAppSwitcher, UIKit::UIWindowLevelAlert - 1, true},
        {QVTLaunchReasonActivated, UIKit::UIWindowLevelAlert - 1, false},
        {QVTLaunchReasonNone, UIKit::UIWindowLevelStatusBar - 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.reason));
        // The flag is cleared before each case so its final value comes from that case alone.
        QVTController::setSkipNextActivatedLock(false);
        show(c.reason);
        ASSERT_TRUE(controller->topWindow());
        EXPECT_EQ(controller->topWindow()->windowLevel(), c.level);
        EXPECT_EQ(controller->launchReason(), c.reason);
        enterPasscode(kPasscode);
        EXPECT_FALSE(controller->isLockWindowShowing());
        EXPECT_EQ(QVTController::skipNextActivatedLock(), c.setsSkipFlag);
    }
    // Each of the four unlocks ran the fixture's launch exactly once.
    EXPECT_EQ(launches, 4);
}

TEST_F(LockWindowTest, ShowReusesALoadedWindowWithTheNewReasonAndBlocks) {
    show(QVTLaunchReasonIconTap);
    auto first = controller->topWindow();
    int otherLaunches = 0;
    // A second show while a window is loaded reuses that window and takes the new reason's level.
    // It replaces the held launch with the new one and, with no failure callback given, holds
    // none. The right code then runs only the new launch.
    controller->showLockWindowForBundleIdReasonAtUnlockSucceeded(kApp, QVTLaunchReasonAppSwitcher,
                                                                 [&] { ++otherLaunches; });
    EXPECT_EQ(controller->topWindow(), first);
    EXPECT_EQ(first->windowLevel(), UIKit::UIWindowLevelAlert - 1);
    EXPECT_FALSE(controller->hasUnlockFailedCallback());
    enterPasscode(kPasscode);
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(otherLaunches, 1);
}

// ---- Pattern ---------------------------------------------------------------------------

TEST_F(LockWindowTest, PatternLockShowsTheAppIconAndOpensOnTheRightPattern) {
    // Pattern lock with invisible drawing, shown for the app-switcher reason.
    setSetting(QVSettings::kLockType, Foundation::Value(QVSettings::kLockTypePattern));
    setSetting(QVSettings::kPatternInvisible, Foundation::Value(true));
    show(QVTLaunchReasonAppSwitcher);

    auto screen = std::dynamic_pointer_cast<NWPatternLockViewController>(controller->lockViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->customTitle(), kAppName);
    EXPECT_TRUE(screen->patternInvisible());
    ASSERT_TRUE(screen->appIcon());
    // The icon is on screen, not only stored (the view was loaded before it was set).
    ASSERT_TRUE(screen->appIconImageView());
    EXPECT_EQ(screen->appIconImageView()->image(), screen->appIcon());
    // The pattern screen asks for the icon in format 2 only, and its view is recorded once.
    EXPECT_EQ(FakeHomeScreen::current().iconFormats, std::vector<std::int64_t>{2});
    EXPECT_EQ(screenViews(QVTController::kPatternScreenName), 1u);

    // A wrong pattern counts one failed attempt and keeps the window; kPattern then opens it and
    // launches once.
    ASSERT_TRUE(NWPatternAutomation::drawPattern("0124"));
    EXPECT_TRUE(controller->isLockWindowShowing());
    EXPECT_EQ(screen->failedAttempts(), 1);
    ASSERT_TRUE(NWPatternAutomation::drawPattern(kPattern));
    EXPECT_FALSE(controller->isLockWindowShowing());
    EXPECT_EQ(launches, 1);
}

// ---- Cancel and its fade-out -----------------------------------------------------------

TEST_F(LockWindowTest, CancelFadesOutOnceAndNeverLaunches) {
    show(QVTLaunchReasonIconTap);
    auto window = controller->topWindow();
    // With no digits entered, the delete button cancels. The failure callback runs once at once,
    // the class-wide dismissing flag is set, and alpha drops to 0 while the window still counts as
    // showing.
    ASSERT_TRUE(Automation::tap(NWPasscodeLockViewController::kDeleteButtonIdentifier));  // reads Cancel

    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(QVTController::isDismissingLockWindow());
    EXPECT_TRUE(controller->isLockWindowShowing());  // still there while it fades
    EXPECT_EQ(window->alpha(), 0);

    controller->dismissLockWindowOnUnlockFail();  // a second cancel, e.g. Home
    // The second cancel during the fade is ignored, so failures stays at 1.
    EXPECT_EQ(failures, 1);

    // The fade lasts 0.2 s: at 0.19 s the window is still showing; at 0.2 s it is removed and the
    // dismissing flag clears.
    advance(0.19);
    EXPECT_TRUE(controller->isLockWindowShowing());
    advance(0.01);
    EXPECT_FALSE(controller->isLockWindowShowing());
    EXPECT_FALSE(controller->topWindow());
    EXPECT_FALSE(visible(window));
    EXPECT_FALSE(QVTController::isDismissingLockWindow());
    EXPECT_EQ(launches, 0);
    // A fade that finds its window still in place records no missing-window event, unlike the
    // success-during-fade case below.
    EXPECT_EQ(analyticsEvents(noWindowEvent(QVTController::kAnalyticsFailAction)), 0u);

    // The held launch is gone: a stray success afterwards opens nothing.
    controller->dismissLockWindowOnUnlockSuccess();
    EXPECT_EQ(launches, 0);
    // A success after a cancel runs neither the launch nor the failure callback again.
    EXPECT_EQ(failures, 1);
}

TEST_F(LockWindowTest, ShowDuringFadeGetsANewWindowThatOutlivesTheFade) {
    show(QVTLaunchReasonIconTap);
    auto fading = controller->topWindow();
    controller->dismissLockWindowOnUnlockFail();
    ASSERT_EQ(failures, 1);

    // Showing during a fade builds a new window, opaque and key, instead of reusing the fading
    // one.
    show(QVTLaunchReasonIconTap);
    auto fresh = controller->topWindow();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, fading);
    EXPECT_EQ(fresh->alpha(), 1);
    EXPECT_TRUE(fresh->isKeyWindow());

    advance(0.2);  // the first window's fade completes
    // The first fade's end removes only its own window: the fresh one stays top, visible and
    // showing, and the dismissing flag clears.
    EXPECT_EQ(controller->topWindow(), fresh);
    EXPECT_TRUE(visible(fresh));
    EXPECT_FALSE(visible(fading));
    EXPECT_TRUE(controller->isLockWindowShowing());
    EXPECT_FALSE(QVTController::isDismissingLockWindow());

    enterPasscode(kPasscode);
    EXPECT_EQ(launches, 1);
    EXPECT_FALSE(controller->isLockWindowShowing());
}

TEST_F(LockWindowTest, NewWindowShownDuringAFadeCanItselfBeCancelled) {
    show(QVTLaunchReasonIconTap);
    auto first = controller->topWindow();
    controller->dismissLockWindowOnUnlockFail();
    show(QVTLaunchReasonIconTap);
    auto second = controller->topWindow();
    advance(0.1);

    // Timeline: the first fade runs 0 to 0.2 s. The second window is cancelled at 0.1 s, which
    // runs the second failure callback and hides the first window at once rather than letting it
    // finish fading.
    controller->dismissLockWindowOnUnlockFail();
    EXPECT_EQ(failures, 2);
    EXPECT_FALSE(visible(first));  // the earlier fade gives way
    advance(0.1);                  // the first fade's end leaves the second alone
    // At 0.2 s the flag is still set for the second fade; at 0.35 s, past its end at 0.3 s, the
    // second window is gone too.
    EXPECT_TRUE(QVTController::isDismissingLockWindow());
    EXPECT_EQ(controller->topWindow(), second);
    advance(0.15);
    EXPECT_FALSE(controller->isLockWindowShowing());
    EXPECT_FALSE(controller->topWindow());
    EXPECT_FALSE(QVTController::isDismissingLockWindow());
    EXPECT_EQ(launches, 0);
}

TEST_F(LockWindowTest, SuccessDuringFadeTakesTheWindowDownAndTheFadeReportsItMissing) {
    show(QVTLaunchReasonActivated);
    controller->dismissLockWindowOnUnlockFail();
    // The cancel already dropped the held launch, so this success only takes the fading window
    // down at once. At 0.2 s the fade finds no window and records one no-window fail event.
    controller->dismissLockWindowOnUnlockSuccess();
    EXPECT_FALSE(controller->isLockWindowShowing());
    EXPECT_EQ(launches, 0);  // the cancel dropped the held launch
    advance(0.2);
    EXPECT_EQ(analyticsEvents(noWindowEvent(QVTController::kAnalyticsFailAction)), 1u);
    EXPECT_FALSE(QVTController::isDismissingLockWindow());
}

// ---- Delay period ----------------------------------------------------------------------

TEST_F(LockWindowTest, UnlockStartsTheDelayPeriodOnlyWithAWindow) {
    // Delay lock on, with a 30 s period.
    setSetting(QVSettings::kDelayLockStatus, Foundation::Value(true));
    setSetting(QVSettings::kDelayLockSeconds, Foundation::Value(30));

    controller->dismissLockWindowOnUnlockSuccess();  // nothing shown
    EXPECT_FALSE(controller->inDelayLockPeriod());

    show(QVTLaunchReasonIconTap);
    // An unlock with a window starts the period, during which needToLockWithConfigHost is false
    // for the app. At 29.9 s it still holds; at 30 s it ends and locking resumes.
    enterPasscode(kPasscode);
    EXPECT_TRUE(controller->inDelayLockPeriod());
    EXPECT_FALSE(QVTController::needToLockWithConfigHost(kApp, host));
    advance(29.9);
    EXPECT_TRUE(controller->inDelayLockPeriod());
    advance(0.1);
    EXPECT_FALSE(controller->inDelayLockPeriod());
    EXPECT_TRUE(QVTController::needToLockWithConfigHost(kApp, host));
}

// ---- Touch ID --------------------------------------------------------------------------

TEST_F(LockWindowTest, ActivationStartsTheFingerprintWatchAfterOneSecond) {
    enableTouchId();
    show(QVTLaunchReasonActivated);
    // For the Activated reason the screen has Touch ID on, but the controller's monitoring starts
    // only after 1 s: off at 0.99 s, on at 1.0 s.
    EXPECT_TRUE(passcodeScreen(controller)->touchIdEnabled());
    advance(0.99);
    EXPECT_FALSE(controller->touchIdController()->isMonitoringEvents());
    advance(0.01);
    EXPECT_TRUE(controller->touchIdController()->isMonitoringEvents());

    // A matching finger unlocks, stops the monitoring and runs the held launch once.
    finger(true);
    EXPECT_FALSE(controller->isLockWindowShowing());
    EXPECT_FALSE(controller->touchIdController()->isMonitoringEvents());
    EXPECT_FALSE(QVTController::skipNextActivatedLock());  // reason 2 sets no flag
    EXPECT_EQ(launches, 1);
}

TEST_F(LockWindowTest, DelayedFingerprintWatchIsCancelledWhenTheWindowStartsToFade) {
    enableTouchId();
    show(QVTLaunchReasonActivated);
    advance(0.9);
    // The cancel at 0.9 s also cancels the pending start. At 1.05 s the window is still fading yet
    // monitoring is off, it stays off later, and a late match launches nothing.
    controller->dismissLockWindowOnUnlockFail();
    advance(0.15);  // past the planned start, the window still fading
    EXPECT_TRUE(controller->isLockWindowShowing());
    EXPECT_FALSE(controller->touchIdController()->isMonitoringEvents());
    advance(1.0);
    EXPECT_FALSE(controller->touchIdController()->isMonitoringEvents());
    finger(true);  // a late finger opens nothing
    EXPECT_EQ(launches, 0);
}

TEST_F(LockWindowTest, DelayedFingerprintWatchOfAnUnlockedWindowDoesNotStartForTheNextOne) {
    enableTouchId();
    // Timeline: the first window is unlocked at 0.5 s, before its watch would start at 1.0 s, and
    // the second is shown at 0.8 s. At 1.1 s monitoring must be off, so the first window's pending
    // start was dropped; at 1.85 s the second window's own watch is on.
    show(QVTLaunchReasonActivated);
    advance(0.5);
    enterPasscode(kPasscode);
    EXPECT_FALSE(controller->isLockWindowShowing());
    advance(0.3);
    show(QVTLaunchReasonActivated);  // another activation; its own watch starts at 1.8
    advance(0.3);
    EXPECT_FALSE(controller->touchIdController()->isMonitoringEvents());
    advance(0.75);
    EXPECT_TRUE(controller->touchIdController()->isMonitoringEvents());
}

TEST_F(LockWindowTest, IconTapWatchesAtOnceAndAMatchDuringTheLockoutStillUnlocks) {
    enableTouchId();
    // Icon tap starts the controller's monitoring at once, with no 1 s delay.
    show(QVTLaunchReasonIconTap);
    EXPECT_TRUE(controller->touchIdController()->isMonitoringEvents());
    auto screen = passcodeScreen(controller);

    // Each non-matching finger counts a failed attempt on the screen; five in all put it into
    // lockout.
    finger(false);
    EXPECT_EQ(screen->failedAttempts(), 1);
    EXPECT_TRUE(controller->isLockWindowShowing());
    for (int i = 0; i < 4; ++i) finger(false);
    EXPECT_EQ(screen->stage(), NWLockViewController::kStageLockout);
    EXPECT_FALSE(screen->touchIdController()->isMonitoringEvents());  // the screen's own watch is never used

    // A match during the screen's lockout still unlocks the window and launches.
    finger(true);
    EXPECT_FALSE(controller->isLockWindowShowing());
    EXPECT_EQ(launches, 1);
    finger(true);  // the held launch ran once
    EXPECT_EQ(launches, 1);
}

// ---- Codes -----------------------------------------------------------------------------

TEST_F(LockWindowTest, ValidatorComparesDigestsAndFailsWithoutAStoredCode) {
    // Inputs are checked against stored digests, and a passcode does not match the pattern code.
    // Once the stored passcode is removed and preferences reloaded, every input fails, even an
    // empty one.
    EXPECT_TRUE(controller->isInputedPasscodeCorrect(kPasscode));
    EXPECT_FALSE(controller->isInputedPasscodeCorrect("4321"));
    EXPECT_TRUE(controller->isPatternCodeCorrect(kPattern));
    EXPECT_FALSE(controller->isPatternCodeCorrect(kPasscode));
    Foundation::UserDefaults(QVSettings::kDomain).removeObjectForKey(QVSettings::kPasscode);
    host->loadPreferences();
    EXPECT_FALSE(controller->isInputedPasscodeCorrect(kPasscode));
    EXPECT_FALSE(controller->isInputedPasscodeCorrect(""));
}

TEST_F(LockWindowTest, ResetStoresTheDefaultCodeAndReturnsItEvenWhenTheWriteFails) {
    // Each case gives: whether the preferences folder is writable, which code is reset, the
    // default it must return, and the message expected in the log only when the write fails.
    struct Case {
        bool writable;
        bool pattern;
        std::string expected;
        const char* failure;
    };
    const Case cases[] = {
        {true, false, "8629", QVTController::kStorePasscodeFailedMessage},
        {true, true, "58214", QVTController::kStorePatternFailedMessage},
        {false, false, "8629", QVTController::kStorePasscodeFailedMessage},
        {false, true, "58214", QVTController::kStorePatternFailedMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected + (c.writable ? " writable" : " read-only"));
        const std::string prefs = Foundation::Paths::preferencesDirectory();
        // In the read-only case a plist file sits at the folder's path, so the folder cannot be
        // created and the store fails.
        fs::remove_all(prefs);
        if (c.writable) {
            fs::create_directories(prefs);
        } else {
            ASSERT_TRUE(Foundation::PropertyList::writeFile(prefs, Foundation::Value(1)));  // a file, not a folder
        }
        LogLines log;
        // Either way the reset returns the default code and the host's value becomes its SHA-1
        // digest. The failure message is logged exactly when the folder is not writable.
        const std::string code = c.pattern ? controller->resetPatternCode() : controller->resetPasscode();
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(c.pattern ? host->patternCode() : host->passcode(), NWUtil::sha1WithString(c.expected));
        EXPECT_EQ(log.all().find(c.failure) != std::string::npos, !c.writable) << log.all();
        // When writable, the file on disk holds the digest under the passcode or pattern key.
        if (c.writable) {
            auto stored = Foundation::PropertyList::readFile(QVTConfigHost::preferencesFilePath());
            ASSERT_TRUE(stored && stored->isDictionary());
            auto key = c.pattern ? QVSettings::kPatternCode : QVSettings::kPasscode;
            ASSERT_TRUE(stored->dictionaryValue()->count(key));
            EXPECT_EQ(stored->dictionaryValue()->at(key), Foundation::Value(NWUtil::sha1WithString(c.expected)));
        }
    }
}

// ---- No window -------------------------------------------------------------------------

TEST_F(LockWindowTest, UnknownLockTypeShowsNothingAndKeepsTheLaunchHeld) {
    // An unknown lock type shows no window and tries no storyboard load, so nothing about
    // storyboards is logged. The launch stays held, not run.
    setSetting(QVSettings::kLockType, Foundation::Value(2));
    LogLines log;
    show(QVTLaunchReasonIconTap);
    EXPECT_FALSE(controller->topWindow());
    EXPECT_FALSE(controller->isLockWindowShowing());
    EXPECT_TRUE(controller->hasLaunchCallback());
    EXPECT_EQ(launches, 0);
    EXPECT_TRUE(UIKit::UIApplication::sharedApplication().visibleWindows().empty());
    EXPECT_EQ(log.all().find("storyboard"), std::string::npos) << log.all();
}

TEST_F(LockWindowTest, MissingAppBundleShowsNothingAndIsLogged) {
    // Without the app bundle the storyboard load fails: nothing is shown or launched, and the log
    // names the bundle path.
    fs::remove_all(bundlePath);
    LogLines log;
    show(QVTLaunchReasonIconTap);
    EXPECT_FALSE(controller->isLockWindowShowing());
    EXPECT_EQ(launches, 0);
    EXPECT_NE(log.all().find("Fail to load storyboard from " + bundlePath + "!"), std::string::npos) << log.all();
}

TEST_F(LockWindowTest, UntitledWhenTheAppIsNotInstalled) {
    LogLines log;
    // For an app that is not installed the screen still appears, with an empty title and no icon.
    show(QVTLaunchReasonIconTap, kOtherApp);
    auto screen = controller->lockViewController();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->customTitle(), "");
    EXPECT_FALSE(screen->appIcon());
}

// ---- Screen settings -------------------------------------------------------------------

TEST_F(LockWindowTest, ScreenTakesItsSettingsAtEachNewWindow) {
    // Settings are read when each window is built. The first window takes the email, vibration,
    // random dial pad and custom background picture.
    setSetting(QVSettings::kAuthEmail, Foundation::Value(std::string("me@example.com")));
    setSetting(QVSettings::kVibrationFeedback, Foundation::Value(true));
    setSetting(QVSettings::kRandomPasscodeDialpad, Foundation::Value(true));
    setSetting(QVSettings::kCustomLockScreen, Foundation::Value(true));
    auto picture = CoreGraphics::Image::filled(40, 80, {0.5, 0.5, 0.5, 1});
    fs::create_directories(Foundation::Paths::documentsDirectory());
    // The custom picture is written to the home directory under the lock-screen image name before
    // the show.
    ASSERT_TRUE(picture->writePNG(Foundation::Paths::homeDirectory() + "/" + QVSettings::kLockScreenImageFile));
    show(QVTLaunchReasonIconTap);
    auto screen = passcodeScreen(controller);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->authEmail(), "me@example.com");
    EXPECT_TRUE(screen->vibrationFeedback());
    EXPECT_TRUE(screen->randomDialpad());
    EXPECT_TRUE(screen->backgroundImage());
    EXPECT_TRUE(screen->touchIdEnabled());  // the device has a sensor; "UnlockWithTouchID" is on by default
    // Cancelling and running out the 0.2 s fade makes the next show build a new window.
    controller->dismissLockWindowOnUnlockFail();
    advance(0.2);

    // Turning off the custom screen, clearing the email and disabling Touch ID all show in the
    // next window. There is no background, Touch ID is off on screen and controller, and nothing
    // is monitored.
    setSetting(QVSettings::kCustomLockScreen, Foundation::Value(false));
    setSetting(QVSettings::kAuthEmail, Foundation::Value(std::string("")));
    setSetting(QVSettings::kUnlockWithTouchID, Foundation::Value(false));
    show(QVTLaunchReasonIconTap);
    screen = passcodeScreen(controller);
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->backgroundImage());
    EXPECT_FALSE(screen->touchIdEnabled());
    EXPECT_FALSE(controller->touchIdEnabled());
    EXPECT_FALSE(controller->touchIdController()->isMonitoringEvents());
    EXPECT_EQ(screen->authEmail(), "");
}

// "BlurLockScreenBackground" chooses the picture behind either lock: the darkened and
// blurred one when on, the darkened one when off. The two stored pictures are plain
// colours here, so the rendered window says which one the lock shows.
TEST_F(LockWindowTest, BlurSettingChoosesTheBlurredOrThePlainDarkenedPicture) {
    // Three solid colours, so one rendered pixel tells which picture was chosen. Base is the
    // undarkened original; the checks expect one of the other two.
    constexpr CoreGraphics::RGBA kBase{0.8, 0.8, 0.8, 1}, kDarkened{0, 0, 0.6, 1}, kBlurred{0, 0.6, 0, 1};
    const std::string home = Foundation::Paths::homeDirectory() + "/";
    fs::create_directories(Foundation::Paths::documentsDirectory());
    ASSERT_TRUE(CoreGraphics::Image::filled(40, 80, kBase)->writePNG(home + QVSettings::kLockScreenImageFile));
    ASSERT_TRUE(CoreGraphics::Image::filled(40, 80, kDarkened)->writePNG(home + QVSettings::kDarkenedLockScreenImageFile));
    ASSERT_TRUE(
        CoreGraphics::Image::filled(40, 80, kBlurred)->writePNG(home + QVSettings::kDarkenedAndBluredLockScreenImageFile));
    // Reference pixels come from 1 by 1 images of the same colours, so they use the same packing
    // as the render.
    const std::uint32_t darkened = CoreGraphics::Image::filled(1, 1, kDarkened)->pixel(0, 0);
    const std::uint32_t blurred = CoreGraphics::Image::filled(1, 1, kBlurred)->pixel(0, 0);
    setSetting(QVSettings::kCustomLockScreen, Foundation::Value(true));

    struct Case {
        long long lockType;
        bool blur;
        std::uint32_t shown;
    };
    // Both lock types behave alike: blur on shows the blurred picture, blur off the darkened one.
    const Case cases[] = {
        {QVSettings::kLockTypePasscode, true, blurred},
        {QVSettings::kLockTypePasscode, false, darkened},
        {QVSettings::kLockTypePattern, true, blurred},
        {QVSettings::kLockTypePattern, false, darkened},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lockType == QVSettings::kLockTypePattern ? "pattern" : "passcode") +
                     (c.blur ? ", blur on" : ", blur off"));
        setSetting(QVSettings::kLockType, Foundation::Value(c.lockType));
        setSetting(QVSettings::kBlurLockScreenBackground, Foundation::Value(c.blur));
        show(QVTLaunchReasonIconTap);
        ASSERT_TRUE(controller->topWindow());
        // Renders the whole top window, then samples 40 points in from the left, 40 from the top
        // and 40 from the bottom.
        const zvtest::Picture screen(UIKit::Renderer::renderWindow(controller->topWindow()));
        ASSERT_TRUE(screen);
        // Beside the title in the transparent bar, and below the pad: nothing but the picture.
        EXPECT_TRUE(zvtest::sameColor(screen.at(40, 40), c.shown)) << "under the bar";
        EXPECT_TRUE(zvtest::sameColor(screen.at(40, screen.height() - 40), c.shown)) << "below the pad";
        // Each case is cancelled and faded out so the next one builds a fresh window with the new
        // settings.
        controller->dismissLockWindowOnUnlockFail();
        advance(0.2);
    }
}

}  // namespace
}  // namespace lockwindowtest

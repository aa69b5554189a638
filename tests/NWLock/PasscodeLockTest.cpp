// The passcode lock screen driven as a user drives it: digits typed on its dial pad,
// its buttons tapped, fingerprints on the sensor, time on the virtual clock.

#include <algorithm>
#include <optional>

#include "Platform/BiometricKit/BiometricKit.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Services/Analytics.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWRetrievePasscodeTarget.h"
#include "NWLock/NWLockTestSupport.h"
#include "support/Pixels.h"

namespace nwlocktest {
namespace {

using UIKit::Automation;

// Drives the passcode lock screen through typed digits, bottom-button taps, simulated fingerprints
// and the virtual clock. It checks the failed-attempt count, the stage, the prompt, the stored
// lockout deadline and the delegate callbacks. Lockouts outlive a screen through the lockout file,
// so cases that need a clean start remove or rewrite it before opening. ShakeProbe catches the
// moment the dot row's shake begins by parking a placeholder animation under the shake key.
// RecoveryTest registers RecordingRetrieveController under the recovery screen's class name, so
// tapping the forgot button yields a recorder whose handed-over address and validator can be
// checked.
class PasscodeLockTest : public NWLockTest {};

// Holds the entry dots' "shake" slot until the screen's own shake takes it, and notes
// what the row shows at that moment: the filled count and a picture of the row.
class ShakeProbe : public UIKit::CAAnimationDelegate, public std::enable_shared_from_this<ShakeProbe> {
public:
    explicit ShakeProbe(std::shared_ptr<NWDigitalPanelView> panel) : panel_(std::move(panel)) {}

    // The probe must be owned by a shared_ptr before arming, because it registers itself as the
    // delegate through weak_from_this. Arming clears any earlier result. The 1000-second duration
    // means the placeholder never runs out during a test; it can only stop when the screen's shake
    // replaces it under the same key.
    void arm() {
        filledAtShake.reset();
        auto placeholder = UIKit::CABasicAnimation::animationWithKeyPath("opacity");
        placeholder->setDuration(1000);
        placeholder->setDelegate(weak_from_this());
        panel_->layer()->addAnimation(placeholder, NWDigitalPanelView::kShakeAnimationKey);
    }
    // A stop that is not finished means the placeholder was replaced. Only the first such stop is
    // noted, at the instant the shake starts and before the row clears. A stop that finishes
    // normally is ignored.
    void animationDidStop(UIKit::CAAnimation&, bool finished) override {
        if (finished || filledAtShake) return;
        filledAtShake = panel_->digitalsAddedCount();
        // The row is rendered at scale 2 so the point coordinates from dotCentre index into the
        // picture.
        rowAtShake = zvtest::Picture(UIKit::Renderer::renderView(panel_, 2), 2);
    }
    // The centre of dot `i`: the dots are 7r apart, centred, r = half the row's height.
    UIKit::CGPoint dotCentre(int i) const {
        const auto b = panel_->bounds();
        const double r = b.size.height / 2;
        return {b.size.width / 2 + (2 * i - 3) * 3.5 * r, r};
    }
    // Which dots the picture shows filled, as "x" (filled) and "." (empty ring).
    std::string dotsAtShake() const {
        std::string dots;
        for (int i = 0; i < 4; ++i) {
            const auto c = dotCentre(i);
            // Alpha above 200 of 255 at a dot's centre counts as filled; an empty ring's centre is
            // see-through.
            dots += zvtest::alphaOf(rowAtShake.at(c.x, c.y)) > 200 ? 'x' : '.';
        }
        return dots;
    }

    std::optional<int> filledAtShake;
    zvtest::Picture rowAtShake;

private:
    std::shared_ptr<NWDigitalPanelView> panel_;
};

TEST_F(PasscodeLockTest, FiveFailuresLockTheScreenAndCountDownFrom30) {
    auto& lock = open([](NWPasscodeLockViewController& l) { l.setVibrationFeedback(true); });
    EXPECT_EQ(prompt(lock), kEnterPrompt);

    failTimes(4);
    EXPECT_EQ(lock.failedAttempts(), 4);
    EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageEntry);
    // No lockout file exists until the fifth failure.
    EXPECT_FALSE(Foundation::Files::exists(NWLockUtil::lockoutFilePath()));

    const double start = now();
    ASSERT_TRUE(Automation::typeDigits("0000"));
    EXPECT_EQ(lock.failedAttempts(), 5);
    EXPECT_EQ(vibrations(), 5u);
    EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageLockout);
    EXPECT_EQ(prompt(lock), lockedOutPrompt(30));
    // The fifth failure stores a deadline 30 seconds ahead on the virtual clock, both in the file
    // and on the screen. It also disables the pad and Touch ID.
    EXPECT_DOUBLE_EQ(NWLockUtil::loadLockoutDeadLine(), start + 30);
    EXPECT_DOUBLE_EQ(lock.lockoutDeadline(), start + 30);
    EXPECT_FALSE(lock.dialpadView()->isEnabled());
    EXPECT_FALSE(lock.touchIdController()->enabled());
    EXPECT_EQ(validator->asked.size(), 5u);

    // The pad ignores digits; the cancel button still works.
    Automation::typeDigits("1234");
    // During a lockout, typed digits are neither kept nor passed to the validator.
    EXPECT_EQ(lock.passcodeInputed(), "");
    EXPECT_EQ(validator->asked.size(), 5u);
    // The bottom button still offers cancel during a lockout, and tapping it reaches the delegate.
    EXPECT_EQ(bottomButton(lock), kCancelTitle);
    ASSERT_TRUE(tapBottomButton());
    EXPECT_EQ(screenDelegate->cancelled, 1);

    // The prompt counts down once a second from 29 to 1. After the 30th second the screen returns
    // to entry with the count at zero and no timer.
    for (long left = 29; left >= 1; --left) {
        advance(1);
        EXPECT_EQ(prompt(lock), lockedOutPrompt(left));
        EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageLockout);
    }
    advance(1);
    EXPECT_EQ(prompt(lock), kEnterPrompt);
    EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageEntry);
    EXPECT_EQ(lock.failedAttempts(), 0);
    EXPECT_TRUE(lock.dialpadView()->isEnabled());
    EXPECT_TRUE(lock.touchIdController()->enabled());
    EXPECT_FALSE(lock.lockoutCountDownTimer());
    EXPECT_DOUBLE_EQ(NWLockUtil::loadLockoutDeadLine(), start + 30) << "the file stays at the natural end";

    // Five more failures are needed for the next lockout.
    failTimes(4);
    EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageEntry);
    failTimes(1);
    EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageLockout);
    EXPECT_EQ(prompt(lock), lockedOutPrompt(30));
}

TEST_F(PasscodeLockTest, WithoutValidateDelegateEveryEntryFails) {
    // An empty weak delegate leaves nothing to accept a code, so even the entry that succeeds in
    // other tests counts as the fifth failure.
    auto& lock = open([](NWPasscodeLockViewController& l) { l.setPasscodeValidateDelegate({}); });
    failTimes(4);
    ASSERT_TRUE(Automation::typeDigits("1234"));
    EXPECT_EQ(lock.failedAttempts(), 5);
    EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageLockout);
    EXPECT_EQ(screenDelegate->entered, 0);
    // No vibration occurs because vibration feedback was not turned on for this screen.
    EXPECT_EQ(vibrations(), 0u) << "vibration is off unless configured";
}

TEST_F(PasscodeLockTest, ScreenOpened10SecondsIntoALockoutCountsDownWhatRemains) {
    {
        auto first = openLock();
        failTimes(5);
        ASSERT_EQ(first.lock->stage(), NWPasscodeLockViewController::kStageLockout);
        first.close();
    }
    advance(10);

    auto& second = open();
    EXPECT_EQ(second.stage(), NWPasscodeLockViewController::kStageLockout);
    EXPECT_EQ(prompt(second), lockedOutPrompt(20));
    // A new screen reads only the deadline from the file, not the failure count, so its count
    // starts at zero while it waits out the 20 seconds left.
    EXPECT_EQ(second.failedAttempts(), 0);
    EXPECT_FALSE(second.dialpadView()->isEnabled());

    advance(19);
    EXPECT_EQ(prompt(second), lockedOutPrompt(1));
    advance(1);
    EXPECT_EQ(prompt(second), kEnterPrompt);
    EXPECT_EQ(second.stage(), NWPasscodeLockViewController::kStageEntry);
    EXPECT_EQ(second.failedAttempts(), 0);
    EXPECT_TRUE(second.dialpadView()->isEnabled());
    ASSERT_TRUE(Automation::typeDigits("1234"));
    EXPECT_EQ(screenDelegate->entered, 1);
}

TEST_F(PasscodeLockTest, StoredDeadlinesDecideHowTheScreenOpens) {
    enum class Stored { Deadline, Missing, WrongType, Unreadable };
    struct Case {
        const char* name;
        Stored stored;
        double offset;
        bool locked;
    };
    // A deadline 1799 seconds ahead locks the screen, but one 1800 seconds ahead opens it
    // unlocked. A missing file, a non-number deadline or a truncated plist also open it unlocked.
    const Case cases[] = {
        {"past", Stored::Deadline, -1, false},
        {"now+1799", Stored::Deadline, 1799, true},
        {"now+1800", Stored::Deadline, 1800, false},
        {"missing", Stored::Missing, 0, false},
        {"wrong type", Stored::WrongType, 0, false},
        {"unreadable", Stored::Unreadable, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = NWLockUtil::lockoutFilePath();
        // Each case starts without the file, so one case's deadline cannot reach the next.
        Foundation::Files::removeItem(path);
        switch (c.stored) {
            case Stored::Deadline:
                writeLockoutFile(Foundation::Dictionary{{"deadline", Foundation::Value(now() + c.offset)}});
                break;
            case Stored::Missing: break;
            case Stored::WrongType:
                writeLockoutFile(Foundation::Dictionary{{"deadline", Foundation::Value("in a minute")}});
                break;
            case Stored::Unreadable:
                ASSERT_TRUE(Foundation::Files::writeAtomically(path, std::string_view("<plist><dict><key>dead")));
                break;
        }
        auto s = openLock();
        ASSERT_TRUE(s.lock);
        if (c.locked) {
            EXPECT_EQ(s.lock->stage(), NWPasscodeLockViewController::kStageLockout);
            // The countdown shows the whole 1799 seconds left.
            EXPECT_EQ(prompt(*s.lock), lockedOutPrompt(1799));
            EXPECT_FALSE(s.lock->dialpadView()->isEnabled());
            EXPECT_FALSE(s.lock->touchIdController()->enabled());
        } else {
            EXPECT_EQ(s.lock->stage(), NWPasscodeLockViewController::kStageEntry);
            EXPECT_EQ(prompt(*s.lock), kEnterPrompt);
            EXPECT_TRUE(s.lock->dialpadView()->isEnabled());
            EXPECT_FALSE(s.lock->lockoutCountDownTimer());
        }
        s.close();
    }
}

TEST_F(PasscodeLockTest, NoCancelButtonWhenTheDelegateDoesNotAnswerCancel) {
    // If the delegate does not answer cancel, the bottom button is hidden while nothing is typed.
    screenDelegate->answersCancel = false;
    auto& lock = open();
    EXPECT_EQ(bottomButton(lock), "");
    EXPECT_FALSE(tapBottomButton());

    ASSERT_TRUE(Automation::typeDigits("5"));
    EXPECT_EQ(bottomButton(lock), kDeleteTitle);
    ASSERT_TRUE(tapBottomButton());
    // Deleting the only digit hides the button again instead of offering cancel.
    EXPECT_EQ(bottomButton(lock), "");

    failTimes(5);
    EXPECT_EQ(bottomButton(lock), "") << "not after a failure, nor during the lockout";
    EXPECT_EQ(screenDelegate->cancelled, 0);
}

TEST_F(PasscodeLockTest, NoDelegateAtAllMeansNoCancelAndSilentSuccess) {
    auto& lock = open([](NWPasscodeLockViewController& l) { l.setDelegate({}); });
    EXPECT_EQ(bottomButton(lock), "");
    ASSERT_TRUE(Automation::typeDigits("1234"));
    EXPECT_EQ(validator->asked.size(), 1u);
    // With no delegate, the success goes unreported, but the four dots stay filled and the attempt
    // is not counted as a failure.
    EXPECT_EQ(lock.digitalPanelView()->digitalsAddedCount(), 4) << "the screen stays with four dots filled";
    EXPECT_EQ(lock.failedAttempts(), 0);
    Automation::typeDigits("9");
    // After the success, further digits are ignored.
    EXPECT_EQ(lock.passcodeInputed(), "1234");
}

TEST_F(PasscodeLockTest, BottomButtonDeletesOrCancels) {
    struct Case {
        bool answersCancel;
        const char* typed;
        const char* titleBefore;  // "" hidden
        const char* titleAfterTap;
        const char* entryAfterTap;
        int cancelled;
    };
    // Example: with cancel answered and "5" typed, the button reads Delete. Tapping it empties the
    // entry, so the button turns back to Cancel and nothing is cancelled.
    const Case cases[] = {
        {true, "", "Cancel", "Cancel", "", 1},      {true, "5", "Delete", "Cancel", "", 0},
        {true, "56", "Delete", "Delete", "5", 0},   {true, "567", "Delete", "Delete", "56", 0},
        {false, "", "", "", "", 0},                 {false, "5", "Delete", "", "", 0},
        {false, "56", "Delete", "Delete", "5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answersCancel ? "cancel answered, typed '" : "no cancel, typed '") + c.typed + "'");
        screenDelegate = std::make_shared<RecordingScreenDelegate>();
        screenDelegate->answersCancel = c.answersCancel;
        auto s = openLock();
        ASSERT_TRUE(Automation::typeDigits(c.typed));
        EXPECT_EQ(bottomButton(*s.lock), c.titleBefore);
        // tapBottomButton succeeds only when a button title is shown.
        EXPECT_EQ(tapBottomButton(), std::string(c.titleBefore) != "");
        EXPECT_EQ(bottomButton(*s.lock), c.titleAfterTap);
        EXPECT_EQ(s.lock->passcodeInputed(), c.entryAfterTap);
        EXPECT_EQ(s.lock->digitalPanelView()->digitalsAddedCount(), static_cast<int>(std::string(c.entryAfterTap).size()));
        EXPECT_EQ(screenDelegate->cancelled, c.cancelled);
        s.close();
    }
}

TEST_F(PasscodeLockTest, ForgotButtonNeedsAnAddressAndAResettingValidator) {
    struct Case {
        const char* email;
        bool answersReset;
        bool withValidator;
        bool shown;
    };
    // The forgot button appears only when all three hold: a non-empty address, a validator that
    // answers reset, and a validator set at all.
    const Case cases[] = {
        {"", true, true, false},
        {kAuthEmail, false, true, false},
        {kAuthEmail, true, false, false},
        {kAuthEmail, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("email '") + c.email + "' reset " + (c.answersReset ? "yes" : "no") +
                     (c.withValidator ? "" : " no validator"));
        validator->answersReset = c.answersReset;
        auto s = openLock([&](NWPasscodeLockViewController& l) {
            l.setAuthEmail(c.email);
            if (!c.withValidator) l.setPasscodeValidateDelegate({});
        });
        EXPECT_EQ(Automation::isVisible(*s.lock->forgotButton()), c.shown);
        s.close();
    }
}

TEST_F(PasscodeLockTest, FourWrongEntriesThenTheRightOneSucceedsOnce) {
    auto& lock = open();
    failTimes(4);
    ASSERT_TRUE(Automation::typeDigits("1234"));
    EXPECT_EQ(screenDelegate->entered, 1);
    EXPECT_EQ(lock.failedAttempts(), 4) << "a correct entry does not reset the count";
    EXPECT_EQ(lock.passcodeInputed(), "1234");
    EXPECT_EQ(lock.digitalPanelView()->digitalsAddedCount(), 4);
    EXPECT_TRUE(lock.hasReportedSuccess());

    // Success is reported once: deleting a digit and entering it again reports nothing.
    ASSERT_TRUE(tapBottomButton());
    ASSERT_TRUE(Automation::typeDigits("4"));
    EXPECT_EQ(screenDelegate->entered, 1);
    // The validator was asked five times: four failures and the first success. Retyping the fourth
    // digit after a success does not ask again.
    EXPECT_EQ(validator->asked.size(), 5u);

    // A screen shown again (kept by its caller) starts a new entry.
    shown.window->setHidden(true);
    // Draining after hiding and after showing lets the screen's disappear and appear handling run
    // before the entry is checked.
    drain();
    shown.window->makeKeyAndVisible();
    drain();
    EXPECT_EQ(lock.passcodeInputed(), "");
    ASSERT_TRUE(Automation::typeDigits("1234"));
    EXPECT_EQ(screenDelegate->entered, 2);
    EXPECT_EQ(lock.failedAttempts(), 4);
}

TEST_F(PasscodeLockTest, OwnFingerprintWatchMatchAndMismatch) {
    auto& lock = open([](NWPasscodeLockViewController& l) {
        l.setTouchIdEnabled(true);
        l.setVibrationFeedback(true);
    });
    EXPECT_EQ(prompt(lock), kEnterPromptTouchId);
    // Because Touch ID is enabled, this call starts the screen's own fingerprint watch.
    lock.turnOnTouchIdIfEnabled();
    ASSERT_TRUE(lock.touchIdController()->isMonitoringEvents());

    // A mismatching fingerprint counts as a failure: the phone vibrates, the row shakes and
    // clears, and nothing is reported.
    BiometricKit::simulateFingerprint(false);
    drain();
    EXPECT_EQ(lock.failedAttempts(), 1);
    EXPECT_EQ(vibrations(), 1u);
    EXPECT_EQ(lock.digitalPanelView()->digitalsAddedCount(), 0) << "the filled row shook and cleared";
    EXPECT_TRUE(lock.digitalPanelView()->layer()->animationForKey(NWDigitalPanelView::kShakeAnimationKey));
    EXPECT_EQ(screenDelegate->entered, 0);

    BiometricKit::simulateFingerprint(true);
    drain();
    EXPECT_EQ(screenDelegate->entered, 1);
    EXPECT_FALSE(lock.touchIdController()->isMonitoringEvents()) << "stopped before success is reported";

    // Late fingerprint events after the success report nothing.
    lock.turnOnTouchIdIfEnabled();
    // Both late events, the match and the mismatch, are ignored: no second success and no extra
    // failure.
    BiometricKit::simulateFingerprint(true);
    BiometricKit::simulateFingerprint(false);
    drain();
    EXPECT_EQ(screenDelegate->entered, 1);
    EXPECT_EQ(lock.failedAttempts(), 1);
}

TEST_F(PasscodeLockTest, FingerprintWatchStaysOffUnlessTouchIdIsEnabled) {
    auto& lock = open();
    // Without setTouchIdEnabled, the call leaves the sensor unwatched, so a matching fingerprint
    // reports nothing.
    lock.turnOnTouchIdIfEnabled();
    EXPECT_FALSE(lock.touchIdController()->isMonitoringEvents());
    BiometricKit::simulateFingerprint(true);
    drain();
    EXPECT_EQ(screenDelegate->entered, 0);
}

TEST_F(PasscodeLockTest, OwnWatchIgnoresTheSensorDuringALockout) {
    auto& lock = open([](NWPasscodeLockViewController& l) { l.setTouchIdEnabled(true); });
    lock.turnOnTouchIdIfEnabled();
    failTimes(5);
    // During a lockout, sensor events neither unlock nor add failures, although the watch stays
    // on.
    BiometricKit::simulateFingerprint(true);
    BiometricKit::simulateFingerprint(false);
    drain();
    EXPECT_EQ(screenDelegate->entered, 0);
    EXPECT_EQ(lock.failedAttempts(), 5);
    EXPECT_TRUE(lock.touchIdController()->isMonitoringEvents()) << "the watch keeps the sensor";

    advance(30);
    // When the lockout ends, the Touch ID prompt returns and a match succeeds.
    EXPECT_EQ(prompt(lock), kEnterPromptTouchId);
    BiometricKit::simulateFingerprint(true);
    drain();
    EXPECT_EQ(screenDelegate->entered, 1);
}

TEST_F(PasscodeLockTest, MismatchReportedByTheCallerDuringALockoutStartsANewOne) {
    auto& lock = open();
    failTimes(5);
    advance(10);
    EXPECT_EQ(prompt(lock), lockedOutPrompt(20));

    // A mismatch reported by the caller during a lockout adds a sixth failure and stores a fresh
    // deadline 30 seconds from now. This replaces the one with 20 seconds left.
    lock.showUnlockFailedForTouchId();
    EXPECT_EQ(lock.failedAttempts(), 6);
    EXPECT_DOUBLE_EQ(NWLockUtil::loadLockoutDeadLine(), now() + 30);
    EXPECT_DOUBLE_EQ(lock.lockoutDeadline(), now() + 30);
    EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageLockout);

    advance(1);
    EXPECT_EQ(prompt(lock), lockedOutPrompt(29)) << "the running count-down takes the new deadline";
    advance(28);
    EXPECT_EQ(prompt(lock), lockedOutPrompt(1));
    advance(1);
    EXPECT_EQ(prompt(lock), kEnterPrompt);
    EXPECT_EQ(lock.failedAttempts(), 0);
}

TEST_F(PasscodeLockTest, CallerReportedMismatchesCountAsFailures) {
    auto& lock = open([](NWPasscodeLockViewController& l) { l.setVibrationFeedback(true); });
    ASSERT_TRUE(Automation::typeDigits("12"));
    // Each caller-reported mismatch counts and vibrates, and the first one clears the "12" already
    // typed. The fifth locks the screen.
    for (int i = 0; i < 4; ++i) lock.showUnlockFailedForTouchId();
    EXPECT_EQ(lock.failedAttempts(), 4);
    EXPECT_EQ(vibrations(), 4u);
    EXPECT_EQ(lock.passcodeInputed(), "") << "a failure clears the entry";
    lock.showUnlockFailedForTouchId();
    EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageLockout);
}

// A mismatch on the screen's own watch fills the whole row before it shakes and clears;
// a wrong entry shakes the four digits typed; a mismatch reported by the caller shakes
// the row as it stands.
TEST_F(PasscodeLockTest, RowShakesFullOnItsOwnMismatchAndAsItStandsOnTheCallers) {
    struct Case {
        const char* name;
        const char* typedFirst;
        std::function<void(NWPasscodeLockViewController&)> fail;
        const char* dotsAtShake;
    };
    const Case cases[] = {
        {"own watch, nothing typed", "",
         [](NWPasscodeLockViewController&) { BiometricKit::simulateFingerprint(false); }, "xxxx"},
        {"own watch, two digits typed", "12",
         [](NWPasscodeLockViewController&) { BiometricKit::simulateFingerprint(false); }, "xxxx"},
        {"wrong entry", "000", [](NWPasscodeLockViewController&) { ASSERT_TRUE(Automation::typeDigits("0")); }, "xxxx"},
        {"reported by the caller", "12",
         [](NWPasscodeLockViewController& l) { l.showUnlockFailedForTouchId(); }, "xx.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& lock = open([](NWPasscodeLockViewController& l) { l.setTouchIdEnabled(true); });
        lock.turnOnTouchIdIfEnabled();
        auto probe = std::make_shared<ShakeProbe>(lock.digitalPanelView());
        // An empty string means nothing is typed before the failure.
        if (*c.typedFirst) {
            ASSERT_TRUE(Automation::typeDigits(c.typedFirst));
        }
        advance(0.5);  // the keys have let go
        // The probe is armed right before the failure, so what it notes belongs to this case's
        // shake alone.
        probe->arm();
        c.fail(lock);
        drain();
        EXPECT_EQ(lock.failedAttempts(), 1);
        ASSERT_TRUE(probe->filledAtShake) << "the row did not shake";
        const std::string expected = c.dotsAtShake;
        // The filled count at the shake must equal the number of 'x' marks: 4 for "xxxx" and 2 for
        // "xx..".
        EXPECT_EQ(*probe->filledAtShake, std::count(expected.begin(), expected.end(), 'x'));
        EXPECT_EQ(probe->dotsAtShake(), c.dotsAtShake);
        EXPECT_EQ(lock.digitalPanelView()->digitalsAddedCount(), 0) << "and the row clears";
        // Closing the shown screen ends each case; the next open starts with no entry and no
        // failures.
        shown.close();
    }
}

TEST_F(PasscodeLockTest, DisappearingStopsTheOwnWatch) {
    auto& lock = open([](NWPasscodeLockViewController& l) { l.setTouchIdEnabled(true); });
    lock.turnOnTouchIdIfEnabled();
    ASSERT_TRUE(lock.touchIdController()->isMonitoringEvents());
    // The controller is kept so it can be checked after the screen is gone.
    auto controller = lock.touchIdController();
    shown.close();
    EXPECT_FALSE(controller->isMonitoringEvents());
}

TEST_F(PasscodeLockTest, EachAppearanceIsReportedUnderTheScreenName) {
    auto first = openLock([](NWPasscodeLockViewController& l) {
        l.setAnalyticsScreenName("QVAppLaunchPasscodeLockViewController");
    });
    first.close();
    auto second = openLock();
    second.close();
    // One analytics record is made per appearance. A screen without a custom name is recorded
    // under its class name.
    auto screens = Foundation::Recorder::records(Services::Analytics::kRecordScreen);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].detail, "QVAppLaunchPasscodeLockViewController");
    EXPECT_EQ(screens[1].detail, "NWPasscodeLockViewController");
}

// A running lockout countdown keeps a closed screen alive. The weak pointer expires only once the
// 30 seconds have passed.
TEST_F(PasscodeLockTest, CountDownKeepsAClosedScreenAliveUntilItEnds) {
    std::weak_ptr<NWPasscodeLockViewController> weak;
    {
        auto s = openLock();
        failTimes(5);
        weak = s.lock;
        s.close();
    }
    EXPECT_FALSE(weak.expired());
    advance(30);
    EXPECT_TRUE(weak.expired());
}

TEST_F(PasscodeLockTest, RandomDialpadIsTakenWhenTheViewLoads) {
    // The random dial pad takes effect only when set before the view loads, as in the configure
    // callback. Setting it after opening leaves the pad unshuffled.
    auto& lock = open([](NWPasscodeLockViewController& l) { l.setRandomDialpad(true); });
    EXPECT_TRUE(lock.dialpadView()->randomNumbers());
    auto late = openLock();
    late.lock->setRandomDialpad(true);
    EXPECT_FALSE(late.lock->dialpadView()->randomNumbers());
    late.close();
}

// ---- the forgotten-passcode button and the way back ----

// Stands in for the recovery screen: records what the lock screen hands over.
class RecordingRetrieveController : public UIKit::UIViewController, public NWRetrievePasscodeTarget {
public:
    void setAuthMailAddress(std::string address) override { address_ = std::move(address); }
    void setPasscodeValidateDelegate(std::weak_ptr<NWLockPasscodeValidateDelegate> delegate) override {
        validator_ = std::move(delegate);
    }
    std::string address_;
    std::weak_ptr<NWLockPasscodeValidateDelegate> validator_;
};

class RecoveryTest : public PasscodeLockTest {
protected:
    // Registering the recorder under the recovery screen's class name makes the storyboard build
    // it. An answering validator makes the forgot button appear.
    void SetUp() override {
        PasscodeLockTest::SetUp();
        UIKit::UIStoryboard::registerClass("NWRetrievePasscodeViewController",
                                           [] { return std::make_shared<RecordingRetrieveController>(); });
        validator->answersReset = true;
    }

    // Locks the screen out, then opens the recovery screen through the forgot button.
    std::shared_ptr<RecordingRetrieveController> lockOutAndOpenRecovery(NWPasscodeLockViewController& lock) {
        failTimes(5);
        EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageLockout);
        EXPECT_TRUE(Automation::tap(NWPasscodeLockViewController::kForgotButtonIdentifier));
        // This returns null if the top controller is not the recorder, which callers assert
        // against.
        return std::dynamic_pointer_cast<RecordingRetrieveController>(shown.nav->topViewController());
    }
    void goBack() {
        // Popping and then draining lets the lock screen's reappearance handling run before it is
        // checked.
        shown.nav->popViewControllerAnimated(true);
        drain();
    }
};

TEST_F(RecoveryTest, ForgotButtonOpensRecoveryWithAddressAndValidatorDuringALockout) {
    auto& lock = open([](NWPasscodeLockViewController& l) {
        l.setAuthEmail(kAuthEmail);
        l.setTouchIdEnabled(true);
    });
    lock.turnOnTouchIdIfEnabled();
    auto recovery = lockOutAndOpenRecovery(lock);
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->address_, kAuthEmail);
    EXPECT_EQ(recovery->validator_.lock(), validator);
    // Pushing the recovery screen made the lock screen disappear, which stopped its fingerprint
    // watch.
    EXPECT_FALSE(lock.touchIdController()->isMonitoringEvents()) << "stopped when the lock screen disappeared";
}

TEST_F(RecoveryTest, ReturningWithoutAResetKeepsTheLockout) {
    auto& lock = open([](NWPasscodeLockViewController& l) { l.setAuthEmail(kAuthEmail); });
    ASSERT_TRUE(lockOutAndOpenRecovery(lock));
    // Five seconds are spent on the recovery screen, so 25 remain on return.
    advance(5);
    goBack();
    EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageLockout);
    EXPECT_EQ(prompt(lock), lockedOutPrompt(25));
    EXPECT_EQ(lock.failedAttempts(), 5);
    advance(25);
    EXPECT_EQ(prompt(lock), kEnterPrompt);
}

TEST_F(RecoveryTest, ReturningAfterAResetEndsTheStaleCountDown) {
    auto& lock = open([](NWPasscodeLockViewController& l) { l.setAuthEmail(kAuthEmail); });
    ASSERT_TRUE(lockOutAndOpenRecovery(lock));
    advance(5);
    ASSERT_TRUE(NWLockUtil::clearLockoutDeadLine());  // what a successful reset does
    goBack();
    EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageEntry);
    EXPECT_EQ(prompt(lock), kEnterPrompt);
    EXPECT_EQ(lock.failedAttempts(), 0);
    EXPECT_FALSE(lock.lockoutCountDownTimer());
    EXPECT_TRUE(lock.dialpadView()->isEnabled());

    // Three seconds later no stale countdown has overwritten the prompt, and a single failure does
    // not lock the screen again.
    advance(3);
    EXPECT_EQ(prompt(lock), kEnterPrompt) << "no count-down text over the enabled pad";
    failTimes(1);
    EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageEntry) << "one more failure does not lock again";
    ASSERT_TRUE(Automation::typeDigits("1234"));
    EXPECT_EQ(screenDelegate->entered, 1);
}

TEST_F(RecoveryTest, LockoutThatCouldNotBeStoredStillHoldsThisScreen) {
    // A folder where the lockout file belongs makes every write of it fail.
    ASSERT_TRUE(Foundation::Files::createDirectories(NWLockUtil::lockoutFilePath()));
    auto& lock = open([](NWPasscodeLockViewController& l) { l.setAuthEmail(kAuthEmail); });
    ASSERT_TRUE(lockOutAndOpenRecovery(lock));
    goBack();
    // The lockout holds on this screen from memory alone, because the file could not be written.
    EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageLockout);

    auto other = openLock();
    // Another screen opens unlocked because it finds no stored deadline.
    EXPECT_EQ(other.lock->stage(), NWPasscodeLockViewController::kStageEntry) << "a later screen does not know of it";
    other.close();

    // After 30 seconds, the in-memory countdown still ends the lockout.
    advance(30);
    EXPECT_EQ(lock.stage(), NWPasscodeLockViewController::kStageEntry);
}

}  // namespace
}  // namespace nwlocktest

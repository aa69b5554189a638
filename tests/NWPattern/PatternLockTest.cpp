// The pattern lock screen driven as a user drives it: patterns drawn by finger on its
// pad, its buttons tapped, fingerprints on the sensor, time on the virtual clock; its
// look on each screen and pictures of it for a person to look at.

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cairo.h>

#include "Platform/BiometricKit/BiometricKit.h"
#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Services/Analytics.h"
#include "ProductCommon/NWLock/NWLockNavController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternAutomation.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLockViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWRetrievePatternTarget.h"
#include "NWLock/NWLockTestSupport.h"
#include "support/Pixels.h"

namespace nwlocktest {
namespace {

using UIKit::Automation;
using UIKit::UIColor;

// Drives NWPatternLockViewController as a user would. Patterns are drawn on its pad, buttons are
// tapped by identifier, fingerprints come from BiometricKit's simulator and time moves with
// advance. Recording doubles stand in for the delegate, the validator and the recovery screen, so
// tests read back what the screen reported, asked and handed over. openPatternLock wires the
// recorders and runs an optional configure step before the window shows the screen, because some
// settings are read only when the view loads. Lockout deadlines go through NWLockUtil's lockout
// file, which the passcode screen shares.
constexpr const char* kDrawPrompt = "Draw Your Pattern";
constexpr const char* kDrawPromptTouchId = "Draw Pattern or Use Touch ID";
constexpr const char* kTryAgainPrompt = "Wrong, Try Again";
// Codes are strings of dot indices, in the form the validator receives them. kRightPattern is the
// only code RecordingPatternValidator accepts by default, and kWrongPattern has three dots, the
// fewest that count as an attempt.
constexpr const char* kRightPattern = "03678";
constexpr const char* kWrongPattern = "012";

// Records the outcomes; answers the optional operations it is told to.
class RecordingPatternDelegate : public NWPatternLockViewControllerDelegate {
public:
    // answersDraw and answersCancel are what the respondsTo checks return, and the lock screen
    // asks those checks before each optional call. drawn and cancelled count only the calls that
    // got through.
    bool answersDraw = true;
    bool answersCancel = true;
    int drawn = 0;
    int cancelled = 0;

    bool respondsToNWPatternLockViewControllerDidDrawPattern() const override { return answersDraw; }
    void NWPatternLockViewControllerDidDrawPattern(const std::shared_ptr<NWPatternLockViewController>&) override {
        ++drawn;
    }
    bool respondsToNWPatternLockViewControllerDidCancel() const override { return answersCancel; }
    void NWPatternLockViewControllerDidCancel(const std::shared_ptr<NWPatternLockViewController>&) override {
        ++cancelled;
    }
};

// Accepts one pattern and records every code it is asked about.
class RecordingPatternValidator : public NWPatternLockPatternValidateDelegate {
public:
    std::string rightPattern = kRightPattern;
    bool answersReset = false;
    std::vector<std::string> asked;

    // Every code is recorded in call order before it is judged. An empty asked list therefore
    // proves a drawing never reached validation.
    bool isPatternCodeCorrect(const std::string& code) override {
        asked.push_back(code);
        return code == rightPattern;
    }
    // Answering no to reset is one of the conditions that hides the forgot buttons;
    // resetPatternCode itself is never checked here.
    bool respondsToResetPatternCode() const override { return answersReset; }
    std::string resetPatternCode() override { return rightPattern; }
};

// Stands in for the recovery screen: records what the lock screen hands over.
class RecordingRetrievePatternController : public UIKit::UIViewController, public NWRetrievePatternTarget {
public:
    // The lock screen hands the recovery screen the auth e-mail and the validator. The validator
    // is kept as a weak_ptr, so a test can compare it with patternValidator without keeping it
    // alive.
    void setAuthMailAddress(std::string address) override { address_ = std::move(address); }
    void setPatternValidateDelegate(std::weak_ptr<NWPatternLockPatternValidateDelegate> delegate) override {
        validator_ = std::move(delegate);
    }
    std::string address_;
    std::weak_ptr<NWPatternLockPatternValidateDelegate> validator_;
};

// A pattern lock screen made from the kit's storyboard, the root of a visible key window.
struct ShownPatternLock {
    std::shared_ptr<UIKit::UIWindow> window;
    std::shared_ptr<UIKit::UINavigationController> nav;
    std::shared_ptr<NWPatternLockViewController> lock;

    // Hiding the window before draining lets the screen go through disappearance, which stops its
    // fingerprint watch. Dropping the references then frees it, unless a running count-down still
    // holds it.
    void close() {
        if (window) window->setHidden(true);
        Foundation::RunLoop::main().drain();
        window.reset();
        nav.reset();
        lock.reset();
    }
};

class PatternLockTest : public NWLockTest {
protected:
    void SetUp() override {
        NWLockTest::SetUp();
        patternDelegate = std::make_shared<RecordingPatternDelegate>();
        patternValidator = std::make_shared<RecordingPatternValidator>();
    }
    void TearDown() override {
        pattern.close();
        // The status-bar orientation is shared application state changed by the iPhone 6 Plus
        // test, so it is put back to portrait for the next test.
        UIKit::UIApplication::sharedApplication().setStatusBarOrientation(UIKit::UIInterfaceOrientation::Portrait);
        NWLockTest::TearDown();
    }

    // Uses EXPECT rather than ASSERT so the helper can return whatever it built so far when a step
    // fails; tests then check lock before relying on it.
    ShownPatternLock openPatternLock(const std::function<void(NWPatternLockViewController&)>& configure = {}) {
        ShownPatternLock s;
        auto storyboard = NWPatternLockViewController::storyboardWithBundle(nullptr);
        EXPECT_TRUE(storyboard);
        if (!storyboard) return s;
        s.nav =
            std::dynamic_pointer_cast<UIKit::UINavigationController>(storyboard->instantiateInitialViewController());
        // The storyboard's initial controller must be the kit's own NWLockNavController, not just
        // any navigation controller.
        EXPECT_TRUE(std::dynamic_pointer_cast<NWLockNavController>(s.nav));
        if (!s.nav || s.nav->viewControllers().empty()) return s;
        s.lock = std::dynamic_pointer_cast<NWPatternLockViewController>(s.nav->viewControllers().front());
        EXPECT_TRUE(s.lock);
        if (!s.lock) return s;
        // The recorders are wired before configure runs, so a configure step can replace or clear
        // them; the cancel and forgot tests do this with an empty delegate or validator.
        s.lock->setDelegate(patternDelegate);
        s.lock->setPatternValidateDelegate(patternValidator);
        if (configure) configure(*s.lock);
        // The window is made key and visible only after configuration, because the view loads
        // then; the invisible-mode test shows a later setting does not reach the pad.
        s.window = std::make_shared<UIKit::UIWindow>();
        s.window->setRootViewController(s.nav);
        s.window->makeKeyAndVisible();
        drain();
        return s;
    }
    // Stores the screen in pattern so TearDown closes it. The returned reference stays valid until
    // pattern is reassigned or closed.
    NWPatternLockViewController& openPattern(const std::function<void(NWPatternLockViewController&)>& configure = {}) {
        pattern = openPatternLock(configure);
        return *pattern.lock;
    }

    static std::string prompt(const NWPatternLockViewController& lock) { return lock.promptLabel()->text(); }
    // Returns whether the automation could perform the drag on the pad, not whether the pattern
    // was right.
    static bool draw(const std::string& dots) { return NWPatternAutomation::drawPattern(dots); }
    static void failPatternTimes(int times) {
        // A failing ASSERT inside this void helper returns only from the helper, so it stops the
        // loop but the calling test carries on.
        for (int i = 0; i < times; ++i) ASSERT_TRUE(draw(kWrongPattern));
    }
    static bool shows(const std::shared_ptr<UIKit::UIView>& view) { return Automation::isVisible(*view); }

    // Each default comes from a fresh DeviceFacts, and the facts are replaced as a whole, so
    // nothing set by an earlier call survives.
    void setScreen(double width, double height, double foundationVersion = Foundation::DeviceFacts{}.foundationVersion,
                   const std::string& platform = Foundation::DeviceFacts{}.platform,
                   Foundation::UserInterfaceIdiom idiom = Foundation::UserInterfaceIdiom::Phone) {
        auto facts = Foundation::DeviceFacts{};
        facts.screenWidth = width;
        facts.screenHeight = height;
        facts.foundationVersion = foundationVersion;
        facts.platform = platform;
        facts.idiom = idiom;
        Foundation::Device::setCurrent(facts);
    }

    std::shared_ptr<RecordingPatternDelegate> patternDelegate;
    std::shared_ptr<RecordingPatternValidator> patternValidator;
    ShownPatternLock pattern;
};

// ---- drawings and attempts ----

TEST_F(PatternLockTest, DrawingsOfOneOrTwoDotsAreNoAttempt) {
    auto& lock = openPattern([](NWPatternLockViewController& l) { l.setVibrationFeedback(true); });
    const auto pad = lock.patternpadView();
    // The screen point for pad coordinates {2, 2}, used as a tap beside the dots that selects
    // none.
    const auto beside = NWPatternAutomation::screenPointOfPadPoint(*pad, {2, 2});
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"one dot", [] { ASSERT_TRUE(draw("4")); }},
        {"two neighbouring dots", [] { ASSERT_TRUE(draw("01")); }},
        {"a diagonal pair", [] { ASSERT_TRUE(draw("48")); }},
        {"a tap beside the dots", [&] { Automation::tapAt(beside); }},
    };
    // Twice round the table: eight short drawings never lock the screen.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            c.act();
            // Each short drawing shows the error look but never reaches the validator. It counts
            // as no failure, leaves the prompt alone and does not vibrate, even with vibration
            // switched on.
            EXPECT_TRUE(pad->isInErrorState()) << "the error look shows";
            EXPECT_TRUE(patternValidator->asked.empty());
            EXPECT_EQ(lock.failedAttempts(), 0);
            EXPECT_EQ(prompt(lock), kDrawPrompt);
            EXPECT_EQ(vibrations(), 0u);
            // After one second the error look has cleared and the pad is empty again, ready for
            // the next case.
            advance(1.0);
            EXPECT_FALSE(pad->isInErrorState());
            EXPECT_TRUE(pad->highlightedCells().empty());
        }
    }
    EXPECT_EQ(lock.stage(), NWPatternLockViewController::kStageEntry);

    // Three dots are an attempt: the validator sees the code once.
    ASSERT_TRUE(draw("246"));
    // Validation happens once per finished drawing, so the three-dot code appears exactly once and
    // counts as the first failure.
    EXPECT_EQ(patternValidator->asked, std::vector<std::string>{"246"});
    EXPECT_EQ(lock.failedAttempts(), 1);
}

TEST_F(PatternLockTest, WrongPatternsShowTryAgainAndTheFifthLocksOutFor30Seconds) {
    auto& lock = openPattern([](NWPatternLockViewController& l) { l.setVibrationFeedback(true); });
    EXPECT_EQ(prompt(lock), kDrawPrompt);

    // The first wrong pattern changes the prompt to the try-again text but keeps the theme's
    // colour. It vibrates once because vibration was configured on.
    ASSERT_TRUE(draw(kWrongPattern));
    EXPECT_EQ(prompt(lock), kTryAgainPrompt);
    EXPECT_EQ(lock.promptLabel()->textColor(), NWLockScreenTheme::kSlateBlue) << "keeps the theme's colour";
    EXPECT_TRUE(lock.patternpadView()->isInErrorState());
    EXPECT_EQ(vibrations(), 1u);
    advance(1.0);
    EXPECT_EQ(prompt(lock), kTryAgainPrompt) << "until the entry stage returns";
    // Attempts 2 to 4 keep the entry stage and write no lockout file; only the fifth failure locks
    // out.
    failPatternTimes(3);
    EXPECT_EQ(lock.failedAttempts(), 4);
    EXPECT_EQ(lock.stage(), NWPatternLockViewController::kStageEntry);
    EXPECT_FALSE(Foundation::Files::exists(NWLockUtil::lockoutFilePath()));

    const double start = now();
    // The fifth failure, drawn at time start, stores start + 30 both in the lockout file and on
    // the controller. It disables the pad and the Touch ID controller and shows 30 seconds left;
    // it is a fifth vibration.
    ASSERT_TRUE(draw("2587"));
    EXPECT_EQ(lock.failedAttempts(), 5);
    EXPECT_EQ(vibrations(), 5u);
    EXPECT_EQ(lock.stage(), NWPatternLockViewController::kStageLockout);
    EXPECT_EQ(prompt(lock), lockedOutPrompt(30));
    EXPECT_DOUBLE_EQ(NWLockUtil::loadLockoutDeadLine(), start + 30);
    EXPECT_DOUBLE_EQ(lock.lockoutDeadline(), start + 30);
    EXPECT_FALSE(lock.patternpadView()->isEnabled());
    EXPECT_FALSE(lock.touchIdController()->enabled());
    EXPECT_EQ(patternValidator->asked,
              (std::vector<std::string>{kWrongPattern, kWrongPattern, kWrongPattern, kWrongPattern, "2587"}));

    // The pad ignores drawings; cancel still works.
    advance(1.0);
    // One second into the lockout a right pattern is ignored entirely: the validator still holds
    // five codes, the delegate hears nothing and no dots stay lit.
    draw(kRightPattern);
    EXPECT_EQ(patternValidator->asked.size(), 5u);
    EXPECT_EQ(patternDelegate->drawn, 0);
    EXPECT_TRUE(lock.patternpadView()->highlightedCells().empty());
    ASSERT_TRUE(Automation::tap(NWPatternLockViewController::kCancelButtonIdentifier));
    EXPECT_EQ(patternDelegate->cancelled, 1);

    // The prompt counts down once a second. At t = 2 it shows 28, and so on to 1 at t = 29, which
    // keeps t + left = 30; at t = 30 it returns to the draw prompt.
    for (long left = 28; left >= 1; --left) {
        advance(1);
        EXPECT_EQ(prompt(lock), lockedOutPrompt(left));
    }
    advance(1);
    EXPECT_EQ(prompt(lock), kDrawPrompt);
    EXPECT_EQ(lock.stage(), NWPatternLockViewController::kStageEntry);
    // The end of the lockout resets failedAttempts to 0, re-enables the pad and Touch ID and drops
    // the timer. The deadline in the file is left as it was.
    EXPECT_EQ(lock.failedAttempts(), 0);
    EXPECT_TRUE(lock.patternpadView()->isEnabled());
    EXPECT_TRUE(lock.touchIdController()->enabled());
    EXPECT_FALSE(lock.lockoutCountDownTimer());
    EXPECT_DOUBLE_EQ(NWLockUtil::loadLockoutDeadLine(), start + 30) << "the file stays at the natural end";

    // The count starts afresh after a lockout: four more failures keep the entry stage, and the
    // fifth locks out again.
    failPatternTimes(4);
    EXPECT_EQ(lock.stage(), NWPatternLockViewController::kStageEntry);
    failPatternTimes(1);
    EXPECT_EQ(lock.stage(), NWPatternLockViewController::kStageLockout);
}

TEST_F(PatternLockTest, WithoutValidateDelegateEveryPatternFails) {
    // An empty validate delegate makes every pattern wrong, even kRightPattern, so the fifth
    // drawing locks out and the draw delegate is never called.
    auto& lock = openPattern([](NWPatternLockViewController& l) { l.setPatternValidateDelegate({}); });
    failPatternTimes(4);
    ASSERT_TRUE(draw(kRightPattern));
    EXPECT_EQ(lock.failedAttempts(), 5);
    EXPECT_EQ(lock.stage(), NWPatternLockViewController::kStageLockout);
    EXPECT_EQ(patternDelegate->drawn, 0);
    EXPECT_EQ(vibrations(), 0u) << "vibration is off unless configured";
}

TEST_F(PatternLockTest, RightPatternAfterFourFailuresIsReportedOnce) {
    auto& lock = openPattern([](NWPatternLockViewController& l) { l.setTouchIdEnabled(true); });
    // turnOnTouchIdIfEnabled starts the fingerprint watch only because Touch ID was enabled in
    // configure.
    lock.turnOnTouchIdIfEnabled();
    failPatternTimes(4);
    advance(1.0);
    ASSERT_TRUE(draw(kRightPattern));
    EXPECT_EQ(patternDelegate->drawn, 1);
    EXPECT_EQ(lock.failedAttempts(), 4) << "success does not reset the count";
    // The success flag latches after the first report. From then on, drawings and fingerprint
    // events are dropped, as the checks below show.
    EXPECT_TRUE(lock.hasReportedSuccess());
    EXPECT_EQ(lock.patternpadView()->genPatternCode(), std::optional<std::string>(kRightPattern))
        << "the drawing stays on the pad";
    EXPECT_FALSE(lock.patternpadView()->isInErrorState());

    // Later drawings and late fingerprint events report nothing.
    ASSERT_TRUE(draw("246"));
    ASSERT_TRUE(draw("4"));
    BiometricKit::simulateFingerprint(true);
    BiometricKit::simulateFingerprint(false);
    drain();
    EXPECT_EQ(patternDelegate->drawn, 1);
    EXPECT_EQ(lock.failedAttempts(), 4);
    // The five codes are the four wrong drawings plus the right one; the two later drawings were
    // never validated.
    EXPECT_EQ(patternValidator->asked.size(), 5u);

    // A screen shown again (kept by its caller) starts with an empty pad.
    pattern.window->setHidden(true);
    drain();
    pattern.window->makeKeyAndVisible();
    drain();
    EXPECT_TRUE(lock.patternpadView()->highlightedCells().empty());
    // Showing the hidden window again makes the screen appear afresh. It clears the pad and lets a
    // second right pattern be reported, so drawn becomes 2.
    ASSERT_TRUE(draw(kRightPattern));
    EXPECT_EQ(patternDelegate->drawn, 2);
}

TEST_F(PatternLockTest, DelegateWithoutTheDrawOperationHearsNothing) {
    // When the delegate says it does not respond to the draw operation, the screen skips the call.
    // It still treats the drawing as a success: no failure is counted and the success flag is set.
    patternDelegate->answersDraw = false;
    auto& lock = openPattern();
    ASSERT_TRUE(draw(kRightPattern));
    EXPECT_EQ(patternDelegate->drawn, 0);
    EXPECT_EQ(lock.failedAttempts(), 0);
    EXPECT_TRUE(lock.hasReportedSuccess());
}

// ---- the lockout file ----

TEST_F(PatternLockTest, ScreenOpenedDuringALockoutCountsDownWhatRemains) {
    {
        // The first screen earns a lockout at time t and is closed; the deadline t + 30 stays in
        // the lockout file.
        auto first = openPatternLock();
        failPatternTimes(5);
        ASSERT_EQ(first.lock->stage(), NWPatternLockViewController::kStageLockout);
        first.close();
    }
    advance(10);
    // Ten seconds later a new screen reads the file and opens locked with 30 − 10 = 20 left. Its
    // own failedAttempts stays 0, because the count belongs to the earlier screen.
    auto& second = openPattern();
    EXPECT_EQ(second.stage(), NWPatternLockViewController::kStageLockout);
    EXPECT_EQ(prompt(second), lockedOutPrompt(20));
    EXPECT_EQ(second.failedAttempts(), 0);
    EXPECT_FALSE(second.patternpadView()->isEnabled());
    // Nineteen more seconds leave 1, and the last second ends the lockout exactly at the stored
    // deadline.
    advance(19);
    EXPECT_EQ(prompt(second), lockedOutPrompt(1));
    advance(1);
    EXPECT_EQ(prompt(second), kDrawPrompt);
    EXPECT_TRUE(second.patternpadView()->isEnabled());
    ASSERT_TRUE(draw(kRightPattern));
    EXPECT_EQ(patternDelegate->drawn, 1);
}

TEST_F(PatternLockTest, LockoutIsSharedWithThePasscodeScreen) {
    // Earned on the passcode screen, it holds a pattern screen opened 5 seconds later.
    {
        auto passcode = openLock();
        failTimes(5);
        ASSERT_EQ(passcode.lock->stage(), NWPasscodeLockViewController::kStageLockout);
        passcode.close();
    }
    advance(5);
    {
        auto p = openPatternLock();
        EXPECT_EQ(p.lock->stage(), NWPatternLockViewController::kStageLockout);
        // Five seconds after the passcode screen's lockout began, the pattern screen shows 25
        // left, because both screens read the same deadline.
        EXPECT_EQ(prompt(*p.lock), lockedOutPrompt(25));
        p.close();
    }
    // Waiting the remaining 25 seconds reaches the deadline, so the next pattern screen opens in
    // the entry stage.
    advance(25);

    // Earned on the pattern screen, it holds a passcode screen.
    {
        auto p = openPatternLock();
        EXPECT_EQ(p.lock->stage(), NWPatternLockViewController::kStageEntry);
        failPatternTimes(5);
        p.close();
    }
    advance(12);
    auto passcode = openLock();
    EXPECT_EQ(passcode.lock->stage(), NWPasscodeLockViewController::kStageLockout);
    // Twelve seconds after the pattern lockout began, the passcode screen shows 30 − 12 = 18.
    EXPECT_EQ(passcode.lock->promptLabel()->text(), lockedOutPrompt(18));
    passcode.close();
}

TEST_F(PatternLockTest, StoredDeadlinesDecideHowTheScreenOpens) {
    struct Case {
        const char* name;
        std::optional<double> offset;  // none: no file
        bool locked;
    };
    const Case cases[] = {
        {"past", -1, false}, {"now+1799", 1799, true}, {"now+1800", 1800, false}, {"none", {}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file; writeLockoutFile then stores a dictionary holding only
        // the deadline.
        Foundation::Files::removeItem(NWLockUtil::lockoutFilePath());
        if (c.offset) writeLockoutFile(Foundation::Dictionary{{"deadline", Foundation::Value(now() + *c.offset)}});
        auto s = openPatternLock();
        ASSERT_TRUE(s.lock);
        EXPECT_EQ(s.lock->stage(), c.locked ? NWPatternLockViewController::kStageLockout
                                            : NWPatternLockViewController::kStageEntry);
        EXPECT_EQ(prompt(*s.lock), c.locked ? lockedOutPrompt(1799) : kDrawPrompt);
        EXPECT_EQ(s.lock->patternpadView()->isEnabled(), !c.locked);
        s.close();
    }
}

TEST_F(PatternLockTest, CountDownKeepsAClosedScreenAliveUntilItEnds) {
    std::weak_ptr<NWPatternLockViewController> weak;
    {
        auto s = openPatternLock();
        failPatternTimes(5);
        weak = s.lock;
        s.close();
    }
    // Once close has run, the test holds no strong reference, yet the controller lives on. The
    // running count-down keeps it alive until the lockout ends, 30 seconds after it began.
    EXPECT_FALSE(weak.expired());
    advance(30);
    EXPECT_TRUE(weak.expired());
}

// ---- buttons ----

TEST_F(PatternLockTest, CancelButtonsOnlyWhenTheDelegateAnswersCancel) {
    struct Case {
        const char* name;
        bool withDelegate;
        bool answersCancel;
    };
    // The cancel buttons show only when a delegate is set and it answers the cancel operation. In
    // the no-delegate case answersCancel is false as well, so a single flag drives every
    // expectation.
    const Case cases[] = {{"answers", true, true}, {"does not answer", true, false}, {"no delegate", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh delegate for each case makes the counts start at 0 and reset answersCancel;
        // configure may then clear it from the screen.
        patternDelegate = std::make_shared<RecordingPatternDelegate>();
        patternDelegate->answersCancel = c.answersCancel;
        auto s = openPatternLock([&](NWPatternLockViewController& l) {
            if (!c.withDelegate) l.setDelegate({});
        });
        EXPECT_EQ(shows(s.lock->cancelButton()), c.answersCancel);
        EXPECT_EQ(s.lock->cancelButton2()->isHidden(), !c.answersCancel);
        // The tap succeeds only when the cancel button is shown, and a delegate that does not
        // answer cancel is never called.
        EXPECT_EQ(Automation::tap(NWPatternLockViewController::kCancelButtonIdentifier), c.answersCancel);
        EXPECT_EQ(patternDelegate->cancelled, c.answersCancel ? 1 : 0);
        EXPECT_EQ(s.lock->cancelButton()->currentTitle().value_or(""), kCancelTitle);
        // The second button forwards to the first.
        s.lock->cancelButton2DidClick();
        EXPECT_EQ(patternDelegate->cancelled, c.answersCancel ? 2 : 0);
        s.close();
    }
}

TEST_F(PatternLockTest, ForgotButtonsNeedAnAddressAndAResettingValidator) {
    struct Case {
        const char* email;
        bool answersReset;
        bool withValidator;
        bool shown;
    };
    // The forgot buttons need a non-empty auth e-mail, a validator, and that validator answering
    // reset. Each failing case drops exactly one of the three.
    const Case cases[] = {
        {"", true, true, false},
        {kAuthEmail, false, true, false},
        {kAuthEmail, true, false, false},
        {kAuthEmail, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("email '") + c.email + "' reset " + (c.answersReset ? "yes" : "no") +
                     (c.withValidator ? "" : " no validator"));
        patternValidator->answersReset = c.answersReset;
        auto s = openPatternLock([&](NWPatternLockViewController& l) {
            l.setAuthEmail(c.email);
            if (!c.withValidator) l.setPatternValidateDelegate({});
        });
        EXPECT_EQ(shows(s.lock->forgotButton()), c.shown);
        EXPECT_EQ(s.lock->forgotButton2()->isHidden(), !c.shown);
        s.close();
    }
}

class PatternRecoveryTest : public PatternLockTest {
protected:
    void SetUp() override {
        PatternLockTest::SetUp();
        // Registering this class name makes the storyboard produce the recording double wherever
        // it would create the recovery controller.
        UIKit::UIStoryboard::registerClass("NWRetrievePatternViewController",
                                           [] { return std::make_shared<RecordingRetrievePatternController>(); });
        // Reset is answered so that the forgot button is shown in every recovery test.
        patternValidator->answersReset = true;
    }
    std::shared_ptr<RecordingRetrievePatternController> recoveryOnTop() const {
        // Null unless the recovery double is on top of the navigation stack.
        return std::dynamic_pointer_cast<RecordingRetrievePatternController>(pattern.nav->topViewController());
    }
    void goBack() {
        // Pops the recovery screen with animation, then drains so the lock screen's reappearance
        // handling has run before the checks.
        pattern.nav->popViewControllerAnimated(true);
        drain();
    }
};

TEST_F(PatternRecoveryTest, ForgotButtonOpensRecoveryDuringALockoutAndStopsTheWatch) {
    auto& lock = openPattern([](NWPatternLockViewController& l) {
        l.setAuthEmail(kAuthEmail);
        l.setTouchIdEnabled(true);
    });
    lock.turnOnTouchIdIfEnabled();
    failPatternTimes(5);
    ASSERT_EQ(lock.stage(), NWPatternLockViewController::kStageLockout);
    // The forgot button still works during a lockout, even though the pad is disabled.
    ASSERT_TRUE(Automation::tap(NWPatternLockViewController::kForgotButtonIdentifier));
    auto recovery = recoveryOnTop();
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->address_, kAuthEmail);
    // The validator handed over is the fixture's own, so a reset on the recovery screen would go
    // to the same object the lock screen checks against.
    EXPECT_EQ(recovery->validator_.lock(), patternValidator);
    EXPECT_FALSE(lock.touchIdController()->isMonitoringEvents()) << "stopped when the lock screen disappeared";

    // Back without a reset: the lockout goes on.
    advance(5);
    // The five seconds spent on the recovery screen count against the lockout: back on the lock
    // screen, 30 − 5 = 25 remain.
    goBack();
    EXPECT_EQ(lock.stage(), NWPatternLockViewController::kStageLockout);
    EXPECT_EQ(prompt(lock), lockedOutPrompt(25));

    // The second forgot button (landscape iPhone 6 Plus) leads to the same place.
    lock.forgotButton2DidClick();
    // Calling the second button's action directly pushes the recovery screen again.
    EXPECT_TRUE(recoveryOnTop());
}

TEST_F(PatternRecoveryTest, ReturningAfterAResetEndsTheStaleCountDown) {
    auto& lock = openPattern([](NWPatternLockViewController& l) { l.setAuthEmail(kAuthEmail); });
    failPatternTimes(5);
    ASSERT_TRUE(Automation::tap(NWPatternLockViewController::kForgotButtonIdentifier));
    ASSERT_TRUE(recoveryOnTop());
    advance(5);
    ASSERT_TRUE(NWLockUtil::clearLockoutDeadLine());  // what a successful reset does
    // On return the screen finds the cleared deadline. It leaves the lockout, resets the count and
    // drops its timer, and three more seconds show that no stale tick brings the count-down back.
    goBack();
    EXPECT_EQ(lock.stage(), NWPatternLockViewController::kStageEntry);
    EXPECT_EQ(prompt(lock), kDrawPrompt);
    EXPECT_EQ(lock.failedAttempts(), 0);
    EXPECT_FALSE(lock.lockoutCountDownTimer());
    advance(3);
    EXPECT_EQ(prompt(lock), kDrawPrompt);
    ASSERT_TRUE(draw(kRightPattern));
    EXPECT_EQ(patternDelegate->drawn, 1);
}

// ---- fingerprints ----

TEST_F(PatternLockTest, OwnFingerprintWatchMatchAndMismatch) {
    auto& lock = openPattern([](NWPatternLockViewController& l) {
        l.setTouchIdEnabled(true);
        l.setVibrationFeedback(true);
    });
    // With Touch ID enabled, the entry prompt mentions it.
    EXPECT_EQ(prompt(lock), kDrawPromptTouchId);
    lock.turnOnTouchIdIfEnabled();
    ASSERT_TRUE(lock.touchIdController()->isMonitoringEvents());

    // A mismatched fingerprint counts like a wrong drawing: one failure, one vibration, the
    // try-again prompt and the error look on an empty pad.
    BiometricKit::simulateFingerprint(false);
    drain();
    EXPECT_EQ(lock.failedAttempts(), 1);
    EXPECT_EQ(vibrations(), 1u);
    EXPECT_EQ(prompt(lock), kTryAgainPrompt);
    EXPECT_TRUE(lock.patternpadView()->isInErrorState()) << "the error look, with nothing drawn";
    EXPECT_EQ(patternDelegate->drawn, 0);

    // The delegate hears of the match only after the watch has been stopped.
    struct CheckingDelegate : RecordingPatternDelegate {
        bool watchWasRunning = true;
        void NWPatternLockViewControllerDidDrawPattern(
            const std::shared_ptr<NWPatternLockViewController>& controller) override {
            // Records whether the fingerprint watch was still monitoring at the moment the match
            // is reported, then counts as usual.
            watchWasRunning = controller->touchIdController()->isMonitoringEvents();
            RecordingPatternDelegate::NWPatternLockViewControllerDidDrawPattern(controller);
        }
    };
    auto checking = std::make_shared<CheckingDelegate>();
    // The delegate is swapped on the live screen, and the next fingerprint event goes to the new
    // one.
    lock.setDelegate(checking);
    BiometricKit::simulateFingerprint(true);
    drain();
    EXPECT_EQ(checking->drawn, 1);
    EXPECT_FALSE(checking->watchWasRunning);
    // After a match the watch stays off; the delegate saw it already stopped.
    EXPECT_FALSE(lock.touchIdController()->isMonitoringEvents());
}

TEST_F(PatternLockTest, FingerprintWatchStaysOffUnlessTouchIdIsEnabled) {
    auto& lock = openPattern();
    // Without setTouchIdEnabled the call starts nothing, so a simulated match reaches no one.
    lock.turnOnTouchIdIfEnabled();
    EXPECT_FALSE(lock.touchIdController()->isMonitoringEvents());
    BiometricKit::simulateFingerprint(true);
    drain();
    EXPECT_EQ(patternDelegate->drawn, 0);
}

TEST_F(PatternLockTest, OwnWatchIgnoresTheSensorDuringALockout) {
    auto& lock = openPattern([](NWPatternLockViewController& l) { l.setTouchIdEnabled(true); });
    lock.turnOnTouchIdIfEnabled();
    failPatternTimes(5);
    // During the lockout, both a match and a mismatch are dropped: nothing is reported and the
    // failure count stays 5.
    BiometricKit::simulateFingerprint(true);
    BiometricKit::simulateFingerprint(false);
    drain();
    EXPECT_EQ(patternDelegate->drawn, 0);
    EXPECT_EQ(lock.failedAttempts(), 5);
    EXPECT_TRUE(lock.touchIdController()->isMonitoringEvents()) << "the watch keeps the sensor";
    // When the 30 seconds are over, the watch that kept running accepts a match without being
    // restarted.
    advance(30);
    EXPECT_EQ(prompt(lock), kDrawPromptTouchId);
    BiometricKit::simulateFingerprint(true);
    drain();
    EXPECT_EQ(patternDelegate->drawn, 1);
}

TEST_F(PatternLockTest, DisappearingStopsTheOwnWatch) {
    auto& lock = openPattern([](NWPatternLockViewController& l) { l.setTouchIdEnabled(true); });
    lock.turnOnTouchIdIfEnabled();
    ASSERT_TRUE(lock.touchIdController()->isMonitoringEvents());
    // Keeps the Touch ID controller so it can be checked after close has released the screen.
    auto controller = lock.touchIdController();
    pattern.close();
    EXPECT_FALSE(controller->isMonitoringEvents());
    BiometricKit::simulateFingerprint(true);
    drain();
    EXPECT_EQ(patternDelegate->drawn, 0);
}

TEST_F(PatternLockTest, MismatchReportedByTheCallerDuringALockoutStartsANewOne) {
    auto& lock = openPattern([](NWPatternLockViewController& l) { l.setVibrationFeedback(true); });
    // showUnlockFailedForTouchId is how a caller reports a mismatch from its own sensor handling.
    // Each call counts and vibrates like a wrong drawing, and the fifth locks out.
    for (int i = 0; i < 4; ++i) lock.showUnlockFailedForTouchId();
    EXPECT_EQ(lock.failedAttempts(), 4);
    EXPECT_EQ(vibrations(), 4u);
    lock.showUnlockFailedForTouchId();
    EXPECT_EQ(lock.stage(), NWPatternLockViewController::kStageLockout);
    advance(10);
    EXPECT_EQ(prompt(lock), lockedOutPrompt(20));

    // A sixth failure ten seconds into the lockout writes a fresh deadline of now + 30, replacing
    // the old one that had 20 left.
    lock.showUnlockFailedForTouchId();
    EXPECT_EQ(lock.failedAttempts(), 6);
    EXPECT_DOUBLE_EQ(NWLockUtil::loadLockoutDeadLine(), now() + 30);
    advance(1);
    EXPECT_EQ(prompt(lock), lockedOutPrompt(29)) << "the running count-down takes the new deadline";
    // The remaining 29 seconds reach the new deadline, 1 + 29 = 30 after the sixth failure, and
    // the count resets to 0.
    advance(29);
    EXPECT_EQ(prompt(lock), kDrawPrompt);
    EXPECT_EQ(lock.failedAttempts(), 0);
}

// ---- configuration taken when the view loads ----

TEST_F(PatternLockTest, InvisibleModeReachesThePad) {
    // Invisible mode set in configure, before the view loads, reaches the pad.
    auto& lock = openPattern([](NWPatternLockViewController& l) { l.setPatternInvisible(true); });
    const auto pad = lock.patternpadView();
    EXPECT_TRUE(pad->patternInvisible());
    ASSERT_TRUE(draw(kWrongPattern));
    EXPECT_TRUE(pad->isInErrorState()) << "a wrong pattern reveals itself in the error look";
    EXPECT_EQ(lock.failedAttempts(), 1);

    auto late = openPatternLock();
    // This screen is already shown when invisible mode is set, so its pad keeps drawing visibly.
    late.lock->setPatternInvisible(true);
    EXPECT_FALSE(late.lock->patternpadView()->patternInvisible()) << "set after the view loaded: too late";
    late.close();
}

TEST_F(PatternLockTest, AppIconIsShownAboveThePad) {
    // 120 pixels at scale 2 make a 60-point image, the width the icon view is expected to have.
    auto icon = UIKit::UIImage::imageWithCGImage(CoreGraphics::Image::create(120, 120, 2.0), 2.0);
    auto& lock = openPattern([&](NWPatternLockViewController& l) { l.setAppIcon(icon); });
    EXPECT_EQ(lock.appIconImageView()->image(), icon);
    EXPECT_TRUE(shows(lock.appIconImageView()));
    const auto iconFrame = lock.appIconImageView()->convertRectToView(lock.appIconImageView()->bounds(), nullptr);
    const auto padFrame = lock.patternpadView()->convertRectToView(lock.patternpadView()->bounds(), nullptr);
    // The first dot's top is in pad coordinates, so the pad's window origin is added to compare it
    // with the icon's bottom in window coordinates.
    EXPECT_LT(iconFrame.maxY(), padFrame.minY() + lock.patternpadView()->cells().front()->frame().minY());
    EXPECT_DOUBLE_EQ(iconFrame.width(), 60);

    auto without = openPatternLock();
    EXPECT_FALSE(without.lock->appIconImageView()->image()) << "no icon: the view stays empty";
    without.close();
}

TEST_F(PatternLockTest, EachAppearanceIsReportedUnderTheScreenName) {
    auto first = openPatternLock(
        [](NWPatternLockViewController& l) { l.setAnalyticsScreenName("QVAppLaunchPatternLockViewController"); });
    first.close();
    auto second = openPatternLock();
    second.close();
    // The recorder keeps every analytics screen record of the test. The first screen reports the
    // custom name, and the second, without one, reports the class name.
    auto screens = Foundation::Recorder::records(Services::Analytics::kRecordScreen);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].detail, "QVAppLaunchPatternLockViewController");
    EXPECT_EQ(screens[1].detail, "NWPatternLockViewController");
}

// ---- the look ----

// The point halfway between two dots of a pad, on the screen.
UIKit::CGPoint between(const NWPatternpadView& pad, int from, int to) {
    // The dot centres are in the pad's coordinates; their midpoint is converted to a screen point
    // by the automation helper.
    const auto a = pad.cells()[static_cast<std::size_t>(from)]->center();
    const auto b = pad.cells()[static_cast<std::size_t>(to)]->center();
    return NWPatternAutomation::screenPointOfPadPoint(pad, {(a.x + b.x) / 2, (a.y + b.y) / 2});
}

// A dusk landscape: sky from deep blue to orange, a low sun and a ridge.
std::shared_ptr<UIKit::UIImage> duskPicture() {
    // 750 by 1334 pixels at scale 2 make the picture 375 by 667 points.
    constexpr int kWidth = 750, kHeight = 1334;
    auto image = CoreGraphics::Image::create(kWidth, kHeight, 2.0);
    cairo_t* cr = cairo_create(image->surface());
    // The sky gradient runs down to three quarters of the height. The sun is a filled circle of
    // radius 80 at 30% across and 72% down.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kHeight * 0.75);
    cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.05, 0.08, 0.25);
    cairo_pattern_add_color_stop_rgb(sky, 0.6, 0.45, 0.22, 0.40);
    cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.95, 0.55, 0.25);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    cairo_set_source_rgb(cr, 1.0, 0.80, 0.45);
    cairo_arc(cr, kWidth * 0.3, kHeight * 0.72, 80, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_move_to(cr, 0, kHeight);
    // The ridge follows a sine curve around 80% of the height in 10-pixel steps. It is then closed
    // along the bottom edge and filled.
    for (int x = 0; x <= kWidth; x += 10) cairo_line_to(cr, x, kHeight * 0.8 + 45 * std::sin(x / 110.0 + 1.3));
    cairo_line_to(cr, kWidth, kHeight);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.10, 0.06, 0.14);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Flushing finishes cairo's pending drawing on the surface before the image is wrapped in a
    // UIImage.
    cairo_surface_flush(image->surface());
    return UIKit::UIImage::imageWithCGImage(image, 2.0);
}

// An app icon: a rounded green square with a white lock.
std::shared_ptr<UIKit::UIImage> lockIcon() {
    constexpr int kSize = 120;
    // 120 pixels at scale 2 make a 60-point icon.
    auto image = CoreGraphics::Image::create(kSize, kSize, 2.0);
    cairo_t* cr = cairo_create(image->surface());
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, kSize);
    cairo_pattern_add_color_stop_rgb(fill, 0.0, 0.30, 0.80, 0.45);
    cairo_pattern_add_color_stop_rgb(fill, 1.0, 0.10, 0.55, 0.35);
    cairo_set_source(cr, fill);
    cairo_paint(cr);
    cairo_pattern_destroy(fill);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 9);
    // Cairo's y axis points down, so the arc from π to 2π is the upper half circle, the shackle,
    // stroked 9 wide. Its ends at x 40 and 80 rest on the 60 by 42 body that starts at y 52.
    cairo_arc(cr, kSize / 2.0, 52, 20, M_PI, 2 * M_PI);
    cairo_stroke(cr);
    cairo_rectangle(cr, 30, 52, 60, 42);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image->surface());
    return UIKit::UIImage::imageWithCGImage(image, 2.0);
}

UIKit::CGRect inWindow(const std::shared_ptr<UIKit::UIView>& view) {
    // A null target view converts into window coordinates.
    return view->convertRectToView(view->bounds(), nullptr);
}

TEST_F(PatternLockTest, ThemeFollowsTheBackgroundPicture) {
    auto& dark = openPattern();
    ASSERT_TRUE(std::dynamic_pointer_cast<NWPatternLockScreenDarkTheme>(dark.theme()));
    // Without a background picture, both the screen and its pad take the dark themes, with
    // slate-blue text on the prompt and all four buttons.
    EXPECT_TRUE(std::dynamic_pointer_cast<NWPatternpadDarkTheme>(dark.patternpadView()->theme()));
    EXPECT_EQ(dark.promptLabel()->textColor(), NWLockScreenTheme::kSlateBlue);
    for (const auto& b : {dark.forgotButton(), dark.cancelButton(), dark.forgotButton2(), dark.cancelButton2()}) {
        EXPECT_EQ(b->titleColorForState(UIKit::UIControlStateNormal), NWLockScreenTheme::kSlateBlue);
    }
    EXPECT_FALSE(dark.backgroundImageView());
    EXPECT_DOUBLE_EQ(dark.patternpadView()->paddingLeftRatio(), 0.09375);
    EXPECT_DOUBLE_EQ(dark.patternpadView()->paddingRightRatio(), 0.09375);
    // The pad reports to the lock screen itself, compared by raw pointer because the delegate is
    // held as the pad's delegate interface.
    EXPECT_EQ(dark.patternpadView()->delegate().get(), static_cast<NWPatternpadViewDelegate*>(&dark));
    pattern.close();

    auto picture = duskPicture();
    // A background picture switches the screen and the pad to their light themes, with white text.
    auto& light = openPattern([&](NWPatternLockViewController& l) { l.setBackgroundImage(picture); });
    ASSERT_TRUE(std::dynamic_pointer_cast<NWPatternLockScreenLightTheme>(light.theme()));
    EXPECT_TRUE(std::dynamic_pointer_cast<NWPatternpadLightTheme>(light.patternpadView()->theme()));
    EXPECT_EQ(light.promptLabel()->textColor(), UIColor::whiteColor());
    EXPECT_EQ(light.cancelButton()->titleColorForState(UIKit::UIControlStateNormal), UIColor::whiteColor());
    auto background = light.backgroundImageView();
    ASSERT_TRUE(background);
    EXPECT_EQ(light.view()->subviews().front(), background) << "behind everything";
    EXPECT_EQ(background->contentMode(), UIKit::UIViewContentMode::ScaleAspectFill);
    // The navigation bar gets a background image of its own, and the picture view starts at y 0
    // spanning the full 667-point height, so it runs under the bar.
    auto barImage = pattern.nav->navigationBar()->backgroundImageForBarMetrics(UIKit::UIBarMetrics::Default);
    ASSERT_TRUE(barImage) << "the bar lets the picture through";
    const auto frame = inWindow(background);
    EXPECT_DOUBLE_EQ(frame.minY(), 0);
    EXPECT_DOUBLE_EQ(frame.height(), 667);
}

TEST_F(PatternLockTest, StoryboardIsTheSameOnEveryDevice) {
    // An iPad with no bundle and a phone with an explicit bundle path both get the storyboard
    // named NWPatternLock.
    setScreen(768, 1024, Foundation::DeviceFacts{}.foundationVersion, "iPad4,1", Foundation::UserInterfaceIdiom::Pad);
    auto pad = NWPatternLockViewController::storyboardWithBundle(nullptr);
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->name(), "NWPatternLock");
    setScreen(375, 667);
    auto phone = NWPatternLockViewController::storyboardWithBundle(Foundation::Bundle::bundleWithPath(bundlePath));
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->name(), "NWPatternLock");
}

TEST_F(PatternLockTest, ConstraintsFollowSystemAndScreen) {
    struct Case {
        const char* name;
        double height;
        double foundationVersion;
        double iconSize, iconSpacing, padOffset, buttonSpacing;
    };
    // The scene's numbers: icon 60 at 16, pad centre +10, buttons 48 above the bottom.
    const Case cases[] = {
        {"iOS 8, 4 inch", 568, Foundation::Device::kFoundationVersionIOS8, 60, 16, 10, 48},
        {"iOS 8, 3.5 inch", 480, Foundation::Device::kFoundationVersionIOS8, 45, 6, 10, 8},
        {"iOS 6, 4 inch", 568, Foundation::Device::kFoundationVersionIOS6, 60, 16, 42, 48},
        {"iOS 6, 3.5 inch", 480, Foundation::Device::kFoundationVersionIOS6, 45, 6, 42, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setScreen(320, c.height, c.foundationVersion);
        auto s = openPatternLock([](NWPatternLockViewController& l) { l.setAppIcon(lockIcon()); });
        EXPECT_DOUBLE_EQ(s.lock->appIconImageViewWidth()->constant(), c.iconSize);
        EXPECT_DOUBLE_EQ(s.lock->appIconImageViewHeight()->constant(), c.iconSize);
        EXPECT_DOUBLE_EQ(s.lock->appIconImageViewVerticalSpacing()->constant(), c.iconSpacing);
        EXPECT_DOUBLE_EQ(s.lock->patternpadViewVerticalCenter()->constant(), c.padOffset);
        EXPECT_DOUBLE_EQ(s.lock->forgotButtonVerticalSpacing()->constant(), c.buttonSpacing);
        EXPECT_DOUBLE_EQ(s.lock->cancelButtonVerticalSpacing()->constant(), c.buttonSpacing);
        EXPECT_DOUBLE_EQ(inWindow(s.lock->appIconImageView()).width(), c.iconSize);
        const auto view = inWindow(s.lock->view());
        // The distance from the view's bottom to the cancel button's bottom shows the constant
        // actually reached the laid-out frames.
        EXPECT_DOUBLE_EQ(view.maxY() - inWindow(s.lock->cancelButton()).maxY(), c.buttonSpacing);
        s.close();
    }
}

TEST_F(PatternLockTest, SceneFitsEveryScreen) {
    struct Case {
        double width, height;
        Foundation::UserInterfaceIdiom idiom;
    };
    const Case cases[] = {{320, 480, Foundation::UserInterfaceIdiom::Phone},
                          {320, 568, Foundation::UserInterfaceIdiom::Phone},
                          {375, 667, Foundation::UserInterfaceIdiom::Phone},
                          {414, 736, Foundation::UserInterfaceIdiom::Phone},
                          {768, 1024, Foundation::UserInterfaceIdiom::Pad}};
    patternValidator->answersReset = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.width)) + "x" + std::to_string(static_cast<int>(c.height)));
        // The platform is fixed to iPhone7,2, which keeps the landscape second-button area off on
        // every size; only the pad case changes the idiom.
        setScreen(c.width, c.height, Foundation::DeviceFacts{}.foundationVersion, "iPhone7,2", c.idiom);
        auto s = openPatternLock([](NWPatternLockViewController& l) {
            l.setAuthEmail(kAuthEmail);
            l.setAppIcon(lockIcon());
        });
        ASSERT_TRUE(shows(s.lock->forgotButton()));
        ASSERT_TRUE(shows(s.lock->cancelButton()));
        EXPECT_FALSE(shows(s.lock->areaOfiPhone6p()));
        const auto icon = inWindow(s.lock->appIconImageView());
        const auto prompt = inWindow(s.lock->promptLabel());
        EXPECT_GE(icon.minY(), 64) << "below the navigation bar";
        EXPECT_LE(icon.maxY(), prompt.minY());
        // Each dot must lie below the prompt, stay inside the screen's width, avoid both buttons
        // and stay at least 60 points wide.
        for (const auto& cell : s.lock->patternpadView()->cells()) {
            const auto dot = inWindow(cell);
            EXPECT_GE(dot.minY(), prompt.maxY());
            EXPECT_GE(dot.minX(), 0);
            EXPECT_LE(dot.maxX(), c.width);
            for (const auto& button : {s.lock->forgotButton(), s.lock->cancelButton()}) {
                EXPECT_FALSE(dot.intersects(inWindow(button)));
            }
            EXPECT_GE(cell->frame().width(), 60) << "dots stay big enough to hit";
        }
        for (const auto& button : {s.lock->forgotButton(), s.lock->cancelButton()}) {
            const auto b = inWindow(button);
            EXPECT_GE(b.minX(), 0);
            EXPECT_LE(b.maxX(), c.width);
            EXPECT_LE(b.maxY(), c.height);
            const auto title = button->currentTitle().value_or("");
            // Each title, measured in its button's own font, must fit within the button's width.
            EXPECT_LE(UIKit::TextDrawing::measure(title, button->titleLabel()->font()).width, b.width()) << title;
        }
        // A drawing by finger reaches the validator on every screen.
        ASSERT_TRUE(draw("1375"));
        // The validator's latest question shows the drawing arrived as "1375" on this screen size.
        EXPECT_EQ(patternValidator->asked.back(), "1375");
        s.close();
    }
}

TEST_F(PatternLockTest, IPhone6PlusSwapsIconAndSecondButtonsWithTheOrientation) {
    auto& app = UIKit::UIApplication::sharedApplication();
    patternValidator->answersReset = true;
    struct Case {
        const char* platform;
        UIKit::UIInterfaceOrientation orientation;
        bool secondButtons;
    };
    // Only iPhone7,1 in either landscape orientation shows the second-button area and hides the
    // icon. Portrait, or iPhone7,2 in landscape, keeps the icon.
    const Case cases[] = {
        {"iPhone7,1", UIKit::UIInterfaceOrientation::Portrait, false},
        {"iPhone7,1", UIKit::UIInterfaceOrientation::LandscapeLeft, true},
        {"iPhone7,1", UIKit::UIInterfaceOrientation::LandscapeRight, true},
        {"iPhone7,2", UIKit::UIInterfaceOrientation::LandscapeLeft, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " orientation " + std::to_string(static_cast<int>(c.orientation)));
        setScreen(414, 736, Foundation::DeviceFacts{}.foundationVersion, c.platform);
        app.setStatusBarOrientation(c.orientation);
        auto s = openPatternLock([](NWPatternLockViewController& l) { l.setAuthEmail(kAuthEmail); });
        EXPECT_EQ(shows(s.lock->areaOfiPhone6p()), c.secondButtons);
        EXPECT_EQ(shows(s.lock->appIconImageView()), !c.secondButtons);
        if (c.secondButtons) {
            EXPECT_TRUE(shows(s.lock->forgotButton2()));
            // The cancel button in that area reports like the first. The count is reset so the
            // next case starts from 0.
            ASSERT_TRUE(Automation::tap(NWPatternLockViewController::kCancelButton2Identifier));
            EXPECT_EQ(patternDelegate->cancelled, 1);
            patternDelegate->cancelled = 0;
        }
        s.close();
    }

    // Turning the device lays it out again.
    setScreen(414, 736, Foundation::DeviceFacts{}.foundationVersion, "iPhone7,1");
    app.setStatusBarOrientation(UIKit::UIInterfaceOrientation::LandscapeLeft);
    auto& lock = openPattern();
    ASSERT_TRUE(shows(lock.areaOfiPhone6p()));
    app.setStatusBarOrientation(UIKit::UIInterfaceOrientation::Portrait);
    // The orientation is changed first, then willTransitionToTraitCollection lays the screen out
    // again, swapping the second-button area back for the icon.
    lock.willTransitionToTraitCollection();
    EXPECT_FALSE(shows(lock.areaOfiPhone6p()));
    EXPECT_TRUE(shows(lock.appIconImageView()));
}

// Writes two pictures of the screen into the build's test-tmp folder, for a person.
TEST_F(PatternLockTest, WritesPicturesOfBothThemes) {
    // ZV_TEST_TMP comes from the build. create_directories does nothing if the folder already
    // exists.
    const std::string folder = std::string(ZV_TEST_TMP) + "/NWPattern";
    fs::create_directories(folder);
    patternValidator->answersReset = true;

    auto dark = openPatternLock([](NWPatternLockViewController& l) {
        l.setCustomTitle("Zenvarin");
        l.setAuthEmail(kAuthEmail);
        l.setAppIcon(lockIcon());
    });
    // A pattern on its way: the finger still down on its last dot.
    const auto points = NWPatternAutomation::dragPointsForPattern(*dark.lock->patternpadView(), "03678");
    ASSERT_FALSE(points.empty());
    // Touching down and moving without lifting keeps the drag open, so the picture catches the pad
    // mid-drawing with its line and the code already 03678.
    Automation::touchDown(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) ASSERT_TRUE(Automation::touchMove(points[i]));
    EXPECT_EQ(dark.lock->patternpadView()->genPatternCode(), std::optional<std::string>("03678"));
    const std::string darkPath = folder + "/pattern-lock-dark.png";
    EXPECT_TRUE(UIKit::Renderer::writeWindowPNG(dark.window, darkPath));
    const auto darkPad = dark.lock->patternpadView();
    // Pad colours and dot midpoints are read before close, while the views still exist.
    const auto darkLine = darkPad->theme()->lineColor();
    const auto dark03 = between(*darkPad, 0, 3), dark12 = between(*darkPad, 1, 2);
    // The finger is lifted only after the window has been written to disk.
    Automation::touchUp(points.back());
    dark.close();

    auto light = openPatternLock([](NWPatternLockViewController& l) {
        l.setCustomTitle("Photos");
        l.setBackgroundImage(duskPicture());
        l.setTouchIdEnabled(true);
        l.setAuthEmail(kAuthEmail);
        l.setAppIcon(lockIcon());
    });
    ASSERT_TRUE(draw("2541"));  // wrong: the error look
    const std::string lightPath = folder + "/pattern-lock-light.png";
    EXPECT_TRUE(UIKit::Renderer::writeWindowPNG(light.window, lightPath));
    const auto lightPad = light.lock->patternpadView();
    const auto lightError = lightPad->theme()->lineErrorColor();
    const auto light54 = between(*lightPad, 5, 4), light67 = between(*lightPad, 6, 7);
    // Keeps the background picture's own image, to compare window pixels with what lies behind the
    // light theme.
    const auto lightPictureImage = light.lock->backgroundImage()->CGImage();
    light.close();

    auto darkImage = CoreGraphics::Image::fromPNGFile(darkPath);
    auto lightImage = CoreGraphics::Image::fromPNGFile(lightPath);
    ASSERT_TRUE(darkImage);
    ASSERT_TRUE(lightImage);
    // Both window images are the screen at scale 2, 750 by 1334 pixels.
    EXPECT_EQ(darkImage->width(), 750);
    EXPECT_EQ(lightImage->height(), 1334);
    // Pixel (10, 1000) is in the dark picture's plain area and must be opaque white; in the light
    // picture it must match the background picture at the same pixel.
    EXPECT_EQ(darkImage->pixel(10, 1000), 0xFFFFFFFFu) << "plain white behind the dark theme";
    EXPECT_TRUE(zvtest::sameColor(lightImage->pixel(10, 1000), lightPictureImage->pixel(10, 1000)))
        << "the picture behind the light one";

    // The drawing: the dark pad's line in its colour where the finger went, white where
    // it did not; the light pad's wrong pattern in the error colour over the picture.
    const zvtest::Picture darkPicture(darkImage), lightPicture(lightImage), behind(lightPictureImage, 2);
    EXPECT_TRUE(zvtest::sameColor(darkPicture.at(dark03.x, dark03.y), darkLine)) << "line 0-3";
    EXPECT_TRUE(zvtest::sameColor(darkPicture.at(dark12.x, dark12.y), UIColor::whiteColor())) << "no line 1-2";
    // Builds a UIColor from the red, green and blue bytes of a sampled ARGB pixel, leaving out its
    // alpha.
    const auto pictureAt = [&behind](UIKit::CGPoint p) {
        const std::uint32_t argb = behind.at(p.x, p.y);
        return UIColor::colorWithRed(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0);
    };
    EXPECT_TRUE(zvtest::sameColor(lightPicture.at(light54.x, light54.y), zvtest::over(lightError, pictureAt(light54))))
        << "line 5-4 in the error colour";
    // Between dots 6 and 7 nothing was drawn, so the window shows the background picture
    // unchanged.
    EXPECT_TRUE(zvtest::sameColor(lightPicture.at(light67.x, light67.y), pictureAt(light67))) << "no line 6-7";
}

}  // namespace
}  // namespace nwlocktest

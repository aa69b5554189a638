// The set-pattern screen driven as the user drives it: patterns drawn by finger on
// its pad, Cancel and Retry tapped, time on the virtual clock. The screen comes from
// the "NWSetPattern" storyboard of a bundle copied from the app's resources and is
// presented modally, as the app's settings screens present it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UIKit.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternAutomation.h"
#include "ProductCommon/NWLock/NWPatternLock/NWSetPatternViewController.h"
#include "support/Pixels.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using UIKit::Automation;
using VC = NWSetPatternViewController;

// The texts of the "NWLock" table (en) that the screen shows.
constexpr const char* kTitleSet = "Set Pattern";
constexpr const char* kTitleValidate = "Verify Pattern";
constexpr const char* kTitleChange = "Change Pattern";
constexpr const char* kPromptConfirmOld = "Draw Your Current Pattern";
constexpr const char* kPromptSet = "Draw a New Pattern";
constexpr const char* kPromptConfirmNew = "Draw the New Pattern Again";
// Shown when a new pattern is too short; the set flow below shows it for three dots or fewer,
// including a single tap and a tap beside the dots.
constexpr const char* kPromptNotEnough = "Connect at Least 4 Dots";
constexpr const char* kPromptTryAgain = "Wrong, Try Again";
constexpr const char* kPromptSaved = "New Pattern Saved";
constexpr const char* kCancel = "Cancel";
constexpr const char* kRetry = "Start Over";

// The prompt's normal colour and the border colour of the dark theme's dots; the comparisons are
// exact UIColor equality, so these components must match the screen's own values.
const UIKit::UIColor kSlateBlue{77.0 / 255, 89.0 / 255, 125.0 / 255, 1.0};
// The prompt's colour for every wrong or too-short drawing; the picture test also counts pixels of
// exactly this ARGB inside the prompt's frame.
const UIKit::UIColor kRed = UIKit::UIColor::redColor();

// One delegate callback flattened into a value; code stays empty for cancel and validate, and the
// defaulted equality lets EXPECT_EQ compare whole vectors of reports.
struct Report {
    std::string kind;  // "cancel", "validate", "set"
    std::string code;
    std::int32_t requestCode = 0;
    bool operator==(const Report&) const = default;
};

// Lets gtest print a Report in failure messages, for example "set(0125, 27)".
std::ostream& operator<<(std::ostream& os, const Report& r) {
    return os << r.kind << "(" << r.code << ", " << r.requestCode << ")";
}

// Records every outcome with the request code read back from the screen; answers
// the operations it is told to and, like the app's screens, can dismiss the screen.
class RecordingDelegate : public NWSetPatternViewControllerDelegate {
public:
    // Each flag is returned by the matching respondsTo check; the tests that clear one expect the
    // screen never to call that callback.
    bool answersCancel = true;
    bool answersValidate = true;
    bool answersSet = true;
    // When set, every recorded outcome also dismisses the screen, as the change flow test checks
    // through the presenter.
    bool dismisses = false;
    // Outcomes in the order the screen delivered them.
    std::vector<Report> reports;

    bool respondsToNWSetPatternViewControllerDidCancel() const override { return answersCancel; }
    void NWSetPatternViewControllerDidCancel(const std::shared_ptr<VC>& c) override {
        record({"cancel", "", c->requestCode()}, *c);
    }
    bool respondsToNWSetPatternViewControllerDidValidate() const override { return answersValidate; }
    void NWSetPatternViewControllerDidValidate(const std::shared_ptr<VC>& c) override {
        record({"validate", "", c->requestCode()}, *c);
    }
    bool respondsToNWSetPatternViewControllerDidSetPattern() const override { return answersSet; }
    void NWSetPatternViewControllerDidSetPattern(const std::shared_ptr<VC>& c, const std::string& code) override {
        record({"set", code, c->requestCode()}, *c);
    }

private:
    // The report is pushed before the dismissal starts, so it is kept whatever the dismissal does
    // to the screen.
    void record(Report r, VC& c) {
        reports.push_back(std::move(r));
        if (dismisses) c.dismissViewControllerAnimated(true);
    }
};

// Accepts only an exact match with current and logs every question, so tests can prove which
// drawings never reached the validator.
class RecordingValidator : public NWSetPatternValidateDelegate {
public:
    // The pattern the change and validate tests draw as the correct current one.
    std::string current = "0367";
    std::vector<std::string> asked;
    bool isPatternCorrect(const std::string& code) override {
        asked.push_back(code);
        return code == current;
    }
};

class SetPatternTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        // The storyboard and the "NWLock" texts are read from the main bundle, so the app's
        // resources are copied into the settings bundle path and that bundle is made main.
        const std::string bundlePath = Foundation::Paths::settingsAppBundlePath();
        fs::create_directories(bundlePath);
        fs::copy(ZV_RESOURCES_DIR, bundlePath, fs::copy_options::recursive);
        Foundation::Bundle::setMainBundle(Foundation::Bundle::bundleWithPath(bundlePath));
        // Drops any bundle NWLockUtil cached from an earlier test, so lookups use the bundle just
        // installed.
        NWLockUtil::resetCachedBundle();
        delegate = std::make_shared<RecordingDelegate>();
        validator = std::make_shared<RecordingValidator>();
        makeWindow();
    }

    // A new key window of the main screen's size with a plain root screen to present from.
    void makeWindow() {
        // The old window is hidden and the run loop drained before the new one is made key;
        // SceneFitsEveryScreen calls this after changing the device facts so the new window gets
        // the new screen size.
        if (window) window->setHidden(true);
        drain();
        presenter = std::make_shared<UIKit::UIViewController>();
        window = std::make_shared<UIKit::UIWindow>();
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
        drain();
    }

    void TearDown() override {
        // Hiding and draining first lets queued run-loop work finish while the screen still
        // exists; only then are the objects released.
        window->setHidden(true);
        drain();
        screen.reset();
        nav.reset();
        window.reset();
        presenter.reset();
        // Clearing the cache and the main bundle keeps this test's copied bundle from leaking into
        // the next test.
        NWLockUtil::resetCachedBundle();
        Foundation::Bundle::setMainBundle(nullptr);
        DeviceRootTest::TearDown();
    }

    // Runs the main run loop's pending work, such as presentations and layout passes.
    static void drain() { Foundation::RunLoop::main().drain(); }

    // Makes the screen from the storyboard, configures it and presents it modally.
    VC& open(std::int32_t action, const std::function<void(VC&)>& configure = {}) {
        auto storyboard = VC::storyboard();
        EXPECT_TRUE(storyboard);
        // The storyboard's initial controller must be a navigation controller holding exactly one
        // controller, the set-pattern screen.
        nav = std::dynamic_pointer_cast<UIKit::UINavigationController>(storyboard->instantiateInitialViewController());
        EXPECT_TRUE(nav);
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        screen = std::dynamic_pointer_cast<VC>(nav->viewControllers().front());
        EXPECT_TRUE(screen);
        // Action, delegate and validator are set before presenting because the first stage and
        // prompt are chosen when the view loads, as the first test shows by loading the view after
        // setPatternAction.
        screen->setPatternAction(action);
        screen->setDelegate(delegate);
        screen->setPatternValidateDelegate(validator);
        // configure runs after the defaults, so a test can override them, for example by clearing
        // the validator.
        if (configure) configure(*screen);
        presenter->presentViewController(nav, true);
        drain();
        return *screen;
    }

    // Draws on whichever visible pad the helper finds; returns false when none is shown or the
    // string is not a pattern.
    static bool draw(const std::string& dots) { return NWPatternAutomation::drawPattern(dots); }
    // A tap on one dot, or beside the dots (dot < 0).
    void tapDot(int dot) {
        const auto& pad = *screen->patternpadView();
        const UIKit::CGPoint p =
            dot < 0 ? UIKit::CGPoint{4, 4} : pad.cells()[static_cast<std::size_t>(dot)]->center();
        Automation::tapAt(NWPatternAutomation::screenPointOfPadPoint(pad, p));
    }
    std::string prompt() const { return screen->promptLabel()->text(); }
    UIKit::UIColor promptColor() const { return screen->promptLabel()->textColor(); }
    std::string onPad() const { return screen->patternpadView()->genPatternCode().value_or(""); }
    bool retryShown() const { return Automation::isVisible(*screen->retryButton()); }
    bool padShowsError() const { return screen->patternpadView()->isInErrorState(); }
    static bool tapCancel() { return Automation::tap(kCancel); }
    // Retry is found by its identifier, Cancel by its visible text.
    static bool tapRetry() { return Automation::tap(VC::kRetryButtonIdentifier); }

    // Set action up to the moment the new pattern "0125" is confirmed.
    void confirmNewPattern(const std::string& code = "0125") {
        // ASSERT inside a void helper returns only from the helper, so a failure here lets the
        // calling test go on.
        ASSERT_TRUE(draw(code));
        ASSERT_EQ(screen->currentStage(), VC::kStageConfirmNew);
        ASSERT_TRUE(draw(code));
        ASSERT_EQ(prompt(), kPromptSaved);
        // The match leaves the set report pending for one second; callers test what happens inside
        // that second.
        ASSERT_TRUE(screen->hasPendingReport());
    }

    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<RecordingValidator> validator;
    std::shared_ptr<UIKit::UIViewController> presenter;
    std::shared_ptr<UIKit::UIWindow> window;
    std::shared_ptr<UIKit::UINavigationController> nav;
    std::shared_ptr<VC> screen;
};

TEST_F(SetPatternTest, StoryboardAndActionsGiveTitleFirstStageAndPrompt) {
    struct Case {
        std::int32_t action;
        std::string title;
        std::uint64_t stage;
        std::string prompt;
    };
    const std::vector<Case> cases = {
        {VC::kActionSet, kTitleSet, VC::kStageDrawNew, kPromptSet},
        {VC::kActionValidate, kTitleValidate, VC::kStageConfirmCurrent, kPromptConfirmOld},
        {VC::kActionChange, kTitleChange, VC::kStageConfirmCurrent, kPromptConfirmOld},
        {3, "", VC::kNoStage, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        auto storyboard = VC::storyboard();
        ASSERT_TRUE(storyboard);
        // A fresh storyboard instance per case, so each case starts from the stored defaults
        // checked next.
        auto fresh =
            std::dynamic_pointer_cast<UIKit::UINavigationController>(storyboard->instantiateInitialViewController());
        ASSERT_TRUE(fresh);
        auto s = std::dynamic_pointer_cast<VC>(fresh->viewControllers().front());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->requestCode(), 0);
        // Before any setter the screen defaults to request code 0, the set action and no stage.
        EXPECT_EQ(s->patternAction(), VC::kActionSet);
        EXPECT_EQ(s->currentStage(), VC::kNoStage);
        s->setPatternAction(c.action);
        // Loading the view is what applies the action: it sets the title, the first stage and the
        // prompt.
        s->view();
        EXPECT_EQ(s->title(), c.title);
        EXPECT_EQ(s->navigationItem()->title(), c.title);
        EXPECT_EQ(s->currentStage(), c.stage);
        EXPECT_EQ(s->promptLabel()->text(), c.prompt);
        // Action 3 leaves the prompt empty, so its colour is not checked.
        if (!c.prompt.empty()) {
            EXPECT_EQ(s->promptLabel()->textColor(), kSlateBlue);
        }
        EXPECT_TRUE(s->retryButton()->isHidden());
        // The same dark theme comes back for every action, including the unknown one.
        EXPECT_EQ(s->theme()->patternpadTheme()->cellCircleBorderColor(), kSlateBlue) << "always the dark theme";
        EXPECT_FALSE(s->patternpadView()->patternInvisible());
        EXPECT_DOUBLE_EQ(s->patternpadView()->paddingLeftRatio(), 0.09375);
        EXPECT_DOUBLE_EQ(s->patternpadView()->paddingRightRatio(), 0.09375);
    }
}

TEST_F(SetPatternTest, SetFlowWalksTheTransitionTableAndReportsOneSecondAfterTheMatch) {
    auto& s = open(VC::kActionSet, [](VC& v) { v.setRequestCode(27); });
    // Presenting the screen appends an analytics screen record whose detail is the screen's class
    // name.
    const auto screenViews = Foundation::Recorder::records(Services::Analytics::kRecordScreen);
    ASSERT_FALSE(screenViews.empty());
    EXPECT_EQ(screenViews.back().detail, VC::kClassName);
    EXPECT_TRUE(Automation::findViewWithText(kTitleSet));
    EXPECT_TRUE(Automation::findViewWithText(kCancel));

    // Stage 1: three dots or fewer (a tap on one dot, a tap beside the dots) are too short.
    for (const std::function<void()>& tooShort : std::vector<std::function<void()>>{
             [] { ASSERT_TRUE(draw("012")); }, [] { ASSERT_TRUE(draw("48")); }, [this] { tapDot(4); },
             [this] { tapDot(-1); }}) {
        // ASSERT in these lambdas returns only from the lambda; the loop still checks the screen
        // afterwards.
        tooShort();
        EXPECT_EQ(s.currentStage(), VC::kStageDrawNew);
        EXPECT_EQ(prompt(), kPromptNotEnough);
        EXPECT_EQ(promptColor(), kRed);
        EXPECT_FALSE(retryShown());
        EXPECT_FALSE(s.patternCode());
        // The pad's error look lasts one second, so each too-short attempt is given time to clear
        // before the next one.
        Automation::advance(1.0);  // the error look clears itself
    }
    EXPECT_FALSE(padShowsError());

    // Four dots move on to the confirmation with a cleared pad.
    ASSERT_TRUE(draw("0125"));
    EXPECT_EQ(s.currentStage(), VC::kStageConfirmNew);
    EXPECT_EQ(prompt(), kPromptConfirmNew);
    EXPECT_EQ(promptColor(), kSlateBlue);
    // Four dots are enough: the first pattern is stored in patternCode and the pad is cleared for
    // the confirmation.
    EXPECT_EQ(onPad(), "");
    EXPECT_EQ(s.patternCode(), std::optional<std::string>("0125"));

    // A different pattern (and a tap beside the dots) is wrong: red prompt, error look, retry.
    ASSERT_TRUE(draw("01258"));
    EXPECT_EQ(s.currentStage(), VC::kStageConfirmNew);
    EXPECT_EQ(prompt(), kPromptTryAgain);
    EXPECT_EQ(promptColor(), kRed);
    EXPECT_TRUE(padShowsError());
    EXPECT_TRUE(retryShown());
    EXPECT_EQ(Automation::textOfView(*s.retryButton()), kRetry);
    // A tap beside the dots during confirmation counts as another mismatch, keeping the stage and
    // the wrong prompt.
    tapDot(-1);
    EXPECT_EQ(prompt(), kPromptTryAgain);
    EXPECT_EQ(s.currentStage(), VC::kStageConfirmNew);

    // The first pattern again still succeeds, the prompt back in the theme colour.
    ASSERT_TRUE(draw("0125"));
    EXPECT_EQ(prompt(), kPromptSaved);
    EXPECT_EQ(promptColor(), kSlateBlue);
    // After the match the drawing stays on the pad and the report waits.
    EXPECT_EQ(onPad(), "0125") << "the drawing stays";
    EXPECT_TRUE(delegate->reports.empty());

    // A drawing inside the second changes nothing and reports nothing.
    EXPECT_FALSE(s.patternpadView()->isEnabled());
    draw("0125");
    draw("678");
    EXPECT_EQ(onPad(), "0125");
    EXPECT_EQ(prompt(), kPromptSaved);

    // The report comes exactly one second after the match: nothing at 0.999 seconds, the set
    // report with request code 27 at 1.0.
    Automation::advance(0.999);
    EXPECT_TRUE(delegate->reports.empty());
    Automation::advance(0.001);
    EXPECT_EQ(delegate->reports, (std::vector<Report>{{"set", "0125", 27}}));
    EXPECT_FALSE(s.hasPendingReport());

    // Nor after it.
    draw("0125");
    Automation::advance(5);
    EXPECT_EQ(delegate->reports.size(), 1u);
}

TEST_F(SetPatternTest, RetryAfterAMismatchStartsOverAndTheNextPatternReplacesTheFirst) {
    auto& s = open(VC::kActionSet);
    ASSERT_TRUE(draw("0125"));
    ASSERT_TRUE(draw("3476"));
    ASSERT_TRUE(retryShown());
    // Retry goes back to drawing a new pattern: plain prompt, cleared pad, no error look, retry
    // hidden.
    ASSERT_TRUE(tapRetry());
    EXPECT_EQ(s.currentStage(), VC::kStageDrawNew);
    EXPECT_EQ(prompt(), kPromptSet);
    EXPECT_EQ(promptColor(), kSlateBlue);
    EXPECT_EQ(onPad(), "");
    EXPECT_FALSE(padShowsError());
    EXPECT_FALSE(retryShown());

    ASSERT_TRUE(draw("3476"));
    EXPECT_EQ(s.patternCode(), std::optional<std::string>("3476"));
    ASSERT_TRUE(draw("0125"));
    // After retry the stored pattern is the one drawn next, so the earlier first pattern is now a
    // mismatch.
    EXPECT_EQ(prompt(), kPromptTryAgain) << "the first pattern no longer counts";
    ASSERT_TRUE(draw("3476"));
    Automation::advance(1);
    // No request code was set, so the report carries the default 0.
    EXPECT_EQ(delegate->reports, (std::vector<Report>{{"set", "3476", 0}}));
}

TEST_F(SetPatternTest, CancelOrRetryInsideTheSecondDropsThePendingReport) {
    {
        SCOPED_TRACE("cancel");
        open(VC::kActionSet, [](VC& v) { v.setRequestCode(5); });
        confirmNewPattern();
        Automation::advance(0.5);
        // Cancel inside the pending second reports the cancel at once and drops the set report for
        // good.
        ASSERT_TRUE(tapCancel());
        EXPECT_EQ(delegate->reports, (std::vector<Report>{{"cancel", "", 5}}));
        EXPECT_FALSE(screen->hasPendingReport());
        Automation::advance(5);
        EXPECT_EQ(delegate->reports.size(), 1u) << "no late report after a cancel";
        // This delegate does not dismiss, so the test dismisses the screen itself before the next
        // open can present.
        presenter->dismissViewControllerAnimated(false);
        drain();
    }
    delegate->reports.clear();
    {
        SCOPED_TRACE("retry");
        auto& s = open(VC::kActionSet);
        ASSERT_TRUE(draw("0125"));
        // Three dots while confirming are compared as a mismatch, which shows the retry button
        // needed below.
        ASSERT_TRUE(draw("012"));  // a mismatch brings the retry button
        ASSERT_TRUE(draw("0125"));
        ASSERT_TRUE(s.hasPendingReport());
        Automation::advance(0.5);
        ASSERT_TRUE(tapRetry());
        EXPECT_EQ(s.currentStage(), VC::kStageDrawNew);
        // Retry inside the pending second also enables the pad again.
        EXPECT_TRUE(s.patternpadView()->isEnabled());
        Automation::advance(0.6);
        EXPECT_TRUE(delegate->reports.empty()) << "retry drops the pending report";

        // The pattern confirmed next is the one reported, one second after its own match.
        confirmNewPattern("1478");
        Automation::advance(1);
        EXPECT_EQ(delegate->reports, (std::vector<Report>{{"set", "1478", 0}}));
    }
}

TEST_F(SetPatternTest, OutcomesTheDelegateDoesNotAnswerAreNotReported) {
    delegate->answersCancel = false;
    delegate->answersSet = false;
    auto& s = open(VC::kActionSet);
    confirmNewPattern();
    // A cancel the delegate cannot hear does nothing, so the report stays pending.
    ASSERT_TRUE(tapCancel());
    EXPECT_TRUE(s.hasPendingReport());
    Automation::advance(1);
    EXPECT_FALSE(s.hasPendingReport());
    EXPECT_TRUE(delegate->reports.empty());

    // Without any delegate nothing is reported either, and nothing breaks.
    s.setDelegate({});
    ASSERT_TRUE(tapCancel());
    EXPECT_TRUE(delegate->reports.empty());
}

TEST_F(SetPatternTest, ChangeFlowJudgesTheCurrentPatternFromThreeDotsThenSetsANewOne) {
    delegate->dismisses = true;
    auto& s = open(VC::kActionChange, [](VC& v) { v.setRequestCode(28); });

    // One or two dots, or a tap beside the dots, are wrong without asking the validator.
    for (const std::function<void()>& unjudged : std::vector<std::function<void()>>{
             [this] { tapDot(0); }, [] { ASSERT_TRUE(draw("03")); }, [this] { tapDot(-1); }}) {
        unjudged();
        EXPECT_EQ(prompt(), kPromptTryAgain);
        EXPECT_EQ(promptColor(), kRed);
        EXPECT_TRUE(padShowsError());
        EXPECT_FALSE(retryShown());
        EXPECT_EQ(s.currentStage(), VC::kStageConfirmCurrent);
        Automation::advance(1);
    }
    EXPECT_TRUE(validator->asked.empty());

    // Three dots are judged; wrong ones are never counted or limited.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(draw("036"));
    EXPECT_EQ(validator->asked, std::vector<std::string>(6, "036"));
    EXPECT_EQ(s.currentStage(), VC::kStageConfirmCurrent);
    EXPECT_TRUE(s.patternpadView()->isEnabled());

    // The right one leads to stage 1 with a cleared pad; the new pattern may equal it.
    ASSERT_TRUE(draw("0367"));
    EXPECT_EQ(s.currentStage(), VC::kStageDrawNew);
    EXPECT_EQ(prompt(), kPromptSet);
    EXPECT_EQ(onPad(), "");
    ASSERT_TRUE(draw("0367"));
    ASSERT_TRUE(draw("0367"));
    // Six wrong answers plus the right one make seven questions; the new pattern's two drawings
    // asked nothing.
    EXPECT_EQ(validator->asked.size(), 7u) << "only stage 0 asks the validator";
    Automation::advance(1);
    EXPECT_EQ(delegate->reports, (std::vector<Report>{{"set", "0367", 28}}));
    drain();
    // The delegate dismissed the screen from inside the set callback.
    EXPECT_FALSE(presenter->presentedViewController()) << "the delegate dismissed the screen";
}

TEST_F(SetPatternTest, ValidateFlowReportsAcceptanceOnlyAndKeepsTheDrawing) {
    auto& s = open(VC::kActionValidate, [](VC& v) { v.setRequestCode(28); });
    ASSERT_TRUE(draw("0368"));
    EXPECT_EQ(prompt(), kPromptTryAgain);
    EXPECT_TRUE(delegate->reports.empty());
    Automation::advance(1);

    ASSERT_TRUE(draw("0367"));
    // Validation is reported at once, without the one-second wait of the set flow, and only for
    // the correct pattern.
    EXPECT_EQ(delegate->reports, (std::vector<Report>{{"validate", "", 28}}));
    EXPECT_EQ(onPad(), "0367");
    EXPECT_EQ(s.currentStage(), VC::kStageConfirmCurrent);
    Automation::advance(5);
    EXPECT_EQ(delegate->reports.size(), 1u);
}

TEST_F(SetPatternTest, WithoutValidatorTheCurrentPatternNeverPasses) {
    // Clears the validator set by open, so no drawing can pass the current-pattern stage.
    auto& s = open(VC::kActionChange, [](VC& v) { v.setPatternValidateDelegate({}); });
    ASSERT_TRUE(draw("0367"));
    EXPECT_EQ(prompt(), kPromptTryAgain);
    EXPECT_EQ(s.currentStage(), VC::kStageConfirmCurrent);
    ASSERT_TRUE(tapCancel());
    EXPECT_EQ(delegate->reports, (std::vector<Report>{{"cancel", "", 0}}));
}

TEST_F(SetPatternTest, UnknownActionIgnoresDrawingsAndOnlyCancels) {
    // With an unknown action drawings are ignored, but Cancel still reports.
    auto& s = open(3);
    EXPECT_EQ(s.title(), "");
    ASSERT_TRUE(draw("0125"));
    EXPECT_EQ(onPad(), "0125") << "the drawing stays";
    EXPECT_EQ(prompt(), "");
    EXPECT_FALSE(padShowsError());
    EXPECT_TRUE(validator->asked.empty());
    Automation::advance(2);
    EXPECT_TRUE(delegate->reports.empty());
    ASSERT_TRUE(tapCancel());
    EXPECT_EQ(delegate->reports, (std::vector<Report>{{"cancel", "", 0}}));
}

UIKit::CGRect inWindow(const std::shared_ptr<UIKit::UIView>& view) {
    // A null target view converts the bounds into the window's coordinates.
    return view->convertRectToView(view->bounds(), nullptr);
}

TEST_F(SetPatternTest, SceneFitsEveryScreen) {
    struct Case {
        double width, height;
        Foundation::UserInterfaceIdiom idiom;
        double foundationVersion;
    };
    const double ios8 = Foundation::DeviceFacts{}.foundationVersion;
    const Case cases[] = {{320, 480, Foundation::UserInterfaceIdiom::Phone, ios8},
                          {320, 480, Foundation::UserInterfaceIdiom::Phone, 993.0},
                          {320, 568, Foundation::UserInterfaceIdiom::Phone, ios8},
                          {375, 667, Foundation::UserInterfaceIdiom::Phone, ios8},
                          {414, 736, Foundation::UserInterfaceIdiom::Phone, ios8},
                          {768, 1024, Foundation::UserInterfaceIdiom::Pad, ios8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.width)) + "x" + std::to_string(static_cast<int>(c.height)) +
                     " foundation " + std::to_string(c.foundationVersion));
        auto facts = Foundation::DeviceFacts{};
        facts.screenWidth = c.width;
        facts.screenHeight = c.height;
        facts.idiom = c.idiom;
        facts.foundationVersion = c.foundationVersion;
        // The facts must be set before makeWindow, so the new window and the screen are laid out
        // for this size.
        Foundation::Device::setCurrent(facts);
        makeWindow();
        auto& s = open(VC::kActionSet);
        ASSERT_TRUE(draw("0125"));
        ASSERT_TRUE(draw("0124"));
        ASSERT_TRUE(retryShown());

        // The scene's numbers, moved for iOS 6 and the 3.5-inch screen.
        const bool ios6 = c.foundationVersion <= 993.0;
        const bool small = c.height < 568;
        // The pad's vertical centre moves down 32 on iOS 6, e.g. 42 for the second case and 10
        // otherwise; the retry spacing drops by 25 below 568 points, e.g. 3 on 320 x 480 and 28 on
        // 375 x 667.
        EXPECT_DOUBLE_EQ(s.patternpadViewVerticalCenter()->constant(), 10 + (ios6 ? 32 : 0));
        EXPECT_DOUBLE_EQ(s.retryButtonVerticalSpacing()->constant(), 28 - (small ? 25 : 0));

        const auto area = inWindow(s.view());
        const auto prompt = inWindow(s.promptLabel());
        const auto retry = inWindow(s.retryButton());
        EXPECT_GE(prompt.minY(), area.minY());
        EXPECT_GE(prompt.minX(), area.minX());
        EXPECT_LE(prompt.maxX(), area.maxX());
        // Every dot must sit between the bottom of the prompt and the top of the retry button,
        // inside the view's sides.
        for (const auto& cell : s.patternpadView()->cells()) {
            const auto dot = inWindow(cell);
            EXPECT_GE(dot.minY(), prompt.maxY());
            EXPECT_LE(dot.maxY(), retry.minY());
            EXPECT_GE(dot.minX(), area.minX());
            EXPECT_LE(dot.maxX(), area.maxX());
        }
        EXPECT_LE(retry.maxY(), area.maxY());
        // The retry title's measured width must fit its button.
        EXPECT_LE(UIKit::TextDrawing::measure(kRetry, s.retryButton()->titleLabel()->font()).width, retry.width());
        // Dismissed without animation so the next case can present again on a new window.
        presenter->dismissViewControllerAnimated(false);
        drain();
    }
}

TEST_F(SetPatternTest, WritesAPictureOfTheScreenAfterAMismatch) {
    open(VC::kActionSet);
    ASSERT_TRUE(draw("0125"));
    ASSERT_TRUE(draw("03678"));
    ASSERT_TRUE(retryShown());
    fs::create_directories(ZV_TEST_TMP);
    const std::string path = std::string(ZV_TEST_TMP) + "/NWSetPattern.png";
    ASSERT_TRUE(UIKit::Renderer::writeWindowPNG(window, path));

    // The picture shows the red prompt and the wrong drawing in the error colour.
    const auto picture = zvtest::Picture::fromPNGFile(path);
    ASSERT_TRUE(picture);
    const auto promptFrame = screen->promptLabel()->convertRectToView(screen->promptLabel()->bounds(), nullptr);
    // More than 20 pixels of exactly the red inside the prompt's frame show that the red text was
    // drawn.
    EXPECT_GT(picture.countOf(promptFrame.origin.x, promptFrame.origin.y, promptFrame.size.width,
                              promptFrame.size.height, kRed.argb()),
              20)
        << "the prompt's red text";
    const auto& pad = *screen->patternpadView();
    const auto middle = [&pad](int from, int to) {
        const auto a = pad.cells()[static_cast<std::size_t>(from)]->center();
        const auto b = pad.cells()[static_cast<std::size_t>(to)]->center();
        return NWPatternAutomation::screenPointOfPadPoint(pad, {(a.x + b.x) / 2, (a.y + b.y) / 2});
    };
    const auto errorLine = pad.theme()->lineErrorColor();
    EXPECT_TRUE(zvtest::sameColor(picture.at(middle(0, 3).x, middle(0, 3).y), errorLine)) << "the drawn line 0-3";
    EXPECT_TRUE(zvtest::sameColor(picture.at(middle(7, 8).x, middle(7, 8).y), errorLine)) << "the drawn line 7-8";
    EXPECT_FALSE(zvtest::sameColor(picture.at(middle(1, 2).x, middle(1, 2).y), errorLine)) << "not drawn: 1-2";
}

}  // namespace

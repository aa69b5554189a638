// The passcode-entry screen (KQPasscodeViewController, as the app's QVPasscodeViewController)
// presented the way every caller presents it, typed into through the device's `type`.

#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/UIKit/UIApplicationHostScreen.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "support/Pixels.h"
#include "Zenvarin/KQNavigationController.h"
#include "Zenvarin/QVPasscodeViewController.h"

namespace {

using namespace UIKit;
using Action = KQPasscodeAction;

// Hears every outcome and judges entries against `right`.
class Listener : public KQPasscodeViewControllerDelegate, public KQPasscodeValidateDelegate {
public:
    // The cancel test sets this per pass, and the screen shows its Cancel bar item only when this
    // answers true.
    bool respondsToKQPasscodeViewControllerDidCancel() const override { return answersCancel; }
    void KQPasscodeViewControllerDidCancel(KQPasscodeViewController&) override { events.push_back("cancel"); }
    bool respondsToKQPasscodeViewControllerDidSetPasscode() const override { return true; }
    void KQPasscodeViewControllerDidSetPasscode(KQPasscodeViewController& c) override {
        // The passcode is read back from the controller at the moment it reports, so "set:1111"
        // shows that the screen itself holds the confirmed entry.
        events.push_back("set:" + c.passcode());
    }
    bool respondsToKQPasscodeViewControllerDidEnterPasscode() const override { return true; }
    // The state is folded into one string so that the flow table can compare whole event lists.
    // "banner-off" needs both the failure image hidden and the message label shown again.
    void KQPasscodeViewControllerDidEnterPasscode(KQPasscodeViewController& c) override {
        // The banner has gone and the count is back to 0 before this is told.
        events.push_back("enter:" + std::to_string(c.failedAttempts()) +
                         (c.failedImageView()->isHidden() && !c.messageLabel()->isHidden() ? " banner-off" : " banner-on"));
    }
    bool respondsToKQPasscodeViewControllerDidChangePasscode() const override { return true; }
    void KQPasscodeViewControllerDidChangePasscode(KQPasscodeViewController& c) override {
        events.push_back("change:" + c.passcode());
    }
    bool respondsToKQPasscodeViewControllerDidFailToEnterPasscode() const override { return true; }
    // n is the screen's running count of wrong entries. In the Enter flow, three wrong entries
    // yield "fail:1", "fail:2" and "fail:3" in turn.
    void KQPasscodeViewControllerDidFailToEnterPasscode(KQPasscodeViewController&, std::int64_t n) override {
        events.push_back("fail:" + std::to_string(n));
    }
    // Every entry handed to the validator is recorded. Tests can then prove which entries were
    // judged: Set flows never ask, and Change asks only in its first phase.
    bool isInputedPasscodeCorrect(const std::string& entry) override {
        asked.push_back(entry);
        return entry == right;
    }

    // Stays true except in the cancel test, which flips it to hide the Cancel button.
    bool answersCancel = true;
    // The correct old passcode for the Enter and Change flows. Any other four digits count as a
    // wrong entry.
    std::string right = "1234";
    // Every outcome in the order the screen reports it, as "kind" or "kind:detail" strings.
    std::vector<std::string> events;
    // Raw four-digit strings exactly as the validator received them, before any comparison.
    std::vector<std::string> asked;
};

// Each test gets a fresh key window with a plain root controller to present from. The keyboard's
// and the recorder's static state are cleared so nothing carries over between tests.
class PasscodeEntryTest : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        UIKeyboard::reset();
        Foundation::Recorder::clear();
        root = std::make_shared<UIViewController>();
        window = std::make_shared<UIWindow>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // One second on the run loop lets the window finish appearing before any test presents
        // onto it.
        advance(1);
    }
    void TearDown() override {
        // Drops the fixture's hold on the screen before the keyboard and base fixture are reset.
        screen.reset();
        UIKeyboard::reset();
        AppTest::TearDown();
    }

    // Steps the main run loop forward by the given seconds, so timed work such as the slide or the
    // keyboard's return runs on demand.
    static void advance(double seconds) { Foundation::RunLoop::main().advanceBy(seconds); }

    std::shared_ptr<QVPasscodeViewController> show(Action action, int requestCode = QVRequestCodeNone,
                                                   const std::string& message = "") {
        // The listener serves as both the outcome delegate and the validator. The one-second
        // advance lets the presentation finish so the hidden field has focus before typing.
        screen = QVPasscodeViewController::present(*root, {action, listener, listener, requestCode, message});
        advance(1);
        return screen;
    }
    static void type(const std::string& text) {
        // Goes through the host screen as keyboard input. A returned error fails the check but
        // lets the test continue.
        const auto outcome = UIApplicationHostScreen::typeText(text);
        EXPECT_TRUE(outcome.error.empty()) << outcome.error;
    }
    // A text of the screen's string table, as the app bundle has it.
    std::string kq(const std::string& key) const {
        // Looks the key up in the "KQPasscode" table of the currently loaded bundle, so
        // expectations follow whatever language is set.
        return Foundation::Bundle::mainBundle()->localizedStringForKey(key, "", "KQPasscode");
    }
    // Each visible marker stands for one digit held in the field, so the count runs from 0 to 4.
    int shownMarkers() const {
        int n = 0;
        for (const auto& marker : screen->digitImageViews()) n += marker->isHidden() ? 0 : 1;
        return n;
    }

    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<QVPasscodeViewController> screen;
};

// ---- the three flows ----

struct Step {
    // Typed in one call of type. Every flow step uses four ASCII digits, which completes exactly
    // one entry.
    const char* typed;
    int phase;              // after the entry
    const char* prompt;     // key of the prompt shown after it
    const char* message;    // key of the message line, or "" for an empty line
    int slide;              // 0 none, +1 in from the right, -1 in from the left
    std::vector<std::string> events;  // told so far
};

// One row per scripted run of an action. Each step checks the screen's whole state right after
// that entry.
struct Flow {
    const char* name;
    Action action;
    std::vector<Step> steps;
    std::vector<std::string> asked;  // entries the validate delegate judged
};

// SetMismatchThenMatch: 1111 moves to confirm (phase 1, slide in from the right); 2222 differs, so
// it returns to phase 0 with the mismatch message, sliding in from the left; then 3333 twice sets
// it. Change shows that a mismatch goes back only to phase 1, never to the old-passcode phase, and
// that only phase-0 entries reach the validator.
const Flow kFlows[] = {
    {"SetMatch",
     Action::Set,
     {{"1111", 1, "CONFIRM_PROMPT_SET_SETPASSCODE", "", +1, {}},
      {"1111", 1, "CONFIRM_PROMPT_SET_SETPASSCODE", "", 0, {"set:1111"}}},
     {}},
    {"SetMismatchThenMatch",
     Action::Set,
     {{"1111", 1, "CONFIRM_PROMPT_SET_SETPASSCODE", "", +1, {}},
      {"2222", 0, "ENTER_PROMPT_SET_PASSCODE", "MESSAGE_PASSCODES_DO_NOT_MATCH", -1, {}},
      {"3333", 1, "CONFIRM_PROMPT_SET_SETPASSCODE", "", +1, {}},
      {"3333", 1, "CONFIRM_PROMPT_SET_SETPASSCODE", "", 0, {"set:3333"}}},
     {}},
    {"EnterWrongThriceThenRight",
     Action::Enter,
     {{"0000", 0, "ENTER_PROMPT_ENTER_PASSCODE", "", 0, {"fail:1"}},
      {"0001", 0, "ENTER_PROMPT_ENTER_PASSCODE", "", 0, {"fail:1", "fail:2"}},
      {"0002", 0, "ENTER_PROMPT_ENTER_PASSCODE", "", 0, {"fail:1", "fail:2", "fail:3"}},
      {"1234", 0, "ENTER_PROMPT_ENTER_PASSCODE", "", 0, {"fail:1", "fail:2", "fail:3", "enter:0 banner-off"}}},
     {"0000", "0001", "0002", "1234"}},
    {"Change",
     Action::Change,
     {{"0000", 0, "CHANGE_PROMPT_CHANGE_PASSCODE", "", 0, {"fail:1"}},
      {"1234", 1, "ENTER_PROMPT_CHANGE_PASSCODE", "", +1, {"fail:1"}},
      {"5555", 2, "CONFIRM_PROMPT_CHANGE_SETPASSCODE", "", +1, {"fail:1"}},
      {"6666", 1, "ENTER_PROMPT_CHANGE_PASSCODE", "MESSAGE_PASSCODES_DO_NOT_MATCH", -1, {"fail:1"}},
      {"7777", 2, "CONFIRM_PROMPT_CHANGE_SETPASSCODE", "", +1, {"fail:1"}},
      {"7777", 2, "CONFIRM_PROMPT_CHANGE_SETPASSCODE", "", 0, {"fail:1", "change:7777"}}},
     {"0000", "1234"}},
};

// Runs PhasesFollowEachEntry once for each row of kFlows.
class PasscodeFlowTest : public PasscodeEntryTest, public ::testing::WithParamInterface<Flow> {};

TEST_P(PasscodeFlowTest, PhasesFollowEachEntry) {
    const Flow& flow = GetParam();
    show(flow.action);
    // Typing reaches the screen only through the focused field, so a missing first responder would
    // make every later check meaningless.
    ASSERT_TRUE(screen->passcodeTextField()->isFirstResponder());
    // Measured once before any entry, so that after each slide the content view can be shown back
    // in its original place.
    const CGFloat width = screen->contentView()->bounds().width();
    const CGRect contentFrame = screen->contentView()->frame();
    for (std::size_t i = 0; i < flow.steps.size(); ++i) {
        const Step& step = flow.steps[i];
        SCOPED_TRACE(std::string("entry ") + std::to_string(i + 1) + " " + step.typed);
        // Only the last step of a flow completes it. Earlier steps leave the field cleared for the
        // next entry.
        const bool last = i + 1 == flow.steps.size();
        type(step.typed);
        EXPECT_EQ(screen->phase(), step.phase);
        EXPECT_EQ(screen->promptLabel()->text(), kq(step.prompt));
        // An empty message key means the line must be blank, not a looked-up text.
        EXPECT_EQ(screen->messageLabel()->text(), *step.message ? kq(step.message) : std::string());
        EXPECT_EQ(listener->events, step.events);
        // A finished flow keeps its entry; otherwise the field is cleared for the next.
        EXPECT_EQ(screen->passcodeTextField()->text(), last ? step.typed : "");
        // A finished flow shows all four markers; a cleared field shows none.
        EXPECT_EQ(shownMarkers(), last ? 4 : 0);
        // The old content is pictured on the side the new one pushes it to.
        if (step.slide == 0) {
            EXPECT_EQ(screen->snapshotImageView(), nullptr);
        } else {
            ASSERT_NE(screen->snapshotImageView(), nullptr);
            // For slide +1 the old content's snapshot sits at x = -width, pushed out to the left.
            // For -1 it sits at +width.
            EXPECT_EQ(screen->snapshotImageView()->frame().minX(), -step.slide * width);
            EXPECT_EQ(screen->snapshotImageView()->superview(), screen->contentView());
            // Advancing by exactly the slide duration must end the animation and remove the
            // snapshot.
            advance(KQPasscodeViewController::kSlideDuration);
            EXPECT_EQ(screen->snapshotImageView(), nullptr);
        }
        // After the animation the content view must be back at the frame captured before the first
        // entry.
        EXPECT_EQ(screen->contentView()->frame(), contentFrame);
    }
    // Compared once at the end, because asked grows across all steps.
    EXPECT_EQ(listener->asked, flow.asked);
    // Every flow row ends in a finished state, including Enter after its three wrong entries.
    EXPECT_TRUE(screen->isDone());
}

// The row's name becomes the test name suffix, which googletest requires to be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Actions, PasscodeFlowTest, ::testing::ValuesIn(kFlows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PasscodeEntryTest, WrongEntryShowsTheBannerInPlaceOfTheMessage) {
    // Passes a request code and a caller message, so the test can check that both are kept and
    // that the banner replaces the message.
    show(Action::Enter, QVRequestCodeVerifyLockTypeChange, "hello");
    // The request code passed to present reads back unchanged from the screen.
    EXPECT_EQ(screen->requestCode(), 28);
    EXPECT_EQ(screen->messageLabel()->text(), "hello");
    EXPECT_TRUE(screen->failedImageView()->isHidden());
    type("9999");
    // A wrong entry hides the caller's message and shows the failure banner in the same place.
    EXPECT_TRUE(screen->messageLabel()->isHidden());
    ASSERT_FALSE(screen->failedImageView()->isHidden());
    ASSERT_FALSE(screen->failedAttemptsLabel()->isHidden());
    EXPECT_EQ(screen->failedAttemptsLabel()->text(), kq("LABEL_INVALID_PASSCODE"));
    const CGRect banner = screen->failedImageView()->frame();
    const CGRect label = screen->failedAttemptsLabel()->frame();
    EXPECT_GT(label.width(), 0);
    EXPECT_EQ(banner.minY(), 151);
    EXPECT_EQ(banner.height(), 26);
    // The banner is 10 points wider than its label on each side and is centred with floor. For
    // example, with a content width of 540 and a label of 100, the banner is 120 wide, x =
    // floor(420 / 2) = 210, and the label starts at 220.
    EXPECT_EQ(banner.width(), label.width() + 20);
    EXPECT_EQ(banner.minX(), std::floor((screen->contentView()->bounds().width() - banner.width()) / 2));
    EXPECT_EQ(label.minX(), banner.minX() + 10);
    // The banner image must be resizable so that it can stretch to whatever width the label needs.
    EXPECT_TRUE(screen->failedImageView()->image() && screen->failedImageView()->image()->isResizable());
    EXPECT_EQ(screen->failedAttempts(), 1);
}

TEST_F(PasscodeEntryTest, MissingValidatorRefusesEveryEntry) {
    // An empty validator slot: even the listener's correct passcode is refused and counts as the
    // first failure.
    screen = QVPasscodeViewController::present(*root, {Action::Enter, listener, {}, QVRequestCodeNone, ""});
    advance(1);
    type("1234");
    EXPECT_EQ(listener->events, (std::vector<std::string>{"fail:1"}));
}

// ---- exactly four ASCII digits ----

struct Pasted {
    const char* name;
    const char* text;
    // The field's text after the filter runs.
    const char* field;  // what the field then holds
    // Visible markers expected afterwards; it matches the length of the field's text.
    int markers;
    // Entries judged: a paste that leaves four digits is judged at once.
    std::vector<std::string> asked;
};

// LongPaste keeps "1234", which is correct, so the finished field keeps it. RemovedThenCut drops
// the non-ASCII digit from "12?4567", leaving "124567", and cuts that to "1245". That entry is
// judged wrong, so the field is cleared and shows 0 markers. Non-ASCII digits are removed, never
// counted.
const Pasted kPasted[] = {
    {"LongPasteIsCutToFour", "12345678", "1234", 4, {"1234"}},
    {"ArabicIndicDigitsDoNotCount", "\u0661\u0662\u0663\u0664", "", 0, {}},
    {"FullWidthDigitsDoNotCount", "\uFF11\uFF12\uFF13\uFF14", "", 0, {}},
    {"LettersAreRemoved", "a1b2c3", "123", 3, {}},
    {"RemovedThenCut", "12\u06634567", "", 0, {"1245"}},
};

class PasscodeDigitsTest : public PasscodeEntryTest, public ::testing::WithParamInterface<Pasted> {};

TEST_P(PasscodeDigitsTest, OnlyFourAsciiDigitsAreKept) {
    const Pasted& p = GetParam();
    show(Action::Enter);
    // A paste arrives as one change of the field.
    ASSERT_TRUE(screen->passcodeTextField()->insertText(p.text));
    EXPECT_EQ(screen->passcodeTextField()->text(), p.field);
    EXPECT_EQ(shownMarkers(), p.markers);
    EXPECT_EQ(listener->asked, p.asked);
}

INSTANTIATE_TEST_SUITE_P(Entries, PasscodeDigitsTest, ::testing::ValuesIn(kPasted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PasscodeEntryTest, TypedNonDigitsNeitherShowNorCount) {
    show(Action::Enter);
    // Only the ASCII "1" survives: the letter and the full-width digit are dropped before they can
    // count.
    type("1x\uFF12");
    EXPECT_EQ(screen->passcodeTextField()->text(), "1");
    EXPECT_EQ(shownMarkers(), 1);
    type("23");
    // Three digits are not yet an entry, so nothing is judged until the fourth one.
    EXPECT_EQ(shownMarkers(), 3);
    EXPECT_TRUE(listener->asked.empty());
    type("4");
    // The fourth digit completes the entry, and the validator sees all four at once.
    EXPECT_EQ(listener->asked, (std::vector<std::string>{"1234"}));
}

// ---- finishing ----

TEST_F(PasscodeEntryTest, InputAfterTheFlowFinishedIsIgnored) {
    show(Action::Set);
    // Eight digits fill the entry and then the confirmation, so the Set flow completes with 1111.
    type("11111111");
    ASSERT_EQ(listener->events, (std::vector<std::string>{"set:1111"}));
    type("2222");
    ASSERT_TRUE(screen->passcodeTextField()->insertText("3333"));
    // The Cancel tap itself succeeds; the checks below show that the finished screen reports
    // nothing for it.
    ASSERT_EQ(UIApplicationHostScreen::tapText("Cancel").error, "");
    EXPECT_EQ(listener->events, (std::vector<std::string>{"set:1111"}));
    // Neither typing nor the pasted text changes the field once the flow is done.
    EXPECT_EQ(screen->passcodeTextField()->text(), "1111");
    EXPECT_EQ(shownMarkers(), 4);
    EXPECT_EQ(screen->passcode(), "1111");
}

TEST_F(PasscodeEntryTest, CancelButtonOnlyForADelegateThatAnswersCancel) {
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answers cancel" : "no cancel");
        listener->answersCancel = answers;
        // Events are cleared per pass so that the second pass cannot see the first pass's
        // "cancel".
        listener->events.clear();
        show(Action::Enter);
        const auto item = screen->navigationItem()->rightBarButtonItem();
        // The bar item exists exactly when the delegate answers that it responds to cancel.
        EXPECT_EQ(item != nullptr, answers);
        if (answers) {
            EXPECT_EQ(UIApplicationHostScreen::tapText("Cancel").error, "");
            EXPECT_EQ(listener->events, (std::vector<std::string>{"cancel"}));
        }
        // Dismissed each pass so that the next show presents from the root again.
        screen->dismissViewControllerAnimated(false);
        advance(1);
    }
}

// ---- keyboard and appearance ----

TEST_F(PasscodeEntryTest, NumberPadComesBackAfterEveryHide) {
    show(Action::Enter);
    auto field = screen->passcodeTextField();
    // The text field is hidden; only the number pad it brings up is seen.
    EXPECT_TRUE(field->isHidden());
    EXPECT_TRUE(UIKeyboard::isVisible());
    EXPECT_EQ(UIKeyboard::visibleKeyboardType(), UIKeyboardType::NumberPad);
    // Runs twice to show that the field reclaims focus on every resignation, not only the first.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(field->resignFirstResponder());
        advance(0.1);  // the keyboard goes, then is called back
        advance(0.1);
        EXPECT_TRUE(field->isFirstResponder());
        EXPECT_TRUE(UIKeyboard::isVisible());
    }
    type("1234");
    // After the forced returns the screen still takes a full entry, reporting success with no
    // failures.
    EXPECT_EQ(listener->events, (std::vector<std::string>{"enter:0 banner-off"}));
}

TEST_F(PasscodeEntryTest, EachAppearanceStartsAgainAtPhaseZero) {
    show(Action::Change);
    // The right old passcode moves Change to phase 1; "55" then leaves two digits of the new
    // passcode pending.
    type("1234");
    type("55");
    ASSERT_EQ(screen->phase(), 1);
    ASSERT_EQ(shownMarkers(), 2);
    // Another screen covers it, then goes.
    auto navigation = screen->navigationController();
    auto cover = std::make_shared<UIViewController>();
    // Presented from the navigation controller so that it covers the passcode screen.
    navigation->presentViewController(cover, false);
    advance(1);
    // While covered, the field gives up focus.
    EXPECT_FALSE(screen->passcodeTextField()->isFirstResponder());
    cover->dismissViewControllerAnimated(false);
    advance(1);
    // Reappearing discards both the phase and the partial entry: Change restarts by asking for the
    // old passcode.
    EXPECT_EQ(screen->phase(), 0);
    EXPECT_EQ(screen->passcodeTextField()->text(), "");
    EXPECT_EQ(shownMarkers(), 0);
    EXPECT_EQ(screen->promptLabel()->text(), kq("CHANGE_PROMPT_CHANGE_PASSCODE"));
    EXPECT_TRUE(screen->passcodeTextField()->isFirstResponder());
}

// ---- vibration ----

TEST_F(PasscodeEntryTest, WrongEntryVibratesOnlyWhenVibrationIsOn) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "vibration on" : "vibration off");
        // The setting is read when the screen is created and copied into it, as the next check
        // shows.
        QVConfigHost::setVibrationFeedback(on);
        Foundation::Recorder::clear();
        show(Action::Enter);
        EXPECT_EQ(screen->vibrationFeedback(), on);
        type("0000");
        // Exactly one vibration record for one wrong entry when the setting is on, and none when
        // it is off.
        EXPECT_EQ(Foundation::Recorder::records(AudioToolbox::kRecordVibrate).size(), on ? 1u : 0u);
        // The right passcode completes the flow before the screen is dismissed for the next pass.
        type("1234");
        screen->dismissViewControllerAnimated(false);
        advance(1);
    }
    // A confirmation that differs is no wrong passcode.
    QVConfigHost::setVibrationFeedback(true);
    Foundation::Recorder::clear();
    show(Action::Set);
    // The first four digits are the new passcode; the second four are a confirmation that differs.
    type("11112222");
    EXPECT_EQ(screen->messageLabel()->text(), kq("MESSAGE_PASSCODES_DO_NOT_MATCH"));
    EXPECT_TRUE(Foundation::Recorder::records(AudioToolbox::kRecordVibrate).empty());
    // A confirmation that differs is not a wrong passcode, so the failure count stays 0.
    EXPECT_EQ(screen->failedAttempts(), 0);
}

// ---- texts, layout and presentation ----

struct Texts {
    const char* language;
    Action action;
    const char* title;
    // One prompt per phase: Set has two phases, Enter one, and Change three.
    std::vector<std::string> prompts;  // phase 0, 1, 2
};

const Texts kTexts[] = {
    {"en", Action::Set, "Set Passcode", {"Enter a passcode", "Re-enter your passcode"}},
    {"en", Action::Enter, "Enter Passcode", {"Enter your passcode"}},
    {"en", Action::Change, "Change Passcode",
     {"Enter your old passcode", "Enter your new passcode", "Re-enter your new passcode"}},
    {"zh-Hans", Action::Set, "设置密码", {"设置密码", "再次输入密码"}},
    {"zh-Hans", Action::Enter, "输入密码", {"输入密码"}},
    {"zh-Hans", Action::Change, "更改密码", {"输入旧密码", "输入新密码", "再次输入新密码"}},
};

TEST_F(PasscodeEntryTest, PromptsComeFromThePasscodeTable) {
    for (const auto& t : kTexts) {
        SCOPED_TRACE(std::string(t.language) + " action " + std::to_string(static_cast<int>(t.action)));
        auto facts = Foundation::Device::current();
        facts.preferredLanguages = {t.language};
        Foundation::Device::setCurrent(facts);
        // The bundle is reloaded after the language change so that localized lookups use that
        // language.
        reloadBundle();
        auto controller = KQPasscodeViewController::create(t.action);
        EXPECT_EQ(controller->title(), t.title);
        // Calling view() loads the view so that the prompt label exists without presenting the
        // controller.
        controller->view();
        for (std::size_t phase = 0; phase < t.prompts.size(); ++phase) {
            // Switches phases directly and without animation, so the label can be read at once.
            controller->showScreenForPhaseAnimated(static_cast<int>(phase), false);
            EXPECT_EQ(controller->promptLabel()->text(), t.prompts[phase]);
        }
    }
}

TEST_F(PasscodeEntryTest, CreationDefaultsAndDigitPanel) {
    auto controller = KQPasscodeViewController::create(Action::Change);
    EXPECT_EQ(controller->passcodeAction(), Action::Change);
    // With no request code given, the screen holds -1.
    EXPECT_EQ(controller->requestCode(), -1);
    EXPECT_EQ(controller->modalPresentationStyle(), UIModalPresentationStyle::FormSheet);
    EXPECT_FALSE(controller->vibrationFeedback());
    EXPECT_EQ(controller->failedAttempts(), 0);
    EXPECT_TRUE(controller->passcode().empty());
    controller->view();
    // Four 61-point boxes 10 points apart; each 17-point dot sits centred in its box.
    const auto& markers = controller->digitImageViews();
    ASSERT_EQ(markers.size(), 4u);
    const auto panel = markers[0]->superview();
    // Four 61-point boxes with three 10-point gaps: 4 × 61 + 3 × 10 = 274 wide, and each box is 53
    // high.
    EXPECT_EQ(panel->frame().size, (CGSize{274, 53}));
    EXPECT_EQ(panel->frame().minY(), 74);
    for (std::size_t i = 0; i < 4; ++i) {
        // The box pitch is 61 + 10 = 71. The dot's inset is (61 − 17) / 2 = 22 across and (53 −
        // 17) / 2 = 18 down, so marker 2 sits at x = 142 + 22 = 164.
        EXPECT_EQ(markers[i]->frame(), CGRectMake(71.0 * i + 22, 18, 17, 17));
    }
    EXPECT_EQ(controller->passcodeTextField()->keyboardType(), UIKeyboardType::NumberPad);
    EXPECT_TRUE(controller->passcodeTextField()->isSecureTextEntry());
    // In UIKit's orientation mask, bits 1 and 2 are portrait and portrait upside down.
    EXPECT_EQ(controller->supportedInterfaceOrientations(), (1u << 1) | (1u << 2));
}

TEST_F(PasscodeEntryTest, ImagesShowABoxADotAndARedBanner) {
    struct Expected {
        const char* name;
        CGSize size;
        UIColor centre;
    };
    for (const auto& e : {Expected{"QVKQPasscode_background", {61, 53}, UIColor::whiteColor()},
                          Expected{"QVKQPasscode_marker", {17, 17}, UIColor(0.2, 0.22, 0.26)},
                          Expected{"QVKQPasscode_failed_bg", {40, 26}, UIColor(0.84, 0.19, 0.17)}}) {
        SCOPED_TRACE(e.name);
        auto image = UIImage::imageNamed(e.name);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), e.size);
        zvtest::Picture picture(image->CGImage(), image->scale());
        // The centre pixel must match the expected colour within a tolerance of 3.
        EXPECT_TRUE(zvtest::sameColor(picture.at(e.size.width / 2, e.size.height / 2), e.centre, 3));
        // The top byte of the packed corner pixel must be zero, meaning the corner is fully
        // transparent.
        EXPECT_EQ(image->CGImage()->pixel(0, 0) >> 24, 0u) << "rounded: a clear corner";
    }
}

TEST_F(PasscodeEntryTest, PresentedInItsNavigationControllerAsFormSheetOnPad) {
    for (const auto idiom : {Foundation::UserInterfaceIdiom::Phone, Foundation::UserInterfaceIdiom::Pad}) {
        const bool pad = idiom == Foundation::UserInterfaceIdiom::Pad;
        SCOPED_TRACE(pad ? "pad" : "phone");
        // The system and idiom are set before presenting, because the navigation controller's
        // style depends on the idiom.
        setSystem(Foundation::Device::kFoundationVersionIOS8, idiom);
        Foundation::Recorder::clear();
        show(Action::Set, QVRequestCodeSetPasscodeBeforeLock, "before lock");
        // The screen is wrapped in the app's navigation controller, and that wrapper is what the
        // root presents.
        auto navigation = std::dynamic_pointer_cast<KQNavigationController>(screen->navigationController());
        ASSERT_NE(navigation, nullptr);
        EXPECT_EQ(root->presentedViewController(), navigation);
        // Form sheet on an iPad, full screen on a phone.
        EXPECT_EQ(navigation->modalPresentationStyle(),
                  pad ? UIModalPresentationStyle::FormSheet : UIModalPresentationStyle::FullScreen);
        EXPECT_EQ(navigation->navigationBar()->barStyle(), UIBarStyle::Black);
        EXPECT_EQ(screen->requestCode(), 27);
        // The first line the host screen describes is the bar title.
        EXPECT_EQ(UIApplicationHostScreen::screenLines().front(), "app: \"" + kq("TITLE_SET_PASSCODE") + "\"");
        const auto screens = Foundation::Recorder::records(Services::Analytics::kRecordScreen);
        ASSERT_FALSE(screens.empty());
        // The last analytics screen record names this controller.
        EXPECT_NE(screens.back().detail.find("QVPasscodeViewController"), std::string::npos);
        // The caller's message is gone after the first entry and does not come back.
        EXPECT_EQ(screen->messageLabel()->text(), "before lock");
        // The first entry replaces the caller's message; the mismatched confirmation then shows
        // the mismatch text.
        type("11112222");
        EXPECT_EQ(screen->messageLabel()->text(), kq("MESSAGE_PASSCODES_DO_NOT_MATCH"));
        type("3333");
        // Entering 3333 moves to confirm with a blank line: neither the caller's message nor the
        // mismatch text returns.
        EXPECT_EQ(screen->messageLabel()->text(), "");
        screen->dismissViewControllerAnimated(false);
        advance(1);
    }
}

}  // namespace

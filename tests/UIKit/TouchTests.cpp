// Touches: target-action on controls, cancelled touches, exclusive touch, the
// responder chain, gesture recognizers, text fields and switches, all through the
// touch delivery that the automation interface drives.

#include <gtest/gtest.h>

#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;

// Records the touch phases it receives.
class TouchRecorder : public UIView {
public:
    using UIView::UIView;
    // One entry per touch callback received; "began" carries the touch's location in this view's
    // own coordinates.
    std::vector<std::string> phases;
    void touchesBegan(const UITouchSet& t, UIEvent*) override { phases.push_back("began@" + describe(anyObject(t)->locationInView(this))); }
    void touchesMoved(const UITouchSet&, UIEvent*) override { phases.push_back("moved"); }
    void touchesEnded(const UITouchSet&, UIEvent*) override { phases.push_back("ended"); }
    void touchesCancelled(const UITouchSet&, UIEvent*) override { phases.push_back("cancelled"); }
};

class TouchTest : public UIKitTest {
protected:
    // Each test gets a fresh controller shown in a key window, and its views go into that
    // controller's view.
    void SetUp() override {
        UIKitTest::SetUp();
        controller = std::make_shared<UIViewController>();
        window = showWindow(controller);
        root = controller->view();
    }
    std::shared_ptr<UIViewController> controller;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> root;
};

TEST_F(TouchTest, ControlSendsTouchDownAndUpInsideButNotUpOutside) {
    auto button = UIButton::buttonWithType(UIButtonType::System);
    button->setFrame(CGRectMake(100, 100, 80, 40));
    root->addSubview(button);
    std::vector<std::string> events;
    // Builds an action that appends `name`; `events` is captured by reference.
    auto record = [&events](const char* name) { return [&events, name](UIControl&) { events.push_back(name); }; };
    button->addTarget(nullptr, record("down"), UIControlEventTouchDown);
    button->addTarget(nullptr, record("up-inside"), UIControlEventTouchUpInside);
    button->addTarget(nullptr, record("up-outside"), UIControlEventTouchUpOutside);
    button->addTarget(nullptr, record("exit"), UIControlEventTouchDragExit);
    button->addTarget(nullptr, record("cancel"), UIControlEventTouchCancel);

    // The id returned names the finger for later move, lift or cancel calls; (140,120) is the
    // button's centre, (100 + 80/2, 100 + 40/2).
    const int f = Automation::touchDown({140, 120});
    EXPECT_EQ(events, std::vector<std::string>{"down"});
    EXPECT_TRUE(button->isHighlighted());
    Automation::touchUp({140, 120}, f);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up-inside"}));
    EXPECT_FALSE(button->isHighlighted());

    events.clear();
    const int g = Automation::touchDown({140, 120});
    // Dragging to (300,400), outside the button, sends drag-exit and drops the highlight; lifting
    // there gives up-outside, not up-inside.
    Automation::touchMove({300, 400}, g);
    EXPECT_FALSE(button->isHighlighted());
    Automation::touchUp({300, 400}, g);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "exit", "up-outside"}));

    events.clear();
    const int h = Automation::touchDown({140, 120});
    // Cancelling mid-press sends touch-cancel and ends both highlight and tracking.
    Automation::touchCancel(h);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "cancel"}));
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_FALSE(button->isTracking());
}

TEST_F(TouchTest, ActionsOfAGoneTargetDoNotRun) {
    auto button = std::make_shared<UIButton>(CGRectMake(0, 100, 100, 100));
    root->addSubview(button);
    int calls = 0;
    // The int's only role is its lifetime: once it is reset, the tap still lands (tap returns
    // true) but the action is skipped.
    auto target = std::make_shared<int>(0);
    button->addTarget(target, [&calls](UIControl&) { ++calls; }, UIControlEventTouchUpInside);
    EXPECT_TRUE(Automation::tap(button));
    EXPECT_EQ(calls, 1);
    target.reset();
    EXPECT_TRUE(Automation::tap(button));
    EXPECT_EQ(calls, 1);
}

TEST_F(TouchTest, PlainViewsPassTouchesUpTheResponderChain) {
    auto outer = std::make_shared<TouchRecorder>(CGRectMake(0, 100, 200, 200));
    auto inner = std::make_shared<UIView>(CGRectMake(50, 50, 50, 50));
    outer->addSubview(inner);
    root->addSubview(outer);
    // (60,160) lies inside inner, which covers 50 to 100 within outer; inner is the hit view but
    // passes the phases to outer, which records the location as (60,60) in its own coordinates.
    const int f = Automation::touchDown({60, 160});
    EXPECT_EQ(Automation::viewForTouch(f), inner);
    Automation::touchMove({70, 170}, f);
    Automation::touchUp({70, 170}, f);
    EXPECT_EQ(outer->phases, (std::vector<std::string>{"began@(60,60)", "moved", "ended"}));
}

TEST_F(TouchTest, ExclusiveAndSingleTouchViewsRefuseASecondFinger) {
    auto a = std::make_shared<TouchRecorder>(CGRectMake(0, 100, 100, 100));
    auto b = std::make_shared<TouchRecorder>(CGRectMake(200, 100, 100, 100));
    root->addSubview(a);
    root->addSubview(b);

    // Neither exclusive: both fingers are delivered.
    int f1 = Automation::touchDown({50, 150});
    // Neither view is exclusive, so the second finger is delivered to its own view.
    int f2 = Automation::touchDown({250, 150});
    EXPECT_EQ(Automation::viewForTouch(f2), b);
    Automation::touchUp({50, 150}, f1);
    Automation::touchUp({250, 150}, f2);

    // An exclusive view holding a finger blocks the others, and an exclusive view
    // gets no finger while another view holds one.
    a->setExclusiveTouch(true);
    // Covers both orders: the exclusive view touched first blocks the finger on the other view,
    // and the other view touched first blocks the finger on the exclusive one. Either way the
    // second finger has no view, its lift returns false, and the blocked view records nothing.
    for (bool exclusiveFirst : {true, false}) {
        SCOPED_TRACE(exclusiveFirst);
        a->phases.clear();
        b->phases.clear();
        const CGPoint first = exclusiveFirst ? CGPoint{50, 150} : CGPoint{250, 150};
        const CGPoint second = exclusiveFirst ? CGPoint{250, 150} : CGPoint{50, 150};
        f1 = Automation::touchDown(first);
        f2 = Automation::touchDown(second);
        EXPECT_EQ(Automation::viewForTouch(f2), nullptr);
        EXPECT_FALSE(Automation::touchUp(second, f2));
        Automation::touchUp(first, f1);
        auto& secondPhases = exclusiveFirst ? b->phases : a->phases;
        EXPECT_TRUE(secondPhases.empty());
    }

    // A view without multiple touch takes only its first finger.
    a->setExclusiveTouch(false);
    a->phases.clear();
    // Both points fall inside `a`, so the second finger gets no view; `a` records only the first
    // finger's began and ended, two phases.
    f1 = Automation::touchDown({20, 120});
    f2 = Automation::touchDown({80, 180});
    EXPECT_EQ(Automation::viewForTouch(f2), nullptr);
    Automation::touchUp({20, 120}, f1);
    EXPECT_EQ(a->phases.size(), 2u);
}

TEST_F(TouchTest, TapAndPanRecognizersShareAViewAndCancelItsTouches) {
    auto pad = std::make_shared<TouchRecorder>(CGRectMake(0, 100, 300, 300));
    root->addSubview(pad);
    std::vector<std::string> log;
    auto tap = std::make_shared<UITapGestureRecognizer>();
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    auto name = [](UIGestureRecognizerState s) {
        switch (s) {
            case UIGestureRecognizerState::Began: return "began";
            case UIGestureRecognizerState::Changed: return "changed";
            case UIGestureRecognizerState::Ended: return "ended";
            case UIGestureRecognizerState::Cancelled: return "cancelled";
            default: return "other";
        }
    };
    tap->addTarget(nullptr, [&](UIGestureRecognizer& r) {
        log.push_back(std::string("tap ") + name(r.state()) + " " + describe(r.locationInView(pad.get())));
    });
    pan->addTarget(nullptr, [&](UIGestureRecognizer& r) {
        log.push_back(std::string("pan ") + name(r.state()) + " " + describe(r.locationInView(pad.get())));
    });
    pad->addGestureRecognizer(tap);
    pad->addGestureRecognizer(pan);

    // (30,140) in the window is (30,40) in pad. The tap is recognized, and pad's own touch then
    // ends as cancelled rather than ended.
    Automation::tapAt({30, 140});
    EXPECT_EQ(log, std::vector<std::string>{"tap ended (30,40)"});
    EXPECT_EQ(pad->phases, (std::vector<std::string>{"began@(30,40)", "cancelled"}));
    EXPECT_EQ(tap->state(), UIGestureRecognizerState::Possible);  // reset after the touch

    log.clear();
    pad->phases.clear();
    // The first 5-point move reaches pad as "moved". The pan begins at (50,140), which cancels
    // pad's touch, and it ends at the last point, (90,50) in pad.
    Automation::drag({{30, 140}, {35, 140}, {50, 140}, {90, 150}});
    EXPECT_EQ(log, (std::vector<std::string>{"pan began (50,40)", "pan changed (90,50)", "pan ended (90,50)"}));
    EXPECT_EQ(pad->phases, (std::vector<std::string>{"began@(30,40)", "moved", "cancelled"}));

    log.clear();
    // Cancelling the finger mid-pan cancels the recognizer, which reports the last location it
    // saw.
    const int f = Automation::touchDown({30, 140});
    Automation::touchMove({80, 140}, f);
    Automation::touchCancel(f);
    EXPECT_EQ(log, (std::vector<std::string>{"pan began (80,40)", "pan cancelled (80,40)"}));
}

TEST_F(TouchTest, TapRecognizersAboveAControlLeaveItsTapAlone) {
    auto button = std::make_shared<UIButton>(CGRectMake(0, 100, 100, 100));
    root->addSubview(button);
    int taps = 0, clicks = 0;
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(nullptr, [&](UIGestureRecognizer&) { ++taps; });
    root->addGestureRecognizer(tap);
    button->addTarget(nullptr, [&](UIControl&) { ++clicks; }, UIControlEventTouchUpInside);
    // The tap lands on the button, so its touch-up-inside fires and the recognizer on root does
    // not; the tap at (300,500), away from the button, reaches the recognizer.
    Automation::tap(button);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(taps, 0);
    Automation::tapAt({300, 500});
    EXPECT_EQ(taps, 1);
}

TEST_F(TouchTest, TextFieldEditsThroughTheKeyboardAndItsDelegate) {
    struct FourDigits : UITextFieldDelegate {
        int returns = 0;
        bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                                      const std::string& s) override {
            // Length after the edit is the current length, minus the replaced length, plus the
            // inserted length. With "1234", inserting "5" with no selection gives 4 - 0 + 1 = 5,
            // which is refused.
            return field.text().size() - range.length + s.size() <= 4;
        }
        // Counts the return-key press, then allows it.
        bool textFieldShouldReturn(UITextField&) override { return ++returns, true; }
    };
    auto delegate = std::make_shared<FourDigits>();
    auto field = std::make_shared<UITextField>(CGRectMake(20, 100, 200, 30));
    field->setPlaceholder("Code");
    field->setKeyboardType(UIKeyboardType::NumberPad);
    field->setDelegate(delegate);
    root->addSubview(field);
    int changes = 0;
    field->addTarget(nullptr, [&](UIControl&) { ++changes; }, UIControlEventEditingChanged);

    // typeText returns false when no field is being edited.
    EXPECT_FALSE(Automation::typeText("1"));  // nothing is being edited
    // Finds the field by its placeholder text and starts editing it.
    EXPECT_TRUE(Automation::tap("Code"));
    EXPECT_TRUE(field->isEditing());
    // The delegate accepts "1" to "4" and refuses "5" and "6", so typeText reports failure, the
    // text stops at four characters, and four editing-changed events fire.
    EXPECT_FALSE(Automation::typeText("123456"));
    EXPECT_EQ(field->text(), "1234");
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(Automation::deleteBackward());
    EXPECT_EQ(field->text(), "123");
    EXPECT_TRUE(Automation::pressReturnKey());
    EXPECT_EQ(delegate->returns, 1);
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(field->isEditing());

    field->setSecureTextEntry(true);
    // With secure entry, the field's shown text is one bullet per character of "123".
    EXPECT_EQ(Automation::textOfView(*field), "\u2022\u2022\u2022");
}

TEST_F(TouchTest, SwitchFlipsOnTapAndTellsItsTargets) {
    auto sw = std::make_shared<UISwitch>(CGRectMake(200, 100, 10, 10));
    sw->setAccessibilityIdentifier("vibration");
    root->addSubview(sw);
    // The switch keeps its origin but takes a 51-by-31 size, whatever size was asked for.
    EXPECT_EQ(sw->frame(), CGRectMake(200, 100, 51, 31));
    int changes = 0;
    sw->addTarget(nullptr, [&](UIControl&) { ++changes; }, UIControlEventValueChanged);
    EXPECT_TRUE(Automation::toggleSwitch("vibration"));
    EXPECT_TRUE(sw->isOn());
    EXPECT_TRUE(Automation::toggleSwitch("vibration"));
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(changes, 2);
    // Setting the value from code sends no value-changed event; only the two toggles through touch
    // were counted.
    sw->setOn(true);
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace zvtest

// The automation interface: finding visible views by text or identifier (topmost
// first), tapping through hit-testing, typing digits, and the tree dump.

#include <gtest/gtest.h>

#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;

// Each test starts with a fresh view controller shown in a window. The helpers add views to that
// controller's view, so everything they make sits in the window's tree that Automation searches.
class AutomationTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        controller = std::make_shared<UIViewController>();
        window = showWindow(controller);
        root = controller->view();
    }
    // Adds a label to root and returns it so the test can change it further, for example hide it
    // right after adding.
    std::shared_ptr<UILabel> label(const std::string& text, CGRect frame) {
        auto l = std::make_shared<UILabel>(frame);
        l->setText(text);
        root->addSubview(l);
        return l;
    }
    // The tap counter is captured as a raw pointer and bumped on touch-up-inside, so the int must
    // outlive every tap made on the button; the tests keep it as a local for the whole test.
    std::shared_ptr<UIButton> button(const std::string& title, CGRect frame, int* taps) {
        auto b = UIButton::buttonWithType(UIButtonType::System);
        b->setFrame(frame);
        b->setTitle(title, UIControlStateNormal);
        b->addTarget(nullptr, [taps](UIControl&) { ++*taps; }, UIControlEventTouchUpInside);
        root->addSubview(b);
        return b;
    }
    std::shared_ptr<UIViewController> controller;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> root;
};

// Views added later sit in front, so "front" (added second) is the topmost of the two "Same"
// labels and comes first in both the single and the list lookup.
TEST_F(AutomationTest, FindsOnlyVisibleViewsTopmostFirst) {
    auto back = label("Same", CGRectMake(0, 100, 100, 20));
    auto front = label("Same", CGRectMake(0, 200, 100, 20));
    label("Secret", CGRectMake(0, 300, 100, 20))->setHidden(true);
    // An almost transparent parent keeps its subtree out of the search: the label inside it is not
    // found even though the label itself has full alpha.
    auto faded = std::make_shared<UIView>(CGRectMake(0, 400, 100, 100));
    faded->setAlpha(0.001);
    root->addSubview(faded);
    auto inFaded = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 20));
    inFaded->setText("Faded");
    faded->addSubview(inFaded);
    int taps = 0;
    auto ok = button("OK", CGRectMake(200, 100, 100, 44), &taps);
    ok->setAccessibilityIdentifier("okButton");

    EXPECT_EQ(Automation::findViewWithText("Same"), front);
    EXPECT_EQ(Automation::findViewsWithText("Same"), (std::vector<std::shared_ptr<UIView>>{front, back}));
    // The hidden label and the label under the faded view are both left out.
    EXPECT_EQ(Automation::findView("Secret"), nullptr);
    EXPECT_EQ(Automation::findView("Faded"), nullptr);
    // findView matches an accessibility identifier as well as shown text, while
    // findViewWithIdentifier matches only the identifier, so "OK" is found one way and not the
    // other.
    EXPECT_EQ(Automation::findView("okButton"), ok);
    EXPECT_EQ(Automation::findView("OK"), ok);
    EXPECT_EQ(Automation::findViewWithIdentifier("OK"), nullptr);

    // The title for the current state is what is found.
    ok->setTitle("Done", UIControlStateDisabled);
    // Disabling switches the button to the disabled title set just above, so the search sees
    // "Done" and no longer "OK".
    ok->setEnabled(false);
    EXPECT_EQ(Automation::findViewWithText("Done"), ok);
    EXPECT_EQ(Automation::findViewWithText("OK"), nullptr);
}

// The covered button's centre, (70, 122), lies inside the later cover at (0, 80, 200, 100). The
// tap is delivered by hit-testing at that point, so the cover in front gets it, and tap returns
// false when the named view is not the one touched.
TEST_F(AutomationTest, TapsGoThroughHitTestingSoCoversTakeThem) {
    int coveredTaps = 0, coverTaps = 0;
    auto covered = button("Covered", CGRectMake(20, 100, 100, 44), &coveredTaps);
    EXPECT_TRUE(Automation::tap("Covered"));
    EXPECT_EQ(coveredTaps, 1);

    auto cover = button("Cover", CGRectMake(0, 80, 200, 100), &coverTaps);
    EXPECT_FALSE(Automation::tap("Covered"));
    EXPECT_EQ(coveredTaps, 1);
    EXPECT_EQ(coverTaps, 1);

    cover->setUserInteractionEnabled(false);  // seen but not touchable: the tap passes through
    // This taps by view pointer rather than by text; with the cover no longer taking touches, the
    // same point reaches the covered button.
    EXPECT_TRUE(Automation::tap(covered));
    EXPECT_EQ(coveredTaps, 2);
    // No view shows this text, so nothing is tapped and tap returns false.
    EXPECT_FALSE(Automation::tap("Nothing like this"));
}

// These keys fire on touch-down, so a digit counts as soon as its key goes down.
TEST_F(AutomationTest, TypesDigitsByTappingTheirKeys) {
    std::string typed;
    for (int d = 0; d <= 9; ++d) {
        auto key = std::make_shared<UIButton>(CGRectMake(20 + 30 * d, 300, 28, 28));
        key->setTitle(std::to_string(d), UIControlStateNormal);
        key->addTarget(nullptr, [&typed, d](UIControl&) { typed += std::to_string(d); }, UIControlEventTouchDown);
        root->addSubview(key);
    }
    // A key drawn by a text layer counts by what it shows.
    auto layerKey = std::make_shared<UIControl>(CGRectMake(20, 400, 60, 60));
    // The control has no title of its own. The "#" it shows comes only from the text layer added
    // to its layer, and typeDigits still finds it by that string.
    auto digit = CATextLayer::layer();
    digit->setString("#");
    layerKey->layer()->addSublayer(digit);
    layerKey->addTarget(nullptr, [&typed](UIControl&) { typed += "#"; }, UIControlEventTouchDown);
    root->addSubview(layerKey);

    EXPECT_TRUE(Automation::typeDigits("2580#"));
    EXPECT_EQ(typed, "2580#");
    // Typing stops at the first character with no key: "1" is typed, "*" has no key so the call
    // fails, and the "2" after it is never tapped, leaving "2580#1".
    EXPECT_FALSE(Automation::typeDigits("1*2"));
    EXPECT_EQ(typed, "2580#1");

    // A key that closes its window as it goes down (the last digit of a right code)
    // still counts as typed.
    auto closing = std::make_shared<UIButton>(CGRectMake(20, 500, 28, 28));
    closing->setTitle("7", UIControlStateNormal);
    closing->addTarget(nullptr, [this, &typed](UIControl&) {
        typed += "7";
        window->setHidden(true);
    }, UIControlEventTouchDown);
    root->addSubview(closing);
    // The window is hidden inside the touch-down handler, after "7" is appended, and typeDigits
    // still returns true for that digit.
    EXPECT_TRUE(Automation::typeDigits("7", window));
    EXPECT_EQ(typed, "2580#17");
}

// Each digit must be looked up again after the previous tap. Typing "5" first taps the key made as
// 5, after which the key made as 4 shows 5, so the next "5" goes to a different key.
TEST_F(AutomationTest, TypingFollowsKeysThatChangeBetweenDigits) {
    // A shuffling dial pad: after every tap each key shows the next digit.
    std::string typed;
    std::vector<std::shared_ptr<UIButton>> keys;
    auto shuffle = [&keys] {
        for (auto& key : keys) {
            const int shown = std::stoi(*key->currentTitle());
            // Titles advance modulo 10, so a key showing 9 next shows 0.
            key->setTitle(std::to_string((shown + 1) % 10), UIControlStateNormal);
        }
    };
    for (int d = 0; d <= 9; ++d) {
        auto key = std::make_shared<UIButton>(CGRectMake(20 + 30 * d, 300, 28, 28));
        key->setTitle(std::to_string(d), UIControlStateNormal);
        key->addTarget(nullptr, [&typed, &shuffle](UIControl& control) {
            // The title is read before shuffle runs, so typed records the digit that was tapped,
            // not the one the key shows next.
            typed += *static_cast<UIButton&>(control).currentTitle();
            shuffle();
        }, UIControlEventTouchUpInside);
        root->addSubview(key);
        keys.push_back(key);
    }
    EXPECT_TRUE(Automation::typeDigits("55550"));
    EXPECT_EQ(typed, "55550");

    // A key covered after its first tap: the second one goes to the key in front.
    typed.clear();
    // Only the two "3" buttons made below remain on screen.
    for (auto& key : keys) key->removeFromSuperview();
    auto back = std::make_shared<UIButton>(CGRectMake(20, 300, 28, 28));
    back->setTitle("3", UIControlStateNormal);
    back->addTarget(nullptr, [&typed](UIControl&) { typed += "b"; }, UIControlEventTouchUpInside);
    root->addSubview(back);
    auto front = std::make_shared<UIButton>(CGRectMake(20, 300, 28, 28));
    front->setTitle("3", UIControlStateNormal);
    front->addTarget(nullptr, [&typed](UIControl&) { typed += "f"; }, UIControlEventTouchUpInside);
    front->setHidden(true);
    root->addSubview(front);
    // Both buttons share one frame and front was added later, so its hidden flag alone decides
    // which one a "3" reaches. The first "3" taps back, whose second target unhides front, so the
    // second "3" taps front: "bf".
    back->addTarget(nullptr, [&front](UIControl&) { front->setHidden(false); }, UIControlEventTouchUpInside);
    EXPECT_TRUE(Automation::typeDigits("33"));
    EXPECT_EQ(typed, "bf");

    // A key that moves away: found where it is now.
    typed.clear();
    // Each tap on front moves it to (200, 500), leaving back showing "3" at the old spot. The
    // second "3" still goes to front at its new frame, because the lookup runs again and front
    // stays the topmost match.
    front->addTarget(nullptr, [&front](UIControl&) { front->setFrame(CGRectMake(200, 500, 28, 28)); },
                     UIControlEventTouchUpInside);
    EXPECT_TRUE(Automation::typeDigits("33"));
    EXPECT_EQ(typed, "ff");
}

// The dots do not take touches, so every drag touch lands on the pad and its pan recognizer.
// Locations are read in pad coordinates, where the dot centres are (40, 40), (140, 40) and (240,
// 40).
TEST_F(AutomationTest, DragsThroughViewsCentreToCentre) {
    auto pad = std::make_shared<UIView>(CGRectMake(0, 100, 300, 300));
    root->addSubview(pad);
    std::vector<std::shared_ptr<UIView>> dots;
    for (int i = 0; i < 3; ++i) {
        auto dot = std::make_shared<UIView>(CGRectMake(20 + 100 * i, 20, 40, 40));
        dot->setUserInteractionEnabled(false);
        pad->addSubview(dot);
        dots.push_back(dot);
    }
    std::vector<std::string> seen;
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    pan->addTarget(nullptr, [&](UIGestureRecognizer& r) { seen.push_back(describe(r.locationInView(pad.get()))); });
    pad->addGestureRecognizer(pan);
    // Four steps from x 40 to x 240 move 50 points each. The action sees 90, 140, 190 and 240,
    // then 240 a second time; the start point itself is not reported.
    EXPECT_TRUE(Automation::dragThroughViews({dots[0], dots[2]}, 4));
    EXPECT_EQ(seen, (std::vector<std::string>{"(90,40)", "(140,40)", "(190,40)", "(240,40)", "(240,40)"}));
    dots[1]->setHidden(true);
    // A drag through a hidden view fails.
    EXPECT_FALSE(Automation::dragThroughViews({dots[0], dots[1]}));
}

TEST_F(AutomationTest, DumpsTheVisibleTreeWithFramesStatesAndIdentifiers) {
    label("Hello", CGRectMake(20, 100, 200, 30));
    int taps = 0;
    auto ok = button("OK", CGRectMake(20, 200, 100, 44), &taps);
    ok->setEnabled(false);
    ok->setAccessibilityIdentifier("okButton");
    // The switch is made with a zero size, and the dump shows it as 51 by 31.
    auto sw = std::make_shared<UISwitch>(CGRectMake(20, 300, 0, 0));
    sw->setOn(true);
    root->addSubview(sw);
    label("Gone", CGRectMake(0, 0, 10, 10))->setHidden(true);
    auto box = std::make_shared<UIView>(CGRectMake(0, 400, 100, 100));
    box->setAlpha(0.5);
    root->addSubview(box);
    auto inner = std::make_shared<UILabel>(CGRectMake(10, 10, 50, 20.333));
    // The quote and the newline in this text come out escaped in the dump, inside single quotes.
    inner->setText("It's\ntwo lines");
    box->addSubview(inner);

    EXPECT_EQ(Automation::dump(),
              "UIWindow (0,0,375,667) [key] level=0\n"
              "  UIView (0,0,375,667)\n"
              "    UILabel 'Hello' (20,100,200,30)\n"
              "    UIButton 'OK' (20,200,100,44) [disabled] id=okButton\n"
              "    UISwitch (20,300,51,31) [on]\n"
              "    UIView (0,400,100,100) [alpha=0.5]\n"
              "      UILabel 'It\\'s\\ntwo lines' (10,410,50,20.33)\n");
    // With one window on screen, dumpScreen gives the same text as dump.
    EXPECT_EQ(Automation::dumpScreen(), Automation::dump());
}

}  // namespace
}  // namespace zvtest

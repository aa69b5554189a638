// The dial pad: key geometry for several pad sizes, the keys' layers and letters,
// the shuffle, and touch handling (digit at touch-down, highlight timing, release on
// touch-up, slide-off and cancel, disabled pad, exclusive touch), driven through the
// automation interface on the virtual clock.

#include <algorithm>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWDialpadView.h"
#include "support/TestSupport.h"

namespace zvtest {
namespace {

using namespace UIKit;

class DialRecorder : public NWDialpadViewDelegate {
public:
    void didDialWithCode(const std::string& code) override { codes += code; }
    std::string codes;
};

// Slot k's digit when not shuffled.
std::vector<std::string> digitsBySlot(const NWDialpadView& pad) {
    std::vector<std::string> digits;
    for (const auto& cell : pad.cells()) digits.push_back(cell->title());
    return digits;
}

TEST(DialpadGeometry, KeyRadiusAndCentresFollowThePadSize) {
    struct Case {
        const char* name;
        CGRect bounds;
        double left, right, top, bottom;
        double radius;
        double columnX[3];
        double rowY[4];
    };
    const Case cases[] = {
        // r = min(280/7, 360/9) = 40, q = 10, v = min(40/6, 8) = 6.67, t = 0.
        {"280x360", CGRectMake(0, 0, 280, 360), 0, 0, 0, 0, 40, {40, 140, 240}, {40, 400.0 / 3, 680.0 / 3, 320}},
        // Wide and flat, limited by the height: r = 20, q = 70, v = 10/3, t = 0.
        {"wide", CGRectMake(0, 0, 400, 180), 0, 0, 0, 0, 20, {20, 200, 380}, {20, 200.0 / 3, 340.0 / 3, 160}},
        // Tall and narrow, limited by the width: r = 30, q = 7.5, v = 0.8q = 6, centred: t = 162.
        {"tall", CGRectMake(0, 0, 210, 600), 0, 0, 0, 0, 30, {30, 105, 180}, {192, 264, 336, 408}},
        // Insets: w = 280, h = 360 give r = 40, q = 10, v = 6.67; x starts at the left inset;
        // the rows are centred in the full height 400: t = (400 - 360) / 2 = 20.
        {"padded", CGRectMake(0, 0, 300, 400), 12, 8, 30, 10, 40, {52, 152, 252},
         {60, 60 + 280.0 / 3, 60 + 560.0 / 3, 340}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t slot = 0; slot < NWDialpadView::kKeyCount; ++slot) {
            const auto p = NWDialpadView::placementForSlot(slot, c.bounds, c.left, c.right, c.top, c.bottom);
            const std::size_t column = slot == 9 ? 1 : slot % 3;
            EXPECT_NEAR(p.radius, c.radius, 1e-9);
            EXPECT_NEAR(p.center.x, c.columnX[column], 1e-9) << "slot " << slot;
            EXPECT_NEAR(p.center.y, c.rowY[slot / 3], 1e-9) << "slot " << slot;
        }
    }
}

class DialpadTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        controller = std::make_shared<UIViewController>();
        window = std::make_shared<UIWindow>();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        Foundation::RunLoop::main().drain();
        recorder = std::make_shared<DialRecorder>();
        pad = makePad(false);
    }
    std::shared_ptr<NWDialpadView> makePad(bool shuffled) {
        auto made = std::make_shared<NWDialpadView>(CGRectMake(40, 200, 280, 360));
        made->setDelegate(recorder);
        made->setRandomNumbers(shuffled);
        made->setup();
        controller->view()->addSubview(made);
        made->layoutIfNeeded();
        return made;
    }
    std::shared_ptr<NWNumberCell> key(const std::string& digit) const {
        for (const auto& cell : pad->cells()) {
            if (cell->code() == digit) return cell;
        }
        return nullptr;
    }
    CGPoint centreOf(const std::string& digit) const { return Automation::screenCenterOfView(*key(digit)); }

    std::shared_ptr<UIViewController> controller;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<DialRecorder> recorder;
    std::shared_ptr<NWDialpadView> pad;
};

TEST_F(DialpadTest, KeysInBaseOrderWithTheirLettersAndLayers) {
    EXPECT_EQ(digitsBySlot(*pad), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}));
    EXPECT_EQ(key("0")->center(), CGPointMake(140, 320)) << "the 0 alone in the middle of the fourth row";
    EXPECT_FALSE(pad->isMultipleTouchEnabled());
    EXPECT_TRUE(pad->isExclusiveTouch());

    struct Letters {
        const char* digit;
        std::optional<std::string> letters;
    };
    const Letters table[] = {{"1", ""}, {"2", "A B C"}, {"7", "P Q R S"}, {"9", "W X Y Z"}, {"0", std::nullopt}};
    for (const auto& [digit, letters] : table) {
        SCOPED_TRACE(digit);
        auto cell = key(digit);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->code(), digit);
        EXPECT_TRUE(cell->isExclusiveTouch());
        EXPECT_EQ(cell->subTitle(), letters);
        ASSERT_EQ(cell->subTitleLayer() != nullptr, letters.has_value());
        EXPECT_EQ(cell->radius(), 40);
        EXPECT_EQ(cell->bounds().size, CGSizeMake(80, 80));
        EXPECT_EQ(cell->circleLayer()->bounds().size, CGSizeMake(77, 77));
        EXPECT_EQ(cell->circleLayer()->cornerRadius(), 38.5);
        EXPECT_EQ(cell->titleLayer()->bounds().size, CGSizeMake(80, 40));
        EXPECT_EQ(cell->titleLayer()->fontSize(), 40);
        EXPECT_EQ(cell->titleLayer()->fontName(), "HelveticaNeue-Thin");
        // The 0 has no letters line and sits lower.
        EXPECT_NEAR(cell->titleLayer()->position().y, letters ? 28 : 34.4, 1e-9);
        if (letters) {
            EXPECT_EQ(cell->subTitleLayer()->string(), *letters);
            EXPECT_NEAR(cell->subTitleLayer()->position().y, 56.4, 1e-9);
            EXPECT_NEAR(cell->subTitleLayer()->fontSize(), 10.4, 1e-9);
            EXPECT_EQ(cell->subTitleLayer()->fontName(), "HelveticaNeue-Light");
        }
        // Keys are found by the digit they show.
        EXPECT_EQ(Automation::findViewWithText(digit), cell);
    }

    // A layout pass after a resize re-dimensions the keys but keeps their order.
    pad->setFrame(CGRectMake(40, 200, 210, 600));
    pad->layoutIfNeeded();
    EXPECT_EQ(key("1")->radius(), 30);
    EXPECT_EQ(key("1")->center(), CGPointMake(30, 192));
    EXPECT_EQ(key("0")->center(), CGPointMake(105, 408));
    EXPECT_EQ(key("1")->titleLayer()->fontSize(), 30);
    EXPECT_EQ(digitsBySlot(*pad)[9], "0");
}

TEST_F(DialpadTest, IOS6DigitsUseTheLightFace) {
    Foundation::DeviceFacts facts;
    facts.foundationVersion = Foundation::Device::kFoundationVersionIOS6;
    Foundation::Device::setCurrent(facts);
    auto old = makePad(false);
    EXPECT_EQ(old->cells()[0]->titleLayer()->fontName(), "HelveticaNeue-Light");
    EXPECT_EQ(old->cells()[0]->subTitleLayer()->fontName(), "HelveticaNeue-Light");
}

TEST(DialpadShuffle, TagsSortKeysStablyIntoAPermutation) {
    // Tags for base slots 0..9 (digits 1..9, 0); equal tags keep base order.
    const unsigned tags[] = {7, 3, 3, 0, 9, 13, 1, 8, 0, 2};  // 13 reads as 3
    std::size_t next = 0;
    const auto order = NWDialpadView::shuffledOrder([&] { return tags[next++]; });
    EXPECT_EQ(order, (std::vector<std::size_t>{3, 8, 6, 9, 1, 2, 5, 0, 7, 4}));
    // Any draws give a permutation of the ten slots.
    for (int round = 0; round < 50; ++round) {
        auto drawn = NWDialpadView::shuffledOrder(NWDialpadView::randomTag);
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
}

TEST_F(DialpadTest, ShuffledPadsHoldEveryDigitOnceAndDrawTheirOwnOrder) {
    std::set<std::vector<std::string>> orders;
    // The pad draws from its own secure source: the process-wide random() sequence,
    // which nothing seeds, is left untouched.
    srandom(1);
    const long firstUnseeded = random();
    srandom(1);
    for (int i = 0; i < 20; ++i) {
        auto shuffled = makePad(true);
        auto digits = digitsBySlot(*shuffled);
        EXPECT_EQ(std::set<std::string>(digits.begin(), digits.end()).size(), 10u);
        for (const auto& cell : shuffled->cells()) EXPECT_EQ(cell->code(), cell->title());
        // One key in the fourth row, in the middle.
        EXPECT_EQ(shuffled->cells()[9]->center(), CGPointMake(140, 320));
        orders.insert(digits);
        shuffled->removeFromSuperview();
    }
    EXPECT_EQ(random(), firstUnseeded);
    EXPECT_GT(orders.size(), 1u) << "twenty fresh pads should not all share one order";

    // A pad keeps its order through layout passes; pressing a key delivers what it shows.
    pad->removeFromSuperview();
    pad = makePad(true);
    const auto before = digitsBySlot(*pad);
    pad->setFrame(CGRectMake(20, 150, 330, 420));
    pad->layoutIfNeeded();
    EXPECT_EQ(digitsBySlot(*pad), before);
    ASSERT_TRUE(Automation::typeDigits("8402"));
    EXPECT_EQ(recorder->codes, "8402");
}

TEST_F(DialpadTest, TouchDownDeliversAtOnceAndThePressedLookLastsAtLeastTheHighlightTime) {
    auto five = key("5");
    const int finger = Automation::touchDown(centreOf("5"));
    EXPECT_EQ(recorder->codes, "5") << "delivered at touch-down";
    EXPECT_EQ(pad->currentCell(), five);
    EXPECT_TRUE(five->isShowingHighlight());
    EXPECT_EQ(five->titleLayer()->foregroundColor(), UIColor::whiteColor());  // dark theme, pressed
    EXPECT_EQ(five->circleLayer()->backgroundColor(), pad->theme()->cellCircleFillColor());

    Automation::touchUp(centreOf("5"), finger);
    EXPECT_EQ(recorder->codes, "5") << "release delivers nothing";
    EXPECT_EQ(pad->currentCell(), nullptr);
    EXPECT_TRUE(five->isShowingHighlight()) << "a short tap still shows the pressed look";
    Automation::advance(0.1);
    EXPECT_TRUE(five->isShowingHighlight());
    Automation::advance(0.06);
    EXPECT_FALSE(five->isShowingHighlight());
    EXPECT_EQ(five->titleLayer()->foregroundColor(), UIColor::blackColor());
    EXPECT_EQ(five->circleLayer()->backgroundColor(), UIColor::clearColor());

    // A second quick tap on the same key stays lit while the finger is down.
    Automation::tap(five);
    Automation::advance(0.05);
    Automation::touchDown(centreOf("5"));
    Automation::advance(0.3);
    EXPECT_TRUE(five->isShowingHighlight());
    Automation::touchUp(centreOf("5"));
    Automation::settle();
    EXPECT_FALSE(five->isShowingHighlight());
    EXPECT_EQ(recorder->codes, "555");

    // A release long after the press restores the rest look on the next turn.
    Automation::touchDown(centreOf("7"));
    Automation::advance(1);
    Automation::touchUp(centreOf("7"));
    Automation::settle();
    EXPECT_FALSE(key("7")->isShowingHighlight());
    EXPECT_EQ(recorder->codes, "5557");
}

TEST_F(DialpadTest, WhereATouchLandsAndWhatItDoesAfterwards) {
    // The corner of a key's square, outside its ring, counts as the key.
    const CGRect six = key("6")->convertRectToView(key("6")->bounds(), nullptr);
    Automation::tapAt({six.minX() + 2, six.minY() + 2});
    EXPECT_EQ(recorder->codes, "6");
    // The gap between two keys (x between 180 and 200 of the pad) does nothing, wherever it moves.
    const CGPoint gap = pad->convertPointToView({190, 40}, nullptr);
    Automation::touchDown(gap);
    EXPECT_EQ(pad->currentCell(), nullptr);
    Automation::touchMove(centreOf("3"));
    Automation::touchUp(centreOf("3"));
    EXPECT_EQ(recorder->codes, "6");
    EXPECT_FALSE(key("3")->isShowingHighlight());

    // Sliding from 5 to 6 delivers 5 once; 5 is released as the finger leaves it.
    Automation::touchDown(centreOf("5"));
    Automation::touchMove(centreOf("6"));
    EXPECT_EQ(pad->currentCell(), nullptr);
    Automation::advance(0.2);
    EXPECT_FALSE(key("5")->isShowingHighlight());
    EXPECT_FALSE(key("6")->isShowingHighlight());
    Automation::touchUp(centreOf("6"));
    EXPECT_EQ(recorder->codes, "65");

    // A second finger on another key while the first is down delivers nothing.
    const int first = Automation::touchDown(centreOf("1"));
    const int second = Automation::touchDown(centreOf("9"));
    Automation::touchUp(centreOf("9"), second);
    Automation::touchUp(centreOf("1"), first);
    EXPECT_EQ(recorder->codes, "651");
    EXPECT_FALSE(key("9")->isShowingHighlight());
}

TEST_F(DialpadTest, ACancelledTouchReleasesTheKeyAndLeavesNoCurrentKey) {
    Automation::touchDown(centreOf("2"));
    ASSERT_EQ(pad->currentCell(), key("2"));
    Automation::touchCancel();
    EXPECT_EQ(pad->currentCell(), nullptr);
    Automation::advance(0.15);
    EXPECT_FALSE(key("2")->isShowingHighlight());

    // The system cancelling every finger (an alert) does the same.
    Automation::touchDown(centreOf("4"));
    UIApplication::sharedApplication().cancelAllTouches();
    EXPECT_EQ(pad->currentCell(), nullptr);
    Automation::advance(0.15);
    EXPECT_FALSE(key("4")->isShowingHighlight());
    // The next press is the only key pressed.
    Automation::tap(key("8"));
    EXPECT_EQ(recorder->codes, "248");
    EXPECT_FALSE(key("2")->isShowingHighlight());
}

TEST_F(DialpadTest, ADisabledPadIgnoresTouchDownsButReleasesAKeyAlreadyPressed) {
    pad->setEnabled(false);
    Automation::tap(key("3"));
    EXPECT_EQ(recorder->codes, "");
    EXPECT_FALSE(key("3")->isShowingHighlight());
    EXPECT_NE(Automation::dump().find("NWDialpadView (40,200,280,360) [disabled]"), std::string::npos);

    pad->setEnabled(true);
    Automation::touchDown(centreOf("3"));
    pad->setEnabled(false);
    Automation::touchUp(centreOf("3"));
    EXPECT_EQ(pad->currentCell(), nullptr);
    Automation::advance(0.2);
    EXPECT_FALSE(key("3")->isShowingHighlight());
    EXPECT_EQ(recorder->codes, "3");
}

TEST_F(DialpadTest, WithoutADelegateKeysStillLightAndNothingIsDelivered) {
    recorder.reset();  // the pad holds its delegate weakly
    EXPECT_EQ(pad->delegate(), nullptr);
    Automation::touchDown(centreOf("1"));
    EXPECT_TRUE(key("1")->isShowingHighlight());
    Automation::touchUp(centreOf("1"));
}

}  // namespace
}  // namespace zvtest

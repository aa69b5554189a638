// Taps that need several taps: only a quick run of taps close together is
// recognized, on the virtual clock.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;

class MultiTapTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        auto controller = std::make_shared<UIViewController>();
        window = showWindow(controller);
        // The logo spans (100, 100) to (200, 200), so the default tap point (150, 150) is its
        // centre.
        logo = std::make_shared<UIImageView>(CGRectMake(100, 100, 100, 100));
        // Image views ignore touches unless this is enabled, as in UIKit.
        logo->setUserInteractionEnabled(true);
        controller->view()->addSubview(logo);
        fiveTaps = std::make_shared<UITapGestureRecognizer>();
        fiveTaps->setNumberOfTapsRequired(5);
        // Only the Recognized state is counted, so any other state the recognizer reports leaves
        // the count alone.
        fiveTaps->addTarget(nullptr, [this](UIGestureRecognizer& r) {
            if (r.state() == UIGestureRecognizerStateRecognized) ++recognized;
        });
        logo->addGestureRecognizer(fiveTaps);
    }

    // `count` taps at `point`, `gap` seconds apart.
    void taps(int count, double gap, CGPoint point = {150, 150}) {
        for (int i = 0; i < count; ++i) {
            if (i > 0) Automation::advance(gap);
            Automation::tapAt(point);
        }
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIImageView> logo;
    std::shared_ptr<UITapGestureRecognizer> fiveTaps;
    int recognized = 0;
};

TEST_F(MultiTapTest, FiveQuickTapsAreRecognizedOnceAndASixthStartsANewCount) {
    taps(4, 0.1);
    EXPECT_EQ(recognized, 0);
    EXPECT_EQ(fiveTaps->countedTaps(), 4);
    // With a count of 1 the gap is never used.
    taps(1, 0);
    EXPECT_EQ(recognized, 1);
    EXPECT_EQ(fiveTaps->countedTaps(), 0);
    taps(1, 0);   // the sixth
    EXPECT_EQ(recognized, 1);
    EXPECT_EQ(fiveTaps->countedTaps(), 1);
    // A gap of 0.35 s still joins a run, while 0.36 s in the next test breaks it. The limit
    // therefore lies between the two.
    taps(4, 0.35);   // completes a second run of five, each at the longest allowed gap
    EXPECT_EQ(recognized, 2);
}

TEST_F(MultiTapTest, ASlowOrDistantTapStartsTheCountAgain) {
    struct Case {
        const char* what;
        double gap;
        CGPoint fifth;
        int recognizedAfterFive;
    };
    const Case cases[] = {
        {"quick, in place", 0.2, {150, 150}, 1},
        {"quick, a little aside", 0.2, {180, 170}, 1},
        {"a pause before the fifth", 0.36, {150, 150}, 0},
        {"the fifth far off, still on the logo", 0.2, {195, 195}, 0},
    };
    for (const auto& c : cases) {
        recognized = 0;
        // Setting the required count again clears any taps left over from the previous case.
        fiveTaps->setNumberOfTapsRequired(5);   // a fresh count
        taps(4, 0.2);
        Automation::advance(c.gap);
        // The nearby case is 30 and 20 points from the first taps and still counts. The far case
        // is 45 and 45 away and restarts the count, though it is still on the logo.
        Automation::tapAt(c.fifth);
        EXPECT_EQ(recognized, c.recognizedAfterFive) << c.what;
        if (c.recognizedAfterFive == 0) {
            EXPECT_EQ(fiveTaps->countedTaps(), 1) << c.what;   // the late tap counts as a first
            taps(4, 0.2, c.fifth);
            EXPECT_EQ(recognized, 1) << c.what;
        }
    }
}

TEST_F(MultiTapTest, AMovedTouchBreaksTheRunAndSingleTapsStillWork) {
    taps(3, 0.1);
    // A touch that moves 30 points before lifting is not a tap, and it clears the three taps
    // counted so far.
    const int f = Automation::touchDown({150, 150});
    Automation::touchMove({150, 180}, f);
    Automation::touchUp({150, 180}, f);
    EXPECT_EQ(fiveTaps->countedTaps(), 0);
    taps(5, 0.1);
    EXPECT_EQ(recognized, 1);

    int singles = 0;
    auto single = std::make_shared<UITapGestureRecognizer>();
    single->addTarget(nullptr, [&](UIGestureRecognizer&) { ++singles; });
    auto label = std::make_shared<UILabel>(CGRectMake(0, 300, 200, 40));
    label->setUserInteractionEnabled(true);
    label->addGestureRecognizer(single);
    logo->superview()->addSubview(label);
    // The taps land in the label, which spans y = 300 to 340, away from the logo. A one-tap
    // recognizer fires for each of two quick taps rather than merging them.
    taps(2, 0.1, {100, 320});
    EXPECT_EQ(singles, 2);
}

}  // namespace
}  // namespace zvtest

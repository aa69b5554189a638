// Animations keep time on the main run loop's clock: block animations apply their
// values at once and complete after delay + duration; layer animations tell their
// delegate when they start and stop.

#include <gtest/gtest.h>

#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;

class AnimationTest : public UIKitTest {};

TEST_F(AnimationTest, BlockAnimationCompletesOnlyWhenItsTimeHasPassed) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    std::vector<bool> completions;
    // Duration 0.25 plus delay 0.125 puts the completion 0.375 s after this call. The animations
    // block runs before the call returns, so alpha already reads 0.
    UIView::animateWithDuration(
        0.25, 0.125, [&] { view->setAlpha(0); }, [&](bool finished) { completions.push_back(finished); });
    EXPECT_EQ(view->alpha(), 0);  // final values at once
    // After draining, with no time passed, nothing has completed yet.
    drain();
    EXPECT_TRUE(completions.empty());
    // At 0.25 s only the duration has passed. The 0.125 s delay is still outstanding, so the
    // completion waits.
    Automation::advance(0.25);
    EXPECT_TRUE(completions.empty());
    // 0.25 + 0.125 = 0.375 reaches delay plus duration, so the completion runs once with finished
    // true.
    Automation::advance(0.125);
    EXPECT_EQ(completions, std::vector<bool>{true});

    // Without animations, and with no duration, the completion comes on the next turn.
    UIView::performWithoutAnimation([&] {
        // Inside performWithoutAnimation the 5 s duration does not count, so this completion is
        // queued for the next turn like a zero-duration one.
        UIView::animateWithDuration(5, [] {}, [&](bool finished) { completions.push_back(finished); });
    });
    UIView::animateWithDuration(0, [] {}, [&](bool finished) { completions.push_back(finished); });
    // Neither new completion runs during its call; only the first completion has been recorded.
    EXPECT_EQ(completions.size(), 1u);
    drain();
    // One drain delivers both queued completions, bringing the count to 3.
    EXPECT_EQ(completions.size(), 3u);
}

// A view that is its own animation delegate. It logs each start and stop under the animation's
// "name" value.
class Shaker : public UIView, public CAAnimationDelegate {
public:
    std::vector<std::string> events;
    void animationDidStart(CAAnimation& a) override { events.push_back("start " + name(a)); }
    void animationDidStop(CAAnimation& a, bool finished) override {
        events.push_back("stop " + name(a) + (finished ? " finished" : " removed"));
    }
    // Falls back to "?" when there is no "name" value or it is not a string.
    static std::string name(CAAnimation& a) {
        const auto* v = a.valueForKey("name");
        return v && v->stringValue() ? *v->stringValue() : "?";
    }
};

TEST_F(AnimationTest, LayerAnimationsReportStartAndStopToTheirDelegate) {
    auto view = std::make_shared<Shaker>();
    auto shake = CAKeyframeAnimation::animationWithKeyPath("transform.translation.x");
    shake->setValues({-25.0, 25.0, -25.0, 25.0, -15.0, 15.0, -5.0, 5.0, 0.0});
    shake->setDuration(0.6);
    shake->setTimingFunction(kCAMediaTimingFunctionLinear);
    shake->setValue("shake", "name");
    shake->setDelegate(view);
    // The layer keeps a copy under "shake". The delegate and "name" value must carry over to the
    // copy for the events to read "shake".
    view->layer()->addAnimation(shake, "shake");
    auto added = view->layer()->animationForKey("shake");
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, shake);  // a copy
    // With no begin time set, the copy is stamped with the current media time when it is added.
    EXPECT_DOUBLE_EQ(added->beginTime(), CACurrentMediaTime());
    // The start is reported on the next turn, not during addAnimation.
    drain();
    EXPECT_EQ(view->events, std::vector<std::string>{"start shake"});
    Automation::advance(0.5);
    EXPECT_EQ(view->events.size(), 1u);
    // 0.5 + 0.125 = 0.625 passes the 0.6 s duration. The stop arrives as finished and the
    // animation leaves the layer.
    Automation::advance(0.125);
    EXPECT_EQ(view->events, (std::vector<std::string>{"start shake", "stop shake finished"}));
    EXPECT_EQ(view->layer()->animationForKey("shake"), nullptr);

    // A later begin time waits; removing first stops it unfinished.
    view->events.clear();
    auto fade = CABasicAnimation::animationWithKeyPath("fillColor");
    fade->setDuration(0.25);
    fade->setBeginTime(CACurrentMediaTime() + 0.125);
    fade->setValue("unhighlightFillColor", "name");
    fade->setDelegate(view);
    view->layer()->addAnimation(fade, "unhighlightFillColor");
    Automation::advance(0.0625);
    EXPECT_TRUE(view->events.empty());
    // 0.0625 + 0.0625 = 0.125 reaches the begin time, so the start is reported now.
    Automation::advance(0.0625);
    EXPECT_EQ(view->events, std::vector<std::string>{"start unhighlightFillColor"});
    // Removal reports the stop at once, with finished false.
    view->layer()->removeAnimationForKey("unhighlightFillColor");
    EXPECT_EQ(view->events.back(), "stop unhighlightFillColor removed");
    // Once removed, no second stop comes, even after the 0.25 s duration would have ended.
    Automation::advance(1);
    EXPECT_EQ(view->events.size(), 2u);
}

TEST_F(AnimationTest, TransactionCompletionWaitsForItsAnimations) {
    auto layer = CALayer::layer();
    bool done = false;
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    EXPECT_TRUE(CATransaction::disableActions());
    // The completion block waits until the animations added within this transaction have finished.
    CATransaction::setCompletionBlock([&] { done = true; });
    auto a = CABasicAnimation::animationWithKeyPath("opacity");
    a->setDuration(0.5);
    layer->addAnimation(a, "fade");
    CATransaction::commit();
    // Disabling actions lasts only for the transaction; after commit it reads false again.
    EXPECT_FALSE(CATransaction::disableActions());
    Automation::advance(0.25);
    EXPECT_FALSE(done);
    // 0.25 + 0.25 = 0.5 ends the animation, so the completion block has run.
    Automation::advance(0.25);
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace zvtest

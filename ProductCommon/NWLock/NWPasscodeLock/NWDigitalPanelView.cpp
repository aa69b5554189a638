/*
 * Keeps the entry dots in step with digitalsAddedCount_. setupDotLayersWithTheme rebuilds one ring
 * per capacity slot and zeroes the count. Push and pop fill or clear the dot at the count's edge,
 * and reset and fullfill set every existing dot at once. A null theme leaves dots clear.
 * shakeWithCompletion keeps a block that animationDidStop runs only after the named shake
 * finishes.
 */
#include "ProductCommon/NWLock/NWPasscodeLock/NWDigitalPanelView.h"

#include <string>

#include "Platform/UIKit/CATransaction.h"

namespace {

constexpr const char* kFilledFlagPrefix = "filled=";
constexpr char kFilledFlagSeparator = '/';

}  // namespace

NWDigitalPanelView::NWDigitalPanelView() = default;

NWDigitalPanelView::NWDigitalPanelView(const UIKit::CGRect& frame) : UIKit::UIView(frame) {}

// With r = 10, dot 0 sits at midX - 115 and dot 3 at midX + 95, each 70 (7r) from the next. Each
// circle spans 2r right of and below its position, so four dots cover midX ± 115 and midY ± r.
UIKit::CGPoint NWDigitalPanelView::dotPosition(int index, double r) const {
    const UIKit::CGRect b = bounds();
    const double d = 2 * r;
    const double i = index;
    return {b.midX() - d * (2 - i) - 2.5 * r * (3 - 2 * i), b.midY() - r};
}

// Old layers leave the tree first, so a second call replaces the row instead of stacking it. The
// count returns to 0 because new dots start empty. The dot size is fixed here from the current
// height.
void NWDigitalPanelView::setupDotLayersWithTheme(std::shared_ptr<NWDigitalPanelTheme> theme) {
    theme_ = std::move(theme);
    for (const auto& dot : dotLayers_) dot->removeFromSuperlayer();
    dotLayers_.clear();
    digitalsAddedCount_ = 0;
    const double r = bounds().height() / 2;
    const double d = 2 * r;
    for (int i = 0; i < digitalsCapacity_; ++i) {
        auto dot = UIKit::CAShapeLayer::layer();
        dot->setPath(UIKit::UIBezierPath::bezierPathWithRoundedRect(UIKit::CGRectMake(0, 0, d, d), r));
        dot->setFillColor(UIKit::UIColor::clearColor());
        if (theme_) dot->setStrokeColor(theme_->dotBorderColor());
        dot->setLineWidth(kDotLineWidth);
        dot->setPosition(dotPosition(i, r));
        dotLayers_.push_back(dot);
        layer()->addSublayer(dot);
    }
}

void NWDigitalPanelView::layoutSubviews() {
    UIKit::UIView::layoutSubviews();
    const double r = bounds().height() / 2;
    for (std::size_t i = 0; i < dotLayers_.size(); ++i) dotLayers_[i]->setPosition(dotPosition(static_cast<int>(i), r));
}

void NWDigitalPanelView::fillDot(int index, bool filled) {
    if (index < 0 || static_cast<std::size_t>(index) >= dotLayers_.size()) return;
    const UIKit::UIColor fill = filled && theme_ ? theme_->dotFillColor() : UIKit::UIColor::clearColor();
    dotLayers_[static_cast<std::size_t>(index)]->setFillColor(fill);
}

// The count is checked against capacity, not against the layers, so before setup it still advances
// with nothing drawn. It rises after the fill, so the fill lands on the first empty dot.
bool NWDigitalPanelView::pushOneDigital() {
    if (digitalsAddedCount_ >= digitalsCapacity_) return false;
    UIKit::CATransaction::begin();
    UIKit::CATransaction::setDisableActions(true);
    fillDot(digitalsAddedCount_, true);
    UIKit::CATransaction::commit();
    ++digitalsAddedCount_;
    return true;
}

// With 3 filled, the count drops to 2 and dot 2, the last filled, is cleared.
bool NWDigitalPanelView::popOneDigital() {
    if (digitalsAddedCount_ <= 0) return false;
    --digitalsAddedCount_;
    fillDot(digitalsAddedCount_, false);
    return true;
}

void NWDigitalPanelView::reset() {
    digitalsAddedCount_ = 0;
    UIKit::CATransaction::begin();
    UIKit::CATransaction::setDisableActions(true);
    for (int i = 0; i < static_cast<int>(dotLayers_.size()); ++i) fillDot(i, false);
    UIKit::CATransaction::commit();
}

void NWDigitalPanelView::fullfill() {
    digitalsAddedCount_ = digitalsCapacity_;
    UIKit::CATransaction::begin();
    UIKit::CATransaction::setDisableActions(true);
    for (int i = 0; i < static_cast<int>(dotLayers_.size()); ++i) fillDot(i, true);
    UIKit::CATransaction::commit();
}

// A second call replaces the kept block. The delegate is a weak pointer to this view, so the view
// must be shared-owned.
void NWDigitalPanelView::shakeWithCompletion(std::function<void()> completion) {
    shakeCompletionCallback_ = std::move(completion);
    auto shake = UIKit::CAKeyframeAnimation::animationWithKeyPath(kShakeKeyPath);
    std::vector<std::any> values;
    for (double offset : kShakeOffsets) values.emplace_back(offset);
    shake->setValues(std::move(values));
    shake->setTimingFunction(UIKit::kCAMediaTimingFunctionLinear);
    shake->setDuration(kShakeDuration);
    shake->setDelegate(std::weak_ptr<UIKit::CAAnimationDelegate>(sharedAs<NWDigitalPanelView>()));
    shake->setValue(Foundation::Value(kShakeAnimationKey), kAnimationNameKey);
    layer()->addAnimation(shake, kShakeAnimationKey);
}

void NWDigitalPanelView::animationDidStop(UIKit::CAAnimation& animation, bool finished) {
    const auto* name = animation.valueForKey(kAnimationNameKey);
    const auto* text = name ? name->stringValue() : nullptr;
    // Interrupted shakes and any other animation end without calling the block.
    if (!finished || !text || *text != kShakeAnimationKey) return;
    if (shakeCompletionCallback_) {
        // A copy runs, so the block may replace shakeCompletionCallback_ (by shaking again, say)
        // without destroying itself mid-call.
        auto callback = shakeCompletionCallback_;
        callback();
    }
}

// Appends, for example, "filled=2/4" after the base view's flags.
void NWDigitalPanelView::describeState(std::vector<std::string>& flags) const {
    UIKit::UIView::describeState(flags);
    flags.push_back(kFilledFlagPrefix + std::to_string(digitalsAddedCount_) + kFilledFlagSeparator +
                    std::to_string(digitalsCapacity_));
}

#pragma once
// The passcode screen's row of entry dots: one ring per digit of the code, filled as
// digits are entered. The screen makes it when its view loads and gives it a theme
// (setupDotLayersWithTheme), which creates the dots.
//
// Geometry, with h the view's height, r = h/2 and D = 2r: every dot is a shape layer
// of no size whose path is a circle of diameter D starting at the layer's position;
// dot i sits at x = midX - D(2 - i) - 2.5r(3 - 2i), y = midY - r, so the dots are 7r
// apart centre to centre and the row of four is centred. layoutSubviews moves the
// existing dots for the current height; they keep the size they were made with.
//
// Shake: a 0.6 s linear key-frame animation of "transform.translation.x" through
// -25, 25, -25, 25, -15, 15, -5, 5, 0 points, added to the view's layer under "shake"
// (with "shake" under the animation's "name"); when it has finished the block given
// to shakeWithCompletion is called. Time is the main run loop's clock.
//
// Main thread only. Create with std::make_shared.

#include <functional>
#include <memory>
#include <vector>

#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/CAShapeLayer.h"
#include "Platform/UIKit/UIView.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWDigitalPanelTheme.h"

class NWDigitalPanelView : public UIKit::UIView, public UIKit::CAAnimationDelegate {
public:
    static constexpr int kDefaultCapacity = 4;
    static constexpr double kDotLineWidth = 1.5;
    static constexpr const char* kShakeAnimationKey = "shake";
    static constexpr const char* kAnimationNameKey = "name";
    static constexpr const char* kShakeKeyPath = "transform.translation.x";
    static constexpr double kShakeDuration = 0.6;
    static constexpr double kShakeOffsets[] = {-25, 25, -25, 25, -15, 15, -5, 5, 0};

    NWDigitalPanelView();
    explicit NWDigitalPanelView(const UIKit::CGRect& frame);

    // Stores the theme and creates one dot layer per digit (replacing earlier ones).
    void setupDotLayersWithTheme(std::shared_ptr<NWDigitalPanelTheme> theme);
    void layoutSubviews() override;

    // Fills the next dot at once and answers true; false when all are filled.
    bool pushOneDigital();
    // Clears the last filled dot and answers true; false when none is filled.
    bool popOneDigital();
    // No dot filled.
    void reset();
    // Every dot filled.
    void fullfill();
    // Keeps `completion` (may be empty) and shakes the view.
    void shakeWithCompletion(std::function<void()> completion);
    // UIKit::CAAnimationDelegate: the finished shake calls the kept block.
    void animationDidStop(UIKit::CAAnimation& animation, bool finished) override;

    int digitalsAddedCount() const { return digitalsAddedCount_; }
    int digitalsCapacity() const { return digitalsCapacity_; }
    // Takes effect at the next setupDotLayersWithTheme.
    void setDigitalsCapacity(int capacity) { digitalsCapacity_ = capacity; }
    const std::shared_ptr<NWDigitalPanelTheme>& theme() const { return theme_; }
    const std::vector<std::shared_ptr<UIKit::CAShapeLayer>>& dotLayers() const { return dotLayers_; }
    const std::function<void()>& shakeCompletionCallback() const { return shakeCompletionCallback_; }
    void setShakeCompletionCallback(std::function<void()> callback) { shakeCompletionCallback_ = std::move(callback); }

    // "filled=<n>/<capacity>" for the automation dump.
    void describeState(std::vector<std::string>& flags) const override;

private:
    // Where dot `index` starts for the current bounds and dot radius `r`.
    UIKit::CGPoint dotPosition(int index, double r) const;
    void fillDot(int index, bool filled);

    int digitalsAddedCount_ = 0;
    int digitalsCapacity_ = kDefaultCapacity;
    std::shared_ptr<NWDigitalPanelTheme> theme_;
    std::vector<std::shared_ptr<UIKit::CAShapeLayer>> dotLayers_;
    std::function<void()> shakeCompletionCallback_;
};

#pragma once
// One key of the dial pad: a square view of side 2 x radius showing a ring (its own
// drawing), a fill circle that lights up while the key is pressed, the digit and,
// except on "0", a line of letters under it.
//
// Made with initWithRadiusTitleSubTitleTheme; the pad then sets `code`. The key takes
// its theme's colours at creation. The ring is 1.5 points wide, in the key's square
// inset by 1.5 points.
//
// Pressed look: highlightCell switches the digit, letters and fill to the pressed
// colours at once and starts a 0.15 s timing animation ("highlightFillColor") on the
// fill circle. unhighlightCell starts a 0.2 s timing animation
// ("unhighlightFillColor") that begins when the highlight animation ends (at once
// when there is none); the rest colours come back when it starts. So a key shows its
// pressed colours for at least 0.15 s after a touch-down, however short the tap.
// Time is the main run loop's clock (tests advance it). A new press drops a release
// still waiting to start, so a quick second tap on the same key stays lit.
//
// Main thread only. Create with std::make_shared (through the factory).

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/CATextLayer.h"
#include "Platform/UIKit/UIView.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWDialpadTheme.h"

class NWNumberCell : public UIKit::UIView, public UIKit::CAAnimationDelegate {
public:
    // Fonts: the digit in the thin face from iOS 7 on, the light face before; the
    // letters always in the light face.
    static constexpr const char* kTitleFontName = "HelveticaNeue-Thin";
    static constexpr const char* kTitleFontNameIOS6 = "HelveticaNeue-Light";
    static constexpr const char* kSubTitleFontName = "HelveticaNeue-Light";
    static constexpr double kRingWidth = 1.5;
    // Animation keys and the "name" value of the release animation.
    static constexpr const char* kHighlightAnimationKey = "highlightFillColor";
    static constexpr const char* kUnhighlightAnimationKey = "unhighlightFillColor";
    static constexpr const char* kAnimationNameKey = "name";
    static constexpr const char* kFillColorKeyPath = "fillColor";
    static constexpr double kHighlightDuration = 0.15;
    static constexpr double kUnhighlightDuration = 0.2;

    // A key of frame (0, 0, 2r, 2r). `subTitle` empty (std::nullopt) means no letters
    // line at all; an empty string is an empty letters line.
    static std::shared_ptr<NWNumberCell> initWithRadiusTitleSubTitleTheme(double radius, std::string title,
                                                                          std::optional<std::string> subTitle,
                                                                          std::shared_ptr<NWDialpadTheme> theme);
    NWNumberCell(double radius, std::string title, std::optional<std::string> subTitle,
                 std::shared_ptr<NWDialpadTheme> theme);

    // What the key reports to the pad's delegate: its digit, "0" to "9".
    const std::string& code() const { return code_; }
    void setCode(std::string code) { code_ = std::move(code); }
    double radius() const { return radius_; }
    // Re-dimensions the key (its centre stays); nothing when the value is unchanged.
    void setRadius(double radius);
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::optional<std::string>& subTitle() const { return subTitle_; }
    const std::shared_ptr<UIKit::CALayer>& circleLayer() const { return circleLayer_; }
    const std::shared_ptr<UIKit::CATextLayer>& titleLayer() const { return titleLayer_; }
    // Null on a key without a letters line.
    const std::shared_ptr<UIKit::CATextLayer>& subTitleLayer() const { return subTitleLayer_; }
    const std::shared_ptr<NWDialpadTheme>& theme() const { return theme_; }

    // The pressed and released looks (see the top of this file).
    void highlightCell();
    void unhighlightCell();
    // Whether the key shows its pressed colours now.
    bool isShowingHighlight() const { return showingHighlight_; }

    void drawRect(const UIKit::CGRect& rect) override;
    void animationDidStart(UIKit::CAAnimation& animation) override;
    void describeState(std::vector<std::string>& flags) const override;

private:
    void buildLayers();
    void layoutLayers();
    void showRestColors();

    std::string code_;
    double radius_ = 0;
    std::string title_;
    std::optional<std::string> subTitle_;
    std::shared_ptr<UIKit::CALayer> circleLayer_;
    std::shared_ptr<UIKit::CATextLayer> titleLayer_;
    std::shared_ptr<UIKit::CATextLayer> subTitleLayer_;
    std::shared_ptr<NWDialpadTheme> theme_;
    bool showingHighlight_ = false;
};

#pragma once
// One dot of the pattern pad: a square view of side 2 x radius centred on the dot,
// showing a ring (its own drawing), a fill disc and a small centre dot (two
// sublayers, over the ring). Three states: normal, highlighted (part of the current
// drawing) and error; each has its own ring, fill and dot colours from the theme.
//
// Invisible mode (cellInvisible, copied from the pad): highlighting changes only the
// state and keeps the normal look, so nothing lights up while the user draws; the
// error look shows as usual.
//
// The dot takes no touches itself (the pad sets that); the pad hit-tests its dots by
// their frames. Main thread only. Create with std::make_shared (or the factory).

#include <cstdint>
#include <memory>

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIView.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternpadTheme.h"

class NWCircleCell : public UIKit::UIView {
public:
    enum State : std::uint64_t { StateNormal = 0, StateHighlighted = 1, StateError = 2 };

    // A dot of frame (0, 0, 2r, 2r) in the normal state with `theme` (a new dark theme
    // when null).
    static std::shared_ptr<NWCircleCell> initWithRadiusTheme(double radius, std::shared_ptr<NWPatternpadTheme> theme);
    NWCircleCell(double radius, std::shared_ptr<NWPatternpadTheme> theme);

    // Index of the dot on the pad, 0 to 8: row code / 3, column code % 3.
    std::int64_t code() const { return code_; }
    void setCode(std::int64_t code) { code_ = code; }
    double radius() const { return radius_; }
    // Resizes the dot's square to side 2r around its centre and re-dimensions the fill
    // disc and the centre dot; nothing when the value is unchanged.
    void setRadius(double radius);
    bool cellInvisible() const { return cellInvisible_; }
    void setCellInvisible(bool invisible) { cellInvisible_ = invisible; }
    std::uint64_t currentState() const { return currentState_; }
    // Exactly the highlighted state (a dot in the error state is not highlighted).
    bool highlighted() const { return currentState_ == StateHighlighted; }
    const std::shared_ptr<NWPatternpadTheme>& theme() const { return theme_; }
    const std::shared_ptr<UIKit::CALayer>& circleLayer() const { return circleLayer_; }
    const std::shared_ptr<UIKit::CALayer>& dotLayer() const { return dotLayer_; }

    // The three looks. highlightCell keeps the normal look on an invisible dot.
    void highlightCell();
    void showErrorCell();
    void reset();

    // The ring, inscribed in the square inset by the border width, in the state's colour.
    void drawRect(const UIKit::CGRect& rect) override;
    // "highlighted" while the highlight shows, "error" in the error state.
    void describeState(std::vector<std::string>& flags) const override;

private:
    void setupLayers();
    void layoutLayers();
    void setLayerColors(const UIKit::UIColor& fill, const UIKit::UIColor& dot, bool animated);

    std::int64_t code_ = 0;
    double radius_ = 0;
    bool cellInvisible_ = false;
    std::uint64_t currentState_ = StateNormal;
    std::shared_ptr<NWPatternpadTheme> theme_;
    std::shared_ptr<UIKit::CALayer> circleLayer_;
    std::shared_ptr<UIKit::CALayer> dotLayer_;
};

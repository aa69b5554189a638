#pragma once
// The view that draws a pattern's lines: the final segments between the dots of the
// drawing, in drawing order, and the temporary segment from the last dot to the
// finger. Transparent, takes no touches; the pad lays it over or under its dots
// (theme's linesUpperCircles) and keeps it the pad's size.
//
// Drawing: nothing while linesInvisible and not in the error state; otherwise each
// final segment is stroked lineWidth wide and a disc of diameter lineWidth is filled
// on its start (and on the end of the last one), for round joints and ends; then the
// temporary segment is stroked without discs. The colour is the theme's lineColor,
// or lineErrorColor in the error state.
//
// The overlay changes only its model; whoever changes it asks for the redraw
// (setNeedsDisplay). Main thread only. Create with std::make_shared.

#include <memory>
#include <optional>
#include <vector>

#include "Platform/UIKit/UIView.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLine.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternpadTheme.h"

class NWPatternLinesOverlay : public UIKit::UIView {
public:
    // An overlay of `frame` drawing with `theme` (a new dark theme when null).
    static std::shared_ptr<NWPatternLinesOverlay> initWithFrameTheme(const UIKit::CGRect& frame,
                                                                     std::shared_ptr<NWPatternpadTheme> theme);
    NWPatternLinesOverlay(const UIKit::CGRect& frame, std::shared_ptr<NWPatternpadTheme> theme);

    const std::vector<NWPatternLine>& finalLines() const { return finalLines_; }
    void setFinalLines(std::vector<NWPatternLine> lines) { finalLines_ = std::move(lines); }
    void addFinalLine(const NWPatternLine& line) { finalLines_.push_back(line); }
    // The segment from the last dot to the finger, or none.
    const std::optional<NWPatternLine>& tempLine() const { return tempLine_; }
    void setTempLine(std::optional<NWPatternLine> line) { tempLine_ = std::move(line); }
    bool isInErrorState() const { return isInErrorState_; }
    void setIsInErrorState(bool error) { isInErrorState_ = error; }
    bool linesInvisible() const { return linesInvisible_; }
    void setLinesInvisible(bool invisible) { linesInvisible_ = invisible; }
    const std::shared_ptr<NWPatternpadTheme>& theme() const { return theme_; }

    // Removes every segment and clears the error state.
    void reset();

    void drawRect(const UIKit::CGRect& rect) override;

private:
    std::vector<NWPatternLine> finalLines_;
    std::optional<NWPatternLine> tempLine_;
    bool isInErrorState_ = false;
    bool linesInvisible_ = false;
    std::shared_ptr<NWPatternpadTheme> theme_;
};

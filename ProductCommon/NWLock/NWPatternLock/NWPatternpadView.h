#pragma once
// The pattern pad: a 3 by 3 grid of dots on which the user draws a pattern with one
// finger. It turns the touches into a pattern code, draws the dots and the lines
// between them, shows an error look on request and can replay a pattern as a
// demonstration. It never judges a pattern: when a drawing ends it hands the code to
// its delegate, and the screen decides whether to reset the pad or show the error
// look.
//
// Pattern code: the decimal indices of the highlighted dots in drawing order, no
// separators; the dot in row k, column c (from 0 at the top left) has index 3k + c.
// Each dot occurs at most once, so a code has 1 to 9 characters ("03678" is an L down
// the left column and along the bottom row). No highlighted dot: no code (nullopt).
//
// Creating a pad. Storyboard scenes make view controllers, not views, so a screen
// makes its pad when its view loads, with the frame its scene gives it:
//
//   auto pad = std::make_shared<NWPatternpadView>(frame);   // dark theme, enabled
//   pad->setDelegate(weakSelf);
//   pad->setTheme(screenTheme->patternpadTheme());
//   pad->setPaddingLeftRatio(0.09375);
//   pad->setPaddingRightRatio(0.09375);
//   pad->setPatternInvisible(invisible);
//   pad->setup();                          // once; reads theme and patternInvisible
//   view->addSubview(pad);
//
// Geometry (at setup and at every layout pass): W, H the pad's size; L = W x left
// ratio; usable U = W - W x (left + right ratio), V = H - top - bottom padding;
// radius r = min(U/8, V/8); gaps g = (U - 6r)/4, h = min((V - 6r)/4, 0.8g); column c
// centre x = L + r + c x 2(r + g); row k centre y = r + (H - 6r - 4h)/2 + k x 2(r + h).
// The lines overlay always covers the pad's bounds, and the drawn lines move with
// their dots when a layout pass moves them.
//
// Touches: one finger (multiple touch off, exclusive touch), through one pan and one
// tap recognizer that share gestured(). A drag highlights the dot it enters and joins
// it to the previous one with a line; a straight move over an unused middle dot of a
// row, column or diagonal takes that dot too (0 to 2 gives 012, 0 to 8 gives 048),
// knight moves take none (05, 07). The first dot of a drawing is hit anywhere in its
// 2r square, later ones only in the centred 1.6r square; a used dot is never hit
// again. The end of a drag with dots reports the code; one with none resets the pad
// silently. A tap adds the dot under it (if any, no line) and always reports, nil
// when nothing is highlighted. A drag the system cancels is one more move and
// reports nothing. A touch during the error look resets the pad first. A disabled
// pad ignores every gesture.
//
// The pad never clears a finished drawing by itself: a further drag continues from
// the last dot until the screen calls resetPattern or showErrorState.
//
// Error look: showErrorState puts the drawn dots and lines in the error colours and
// resets the pad 1.0 second later (a delayed call on the main run loop, cancelled by
// any reset). Invisible mode (patternInvisible at setup): nothing lights up and no
// line shows while drawing; the error look reveals the drawing.
//
// Demonstration: animatePatternWithCodesRepeat replays dot indices one a second
// through the move handling (so middle dots are taken and invisible mode holds),
// whether or not the pad is enabled; one tick after the last dot the delegate hears
// animateDidFinish (if it answers it) and, with repeat, the pad is cleared and the
// replay starts over. The timer holds the pad until stopAnimation (or the next
// demonstration); the owning screen stops it when it goes away. Entries outside 0..8
// are skipped with a warning.
//
// Main thread only. Create with std::make_shared.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIView.h"
#include "ProductCommon/NWLock/NWPatternLock/NWCircleCell.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLinesOverlay.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternpadTheme.h"

// Receives the pad's drawings. didDrawWithCode is required; animateDidFinish is
// optional: a delegate that answers it overrides respondsToAnimateDidFinish too.
class NWPatternpadViewDelegate {
public:
    virtual ~NWPatternpadViewDelegate() = default;
    // A drag ended with at least one dot highlighted, or a tap ended: the pattern code,
    // or nullopt when no dot is highlighted (a tap beside the dots).
    virtual void didDrawWithCode(const std::optional<std::string>& code) = 0;
    // A demonstration reached the end of its list.
    virtual bool respondsToAnimateDidFinish() const { return false; }
    virtual void animateDidFinish() {}
};

class NWPatternpadView : public UIKit::UIView {
public:
    static constexpr std::size_t kRows = 3;
    static constexpr std::size_t kColumns = 3;
    static constexpr std::size_t kCellCount = kRows * kColumns;
    // Each dot's accessibility identifier: this prefix and the dot's index, 0 to 8
    // (the device driver finds the dots by it).
    static constexpr const char* kDotIdentifierPrefix = "NWPatternpad.dot";
    // The error look lasts this long; a demonstration shows one dot per interval.
    static constexpr double kErrorStateDuration = 1.0;
    static constexpr double kAnimationInterval = 1.0;

    // Where the dots go for a pad of `size` with the given margins.
    struct Geometry {
        double radius = 0;
        double horizontalGap = 0;  // g: 2g between neighbouring dots of a row
        double verticalGap = 0;    // h: 2h between neighbouring dots of a column
        std::array<UIKit::CGPoint, kCellCount> centers{};
    };
    static Geometry geometryForSize(UIKit::CGSize size, double paddingLeftRatio, double paddingRightRatio,
                                    double paddingTop, double paddingBottom);

    NWPatternpadView();
    explicit NWPatternpadView(const UIKit::CGRect& frame);
    ~NWPatternpadView() override;

    // ---- configuration ----
    // Left and right margins as fractions of the width; top and bottom in points.
    double paddingLeftRatio() const { return paddingLeftRatio_; }
    void setPaddingLeftRatio(double v);
    double paddingRightRatio() const { return paddingRightRatio_; }
    void setPaddingRightRatio(double v);
    double paddingTop() const { return paddingTop_; }
    void setPaddingTop(double v);
    double paddingBottom() const { return paddingBottom_; }
    void setPaddingBottom(double v);
    std::shared_ptr<NWPatternpadViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NWPatternpadViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // A new dark theme by default; setup hands it to the dots and the overlay.
    const std::shared_ptr<NWPatternpadTheme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<NWPatternpadTheme> theme);
    // NO: every gesture is ignored (a demonstration still runs).
    bool isEnabled() const { return enabled_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Invisible mode; read by setup.
    bool patternInvisible() const { return patternInvisible_; }
    void setPatternInvisible(bool invisible) { patternInvisible_ = invisible; }

    // ---- state ----
    // Null until setup.
    const std::shared_ptr<NWPatternLinesOverlay>& overlay() const { return overlay_; }
    // The nine dots, index = code; empty until setup.
    const std::vector<std::shared_ptr<NWCircleCell>>& cells() const { return cells_; }
    // The dots of the current drawing in drawing order.
    const std::vector<std::shared_ptr<NWCircleCell>>& highlightedCells() const { return highlightedCells_; }
    bool isInErrorState() const { return isInErrorState_; }
    // The running demonstration's timer, or null.
    const std::shared_ptr<Foundation::Timer>& animatePatternTimer() const { return animatePatternTimer_; }
    const std::vector<std::int64_t>& patternCodesToAnimate() const { return patternCodesToAnimate_; }
    std::uint64_t indexOfPatternCodesAnimating() const { return indexOfPatternCodesAnimating_; }
    bool repeatAnimation() const { return repeatAnimation_; }

    // ---- operations ----
    // Makes the dots and the overlay (order by the theme's linesUpperCircles), sets up
    // single touch and the two recognizers. Once, after configuring; a second call is
    // ignored with a warning.
    void setup();
    // Clears the drawing: every dot normal, overlay emptied, error look off, the
    // pending delayed reset cancelled.
    void resetPattern();
    // Error look on the drawn dots and lines; resetPattern follows after 1.0 second.
    void showErrorState();
    // Replays `codes` (dot indices) one a second, once or endlessly (see the top).
    void animatePatternWithCodesRepeat(std::vector<std::int64_t> codes, bool repeat);
    // Stops and forgets the demonstration timer; the drawing stays.
    void stopAnimation();
    // The code of highlightedCells, nullopt when empty.
    std::optional<std::string> genPatternCode() const;

    // ---- the parts of the touch handling ----
    void gestured(UIKit::UIGestureRecognizer& recognizer);
    // The dot whose hit area holds `point` (pad coordinates) when it is not
    // highlighted; null otherwise.
    std::shared_ptr<NWCircleCell> targetCellForPoint(UIKit::CGPoint point) const;
    // One finger position of a drag (or one demonstration step).
    void handlePanAtPoint(UIKit::CGPoint point);
    // The unused dots that a straight move from `a` to `b` passes over, from a to b.
    std::vector<std::shared_ptr<NWCircleCell>> middleCellsBetweenAndAnother(const NWCircleCell& a,
                                                                            const NWCircleCell& b) const;
    // The indices a straight move from dot `a` to dot `b` passes over, used or not.
    static std::vector<std::int64_t> middleCodesBetween(std::int64_t a, std::int64_t b);

    void layoutSubviews() override;
    void describeState(std::vector<std::string>& flags) const override;

protected:
    void addCircles();
    void addLinesOverlay();

private:
    void placeCells();
    void appendHighlighted(const std::shared_ptr<NWCircleCell>& cell);
    void addFinalLine(const NWCircleCell& from, const NWCircleCell& to);
    void redrawOverlay();
    void animationTick();

    double paddingLeftRatio_ = 0, paddingRightRatio_ = 0, paddingTop_ = 0, paddingBottom_ = 0;
    std::weak_ptr<NWPatternpadViewDelegate> delegate_;
    std::shared_ptr<NWPatternpadTheme> theme_;
    bool enabled_ = true;
    bool patternInvisible_ = false;
    bool didSetup_ = false;
    std::shared_ptr<NWPatternLinesOverlay> overlay_;
    std::vector<std::shared_ptr<NWCircleCell>> cells_;
    std::vector<std::shared_ptr<NWCircleCell>> highlightedCells_;
    // The dots each final line joins, so that the lines follow their dots on layout.
    std::vector<std::pair<std::int64_t, std::int64_t>> finalLineCodes_;
    bool isInErrorState_ = false;
    std::shared_ptr<Foundation::Timer> animatePatternTimer_;
    std::vector<std::int64_t> patternCodesToAnimate_;
    std::uint64_t indexOfPatternCodesAnimating_ = 0;
    bool repeatAnimation_ = false;
    std::shared_ptr<UIKit::UIGestureRecognizer> panRecognizer_;
    std::shared_ptr<UIKit::UIGestureRecognizer> tapRecognizer_;
};

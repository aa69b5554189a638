/*
 * Lays out a grid of dot cells and a lines overlay, turns pan and tap gestures into an ordered
 * list of highlighted dots, and reports that list as a string of dot codes. setup() must run once,
 * after the theme is chosen and while the pad is owned by a shared pointer; it creates the cells
 * and the overlay and hooks both recognizers to gestured(). Each layout pass recomputes positions
 * from geometryForSize once cells exist and rebuilds the drawn lines from the stored code pairs.
 * Touches and the timer-driven demonstration both go through handlePanAtPoint, sharing
 * highlightedCells_, finalLineCodes_ and the error flag that resetPattern clears.
 */
#include "ProductCommon/NWLock/NWPatternLock/NWPatternpadView.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UIPanGestureRecognizer.h"
#include "Platform/UIKit/UITapGestureRecognizer.h"

namespace {
// Geometry: r fits 8 radii in the usable width and height; rows are at most 0.8 of
// the column gap apart; a hit area shrinks by 10 % on every side once a dot is used.
constexpr double kRadiiAcross = 8;
constexpr double kRowGapLimit = 0.8;
constexpr double kHitAreaShrink = 0.1;
constexpr const char* kFlagDisabled = "disabled";  // state word in tree dumps

// A code is a dot index in [0, kCellCount); codes outside it, such as negatives in a demonstration
// list, are rejected by middleCodesBetween and passed over by animationTick.
bool isDotIndex(std::int64_t code) { return code >= 0 && code < static_cast<std::int64_t>(NWPatternpadView::kCellCount); }
}  // namespace

// Worked example: a 300×400 pad with 0.1 left and right ratios and no top or bottom padding gives
// L 30, U 240, V 400, r min(30, 50) = 30, horizontalGap (240 − 180)/4 = 15 and verticalGap min(55,
// 12) = 12, so column centres are 60, 150, 240 and row centres are 116, 200, 284.
NWPatternpadView::Geometry NWPatternpadView::geometryForSize(UIKit::CGSize size, double paddingLeftRatio,
                                                              double paddingRightRatio, double paddingTop,
                                                              double paddingBottom) {
    const double W = size.width;
    const double H = size.height;
    const double L = W * paddingLeftRatio;
    const double U = W - W * paddingLeftRatio - W * paddingRightRatio;
    const double V = H - paddingTop - paddingBottom;
    Geometry g;
    // The formulas budget three diameters (6r) across and down; the clamp keeps the radius
    // non-negative when the padding eats the whole size.
    g.radius = std::max(0.0, std::min(U / kRadiiAcross, V / kRadiiAcross));
    const double r = g.radius;
    // The column step is 2(r + horizontalGap), so the first dot touches the left padding, the last
    // touches the right padding, and neighbouring dots are 2·horizontalGap apart.
    g.horizontalGap = (U - 6 * r) / 4;
    g.verticalGap = std::min((V - 6 * r) / 4, kRowGapLimit * g.horizontalGap);
    // Vertical centring uses the full height H, not V, so paddingTop and paddingBottom only shrink
    // the space the rows may use.
    const double top = r + (H - 6 * r - 4 * g.verticalGap) / 2;
    for (std::size_t i = 0; i < kCellCount; ++i) {
        const double row = static_cast<double>(i / kColumns);
        const double column = static_cast<double>(i % kColumns);
        g.centers[i] = {L + r + column * 2 * (r + g.horizontalGap), top + row * 2 * (r + g.verticalGap)};
    }
    return g;
}

NWPatternpadView::NWPatternpadView() : NWPatternpadView(UIKit::CGRectZero) {}

NWPatternpadView::NWPatternpadView(const UIKit::CGRect& frame)
    : UIView(frame), theme_(NWPatternpadTheme::darkTheme()) {
    cells_.reserve(kCellCount);
    highlightedCells_.reserve(kCellCount);
}

NWPatternpadView::~NWPatternpadView() {
    // Stops a running demonstration so its timer fires no further ticks.
    if (animatePatternTimer_) animatePatternTimer_->invalidate();
}

// Padding setters only mark layout as needed; placeCells applies the new values on the next layout
// pass.
void NWPatternpadView::setPaddingLeftRatio(double v) {
    paddingLeftRatio_ = v;
    setNeedsLayout();
}
void NWPatternpadView::setPaddingRightRatio(double v) {
    paddingRightRatio_ = v;
    setNeedsLayout();
}
void NWPatternpadView::setPaddingTop(double v) {
    paddingTop_ = v;
    setNeedsLayout();
}
void NWPatternpadView::setPaddingBottom(double v) {
    paddingBottom_ = v;
    setNeedsLayout();
}

void NWPatternpadView::setTheme(std::shared_ptr<NWPatternpadTheme> theme) {
    // A null theme falls back to the dark theme, so theme_ is never empty; call this before
    // setup(), which reads the stacking order from the theme and hands it to the cells and the
    // overlay.
    theme_ = theme ? std::move(theme) : NWPatternpadTheme::darkTheme();
}

// ---- set-up ----

void NWPatternpadView::setup() {
    if (didSetup_) {
        ZLOG_WARN("Pattern pad set up a second time; keeping the first set-up");
        return;
    }
    didSetup_ = true;
    // One finger draws at a time, and the pad does not take touches at the same time as other
    // exclusive views.
    setMultipleTouchEnabled(false);
    setExclusiveTouch(true);
    // Subviews added later lie above earlier ones, so the order here decides whether lines are
    // drawn over or under the dots.
    if (theme_->linesUpperCircles()) {
        addCircles();
        addLinesOverlay();
    } else {
        addLinesOverlay();
        addCircles();
    }

    // The gesture targets need the pad as a shared owner; without one, the dots and the overlay
    // still exist but no recognizer is attached.
    auto self = weak_from_this().lock();
    if (!self) {
        ZLOG_ERROR("Pattern pad set up without an owner; it will not take gestures");
        return;
    }
    // Both recognizers share one action; gestured() tells them apart by type.
    auto action = [this](UIKit::UIGestureRecognizer& recognizer) { gestured(recognizer); };
    panRecognizer_ = std::make_shared<UIKit::UIPanGestureRecognizer>();
    panRecognizer_->addTarget(self, action);
    addGestureRecognizer(panRecognizer_);
    tapRecognizer_ = std::make_shared<UIKit::UITapGestureRecognizer>();
    tapRecognizer_->addTarget(self, action);
    addGestureRecognizer(tapRecognizer_);
}

void NWPatternpadView::addCircles() {
    // Bounds may still be zero here, which gives radius 0 until the next layout pass places the
    // cells.
    const Geometry g = geometryForSize(bounds().size, paddingLeftRatio_, paddingRightRatio_, paddingTop_,
                                       paddingBottom_);
    for (std::size_t i = 0; i < kCellCount; ++i) {
        auto cell = NWCircleCell::initWithRadiusTheme(g.radius, theme_);
        // A cell's code equals its index in cells_; placeCells, middleCellsBetweenAndAnother and
        // animationTick all index cells_ by code.
        cell->setCode(static_cast<std::int64_t>(i));
        cell->setAccessibilityIdentifier(kDotIdentifierPrefix + std::to_string(i));
        cell->setCellInvisible(patternInvisible_);
        cell->setCenter(g.centers[i]);
        // Cells and the overlay ignore touches, so touches reach the pad's own recognizers.
        cell->setUserInteractionEnabled(false);
        addSubview(cell);
        cells_.push_back(cell);
    }
}

void NWPatternpadView::addLinesOverlay() {
    const UIKit::CGRect b = bounds();
    overlay_ = NWPatternLinesOverlay::initWithFrameTheme(UIKit::CGRectMake(0, 0, b.width(), b.height()), theme_);
    overlay_->setLinesInvisible(patternInvisible_);
    overlay_->setUserInteractionEnabled(false);
    addSubview(overlay_);
}

// ---- layout ----

void NWPatternpadView::layoutSubviews() {
    placeCells();
    if (overlay_) {
        const UIKit::CGRect b = bounds();
        const UIKit::CGRect full = UIKit::CGRectMake(0, 0, b.width(), b.height());
        // The overlay is resized and redrawn only when its frame actually changed.
        if (overlay_->frame() != full) {
            overlay_->setFrame(full);
            overlay_->setNeedsDisplay();
        }
    }
}

void NWPatternpadView::placeCells() {
    // Before setup() there are no cells and nothing to place.
    if (cells_.empty()) return;
    const Geometry g = geometryForSize(bounds().size, paddingLeftRatio_, paddingRightRatio_, paddingTop_,
                                       paddingBottom_);
    bool moved = false;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const auto& cell = cells_[i];
        // moved records whether any dot changed size or position; only then are the lines rebuilt.
        if (cell->radius() != g.radius || cell->center() != g.centers[i]) moved = true;
        cell->setRadius(g.radius);
        cell->setCenter(g.centers[i]);
    }
    if (!moved || !overlay_) return;
    // The drawn lines follow their dots.
    std::vector<NWPatternLine> lines;
    lines.reserve(finalLineCodes_.size());
    // Lines are kept as code pairs rather than points, so they can be rebuilt from the dots' new
    // centres.
    for (const auto& [from, to] : finalLineCodes_) {
        lines.emplace_back(cells_[static_cast<std::size_t>(from)]->center(),
                           cells_[static_cast<std::size_t>(to)]->center());
    }
    overlay_->setFinalLines(std::move(lines));
    if (auto temp = overlay_->tempLine(); temp && !highlightedCells_.empty()) {
        // The in-progress line is re-anchored at the last highlighted dot; its free end keeps the
        // old finger position until the next pan event.
        temp->setFromPoint(highlightedCells_.back()->center());
        overlay_->setTempLine(temp);
    }
    overlay_->setNeedsDisplay();
}

// ---- drawing state ----

void NWPatternpadView::appendHighlighted(const std::shared_ptr<NWCircleCell>& cell) {
    cell->highlightCell();
    highlightedCells_.push_back(cell);
}

void NWPatternpadView::addFinalLine(const NWCircleCell& from, const NWCircleCell& to) {
    finalLineCodes_.emplace_back(from.code(), to.code());
    if (overlay_) overlay_->addFinalLine(NWPatternLine(from.center(), to.center()));
}

void NWPatternpadView::redrawOverlay() {
    if (overlay_) overlay_->setNeedsDisplay();
}

void NWPatternpadView::resetPattern() {
    for (const auto& cell : cells_) cell->reset();
    if (overlay_) overlay_->reset();
    redrawOverlay();
    highlightedCells_.clear();
    finalLineCodes_.clear();
    isInErrorState_ = false;
    // This also cancels a pending reset scheduled by showErrorState.
    Foundation::RunLoop::main().cancelPreviousPerformRequests(this);
}

void NWPatternpadView::showErrorState() {
    isInErrorState_ = true;
    for (const auto& cell : highlightedCells_) cell->showErrorCell();
    if (overlay_) overlay_->setIsInErrorState(true);
    redrawOverlay();
    auto self = sharedAs<NWPatternpadView>();
    if (!self) {
        ZLOG_ERROR("Pattern pad without an owner cannot schedule the end of its error look");
        return;
    }
    // The closure holds the pad until the delay ends; a touch in the error state resets at once,
    // and resetPattern cancels this request.
    Foundation::RunLoop::main().performAfterDelay(this, kErrorStateDuration, [self] { self->resetPattern(); });
}

std::optional<std::string> NWPatternpadView::genPatternCode() const {
    if (highlightedCells_.empty()) return std::nullopt;
    std::string code;
    // Codes are joined in decimal with no separator, e.g. dots 0, 4, 8 give "048"; an empty
    // pattern gives nullopt.
    for (const auto& cell : highlightedCells_) code += std::to_string(cell->code());
    return code;
}

// ---- touches ----

void NWPatternpadView::gestured(UIKit::UIGestureRecognizer& recognizer) {
    if (!enabled_) return;
    auto hold = sharedAs<NWPatternpadView>();  // a delegate may drop the pad while it is told
    const UIKit::CGPoint location = recognizer.locationInView(this);

    if (dynamic_cast<UIKit::UIPanGestureRecognizer*>(&recognizer)) {
        if (isInErrorState_) resetPattern();
        // Every pan state other than Ended, including the first event, extends the pattern.
        if (recognizer.state() != UIKit::UIGestureRecognizerState::Ended) {
            handlePanAtPoint(location);
            return;
        }
        // A pan that ended without reaching any dot clears any stray temp line and reports
        // nothing.
        if (highlightedCells_.empty()) {
            resetPattern();
            return;
        }
        if (overlay_) overlay_->setTempLine(std::nullopt);
        redrawOverlay();
        if (auto d = delegate()) d->didDrawWithCode(genPatternCode());
        return;
    }

    if (dynamic_cast<UIKit::UITapGestureRecognizer*>(&recognizer)) {
        if (isInErrorState_) resetPattern();
        // A tap adds at most one dot and draws no line to the previous one; each tap reports the
        // whole code so far, which is nullopt if nothing is highlighted.
        if (auto cell = targetCellForPoint(location)) appendHighlighted(cell);
        if (overlay_) overlay_->setTempLine(std::nullopt);
        redrawOverlay();
        if (auto d = delegate()) d->didDrawWithCode(genPatternCode());
    }
}

std::shared_ptr<NWCircleCell> NWPatternpadView::targetCellForPoint(UIKit::CGPoint point) const {
    // Once any dot is highlighted, the hit area shrinks by 10 % on each side, e.g. a 60-point
    // frame becomes a 48-point square, so a drag that only grazes a dot does not catch it.
    const bool drawing = std::any_of(cells_.begin(), cells_.end(), [](const auto& c) { return c->highlighted(); });
    for (const auto& view : subviews()) {
        auto cell = std::dynamic_pointer_cast<NWCircleCell>(view);
        if (!cell) continue;
        UIKit::CGRect area = cell->frame();
        if (drawing) area = area.insetBy(area.width() * kHitAreaShrink, area.height() * kHitAreaShrink);
        if (!area.contains(point)) continue;
        // The first cell whose area contains the point decides: an already highlighted dot yields
        // nullptr rather than a search further on.
        return cell->highlighted() ? nullptr : cell;
    }
    return nullptr;
}

void NWPatternpadView::handlePanAtPoint(UIKit::CGPoint point) {
    std::shared_ptr<NWCircleCell> last = highlightedCells_.empty() ? nullptr : highlightedCells_.back();
    std::shared_ptr<NWCircleCell> target = targetCellForPoint(point);
    // With no dot yet and none under the finger, nothing happens; the first dot is highlighted
    // without a line; between dots, the temp line follows the finger from the last dot.
    if (!last && !target) return;
    if (!last) {
        appendHighlighted(target);
        return;
    }
    if (!target) {
        if (overlay_) overlay_->setTempLine(NWPatternLine(last->center(), point));
        redrawOverlay();
        return;
    }
    std::shared_ptr<NWCircleCell> previous = last;
    for (const auto& middle : middleCellsBetweenAndAnother(*last, *target)) {
        appendHighlighted(middle);
        addFinalLine(*previous, *middle);
        previous = middle;
    }
    appendHighlighted(target);
    addFinalLine(*previous, *target);
    if (overlay_) overlay_->setTempLine(std::nullopt);
    redrawOverlay();
}

std::vector<std::int64_t> NWPatternpadView::middleCodesBetween(std::int64_t a, std::int64_t b) {
    std::vector<std::int64_t> codes;
    // Out-of-range or equal codes give no middle dots.
    if (!isDotIndex(a) || !isDotIndex(b) || a == b) return codes;
    const auto columns = static_cast<std::int64_t>(kColumns);
    const std::int64_t rowA = a / columns, columnA = a % columns;
    const std::int64_t rowB = b / columns, columnB = b % columns;
    const std::int64_t rowDistance = std::llabs(rowB - rowA);
    const std::int64_t columnDistance = std::llabs(columnB - columnA);
    std::int64_t step = 0;
    // Codes are row-major; only straight vertical, horizontal or diagonal jumps of at least two
    // rows or columns have middle dots, and any other move returns empty.
    if (columnA == columnB && rowDistance >= 2) {
        step = columns;
    } else if (rowA == rowB && columnDistance >= 2) {
        step = 1;
    } else if (columnDistance == rowDistance && columnDistance >= 2) {
        const bool sameDirection = (rowB - rowA) * (columnB - columnA) > 0;
        // Down-right and up-left diagonals step by columns + 1, down-left and up-right ones by
        // columns − 1; with three columns, 2 to 6 has a row delta of +2 and a column delta of −2,
        // so the step is 2 and the result is [4].
        step = sameDirection ? columns + 1 : columns - 1;
    }
    if (step == 0) return codes;
    if (b < a) step = -step;
    // b lies a whole number of steps from a on the chosen line, so the loop stops exactly at b.
    for (std::int64_t i = a + step; i != b; i += step) codes.push_back(i);
    return codes;
}

std::vector<std::shared_ptr<NWCircleCell>> NWPatternpadView::middleCellsBetweenAndAnother(
    const NWCircleCell& a, const NWCircleCell& b) const {
    std::vector<std::shared_ptr<NWCircleCell>> middle;
    for (std::int64_t code : middleCodesBetween(a.code(), b.code())) {
        // Middle codes past cells_ (e.g. before setup) are ignored; middle dots already
        // highlighted are skipped, so no dot enters the pattern twice and the line passes over it.
        if (static_cast<std::size_t>(code) >= cells_.size()) continue;
        const auto& cell = cells_[static_cast<std::size_t>(code)];
        if (!cell->highlighted()) middle.push_back(cell);
    }
    return middle;
}

// ---- demonstration ----

void NWPatternpadView::animatePatternWithCodesRepeat(std::vector<std::int64_t> codes, bool repeat) {
    // Any earlier demonstration and any drawn pattern are cleared first.
    stopAnimation();
    resetPattern();
    patternCodesToAnimate_ = std::move(codes);
    repeatAnimation_ = repeat;
    indexOfPatternCodesAnimating_ = 0;
    auto self = sharedAs<NWPatternpadView>();
    if (!self) {
        ZLOG_ERROR("Pattern pad without an owner cannot run a demonstration");
        return;
    }
    // The timer holds the pad until the demonstration is stopped.
    animatePatternTimer_ = Foundation::RunLoop::main().scheduleTimer(
        kAnimationInterval, true, [self](Foundation::Timer&) { self->animationTick(); });
}

void NWPatternpadView::stopAnimation() {
    if (!animatePatternTimer_) return;
    // The member is emptied before invalidate, so a later call finds no timer and returns early.
    auto timer = std::move(animatePatternTimer_);
    animatePatternTimer_.reset();
    timer->invalidate();
}

void NWPatternpadView::animationTick() {
    auto hold = sharedAs<NWPatternpadView>();
    // Entries that name no dot are passed over.
    while (indexOfPatternCodesAnimating_ < patternCodesToAnimate_.size() &&
           !isDotIndex(patternCodesToAnimate_[indexOfPatternCodesAnimating_])) {
        ZLOG_WARN("Pattern demonstration skips {}, which is not a dot",
                  patternCodesToAnimate_[indexOfPatternCodesAnimating_]);
        ++indexOfPatternCodesAnimating_;
        // If skipped entries run to the end, this tick does nothing more and the next tick
        // finishes the sequence; e.g. {0, 12} with 9 dots: tick 1 goes to 0, tick 2 skips 12, tick
        // 3 finishes.
        if (indexOfPatternCodesAnimating_ >= patternCodesToAnimate_.size()) return;
    }
    // An empty list finishes on the first tick.
    if (indexOfPatternCodesAnimating_ >= patternCodesToAnimate_.size()) {
        // Repeating clears the pad and restarts from the first code on the next tick;
        // animateDidFinish is sent after every completed pass, whether or not it repeats.
        if (repeatAnimation_) {
            resetPattern();
            indexOfPatternCodesAnimating_ = 0;
        } else {
            stopAnimation();
        }
        if (auto d = delegate(); d && d->respondsToAnimateDidFinish()) d->animateDidFinish();
        return;
    }
    const auto code = static_cast<std::size_t>(patternCodesToAnimate_[indexOfPatternCodesAnimating_]);
    // Each step goes through handlePanAtPoint like a drag but not through gestured(), so enabled_
    // does not stop it and didDrawWithCode is not sent.
    if (code < cells_.size()) handlePanAtPoint(cells_[code]->center());
    ++indexOfPatternCodesAnimating_;
}

void NWPatternpadView::describeState(std::vector<std::string>& flags) const {
    // Only the disabled state adds a flag; an enabled pad adds nothing.
    if (!enabled_) flags.emplace_back(kFlagDisabled);
}

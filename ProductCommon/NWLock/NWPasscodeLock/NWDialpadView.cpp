/*
 * Lays out ten round keys, three rows of three plus one alone in the middle of a fourth row, and
 * can shuffle which digit sits in which slot. setup builds the keys with the current theme and
 * order, then placeCells positions them; later padding or size changes re-place the same keys
 * through layoutSubviews without rebuilding them. A single touch is tracked: its start on a key
 * highlights the key and reports its code to the delegate, and moving off the key or ending the
 * touch releases it. currentCell_ is weak, so a removed key is simply forgotten.
 */
#include "ProductCommon/NWLock/NWPasscodeLock/NWDialpadView.h"

#include <algorithm>
#include <numeric>
#include <random>

#include "Platform/UIKit/UITouch.h"

namespace {
// Layout: the key radius fits 7 radii across and 9 down; the row spacing is at most
// 0.8 of the column spacing.
constexpr double kRadiiAcross = 7;
constexpr double kRadiiDown = 9;
constexpr double kRowSpacingLimit = 0.8;
constexpr std::size_t kColumns = 3;
constexpr std::size_t kLastSlot = 9;     // alone in the fourth row...
constexpr std::size_t kLastSlotColumn = 1;  // ...in the middle
constexpr unsigned kTagCount = 10;       // shuffle tags are 0..9
constexpr const char* kFlagDisabled = "disabled";  // state word in tree dumps
}  // namespace

// Keys touch the left and right paddings with gaps of 2q between them. The four rows take 8r + 6v
// and are centred in the full height, so top and bottom paddings shrink the keys but do not shift
// them. Example: 320 × 400 with no padding gives r = 44.44, q = 13.33 and v = 7.41, so column x =
// 44.44, 160, 275.56 and row 0 y = 44.44.
NWDialpadView::KeyPlacement NWDialpadView::placementForSlot(std::size_t slot, const UIKit::CGRect& bounds,
                                                          double paddingLeft, double paddingRight,
                                                          double paddingTop, double paddingBottom) {
    const double W = bounds.width();
    const double H = bounds.height();
    const double w = W - paddingLeft - paddingRight;
    const double h = H - paddingTop - paddingBottom;
    const double r = std::max(0.0, std::min(w / kRadiiAcross, h / kRadiiDown));
    const double q = (w - 6 * r) / 4;
    const double v = std::min((h - 8 * r) / 6, kRowSpacingLimit * q);
    const double top = (H - 8 * r - 6 * v) / 2;
    const std::size_t row = slot / kColumns;
    // Slot 9 lands in row 3, column 1.
    const std::size_t column = slot == kLastSlot ? kLastSlotColumn : slot % kColumns;
    KeyPlacement placement;
    placement.radius = r;
    placement.center.x = paddingLeft + r + 2 * (r + q) * static_cast<double>(column);
    placement.center.y = top + r + 2 * (r + v) * static_cast<double>(row);
    return placement;
}

NWDialpadView::NWDialpadView() : NWDialpadView(UIKit::CGRectZero) {}

// A pad starts with a fresh dark theme.
NWDialpadView::NWDialpadView(const UIKit::CGRect& frame) : UIView(frame), theme_(NWDialpadTheme::darkTheme()) {
    cells_.reserve(kKeyCount);
}

void NWDialpadView::setPaddingLeft(double v) {
    paddingLeft_ = v;
    // Only a layout is requested; layoutSubviews re-places the existing keys with the new radius
    // and centres.
    setNeedsLayout();
}
void NWDialpadView::setPaddingRight(double v) {
    paddingRight_ = v;
    setNeedsLayout();
}
void NWDialpadView::setPaddingTop(double v) {
    paddingTop_ = v;
    setNeedsLayout();
}
void NWDialpadView::setPaddingBottom(double v) {
    paddingBottom_ = v;
    setNeedsLayout();
}

void NWDialpadView::setTheme(std::shared_ptr<NWDialpadTheme> theme) {
    // Null falls back to a new dark theme. Keys already built keep their old colours until setup
    // runs again.
    theme_ = theme ? std::move(theme) : NWDialpadTheme::darkTheme();
}

unsigned NWDialpadView::randomTag() {
    // Each pad's order comes from the system's secure source (getrandom), so that no
    // two processes or screens share a sequence.
    static std::random_device source;
    // Draws are uniform over 0 to 9, one per slot.
    std::uniform_int_distribution<unsigned> tag(0, kTagCount - 1);
    return tag(source);
}

std::vector<std::size_t> NWDialpadView::shuffledOrder(const std::function<unsigned()>& draw) {
    std::vector<std::pair<unsigned, std::size_t>> tagged;
    tagged.reserve(kKeyCount);
    // The modulo keeps any draw, including one from a test's draw function, within 0 to 9.
    for (std::size_t slot = 0; slot < kKeyCount; ++slot) tagged.emplace_back(draw() % kTagCount, slot);
    // The sort is stable, so slots with equal tags keep their slot order. Example: tags 2, 0, 1
    // for slots 0 to 2 and 9 for the rest give the order 1, 2, 0, 3, …, 9.
    std::stable_sort(tagged.begin(), tagged.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> order;
    order.reserve(kKeyCount);
    for (const auto& entry : tagged) order.push_back(entry.second);
    return order;
}

void NWDialpadView::setup() {
    // The pressed key is released and the old keys are removed before rebuilding, so setup may run
    // repeatedly.
    releaseCurrentCell();
    for (const auto& cell : cells_) cell->removeFromSuperview();
    cells_.clear();
    setMultipleTouchEnabled(false);
    setExclusiveTouch(true);

    // The radius does not depend on the slot, so slot 0 gives the radius for every key.
    const double radius =
        placementForSlot(0, bounds(), paddingLeft_, paddingRight_, paddingTop_, paddingBottom_).radius;
    std::vector<std::shared_ptr<NWNumberCell>> made;
    made.reserve(kKeyCount);
    for (std::size_t slot = 0; slot < kKeyCount; ++slot) {
        std::optional<std::string> letters;
        // A null letters entry yields a key with no letters line.
        if (kBaseLetters[slot]) letters = kBaseLetters[slot];
        auto cell = NWNumberCell::initWithRadiusTitleSubTitleTheme(radius, kBaseDigits[slot], letters, theme_);
        // The code is the key's digit, so what the delegate receives follows the key wherever
        // shuffling puts it.
        cell->setCode(kBaseDigits[slot]);
        made.push_back(std::move(cell));
    }
    if (randomNumbers_) {
        // cells_[slot] takes made[order[slot]], so the digit built for slot `from` is shown at
        // slot.
        for (std::size_t from : shuffledOrder(randomTag)) cells_.push_back(made[from]);
    } else {
        cells_ = std::move(made);
    }
    placeCells();
    for (const auto& cell : cells_) addSubview(cell);
}

void NWDialpadView::placeCells() {
    for (std::size_t slot = 0; slot < cells_.size(); ++slot) {
        const KeyPlacement placement =
            placementForSlot(slot, bounds(), paddingLeft_, paddingRight_, paddingTop_, paddingBottom_);
        cells_[slot]->setRadius(placement.radius);
        cells_[slot]->setCenter(placement.center);
    }
}

void NWDialpadView::layoutSubviews() {
    UIView::layoutSubviews();
    placeCells();
}

void NWDialpadView::releaseCurrentCell() {
    if (auto cell = currentCell_.lock()) cell->unhighlightCell();
    currentCell_.reset();
}

void NWDialpadView::touchesBegan(const UIKit::UITouchSet& touches, UIKit::UIEvent* event) {
    // Only the start of a touch is refused; a key pressed before disabling is still released by
    // the move or end handlers.
    if (!enabled_) return;
    auto touch = UIKit::anyObject(touches);
    if (!touch) return;
    touchBeganOnCell_ = false;
    // A key still pressed by an earlier touch is released first.
    releaseCurrentCell();
    const UIKit::CGPoint location = touch->locationInView(this);
    auto cell = std::dynamic_pointer_cast<NWNumberCell>(hitTest(location, event));
    // The hit must be one of this pad's current keys, not just any NWNumberCell.
    if (!cell || std::find(cells_.begin(), cells_.end(), cell) == cells_.end()) return;
    touchBeganOnCell_ = true;
    currentCell_ = cell;
    cell->highlightCell();
    // The digit is reported on touch down, not on lift.
    if (auto delegate = delegate_.lock()) delegate->didDialWithCode(cell->code());
}

void NWDialpadView::touchesMoved(const UIKit::UITouchSet& touches, UIKit::UIEvent* event) {
    (void)event;
    auto cell = currentCell_.lock();
    auto touch = UIKit::anyObject(touches);
    if (!cell || !touchBeganOnCell_ || !touch) return;
    // Leaving the key's frame releases it for good; coming back during the same touch does not
    // press it again, because currentCell_ is already cleared.
    if (!cell->frame().contains(touch->locationInView(this))) releaseCurrentCell();
}

void NWDialpadView::touchesEnded(const UIKit::UITouchSet& touches, UIKit::UIEvent* event) {
    (void)touches;
    (void)event;
    releaseCurrentCell();
    touchBeganOnCell_ = false;
}

void NWDialpadView::touchesCancelled(const UIKit::UITouchSet& touches, UIKit::UIEvent* event) {
    // The system took the touch away (an alert, a system gesture): release the key as
    // a lifted finger does, so that no key stays pressed or current.
    (void)touches;
    (void)event;
    releaseCurrentCell();
    touchBeganOnCell_ = false;
}

void NWDialpadView::describeState(std::vector<std::string>& flags) const {
    // Only a disabled pad adds a flag; an enabled one adds nothing.
    if (!enabled_) flags.emplace_back(kFlagDisabled);
}

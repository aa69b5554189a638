/*
 * Builds and restyles one pattern-pad dot. The constructor clamps the radius to zero or more, uses
 * the dark theme when none is given, and adds two sublayers: the fill disc first, then the centre
 * dot. layoutLayers sizes both layers and centres them at (r, r). highlightCell, showErrorCell and
 * reset each record currentState_, recolour both layers through setLayerColors and ask for a
 * redraw, so drawRect strokes the ring in the matching border colour. The invisible flag
 * suppresses the highlight look in highlightCell, drawRect and describeState, but it never
 * suppresses the error look.
 */
#include "ProductCommon/NWLock/NWPatternLock/NWCircleCell.h"

#include <algorithm>

#include "Platform/UIKit/CATransaction.h"
#include "Platform/UIKit/CGContext.h"

namespace {
// State words in tree dumps.
constexpr const char* kFlagHighlighted = "highlighted";
constexpr const char* kFlagError = "error";
}  // namespace

std::shared_ptr<NWCircleCell> NWCircleCell::initWithRadiusTheme(double radius,
                                                                std::shared_ptr<NWPatternpadTheme> theme) {
    return std::make_shared<NWCircleCell>(radius, std::move(theme));
}

NWCircleCell::NWCircleCell(double radius, std::shared_ptr<NWPatternpadTheme> theme)
    : UIView(UIKit::CGRectMake(0, 0, 2 * std::max(0.0, radius), 2 * std::max(0.0, radius))),
      radius_(std::max(0.0, radius)),
      theme_(theme ? std::move(theme) : NWPatternpadTheme::darkTheme()) {
    setHidden(false);
    setBackgroundColor(UIKit::UIColor::clearColor());
    setOpaque(false);
    setExclusiveTouch(true);
    setupLayers();
}

void NWCircleCell::setupLayers() {
    circleLayer_ = UIKit::CALayer::layer();
    circleLayer_->setBackgroundColor(theme_->cellCircleFillColor());
    layer()->addSublayer(circleLayer_);

    dotLayer_ = UIKit::CALayer::layer();
    dotLayer_->setBackgroundColor(theme_->cellCircleDotColor());
    layer()->addSublayer(dotLayer_);

    layoutLayers();
}

// The fill disc is the square inside the ring. For r = 30 and a border of 2 its side is 2 x (30 -
// 2) = 56, and it is never below 0. The dot's radius is r times the theme's ratio, so a ratio of
// 0.2 gives 6 and a 12-point square. Both layers are centred on (r, r), the middle of the view's
// square.
void NWCircleCell::layoutLayers() {
    const double r = radius_;
    const double w = theme_->cellCircleBorderWidth();
    const double fillSide = std::max(0.0, 2 * (r - w));
    const double dotRadius = r * theme_->cellCircleDotSizeRatio();
    // Implicit actions are turned off inside the transaction, so the new sizes and positions take
    // effect at once instead of animating.
    UIKit::CATransaction::begin();
    UIKit::CATransaction::setDisableActions(true);
    circleLayer_->setBounds(UIKit::CGRectMake(0, 0, fillSide, fillSide));
    circleLayer_->setCornerRadius(r);
    circleLayer_->setPosition({r, r});
    dotLayer_->setBounds(UIKit::CGRectMake(0, 0, 2 * dotRadius, 2 * dotRadius));
    dotLayer_->setCornerRadius(dotRadius);
    dotLayer_->setPosition({r, r});
    UIKit::CATransaction::commit();
}

void NWCircleCell::setRadius(double radius) {
    radius = std::max(0.0, radius);
    // The comparison runs after clamping, so any negative input on a dot whose radius is already 0
    // returns here.
    if (radius == radius_) return;
    radius_ = radius;
    const UIKit::CGRect b = bounds();
    // Keeps the bounds origin and changes only the size; the layers are then laid out again and
    // the ring redrawn for the new size.
    setBounds(UIKit::CGRectMake(b.origin.x, b.origin.y, 2 * radius, 2 * radius));
    layoutLayers();
    setNeedsDisplay();
}

void NWCircleCell::setLayerColors(const UIKit::UIColor& fill, const UIKit::UIColor& dot, bool animated) {
    UIKit::CATransaction::begin();
    // With animated false, implicit actions are off and the colours change at once; with true, the
    // layers' implicit colour animation runs.
    UIKit::CATransaction::setDisableActions(!animated);
    circleLayer_->setBackgroundColor(fill);
    dotLayer_->setBackgroundColor(dot);
    UIKit::CATransaction::commit();
}

void NWCircleCell::highlightCell() {
    currentState_ = StateHighlighted;
    // The state is recorded even on an invisible dot, so describeState and drawRect can test it,
    // but the layers keep their normal colours.
    if (cellInvisible_) return;
    setLayerColors(theme_->cellCircleHighlightFillColor(), theme_->cellCircleHighlightDotColor(), false);
    setNeedsDisplay();
}

void NWCircleCell::showErrorCell() {
    currentState_ = StateError;
    // Unlike highlightCell there is no invisible check, so the error colours show on every dot.
    setLayerColors(theme_->cellCircleErrorFillColor(), theme_->cellCircleErrorDotColor(), false);
    setNeedsDisplay();
}

void NWCircleCell::reset() {
    currentState_ = StateNormal;
    // The way back to rest may fade (the layers' default implicit animation).
    setLayerColors(theme_->cellCircleFillColor(), theme_->cellCircleDotColor(), true);
    setNeedsDisplay();
}

void NWCircleCell::drawRect(const UIKit::CGRect& rect) {
    (void)rect;
    UIKit::CGContext* context = UIKit::UIGraphicsGetCurrentContext();
    if (!context) return;
    const double w = theme_->cellCircleBorderWidth();
    // The normal border colour is the default. The highlight border applies only to a highlighted
    // dot that is not invisible, and the error border applies in the error state.
    const UIKit::UIColor* color = &theme_->cellCircleBorderColor();
    if (currentState_ == StateHighlighted && !cellInvisible_) color = &theme_->cellCircleHighlightBorderColor();
    if (currentState_ == StateError) color = &theme_->cellCircleErrorBorderColor();
    context->saveGState();
    context->setStrokeColor(*color);
    context->setLineWidth(w);
    // Insetting by the full border width keeps the stroke, which is centred on the ellipse's path,
    // inside the view's bounds.
    context->strokeEllipseInRect(bounds().insetBy(w, w));
    context->restoreGState();
}

void NWCircleCell::describeState(std::vector<std::string>& flags) const {
    if (currentState_ == StateHighlighted && !cellInvisible_) flags.emplace_back(kFlagHighlighted);
    if (currentState_ == StateError) flags.emplace_back(kFlagError);
}

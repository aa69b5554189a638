/*
 * Draws one dial-pad key. The constructor sizes the view 2r square, builds a fill layer, a digit
 * layer and an optional letters layer, then places them in fractions of the radius. drawRect
 * strokes the ring. highlightCell switches to pressed colours at once and fades the fill in.
 * unhighlightCell queues a fade-out behind that fade-in, and animationDidStart restores the rest
 * colours when the fade-out begins. showingHighlight_ records which look is set, for the state
 * dump.
 */
#include "ProductCommon/NWLock/NWPasscodeLock/NWNumberCell.h"

#include "Platform/Foundation/Device.h"
#include "Platform/UIKit/CATransaction.h"
#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UIScreen.h"

namespace {
// Positions and sizes as fractions of the radius, in the key's own coordinates.
constexpr double kTitleHeight = 1.0;           // the digit's layer is 2r by r
// With r = 30 and a letters line, the digit layer (height 30) is centred at y 21 and spans 6..36,
// and the letters span 38.4..46.2 around 42.3. Without letters, the digit is centred at 25.8.
constexpr double kTitleCenterY = 0.5 + 0.2;    // with a letters line
constexpr double kTitleCenterYAlone = 0.5 + 0.36;  // without one ("0"): lower
constexpr double kSubTitleHeight = 0.26;       // the letters' layer is 2r by 0.26r, font 0.26r
constexpr double kSubTitleCenterY = 1.28 + 0.13;
constexpr const char* kFlagHighlighted = "highlighted";  // state word in tree dumps

bool isIOS7OrLater() {
    return Foundation::Device::current().foundationVersion > Foundation::Device::kFoundationVersionIOS6;
}

// Falls back to 1.0 when there is no main screen, so the text layers still get a scale.
double screenScale() {
    auto screen = UIKit::UIScreen::mainScreen();
    return screen ? screen->scale() : 1.0;
}
}  // namespace

std::shared_ptr<NWNumberCell> NWNumberCell::initWithRadiusTitleSubTitleTheme(double radius, std::string title,
                                                                             std::optional<std::string> subTitle,
                                                                             std::shared_ptr<NWDialpadTheme> theme) {
    return std::make_shared<NWNumberCell>(radius, std::move(title), std::move(subTitle), std::move(theme));
}

// A null theme falls back to a new dark theme. Exclusive touch keeps the key from sharing a touch
// with other views.
NWNumberCell::NWNumberCell(double radius, std::string title, std::optional<std::string> subTitle,
                           std::shared_ptr<NWDialpadTheme> theme)
    : UIView(UIKit::CGRectMake(0, 0, 2 * radius, 2 * radius)),
      radius_(radius),
      title_(std::move(title)),
      subTitle_(std::move(subTitle)),
      theme_(theme ? std::move(theme) : NWDialpadTheme::darkTheme()) {
    setBackgroundColor(UIKit::UIColor::clearColor());
    setOpaque(false);
    setExclusiveTouch(true);
    // Layers are built before layout because layoutLayers dereferences them.
    buildLayers();
    layoutLayers();
}

void NWNumberCell::buildLayers() {
    const double scale = screenScale();

    circleLayer_ = UIKit::CALayer::layer();
    circleLayer_->setBackgroundColor(UIKit::UIColor::clearColor());
    layer()->addSublayer(circleLayer_);

    titleLayer_ = UIKit::CATextLayer::layer();
    titleLayer_->setString(title_);
    titleLayer_->setAlignmentMode(UIKit::kCAAlignmentCenter);
    titleLayer_->setFontName(isIOS7OrLater() ? kTitleFontName : kTitleFontNameIOS6);
    titleLayer_->setForegroundColor(theme_->cellTitleColor());
    titleLayer_->setContentsScale(scale);
    layer()->addSublayer(titleLayer_);

    // An engaged but empty subtitle still gets a layer and the higher digit position; only a
    // missing one drops both.
    if (subTitle_) {
        subTitleLayer_ = UIKit::CATextLayer::layer();
        subTitleLayer_->setString(*subTitle_);
        subTitleLayer_->setAlignmentMode(UIKit::kCAAlignmentCenter);
        subTitleLayer_->setFontName(kSubTitleFontName);
        subTitleLayer_->setForegroundColor(theme_->cellSubTitleColor());
        subTitleLayer_->setContentsScale(scale);
        layer()->addSublayer(subTitleLayer_);
    }
}

// Actions are disabled so a resize snaps instead of animating. The fill circle sits inside the
// ring: its diameter is 2r less both ring widths, and it is centred at (r, r).
void NWNumberCell::layoutLayers() {
    const double r = radius_;
    UIKit::CATransaction::begin();
    UIKit::CATransaction::setDisableActions(true);

    const double diameter = 2 * r - 2 * kRingWidth;
    circleLayer_->setBounds(UIKit::CGRectMake(0, 0, diameter, diameter));
    circleLayer_->setCornerRadius(r - kRingWidth);
    circleLayer_->setPosition({r, r});

    titleLayer_->setBounds(UIKit::CGRectMake(0, 0, 2 * r, kTitleHeight * r));
    titleLayer_->setFontSize(r);
    titleLayer_->setPosition({r, (subTitle_ ? kTitleCenterY : kTitleCenterYAlone) * r});

    if (subTitleLayer_) {
        subTitleLayer_->setBounds(UIKit::CGRectMake(0, 0, 2 * r, kSubTitleHeight * r));
        subTitleLayer_->setFontSize(kSubTitleHeight * r);
        subTitleLayer_->setPosition({r, kSubTitleCenterY * r});
    }
    UIKit::CATransaction::commit();
}

// An equal radius returns early and skips relayout. The origin is kept, and the redisplay is
// needed because drawRect's ring depends on the bounds.
void NWNumberCell::setRadius(double radius) {
    if (radius == radius_) return;
    radius_ = radius;
    const UIKit::CGRect b = bounds();
    setBounds(UIKit::CGRectMake(b.origin.x, b.origin.y, 2 * radius, 2 * radius));
    layoutLayers();
    setNeedsDisplay();
}

void NWNumberCell::setTitle(std::string title) {
    title_ = std::move(title);
    titleLayer_->setString(title_);
}

void NWNumberCell::highlightCell() {
    // A release still waiting for the previous press's highlight time must not bring
    // the rest look back while this press lasts.
    circleLayer_->removeAnimationForKey(kUnhighlightAnimationKey);
    UIKit::CATransaction::begin();
    UIKit::CATransaction::setDisableActions(true);
    titleLayer_->setForegroundColor(theme_->cellTitleHighlightColor());
    if (subTitleLayer_) subTitleLayer_->setForegroundColor(theme_->cellSubTitleHighlightColor());
    circleLayer_->setBackgroundColor(theme_->cellCircleFillColor());
    UIKit::CATransaction::commit();
    showingHighlight_ = true;

    // The model fill was already set above, so once this fade-in ends the fill stays. Its key lets
    // unhighlightCell find it and wait for it.
    auto animation = UIKit::CABasicAnimation::animationWithKeyPath(kFillColorKeyPath);
    animation->setFromValue(UIKit::UIColor::clearColor());
    animation->setToValue(theme_->cellCircleFillColor());
    animation->setDuration(kHighlightDuration);
    circleLayer_->addAnimation(animation, kHighlightAnimationKey);
}

// The fade-out begins when the press's fade-in ends; with no fade-in left on the layer, it begins
// now. Model colours are not touched here, so the pressed look holds until the fade-out starts.
void NWNumberCell::unhighlightCell() {
    auto animation = UIKit::CABasicAnimation::animationWithKeyPath(kFillColorKeyPath);
    animation->setFromValue(theme_->cellCircleFillColor());
    animation->setToValue(UIKit::UIColor::clearColor());
    animation->setDuration(kUnhighlightDuration);
    animation->setDelegate(sharedAs<NWNumberCell>());
    animation->setValue(Foundation::Value(kUnhighlightAnimationKey), kAnimationNameKey);
    if (auto pressed = circleLayer_->animationForKey(kHighlightAnimationKey)) {
        animation->setBeginTime(pressed->beginTime() + pressed->duration());
    }
    circleLayer_->addAnimation(animation, kUnhighlightAnimationKey);
}

// Only the named fade-out restores the rest look. One removed by a new press never starts, so the
// press keeps its colours.
void NWNumberCell::animationDidStart(UIKit::CAAnimation& animation) {
    const Foundation::Value* name = animation.valueForKey(kAnimationNameKey);
    const std::string* text = name ? name->stringValue() : nullptr;
    if (text && *text == kUnhighlightAnimationKey) showRestColors();
}

// The model fill is set to clear at once; the running fade-out covers the change on screen.
void NWNumberCell::showRestColors() {
    UIKit::CATransaction::begin();
    UIKit::CATransaction::setDisableActions(true);
    titleLayer_->setForegroundColor(theme_->cellTitleColor());
    if (subTitleLayer_) subTitleLayer_->setForegroundColor(theme_->cellSubTitleColor());
    circleLayer_->setBackgroundColor(UIKit::UIColor::clearColor());
    UIKit::CATransaction::commit();
    showingHighlight_ = false;
}

// Insetting by the ring width keeps the whole stroke inside the bounds. Without a current context
// nothing is drawn.
void NWNumberCell::drawRect(const UIKit::CGRect& rect) {
    (void)rect;
    UIKit::CGContext* context = UIKit::UIGraphicsGetCurrentContext();
    if (!context) return;
    context->saveGState();
    context->setStrokeColor(theme_->cellCircleBorderColor());
    context->setLineWidth(kRingWidth);
    context->strokeEllipseInRect(bounds().insetBy(kRingWidth, kRingWidth));
    context->restoreGState();
}

// Adds a flag only while the pressed look is set.
void NWNumberCell::describeState(std::vector<std::string>& flags) const {
    if (showingHighlight_) flags.emplace_back(kFlagHighlighted);
}

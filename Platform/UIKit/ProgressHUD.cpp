/*
 * Shows a blocking overlay over a host view, with a rounded box that holds a spinner and an
 * optional label. build makes the parts, assemble attaches them the first time the overlay is
 * used, and layoutSubviews sizes the box around its content and centres it. show and hide fade the
 * alpha; hideGeneration_ lets a pending fade-out remove the overlay only if nothing happened after
 * it. The static helpers create, find and hide overlays among a host's direct subviews, and
 * drawActivitySpinner paints the spokes.
 */
#include "Platform/UIKit/ProgressHUD.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UIApplication.h"

namespace UIKit {

namespace {

constexpr const char* kLogNoHost = "A progress overlay needs a view to cover";
// The spokes run from this fraction of the radius to the rim; the faintest is drawn
// at kFaintestSpoke of the colour's alpha.
constexpr double kSpokeInnerRatio = 0.5;
// The stroke width as a fraction of the radius; it also pulls the outer end of each spoke inward,
// so the round cap stays inside the radius.
constexpr double kSpokeWidthRatio = 0.18;
constexpr double kFaintestSpoke = 0.25;

// The spinning wheel of the box.
class ActivityIndicator : public UIView {
public:
    explicit ActivityIndicator(const CGRect& frame) : UIView(frame) {}
    // The radius is half the smaller side, so the wheel fits the bounds; with no current context
    // nothing is drawn.
    void drawRect(const CGRect& rect) override {
        (void)rect;
        CGContext* context = UIGraphicsGetCurrentContext();
        if (!context) return;
        const CGRect b = bounds();
        ProgressHUD::drawActivitySpinner(*context, {b.midX(), b.midY()}, std::min(b.width(), b.height()) / 2,
                                         UIColor::whiteColor());
    }
};

}  // namespace

// Starts with a zero frame; showInView later gives it the host's bounds.
ProgressHUD::ProgressHUD() : ProgressHUD(CGRectZero) {}

ProgressHUD::ProgressHUD(const CGRect& frame) : UIView(frame) { build(); }

ProgressHUD::~ProgressHUD() = default;

void ProgressHUD::build() {
    setAccessibilityIdentifier(kIdentifier);
    setBackgroundColor(UIColor::clearColor());
    // Once sized to the host, the overlay grows and shrinks with it.
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The overlay takes every touch on its host, so nothing under it can be used.
    setUserInteractionEnabled(true);

    // Only a starting size; layoutSubviews sets the real frame.
    box_ = std::make_shared<UIView>(CGRectMake(0, 0, kMinimumBoxSize, kMinimumBoxSize));
    box_->setAccessibilityIdentifier(kBoxIdentifier);
    box_->setBackgroundColor(UIColor::colorWithWhite(kBoxWhite, kBoxAlpha));
    box_->layer()->setCornerRadius(kCornerRadius);
    box_->setClipsToBounds(true);

    indicator_ = std::make_shared<ActivityIndicator>(CGRectMake(0, 0, kIndicatorSize, kIndicatorSize));
    indicator_->setAccessibilityIdentifier(kIndicatorIdentifier);
    indicator_->setBackgroundColor(UIColor::clearColor());

    label_ = std::make_shared<UILabel>();
    label_->setFont(UIFont::boldSystemFontOfSize(kLabelFontSize));
    label_->setTextColor(UIColor::whiteColor());
    label_->setTextAlignment(NSTextAlignment::Center);
    label_->setBackgroundColor(UIColor::clearColor());
}

void ProgressHUD::assemble() {
    // Views made with std::make_shared only hold subviews once they are owned, so the
    // parts join the overlay on first use rather than in the constructor.
    if (box_->superview()) return;
    // The box's superview marks that assembly is done, so the calls from layoutSubviews,
    // showInView and show after the first do nothing.
    addSubview(box_);
    box_->addSubview(indicator_);
    box_->addSubview(label_);
}

// Empty text hides the label and shrinks the box to the spinner alone.
void ProgressHUD::setLabelText(std::string text) {
    labelText_ = std::move(text);
    label_->setText(labelText_);
    label_->setHidden(labelText_.empty());
    setNeedsLayout();
}

void ProgressHUD::layoutSubviews() {
    UIView::layoutSubviews();
    assemble();
    const CGRect b = bounds();
    // The label is measured against the host width less four margins: two keep the box off the
    // host's edges, and two pad the content inside the box.
    const CGSize textSize =
        labelText_.empty() ? CGSize{0, 0} : label_->sizeThatFits({std::max<CGFloat>(0, b.width() - 4 * kMargin), 0});
    CGFloat width = std::max(kIndicatorSize, textSize.width) + 2 * kMargin;
    CGFloat height = kIndicatorSize + 2 * kMargin + (labelText_.empty() ? 0 : kSpacing + textSize.height);
    width = std::max(width, kMinimumBoxSize);
    height = std::max(height, kMinimumBoxSize);
    // The width is capped at the host width less two margins, but never below kMinimumBoxSize; the
    // height is not capped.
    width = std::min(width, std::max<CGFloat>(kMinimumBoxSize, b.width() - 2 * kMargin));
    box_->setFrame(CGRectMake(std::round(b.midX() - width / 2), std::round(b.midY() - height / 2), width, height));

    const CGFloat contentHeight = kIndicatorSize + (labelText_.empty() ? 0 : kSpacing + textSize.height);
    // The spinner, the spacing and the label are centred together vertically, rounded to whole
    // points.
    const CGFloat top = std::round((height - contentHeight) / 2);
    indicator_->setFrame(CGRectMake(std::round((width - kIndicatorSize) / 2), top, kIndicatorSize, kIndicatorSize));
    // The label gets the box width less one margin, half on each side, which is a margin wider
    // than the text it measured.
    label_->setFrame(CGRectMake(kMargin / 2, top + kIndicatorSize + kSpacing, width - kMargin, textSize.height));
}

void ProgressHUD::showInView(const std::shared_ptr<UIView>& view, bool animated) {
    if (!view) {
        ZLOG_WARN(kLogNoHost);
        return;
    }
    // The overlay matches the host's bounds; the autoresizing mask keeps it matched afterwards.
    setFrame(view->bounds());
    view->addSubview(sharedAs<UIView>());
    assemble();
    show(animated);
}

void ProgressHUD::show(bool animated) {
    ++hideGeneration_;  // a fade that is still running no longer takes the overlay away
    // isShowing turns true at once, before any fade-in ends.
    showing_ = true;
    assemble();
    setHidden(false);
    if (animated) {
        setAlpha(0);
        UIView::animateWithDuration(kAnimationDuration, [this] { setAlpha(1); });
    } else {
        setAlpha(1);
    }
}

void ProgressHUD::hide(bool animated) {
    // A fading overlay counts as hidden at once, so HUDForView and hideHUDForView pass over it.
    showing_ = false;
    // Example: hide takes generation 3, then show bumps it to 4 before the fade ends; the
    // completion sees 4 ≠ 3 and leaves the overlay in place.
    const unsigned long generation = ++hideGeneration_;
    if (!animated) {
        setAlpha(0);
        removeFromSuperview();
        return;
    }
    // The completion holds only a weak pointer, so an overlay released meanwhile is skipped.
    std::weak_ptr<ProgressHUD> weakSelf = sharedAs<ProgressHUD>();
    UIView::animateWithDuration(kAnimationDuration, [this] { setAlpha(0); },
                                [weakSelf, generation](bool) {
                                    auto me = weakSelf.lock();
                                    if (me && me->hideGeneration_ == generation) me->removeFromSuperview();
                                });
}

// The text is set before showing, so the first layout already includes the label. A null host
// gives null.
std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(const std::shared_ptr<UIView>& view, std::string text,
                                                         bool animated) {
    if (!view) {
        ZLOG_WARN(kLogNoHost);
        return nullptr;
    }
    auto hud = std::make_shared<ProgressHUD>(view->bounds());
    hud->setLabelText(std::move(text));
    hud->showInView(view, animated);
    return hud;
}

// Hides every showing overlay among the view's direct subviews and reports whether there was any.
bool ProgressHUD::hideHUDForView(const std::shared_ptr<UIView>& view, bool animated) {
    if (!view) return false;
    bool hidden = false;
    // A copy: hiding without animation changes the subviews.
    const auto subviews = view->subviews();
    for (const auto& sub : subviews) {
        auto hud = std::dynamic_pointer_cast<ProgressHUD>(sub);
        if (hud && hud->isShowing()) {
            hud->hide(animated);
            hidden = true;
        }
    }
    return hidden;
}

std::shared_ptr<ProgressHUD> ProgressHUD::HUDForView(const std::shared_ptr<UIView>& view) {
    if (!view) return nullptr;
    const auto& subviews = view->subviews();
    // Searches from the end of the subview list, so the last-added showing overlay is returned.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        auto hud = std::dynamic_pointer_cast<ProgressHUD>(*it);
        if (hud && hud->isShowing()) return hud;
    }
    return nullptr;
}

void ProgressHUD::drawActivitySpinner(CGContext& context, CGPoint center, CGFloat radius, const UIColor& color) {
    // The graphics state is saved and restored, so the line width, cap and stroke colour do not
    // leak to the caller.
    if (radius <= 0) return;
    context.saveGState();
    context.setLineWidth(radius * kSpokeWidthRatio);
    context.setLineCap(CGLineCap::Round);
    for (int i = 0; i < kIndicatorSpokes; ++i) {
        // Spoke 0 points straight up (y grows downwards), and each next spoke turns clockwise by
        // 2π / kIndicatorSpokes.
        const double angle = 2 * std::numbers::pi * i / kIndicatorSpokes - std::numbers::pi / 2;
        // Spoke 0 gets the colour's full alpha, and each later one is fainter in equal steps; the
        // last gets kFaintestSpoke + 0.75 / kIndicatorSpokes of it.
        const double fade = kFaintestSpoke + (1 - kFaintestSpoke) * (kIndicatorSpokes - i) / kIndicatorSpokes;
        // For a radius of 20, the stroke is 3.6 wide, the spoke runs from 10 to 18.2, and its
        // round cap ends at 20.
        const double outer = radius - radius * kSpokeWidthRatio / 2;
        context.setStrokeColor(color.colorWithAlphaComponent(color.alpha() * fade));
        context.beginPath();
        context.moveToPoint({center.x + std::cos(angle) * radius * kSpokeInnerRatio,
                             center.y + std::sin(angle) * radius * kSpokeInnerRatio});
        context.addLineToPoint({center.x + std::cos(angle) * outer, center.y + std::sin(angle) * outer});
        context.strokePath();
    }
    context.restoreGState();
}

}  // namespace UIKit

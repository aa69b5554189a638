/*
 * Builds a success-style alert on top of UIAlertView. showSuccess fills in the title, message and
 * close button, then lets the base alert show itself. Only if that works does it add a check-mark
 * icon, a full-window control behind the alert that catches outside taps, and an optional timer
 * that closes the alert. layoutSubviews runs the base layout first, then shifts every other
 * subview down and grows the frame to make room for the icon. The tap and timer callbacks hold
 * only weak references, so they do nothing once the alert is gone.
 */
#include "Platform/UIKit/StyledAlertView.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UIBezierPath.h"
#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

namespace {

constexpr const char* kStyledIdentifier = "styledAlert";
// Stroke width as a fraction of the icon size: at 56 points the check mark's line is 4.48 points
// wide.
constexpr CGFloat kCheckLineWidthRatio = 0.08;

}  // namespace

StyledAlertView::StyledAlertView() { setAccessibilityIdentifier(kStyledIdentifier); }

std::shared_ptr<UIImage> StyledAlertView::checkmarkImage(const UIColor& color, CGFloat size) {
    // The context is not opaque, so the corners outside the circle stay transparent.
    UIGraphicsBeginImageContextWithOptions({size, size}, false, 0);
    CGContext* context = UIGraphicsGetCurrentContext();
    if (context) {
        context->setFillColor(color);
        context->fillEllipseInRect(CGRectMake(0, 0, size, size));
        context->setStrokeColor(UIColor::whiteColor());
        context->setLineWidth(size * kCheckLineWidthRatio);
        context->setLineCap(CGLineCap::Round);
        context->beginPath();
        // The check mark's points are fractions of the size; at 56 they are (15.68, 29.12),
        // (24.64, 38.08) and (40.88, 20.16).
        context->moveToPoint({size * 0.28, size * 0.52});
        context->addLineToPoint({size * 0.44, size * 0.68});
        context->addLineToPoint({size * 0.73, size * 0.36});
        context->strokePath();
    }
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

void StyledAlertView::showSuccess(const std::shared_ptr<UIViewController>& viewController, std::string title,
                                  std::string subTitle, std::string closeButtonTitle, double duration) {
    // A second call while the alert is on screen is ignored, so the first title and message stay.
    if (isVisible()) return;
    if (!viewController) ZLOG_DEBUG("Styled alert shown without a view controller; it covers the screen");
    setTitle(std::move(title));
    setMessage(std::move(subTitle));
    // The close button is added only when there are no buttons yet; on a later call the existing
    // buttons stay and closeButtonTitle is not used.
    if (numberOfButtons() == 0) setCancelButtonIndex(addButtonWithTitle(std::move(closeButtonTitle)));
    // Negative durations become 0, which means no timer is started.
    duration_ = duration > 0 ? duration : 0;
    show();
    // If the base show did not make the alert visible, no icon, outside control or timer is added.
    if (!isVisible()) return;

    // The message label is found by matching its text to the message, so an empty message changes
    // no alignment.
    for (const auto& sub : subviews()) {
        auto label = std::dynamic_pointer_cast<UILabel>(sub);
        if (label && label->text() == message() && !message().empty()) label->setTextAlignment(subTitleAlignment_);
    }
    iconView_ = std::make_shared<UIImageView>(checkmarkImage(iconTint_.value_or(defaultSuccessColor()), kIconSize));
    iconView_->setAccessibilityIdentifier(kIconIdentifier);
    addSubview(iconView_);

    // A weak reference keeps the outside control and the timer from holding the alert alive.
    std::weak_ptr<StyledAlertView> weakSelf = sharedAs<StyledAlertView>();
    if (auto window = alertWindow()) {
        // Takes the taps on the dimmed screen around the alert.
        auto outside = std::make_shared<UIControl>(window->bounds());
        outside->setAccessibilityIdentifier(kOutsideIdentifier);
        outside->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        outside->addTarget(
            nullptr,
            [weakSelf](UIControl&) {
                if (auto alert = weakSelf.lock()) alert->tappedOutside();
            },
            UIControlEventTouchUpInside);
        // Inserted at index 0, the control sits beneath the alert, so taps on the alert itself
        // still reach the alert's own views.
        window->insertSubviewAtIndex(outside, 0);
    }
    // Laying out now applies the icon offset before the alert is first drawn.
    setNeedsLayout();
    layoutIfNeeded();

    if (duration_ > 0) {
        Foundation::RunLoop::main().performAfterDelay(this, duration_, [weakSelf] {
            auto alert = weakSelf.lock();
            // The visibility check means an alert already closed by hand is not dismissed a second
            // time when the timer fires.
            if (alert && alert->isVisible()) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), true);
        });
    }
}

void StyledAlertView::tappedOutside() {
    // With the setting off, which is the default, an outside tap is swallowed and does nothing.
    if (!dismissOnTapOutside_ || !isVisible()) return;
    dismissWithClickedButtonIndex(cancelButtonIndex(), true);
}

void StyledAlertView::layoutSubviews() {
    UIAlertView::layoutSubviews();
    if (!iconView_) return;
    // The header is 16 + 56 = 72 points. Every other subview moves down 72, and the frame grows by
    // 72 while moving up by 36, so the alert's centre stays where the base layout put it.
    const CGFloat header = kIconTopMargin + kIconSize;
    for (const auto& sub : subviews()) {
        if (sub == iconView_) continue;
        CGRect f = sub->frame();
        sub->setFrame(CGRectMake(f.minX(), f.minY() + header, f.width(), f.height()));
    }
    const CGRect f = frame();
    iconView_->setFrame(CGRectMake((f.width() - kIconSize) / 2, kIconTopMargin, kIconSize, kIconSize));
    setFrame(CGRectMake(f.minX(), f.minY() - header / 2, f.width(), f.height() + header));
}

}  // namespace UIKit

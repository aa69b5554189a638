/*
 * Keeps a full-screen window turned to the status bar's orientation while it is key.
 * becomeKeyWindow applies the rotation at once and registers one weakly held notification
 * observer, whose token is stored in observerToken_. Each status-bar frame change then re-runs the
 * rotation, animated. resignKeyWindow and the destructor remove the observer and zero the token,
 * so a later becomeKeyWindow registers afresh.
 */
#include "ZenvarinTweak/QVTLockWindow.h"

#include <cmath>
#include <numbers>

#include "Platform/UIKit/UIScreen.h"

QVTLockWindow::QVTLockWindow() : QVTLockWindow(UIKit::UIScreen::mainScreen()->bounds()) {}

QVTLockWindow::QVTLockWindow(const UIKit::CGRect& frame) : UIKit::UIWindow(frame) {}

std::shared_ptr<QVTLockWindow> QVTLockWindow::initWithFrame(const UIKit::CGRect& frame) {
    return std::make_shared<QVTLockWindow>(frame);
}

QVTLockWindow::~QVTLockWindow() { stopObserving(); }

// Portrait and any other value give 0; e.g. LandscapeLeft turns the window by -90 degrees.
double QVTLockWindow::angleForOrientation(UIKit::UIInterfaceOrientation orientation) {
    switch (orientation) {
        case UIKit::UIInterfaceOrientation::PortraitUpsideDown: return 180;
        case UIKit::UIInterfaceOrientation::LandscapeRight: return 90;
        case UIKit::UIInterfaceOrientation::LandscapeLeft: return -90;
        default: return 0;
    }
}

void QVTLockWindow::updateOrientationAnimated(bool animated) {
    const double angle = angleForOrientation(UIKit::UIApplication::sharedApplication().statusBarOrientation());
    // Degrees become radians for the transform, e.g. 90 gives pi/2.
    const auto transform = UIKit::CGAffineTransform::makeRotation(angle * std::numbers::pi / 180.0);
    const UIKit::CGRect bounds = UIKit::UIScreen::mainScreen()->bounds();
    if (!animated) {
        setTransform(transform);
        setFrame(bounds);
        return;
    }
    // shared_from_this needs the window to be owned by a shared_ptr already; the blocks hold it
    // weakly, so a pending animation does not keep the window alive.
    std::weak_ptr<QVTLockWindow> weakSelf = std::static_pointer_cast<QVTLockWindow>(shared_from_this());
    UIKit::UIView::animateWithDuration(
        kRotationAnimationDuration,
        [weakSelf, transform, bounds] {
            auto self = weakSelf.lock();
            if (!self) return;
            self->setTransform(transform);
            // Mid-turn the frame is a square of the screen's height, shifted left by half the
            // height-width difference to stay centred; e.g. bounds 0,0,768x1024 give x = -128 and
            // a 1024x1024 frame.
            const double x = bounds.origin.x - (bounds.size.height - bounds.size.width) / 2;
            self->setFrame({x, bounds.origin.y, bounds.size.height, bounds.size.height});
        },
        [weakSelf](bool) {
            // The final frame is read from the screen when the animation ends, not from the bounds
            // captured at its start.
            if (auto self = weakSelf.lock()) self->setFrame(UIKit::UIScreen::mainScreen()->bounds());
        });
}

void QVTLockWindow::orientationDidChange() { updateOrientationAnimated(true); }

void QVTLockWindow::becomeKeyWindow() {
    updateOrientationAnimated(false);
    // A non-zero token means an observer is already registered, so repeated key changes do not add
    // a second one.
    if (observerToken_ != 0) return;
    std::weak_ptr<QVTLockWindow> weakSelf = std::static_pointer_cast<QVTLockWindow>(shared_from_this());
    observerToken_ = Foundation::NotificationCenter::defaultCenter().addObserverForName(
        UIKit::UIApplication::UIApplicationDidChangeStatusBarFrameNotification, [weakSelf](const std::string&) {
            if (auto self = weakSelf.lock()) self->orientationDidChange();
        });
}

void QVTLockWindow::resignKeyWindow() { stopObserving(); }

void QVTLockWindow::stopObserving() {
    if (observerToken_ == 0) return;
    Foundation::NotificationCenter::defaultCenter().removeObserver(observerToken_);
    observerToken_ = 0;
}

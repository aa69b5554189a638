#pragma once
// The full-screen window the agent shows a lock screen in, above the home screen and
// the front app. It covers the main screen and hosts the kit's navigation controller
// as its root view controller; the lock controller (QVTController) sets its level.
//
// While it is the key window it follows the status bar's orientation: it turns by
// the orientation's angle (upside down 180 degrees, landscape right 90, landscape
// left -90, else 0) and watches UIApplicationDidChangeStatusBarFrameNotification to
// turn again, animated over 0.3 seconds. When it stops being key it stops watching.
//
// Main thread only.

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"

class QVTLockWindow : public UIKit::UIWindow {
public:
    static constexpr double kRotationAnimationDuration = 0.3;

    // Covers the main screen's bounds.
    QVTLockWindow();
    explicit QVTLockWindow(const UIKit::CGRect& frame);
    static std::shared_ptr<QVTLockWindow> initWithFrame(const UIKit::CGRect& frame);
    ~QVTLockWindow() override;

    // The angle in degrees the window turns by for a status-bar orientation.
    static double angleForOrientation(UIKit::UIInterfaceOrientation orientation);

    // Turns the window to the status bar's orientation. Unanimated: the rotation, then
    // the main screen's bounds as frame. Animated (0.3 s): the rotation and a square
    // frame of the screen's height centred horizontally, the screen's bounds again when
    // the animation completes.
    void updateOrientationAnimated(bool animated);
    // The status bar's frame changed: updateOrientationAnimated(true).
    void orientationDidChange();

    // Turns unanimated, then watches the status bar's frame.
    void becomeKeyWindow() override;
    // Stops every notification observation of the window.
    void resignKeyWindow() override;

    // Whether the window watches the status bar's frame now.
    bool isObservingOrientation() const { return observerToken_ != 0; }

private:
    void stopObserving();
    Foundation::NotificationCenter::ObserverToken observerToken_ = 0;
};

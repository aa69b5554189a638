#pragma once
// What the kit's two lock screens (NWPasscodeLockViewController,
// NWPatternLockViewController) share: the caller's configuration common to both and
// the screen's own fingerprint watch with its stages.
//
// A lock screen is only made by a storyboard (its registered factory, see
// NWLockKit.h), which calls initWithCoder once the object exists. The caller then
// sets the configuration and presents the screen's NWLockNavController.
//
// Touch ID stages:
//   turnOnTouchIdIfEnabled    when touchIdEnabled, starts the screen's own watch;
//                             called by the app each time it becomes active with its
//                             lock up, never by the screens themselves
//   turnOffTouchIdIfEnabled   when touchIdEnabled, stops it
//   onTouchIdMatched / onTouchIdNotmatched   the watch's outcomes
//   showUnlockFailedForTouchId   a caller that watches the sensor itself (the
//                             home-screen lock) reports a mismatch
// The last three do nothing here; each screen replaces them. While a screen is in its
// lockout stage it sets its watch's `enabled` to false (the watch keeps the sensor).
//
// Main thread only.

#include <memory>
#include <string>

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIViewController.h"
#include "ProductCommon/QVTouchIdController.h"

class NWLockViewController : public UIKit::UIViewController, public QVTouchIdControllerDelegate {
public:
    NWLockViewController();
    ~NWLockViewController() override;

    // The storyboard's second step: wires the fingerprint watch to this screen. Called
    // by the kit's factories right after making the object.
    virtual void initWithCoder();

    void turnOnTouchIdIfEnabled();
    void turnOffTouchIdIfEnabled();
    virtual void showUnlockFailedForTouchId() {}

    // QVTouchIdControllerDelegate: nothing in the base class.
    void onTouchIdMatched() override {}
    void onTouchIdNotmatched() override {}

    // The caller allows a fingerprint to unlock this screen (false at creation): the
    // screens pick the Touch ID prompt by it, and the two stages above act only then.
    bool touchIdEnabled() const { return touchIdEnabled_; }
    void setTouchIdEnabled(bool enabled) { touchIdEnabled_ = enabled; }
    // The screen's own fingerprint watch, made with the screen.
    const std::shared_ptr<QVTouchIdController>& touchIdController() const { return touchIdController_; }
    // The screen name reported with each appearance; the class name when empty.
    const std::string& analyticsScreenName() const { return analyticsScreenName_; }
    void setAnalyticsScreenName(std::string name) { analyticsScreenName_ = std::move(name); }
    // The name actually reported: analyticsScreenName, else the class name.
    std::string reportedScreenName() const;
    // The title; also the navigation title, which the kit's navigation bar shows.
    const std::string& customTitle() const { return customTitle_; }
    void setCustomTitle(std::string title);
    // The app's icon, shown by the pattern screen above its pad.
    const std::shared_ptr<UIKit::UIImage>& appIcon() const { return appIcon_; }
    void setAppIcon(std::shared_ptr<UIKit::UIImage> icon) { appIcon_ = std::move(icon); }

private:
    bool touchIdEnabled_ = false;
    std::shared_ptr<QVTouchIdController> touchIdController_;
    std::string analyticsScreenName_;
    std::string customTitle_;
    std::shared_ptr<UIKit::UIImage> appIcon_;
};

#pragma once
// What the kit's two lock screens (NWPasscodeLockViewController,
// NWPatternLockViewController) share: the caller's configuration common to both and
// the screen's own fingerprint watch with its stages, and the machinery of failed
// attempts, the lockout and its count-down, the entry / lockout stages and the
// once-only success report.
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
// A match reports success (once) after stopping the watch; a mismatch, and a mismatch
// reported by the caller, count as a failed attempt. While a screen is in its lockout
// stage it sets its watch's `enabled` to false (the watch keeps the sensor).
//
// Failures and lockout: each failed attempt counts; the fifth (the lockout rule of
// NWLockUtil.h) stores a lockout deadline in the lockout file and starts a count-down
// shown in the prompt, with the input and the watch disabled. At the deadline the
// count goes back to 0 and the entry stage returns. On each appearance
// (resumeLockoutOnAppear) a running lockout in the file is taken up; a count-down whose
// file is gone (a reset on the recovery screen) ends as a natural end does.
//
// The picture: with a `backgroundImage` the screen shows it behind everything
// (setupBackgroundImage, from the screen's viewDidLoad), reaching up behind the
// transparent navigation bar (layoutBackgroundUnderBars, makeNavigationBarTransparent).
//
// What each screen supplies (hooks): setInputEnabled (its pad), entryPromptKey,
// notifySuccess (its delegate), showFailedAttempt (the failure's look and feel) and
// showTouchIdMismatch (extra look of a fingerprint mismatch), backgroundIdentifier.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIViewController.h"
#include "ProductCommon/QVTouchIdController.h"

class NWLockViewController : public UIKit::UIViewController, public QVTouchIdControllerDelegate {
public:
    static constexpr long kStageEntry = 0;
    static constexpr long kStageLockout = 1;
    static constexpr double kCountDownInterval = 1.0;
    // Key of the "NWLock" string table: the count-down prompt.
    static constexpr const char* kTextLockedOut = "ENTER_PROMPT_LOCKED_OUT";

    NWLockViewController();
    ~NWLockViewController() override;

    // The storyboard's second step: wires the fingerprint watch to this screen. Called
    // by the kit's factories right after making the object.
    virtual void initWithCoder();

    void turnOnTouchIdIfEnabled();
    void turnOffTouchIdIfEnabled();
    virtual void showUnlockFailedForTouchId();

    // QVTouchIdControllerDelegate
    void onTouchIdMatched() override;
    void onTouchIdNotmatched() override;

    // ---- lifecycle shared by the screens ----
    // Reports the screen view (reportedScreenName).
    void viewDidAppear(bool animated) override;
    // Stops the own fingerprint watch, so no watch outlives its screen.
    void viewDidDisappear(bool animated) override;

    // ---- failures and lockout ----
    void handleFailedAttempt();
    void updateLockoutCountDown();
    void handleAttemptLockout();
    // 0 entry, 1 lockout; any other number changes nothing.
    void updateStage(long stage);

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
    // The app's icon, shown by the pattern screen above its pad (also when it is set
    // after the screen's view was loaded, as the agent does for a window it reuses).
    const std::shared_ptr<UIKit::UIImage>& appIcon() const { return appIcon_; }
    void setAppIcon(std::shared_ptr<UIKit::UIImage> icon) {
        appIcon_ = std::move(icon);
        appIconDidChange();
    }

    // The recovery address; the forgotten-code buttons show only when it is non-empty.
    const std::string& authEmail() const { return authEmail_; }
    void setAuthEmail(std::string email) { authEmail_ = std::move(email); }
    // The user's picture behind everything (light theme); none gives the dark theme.
    const std::shared_ptr<UIKit::UIImage>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<UIKit::UIImage> image) { backgroundImage_ = std::move(image); }
    // A failed attempt vibrates (false at creation).
    bool vibrationFeedback() const { return vibrationFeedback_; }
    void setVibrationFeedback(bool on) { vibrationFeedback_ = on; }

    // Puts the picture view under all others, filling the view. Nothing before the
    // view loads.
    void setupBackgroundImage();

    // The prompt (null before the view loads).
    const std::shared_ptr<UIKit::UILabel>& promptLabel() const { return promptLabel_; }
    // The picture view (null without a picture).
    const std::shared_ptr<UIKit::UIImageView>& backgroundImageView() const { return backgroundImageView_; }

    // ---- state ----
    std::int64_t failedAttempts() const { return failedAttempts_; }
    double lockoutDeadline() const { return lockoutDeadline_; }
    long stage() const { return stage_; }
    // The running count-down timer, or null.
    std::shared_ptr<Foundation::Timer> lockoutCountDownTimer() const;
    // Whether the screen has reported success since it last appeared.
    bool hasReportedSuccess() const { return reportedSuccess_; }

protected:
    // ---- hooks ----
    // Enables or disables the screen's pad.
    virtual void setInputEnabled(bool /*enabled*/) {}
    // The icon changed (the screen shows it if it has a place for it).
    virtual void appIconDidChange() {}
    // String-table key of the entry prompt (may depend on touchIdEnabled).
    virtual const char* entryPromptKey() const { return ""; }
    // Tells the screen's delegate of the success (called once per appearance).
    virtual void notifySuccess() {}
    // The look and feel of a failed attempt, after it is counted and before any lockout.
    virtual void showFailedAttempt() {}
    // Extra look of a fingerprint mismatch, before it counts as a failed attempt.
    virtual void showTouchIdMismatch() {}
    // Accessibility identifier of the picture view.
    virtual const char* backgroundIdentifier() const { return ""; }

    // The picture also fills what lies above the view in its window (status bar and
    // the transparent navigation bar), as a view under an iOS 7 bar does. From the
    // screen's viewWillLayoutSubviews.
    void layoutBackgroundUnderBars();
    // With a picture on iOS 7 and later, the navigation bar gets an empty background
    // image (transparent). From the screen's viewWillAppear.
    void makeNavigationBarTransparent();

    // Reports success once per appearance (notifySuccess).
    void reportSuccess();
    void stopCountDown();
    // Part of each appearance: success may be reported again, and the lockout in the
    // file (or the screen's own, when the file could not be written) is taken up;
    // otherwise a stale count-down ends and the entry stage shows.
    void resumeLockoutOnAppear();

    // Made by the screen's loadView.
    std::shared_ptr<UIKit::UILabel> promptLabel_;

private:
    bool touchIdEnabled_ = false;
    std::shared_ptr<QVTouchIdController> touchIdController_;
    std::string analyticsScreenName_;
    std::string customTitle_;
    std::shared_ptr<UIKit::UIImage> appIcon_;
    std::string authEmail_;
    std::shared_ptr<UIKit::UIImage> backgroundImage_;
    bool vibrationFeedback_ = false;

    std::shared_ptr<UIKit::UIImageView> backgroundImageView_;
    std::shared_ptr<UIKit::NSLayoutConstraint> backgroundHeight_;
    std::shared_ptr<UIKit::NSLayoutConstraint> backgroundCenterY_;

    std::int64_t failedAttempts_ = 0;
    double lockoutDeadline_ = 0;
    // The lockout being counted down is (or was) in the lockout file.
    bool lockoutInFile_ = false;
    std::weak_ptr<Foundation::Timer> lockoutCountDownTimer_;
    long stage_ = kStageEntry;
    bool reportedSuccess_ = false;
};

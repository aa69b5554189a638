#pragma once
// The four-digit lock screen of both deliverables: a prompt, a row of four entry dots,
// the dial pad, a bottom button that deletes the last digit or cancels, and a
// forgotten-passcode button that leads to the recovery screen. It never knows the
// right code: after the fourth digit it asks its validate delegate, reports success
// to its screen delegate, counts failures and locks itself for 30 seconds after the
// fifth (the lockout rule of NWLockUtil.h).
//
// Obtaining one:
//
//   auto storyboard = NWPasscodeLockViewController::storyboardWithBundle(nullptr);   // main bundle
//   auto nav = storyboard->instantiateInitialViewController();        // NWLockNavController
//   auto lock = std::dynamic_pointer_cast<NWPasscodeLockViewController>(
//       std::dynamic_pointer_cast<UIKit::UINavigationController>(nav)->viewControllers().front());
//   lock->setDelegate(screenDelegate);                 // weak: the caller keeps both alive
//   lock->setPasscodeValidateDelegate(validator);
//   lock->setAuthEmail(...); lock->setBackgroundImage(...); lock->setVibrationFeedback(...);
//   rootViewController->presentViewController(nav, false);
//
// The screen takes its theme (light over `backgroundImage`, else dark), the key order
// (`randomDialpad`) and the visibility of the forgotten-passcode button (`authEmail`
// non-empty and the validate delegate answering resetPasscode) once, when its view
// loads; set them before presenting.
//
// Stages: 0 entry (entry prompt, pad enabled, own fingerprint watch enabled), 1
// lockout (count-down prompt, pad disabled, watch disabled). Neither stage touches the
// bottom button or the forgotten-passcode button.
//
// The scene (LSPon.storyboard, LSPad.storyboard) gives the numbers of the layout as
// metrics (the kMetric... names below); the view is built from them when it loads.
//
// Where this screen goes further than the plain contract:
// - Success is reported once: after the screen has reported success, further digits
//   and late fingerprint events report nothing more until it appears again (each
//   appearance starts with an empty entry).
// - A count-down that the screen finds stale when it appears again (its lockout file
//   was removed by a passcode reset on the recovery screen) ends as a natural end
//   does: count 0, entry stage.
// - The picture of the light theme reaches up behind the transparent navigation bar.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "ProductCommon/NWLock/NWLockPasscodeValidateDelegate.h"
#include "ProductCommon/NWLock/NWLockViewController.h"
#include "ProductCommon/NWLock/NWLockViewControllerDelegate.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWDialpadView.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWDigitalPanelView.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWLockScreenTheme.h"

class NWPasscodeLockViewController : public NWLockViewController, public NWDialpadViewDelegate {
public:
    static constexpr const char* kStoryboardPhone = "LSPon";
    static constexpr const char* kStoryboardPad = "LSPad";
    static constexpr const char* kRetrievePasscodeSegue = "showRetrievePasscodeSegue";

    static constexpr std::size_t kPasscodeLength = 4;

    // Keys of the "NWLock" string table.
    static constexpr const char* kTextCancel = "CANCEL";
    static constexpr const char* kTextDelete = "DELETE";
    static constexpr const char* kTextEnterPasscode = "ENTER_PROMPT_ENTER_PASSCODE";
    static constexpr const char* kTextEnterPasscodeWithTouchId = "ENTER_PROMPT_ENTER_PASSCODE_WITH_TOUCHID";
    static constexpr const char* kTextForgotPasscode = "BUTTON_TITLE_FORGOT_PASSCODE";

    // Accessibility identifiers of the scene's views (automation, tests).
    static constexpr const char* kPromptIdentifier = "NWLock.prompt";
    static constexpr const char* kDigitalPanelIdentifier = "NWLock.digitalPanel";
    static constexpr const char* kDialpadIdentifier = "NWLock.dialpad";
    static constexpr const char* kForgotButtonIdentifier = "NWLock.forgotButton";
    static constexpr const char* kDeleteButtonIdentifier = "NWLock.deleteButton";
    static constexpr const char* kBackgroundIdentifier = "NWLock.background";

    // Metrics of the scene (points; the multiplier is view height : pad height).
    static constexpr const char* kMetricPromptTop = "promptTop";
    static constexpr const char* kMetricPromptHeight = "promptHeight";
    static constexpr const char* kMetricPromptFontSize = "promptFontSize";
    static constexpr const char* kMetricSideMargin = "sideMargin";
    static constexpr const char* kMetricDotsSpacing = "dotsSpacing";
    static constexpr const char* kMetricDotsWidth = "dotsWidth";
    static constexpr const char* kMetricDotsHeight = "dotsHeight";
    static constexpr const char* kMetricDialpadWidth = "dialpadWidth";
    static constexpr const char* kMetricDialpadHeightMultiplier = "dialpadHeightMultiplier";
    static constexpr const char* kMetricDialpadCenterYOffset = "dialpadCenterYOffset";
    // The bottom buttons run from the side margins to this far from the middle, beside
    // the "0" key.
    static constexpr const char* kMetricButtonCenterGap = "buttonCenterGap";
    static constexpr const char* kMetricButtonHeight = "buttonHeight";
    static constexpr const char* kMetricButtonBottom = "buttonBottom";
    static constexpr const char* kMetricButtonFontSize = "buttonFontSize";

    // iOS 6: the height-ratio constraint is remade as view height = 1.5 x pad height
    // and the vertical centre moves down by 30; a 3.5-inch screen gives the ratio
    // constraint the constant -100.
    static constexpr double kIOS6HeightMultiplier = 1.5;
    static constexpr double kIOS6CenterYShift = 30;
    static constexpr double kSmallScreenHeightRatioConstant = -100;

    // "LSPad" when the device reports the iPad idiom, else "LSPon"; from `bundle`, the
    // main bundle when null. Registers the kit's classes first. Null when missing.
    static std::shared_ptr<UIKit::UIStoryboard> storyboardWithBundle(
        const std::shared_ptr<Foundation::Bundle>& bundle);

    NWPasscodeLockViewController();
    ~NWPasscodeLockViewController() override;

    // ---- configuration (before presenting) ----
    std::shared_ptr<NWLockViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NWLockViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<NWLockPasscodeValidateDelegate> passcodeValidateDelegate() const {
        return passcodeValidateDelegate_.lock();
    }
    void setPasscodeValidateDelegate(std::weak_ptr<NWLockPasscodeValidateDelegate> delegate) {
        passcodeValidateDelegate_ = std::move(delegate);
    }
    // authEmail, backgroundImage, vibrationFeedback: see NWLockViewController.
    bool randomDialpad() const { return randomDialpad_; }
    void setRandomDialpad(bool on) { randomDialpad_ = on; }

    // ---- lifecycle ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // ---- what the screen does ----
    // Whether the validate delegate accepts the four digits entered (false without one).
    bool checkPasscode();
    void showForgotButtonIfNecessary();
    // NWDialpadViewDelegate
    void didDialWithCode(const std::string& code) override;
    void deleteButtonDidClick();
    void forgotButtonDidClick();
    void prepareForSegue(UIKit::UIStoryboardSegue& segue, const std::shared_ptr<UIKit::UIResponder>& sender) override;

    // ---- the scene's views (null before the view loads; promptLabel in the base) ----
    const std::shared_ptr<NWDigitalPanelView>& digitalPanelView() const { return digitalPanelView_; }
    const std::shared_ptr<NWDialpadView>& dialpadView() const { return dialpadView_; }
    const std::shared_ptr<UIKit::UIButton>& forgotButton() const { return forgotButton_; }
    const std::shared_ptr<UIKit::UIButton>& deleteButon() const { return deleteButon_; }
    const std::shared_ptr<UIKit::NSLayoutConstraint>& dialpadViewVerticalCenter() const {
        return dialpadViewVerticalCenter_;
    }
    const std::shared_ptr<UIKit::NSLayoutConstraint>& dialpadViewHeightRatio() const { return dialpadViewHeightRatio_; }

    // ---- state ----
    const std::shared_ptr<NWLockScreenTheme>& theme() const { return theme_; }
    const std::string& passcodeInputed() const { return passcodeInputed_; }

protected:
    // NWLockViewController hooks: the dial pad, the passcode prompt, the screen
    // delegate's passcode operation, and a failure's vibration, shake and cleared
    // entry; a fingerprint mismatch first fills the dots.
    void setInputEnabled(bool enabled) override;
    const char* entryPromptKey() const override;
    void notifySuccess() override;
    void showFailedAttempt() override;
    void showTouchIdMismatch() override;
    const char* backgroundIdentifier() const override { return kBackgroundIdentifier; }

private:
    std::shared_ptr<NWPasscodeLockViewController> self() { return sharedAs<NWPasscodeLockViewController>(); }
    // Cancel when the delegate answers the cancel operation, else hidden.
    void showCancelOrHideBottomButton();
    bool delegateAnswersCancel() const;

    std::weak_ptr<NWLockViewControllerDelegate> delegate_;
    std::weak_ptr<NWLockPasscodeValidateDelegate> passcodeValidateDelegate_;
    bool randomDialpad_ = false;

    std::shared_ptr<NWDigitalPanelView> digitalPanelView_;
    std::shared_ptr<NWDialpadView> dialpadView_;
    std::shared_ptr<UIKit::UIButton> forgotButton_;
    std::shared_ptr<UIKit::UIButton> deleteButon_;
    std::shared_ptr<UIKit::NSLayoutConstraint> dialpadViewVerticalCenter_;
    std::shared_ptr<UIKit::NSLayoutConstraint> dialpadViewHeightRatio_;

    std::shared_ptr<NWLockScreenTheme> theme_;
    std::string passcodeInputed_;
};

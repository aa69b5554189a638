#pragma once
// The lock screen that asks for a pattern, in both deliverables: the icon the caller
// gives (the locked app's, or the app's own) above a one-line prompt and the pattern
// pad, forgotten-pattern and cancel buttons, and optionally the user's own picture
// behind everything. It never knows the right pattern: each finished drawing of three
// or more dots goes to the validate delegate, and the outcome to the screen delegate.
// It counts failed attempts and locks itself for 30 seconds after the fifth (the
// lockout rule and file of NWLockUtil.h, shared with the passcode screen).
//
// Obtaining one:
//
//   auto storyboard = NWPatternLockViewController::storyboardWithBundle(nullptr);   // "NWPatternLock"
//   auto nav = std::dynamic_pointer_cast<UIKit::UINavigationController>(
//       storyboard->instantiateInitialViewController());                            // NWLockNavController
//   auto lock = std::dynamic_pointer_cast<NWPatternLockViewController>(nav->viewControllers().front());
//   lock->setDelegate(screenDelegate);              // weak: the caller keeps both alive
//   lock->setPatternValidateDelegate(validator);
//   lock->setAppIcon(icon); lock->setAuthEmail(...); lock->setBackgroundImage(...);
//   lock->setVibrationFeedback(...); lock->setPatternInvisible(...);
//   rootViewController->presentViewController(nav, false);
//
// The theme (light over `backgroundImage`, else dark), the icon, invisible mode and
// the visibility of the forgotten-pattern buttons (`authEmail` non-empty and the
// validate delegate answering resetPatternCode) are taken once, when the view loads;
// set them before presenting. The cancel buttons show on each appearance when the
// delegate answers the cancel operation.
//
// A drawing of one or two dots (or a tap beside the dots) only shows the pad's error
// look: it is not an attempt, and the validate delegate never sees it. A wrong
// pattern shows "TRY_AGAIN", the error look, vibrates when `vibrationFeedback` is on,
// and counts; a right one is reported and the drawing stays on the pad.
//
// Stages: 0 entry (entry prompt, pad enabled, own fingerprint watch enabled), 1
// lockout (count-down prompt, pad disabled, watch disabled). Neither stage touches
// the cancel or forgotten-pattern buttons: during a lockout the user can still cancel
// and still open the recovery screen.
//
// The scene (NWPatternLock.storyboard) gives the numbers of the layout as metrics
// (the kMetric... names below); the view is built from them when it loads.
//
// iPhone 6 Plus ("iPhone7,1"): in landscape the app icon gives way to a second pair
// of buttons (`areaOfiPhone6p`); willTransitionToTraitCollection lays that out again
// from the status bar's orientation at that moment. The stand-in has no trait
// collections: whoever turns the device calls it.
//
// Where this screen goes further than the plain contract (as the passcode screen):
// - Success is reported once: after the screen has reported success, further
//   drawings and late fingerprint events report nothing more until it appears again
//   (each appearance starts with an empty pad).
// - It stops its own fingerprint watch when its view disappears, so no watch
//   outlives its screen.
// - A count-down that the screen finds stale when it appears again (its lockout file
//   was removed by a reset on the recovery screen) ends as a natural end does:
//   count 0, entry stage.
// - The picture of the light theme reaches up behind the transparent navigation bar.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "ProductCommon/NWLock/NWLockViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLockScreenTheme.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternpadView.h"
#include "ProductCommon/NWLock/NWPatternLockPatternValidateDelegate.h"
#include "ProductCommon/NWLock/NWPatternLockViewControllerDelegate.h"

class NWPatternLockViewController : public NWLockViewController, public NWPatternpadViewDelegate {
public:
    static constexpr const char* kClassName = "NWPatternLockViewController";
    static constexpr const char* kStoryboardName = "NWPatternLock";
    static constexpr const char* kRetrievePatternSegue = "showRetrievePatternSegue";

    // A code of this many characters or fewer (one or two dots) is no attempt.
    static constexpr std::size_t kMaxIgnoredCodeLength = 2;
    // The pad's left and right margins, as fractions of its width.
    static constexpr double kPatternpadPaddingRatio = 0.09375;
    // The model whose landscape layout shows the second pair of buttons.
    static constexpr const char* kIPhone6PlusPlatform = "iPhone7,1";

    // Keys of the "NWLock" string table.
    static constexpr const char* kTextDrawPattern = "ENTER_PROMPT_DRAW_PATTERN";
    static constexpr const char* kTextDrawPatternWithTouchId = "ENTER_PROMPT_DRAW_PATTERN_WITH_TOUCHID";
    static constexpr const char* kTextTryAgain = "TRY_AGAIN";
    static constexpr const char* kTextCancel = "CANCEL";
    static constexpr const char* kTextForgotPattern = "BUTTON_TITLE_FORGOT_PATTERN";

    // Accessibility identifiers of the scene's views (automation, tests).
    static constexpr const char* kAppIconIdentifier = "NWPatternLock.appIcon";
    static constexpr const char* kPromptIdentifier = "NWPatternLock.prompt";
    static constexpr const char* kPatternpadIdentifier = "NWPatternLock.patternpad";
    static constexpr const char* kForgotButtonIdentifier = "NWPatternLock.forgotButton";
    static constexpr const char* kCancelButtonIdentifier = "NWPatternLock.cancelButton";
    static constexpr const char* kAreaOfiPhone6pIdentifier = "NWPatternLock.areaOfiPhone6p";
    static constexpr const char* kForgotButton2Identifier = "NWPatternLock.forgotButton2";
    static constexpr const char* kCancelButton2Identifier = "NWPatternLock.cancelButton2";
    static constexpr const char* kBackgroundIdentifier = "NWPatternLock.background";

    // Metrics of the scene (points).
    static constexpr const char* kMetricAppIconTop = "appIconTop";            // view top to icon top
    static constexpr const char* kMetricAppIconSize = "appIconSize";
    static constexpr const char* kMetricAppIconCornerRatio = "appIconCornerRatio";  // corner radius : width
    static constexpr const char* kMetricPromptSpacing = "promptSpacing";      // icon bottom to prompt top
    static constexpr const char* kMetricPromptHeight = "promptHeight";
    static constexpr const char* kMetricPromptFontSize = "promptFontSize";
    static constexpr const char* kMetricSideMargin = "sideMargin";
    static constexpr const char* kMetricPatternpadMaxWidth = "patternpadMaxWidth";  // the view's width, at most this
    static constexpr const char* kMetricPatternpadHeight = "patternpadHeight";
    static constexpr const char* kMetricPatternpadCenterYOffset = "patternpadCenterYOffset";
    static constexpr const char* kMetricButtonBottom = "buttonBottom";        // button bottom above the view bottom
    static constexpr const char* kMetricButtonHeight = "buttonHeight";
    // Each bottom button ends this far from the middle.
    static constexpr const char* kMetricButtonCenterGap = "buttonCenterGap";
    static constexpr const char* kMetricButtonFontSize = "buttonFontSize";

    // iOS 6: the pad moves down by 32. A 3.5-inch screen: a 45-point icon, 10 points
    // less above it, and the buttons 40 points lower.
    static constexpr double kIOS6PatternpadShift = 32;
    static constexpr double kSmallScreenAppIconSize = 45;
    static constexpr double kSmallScreenAppIconSpacingDelta = -10;
    static constexpr double kSmallScreenButtonSpacingDelta = -40;

    // "NWPatternLock" on every device, from `bundle` (the main bundle when null).
    // Registers the kit's classes first. Null when missing.
    static std::shared_ptr<UIKit::UIStoryboard> storyboardWithBundle(const std::shared_ptr<Foundation::Bundle>& bundle);

    NWPatternLockViewController();
    ~NWPatternLockViewController() override;

    // ---- configuration (before presenting) ----
    std::shared_ptr<NWPatternLockViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NWPatternLockViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<NWPatternLockPatternValidateDelegate> patternValidateDelegate() const {
        return patternValidateDelegate_.lock();
    }
    void setPatternValidateDelegate(std::weak_ptr<NWPatternLockPatternValidateDelegate> delegate) {
        patternValidateDelegate_ = std::move(delegate);
    }
    // authEmail, backgroundImage, vibrationFeedback: see NWLockViewController.
    // Dots and lines are not drawn while drawing (false at creation); read when the
    // view loads.
    bool patternInvisible() const { return patternInvisible_; }
    void setPatternInvisible(bool invisible) { patternInvisible_ = invisible; }

    // ---- lifecycle ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    // The trait collection is about to change (the device turns): on the iPhone 6
    // Plus, lays the icon and the second button area out again.
    void willTransitionToTraitCollection();

    // ---- what the screen does ----
    void adjustLayoutForIPhone6Plus();
    // Whether the validate delegate accepts `code` (false without one).
    bool checkPatternCode(const std::string& code);
    void showForgotButtonIfNecessary();
    // NWPatternpadViewDelegate: a finished drawing.
    void didDrawWithCode(const std::optional<std::string>& code) override;
    void forgotButtonDidClick();
    void forgotButton2DidClick();
    void cancelButtonDidClick();
    void cancelButton2DidClick();
    void prepareForSegue(UIKit::UIStoryboardSegue& segue, const std::shared_ptr<UIKit::UIResponder>& sender) override;

    // ---- the scene's views (null before the view loads; promptLabel in the base) ----
    const std::shared_ptr<UIKit::UIImageView>& appIconImageView() const { return appIconImageView_; }
    const std::shared_ptr<NWPatternpadView>& patternpadView() const { return patternpadView_; }
    const std::shared_ptr<UIKit::UIButton>& forgotButton() const { return forgotButton_; }
    const std::shared_ptr<UIKit::UIButton>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<UIKit::UIView>& areaOfiPhone6p() const { return areaOfiPhone6p_; }
    const std::shared_ptr<UIKit::UIButton>& forgotButton2() const { return forgotButton2_; }
    const std::shared_ptr<UIKit::UIButton>& cancelButton2() const { return cancelButton2_; }
    const std::shared_ptr<UIKit::NSLayoutConstraint>& patternpadViewVerticalCenter() const {
        return patternpadViewVerticalCenter_;
    }
    const std::shared_ptr<UIKit::NSLayoutConstraint>& appIconImageViewWidth() const { return appIconImageViewWidth_; }
    const std::shared_ptr<UIKit::NSLayoutConstraint>& appIconImageViewHeight() const { return appIconImageViewHeight_; }
    const std::shared_ptr<UIKit::NSLayoutConstraint>& appIconImageViewVerticalSpacing() const {
        return appIconImageViewVerticalSpacing_;
    }
    const std::shared_ptr<UIKit::NSLayoutConstraint>& forgotButtonVerticalSpacing() const {
        return forgotButtonVerticalSpacing_;
    }
    const std::shared_ptr<UIKit::NSLayoutConstraint>& cancelButtonVerticalSpacing() const {
        return cancelButtonVerticalSpacing_;
    }

    // ---- state ----
    const std::shared_ptr<NWPatternLockScreenTheme>& theme() const { return theme_; }

protected:
    // NWLockViewController hooks: the pattern pad, the pattern prompt, the screen
    // delegate's pattern operation, and a failure's "TRY_AGAIN", error look and
    // vibration.
    void setInputEnabled(bool enabled) override;
    void appIconDidChange() override;
    const char* entryPromptKey() const override;
    void notifySuccess() override;
    void showFailedAttempt() override;
    const char* backgroundIdentifier() const override { return kBackgroundIdentifier; }

private:
    std::shared_ptr<NWPatternLockViewController> self() { return sharedAs<NWPatternLockViewController>(); }
    bool delegateAnswersCancel() const;

    std::weak_ptr<NWPatternLockViewControllerDelegate> delegate_;
    std::weak_ptr<NWPatternLockPatternValidateDelegate> patternValidateDelegate_;
    bool patternInvisible_ = false;

    std::shared_ptr<UIKit::UIImageView> appIconImageView_;
    std::shared_ptr<NWPatternpadView> patternpadView_;
    std::shared_ptr<UIKit::UIButton> forgotButton_;
    std::shared_ptr<UIKit::UIButton> cancelButton_;
    std::shared_ptr<UIKit::UIView> areaOfiPhone6p_;
    std::shared_ptr<UIKit::UIButton> forgotButton2_;
    std::shared_ptr<UIKit::UIButton> cancelButton2_;
    std::shared_ptr<UIKit::NSLayoutConstraint> patternpadViewVerticalCenter_;
    std::shared_ptr<UIKit::NSLayoutConstraint> patternpadViewWidth_;
    std::shared_ptr<UIKit::NSLayoutConstraint> appIconImageViewWidth_;
    std::shared_ptr<UIKit::NSLayoutConstraint> appIconImageViewHeight_;
    std::shared_ptr<UIKit::NSLayoutConstraint> appIconImageViewVerticalSpacing_;
    std::shared_ptr<UIKit::NSLayoutConstraint> forgotButtonVerticalSpacing_;
    std::shared_ptr<UIKit::NSLayoutConstraint> cancelButtonVerticalSpacing_;
    double patternpadMaxWidth_ = 0;
    double appIconCornerRatio_ = 0;

    std::shared_ptr<NWPatternLockScreenTheme> theme_;
};

#pragma once
// The screen on which the user sets a new pattern, proves that they know the current
// one, or changes it. It draws on a pattern pad and walks through up to three stages:
//
//   0 confirm current   "PROMPT_CONFIRM_OLD_PATTERN"   the current pattern, judged by the
//                                                       validate delegate
//   1 draw new          "PROMPT_SET_PATTERN"           a new pattern of at least 4 dots
//   2 confirm new       "PROMPT_CONFIRM_NEW_PATTERN"   the same pattern again
//
// by the action the caller asks for:
//
//   0 set        title "TITLE_SET_PATTERN"       stages 1, 2    ends with DidSetPattern
//   1 validate   title "TITLE_VALIDATE_PATTERN"  stage 0        ends with DidValidate
//   2 change     title "TITLE_CHANGE_PATTERN"    stages 0, 1, 2 ends with DidSetPattern
//   other        no title, no stage: drawings have no effect, only Cancel reports
//
// It never stores a pattern: the current one is judged by the validate delegate and
// the new one is handed to the delegate in plain. Wrong drawings are never counted
// (no lockout, no vibration). In stage 0 a drawing of one or two dots (or a tap
// beside the dots) is wrong without asking the validate delegate; in stage 1 three
// dots or fewer give the not-enough-dots prompt; a mismatch in stage 2 shows the
// retry button, which leads back to stage 1. Wrong drawings get a red prompt and the
// pad's error look.
//
// Obtaining one (the caller presents the navigation controller modally, animated, as
// a form sheet on the iPad, and dismisses it in the delegate's callbacks):
//
//   auto nav = std::dynamic_pointer_cast<UIKit::UINavigationController>(
//       NWSetPatternViewController::storyboard()->instantiateInitialViewController());
//   auto screen = std::dynamic_pointer_cast<NWSetPatternViewController>(nav->viewControllers().front());
//   screen->setPatternAction(NWSetPatternViewController::kActionChange);
//   screen->setDelegate(delegate);                       // weak: the caller keeps both alive
//   screen->setPatternValidateDelegate(validator);       // actions 1 and 2
//   screen->setRequestCode(28);                          // read back in the callbacks
//
// The confirmed pattern is reported one second after the confirmation (a delayed
// call on the main run loop that holds the screen), so that the user sees
// "PROMPT_NEW_PATTERN_SET" first. That report is never stale:
// - the code reported is the one confirmed, captured at the confirmation;
// - Cancel (when the delegate hears it) or Retry within that second drops the
//   pending report;
// - after the match the pad takes no further drawing (it keeps showing the confirmed
//   pattern), so a drawing in that second, or later, reports nothing more; Retry
//   gives the pad back.
//
// The scene ("NWSetPattern" storyboard) gives the numbers of the layout as metrics
// (kMetric... below). The pad is at most patternpadMaxWidth square; on a screen too
// short for that, its height shrinks (each layout pass) so that the prompt above it
// and the retry button below it stay inside the view. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternpadView.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLockScreenTheme.h"
#include "ProductCommon/NWLock/NWPatternLock/NWSetPatternValidateDelegate.h"
#include "ProductCommon/NWLock/NWPatternLock/NWSetPatternViewControllerDelegate.h"

class NWSetPatternViewController : public UIKit::UIViewController, public NWPatternpadViewDelegate {
public:
    static constexpr const char* kStoryboardName = "NWSetPattern";
    static constexpr const char* kClassName = "NWSetPatternViewController";

    // What the caller wants (patternAction).
    static constexpr std::int32_t kActionSet = 0;
    static constexpr std::int32_t kActionValidate = 1;
    static constexpr std::int32_t kActionChange = 2;

    // Stages (currentStage); kNoStage until the first one is entered.
    static constexpr std::uint64_t kStageConfirmCurrent = 0;
    static constexpr std::uint64_t kStageDrawNew = 1;
    static constexpr std::uint64_t kStageConfirmNew = 2;
    static constexpr std::uint64_t kNoStage = ~std::uint64_t{0};

    // Pattern lengths: the current pattern is judged from 3 dots, a new one needs 4.
    static constexpr std::size_t kMinJudgedDots = 3;
    static constexpr std::size_t kMinNewPatternDots = 4;
    // The confirmed pattern is reported this long after the confirmation.
    static constexpr double kReportDelay = 1.0;
    static constexpr double kPadPaddingRatio = 0.09375;

    // Keys of the "NWLock" string table.
    static constexpr const char* kTextTitleSet = "TITLE_SET_PATTERN";
    static constexpr const char* kTextTitleValidate = "TITLE_VALIDATE_PATTERN";
    static constexpr const char* kTextTitleChange = "TITLE_CHANGE_PATTERN";
    static constexpr const char* kTextConfirmOld = "PROMPT_CONFIRM_OLD_PATTERN";
    static constexpr const char* kTextSetPattern = "PROMPT_SET_PATTERN";
    static constexpr const char* kTextConfirmNew = "PROMPT_CONFIRM_NEW_PATTERN";
    static constexpr const char* kTextNotEnoughDots = "PROMPT_NOT_ENOUGH_DOTS_CONNECTTED";
    static constexpr const char* kTextTryAgain = "TRY_AGAIN";
    static constexpr const char* kTextNewPatternSet = "PROMPT_NEW_PATTERN_SET";
    static constexpr const char* kTextCancel = "CANCEL";
    static constexpr const char* kTextRetry = "BUTTON_TITLE_RETRY_PATTERN";

    // Accessibility identifiers of the scene's views (automation, tests).
    static constexpr const char* kPromptIdentifier = "NWSetPattern.prompt";
    static constexpr const char* kPatternpadIdentifier = "NWSetPattern.patternpad";
    static constexpr const char* kRetryButtonIdentifier = "NWSetPattern.retryButton";

    // Metrics of the scene (points).
    static constexpr const char* kMetricPromptBottomSpacing = "promptBottomSpacing";
    static constexpr const char* kMetricPromptHeight = "promptHeight";
    static constexpr const char* kMetricPromptFontSize = "promptFontSize";
    static constexpr const char* kMetricSideMargin = "sideMargin";
    static constexpr const char* kMetricPatternpadMaxWidth = "patternpadMaxWidth";
    static constexpr const char* kMetricPatternpadCenterYOffset = "patternpadCenterYOffset";
    static constexpr const char* kMetricRetryButtonSpacing = "retryButtonSpacing";
    static constexpr const char* kMetricRetryButtonWidth = "retryButtonWidth";
    static constexpr const char* kMetricRetryButtonHeight = "retryButtonHeight";
    static constexpr const char* kMetricButtonFontSize = "buttonFontSize";

    // iOS 6 moves the pad down by 32; a 3.5-inch screen pulls the retry button 25 up.
    static constexpr double kIOS6PatternpadShift = 32;
    static constexpr double kSmallScreenRetrySpacingShift = -25;

    // The storyboard "NWSetPattern" of the main bundle (its initial scene is a
    // navigation controller whose first controller is this screen). Registers the
    // screen's class first. Null when missing.
    static std::shared_ptr<UIKit::UIStoryboard> storyboard();

    NWSetPatternViewController();
    ~NWSetPatternViewController() override;

    // ---- configuration (before the view loads) ----
    std::int32_t patternAction() const { return patternAction_; }
    void setPatternAction(std::int32_t action) { patternAction_ = action; }
    // Opaque to the screen; 0 unless set.
    std::int32_t requestCode() const { return requestCode_; }
    void setRequestCode(std::int32_t code) { requestCode_ = code; }
    std::shared_ptr<NWSetPatternViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NWSetPatternViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<NWSetPatternValidateDelegate> patternValidateDelegate() const {
        return patternValidateDelegate_.lock();
    }
    void setPatternValidateDelegate(std::weak_ptr<NWSetPatternValidateDelegate> delegate) {
        patternValidateDelegate_ = std::move(delegate);
    }

    // ---- lifecycle ----
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // ---- what the screen does ----
    // Enters `stage` (0, 1 or 2): prompt in the theme's colour, pad reset for 1 and 2,
    // retry button hidden. Entering the current stage again changes nothing.
    void updateStage(std::uint64_t stage);
    // NWPatternpadViewDelegate: a finished drawing, judged by the current stage.
    void didDrawWithCode(const std::optional<std::string>& code) override;
    void cancelButtonDidClick();
    void retryButtonDidClick();
    // Sends the confirmed pattern to the delegate (the delayed call's work).
    void onNewPatternSet(const std::string& confirmedCode);

    // ---- the scene's views (null before the view loads) ----
    const std::shared_ptr<UIKit::UILabel>& promptLabel() const { return promptLabel_; }
    const std::shared_ptr<NWPatternpadView>& patternpadView() const { return patternpadView_; }
    const std::shared_ptr<UIKit::UIButton>& retryButton() const { return retryButton_; }
    const std::shared_ptr<UIKit::UIBarButtonItem>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<UIKit::NSLayoutConstraint>& patternpadViewVerticalCenter() const {
        return patternpadViewVerticalCenter_;
    }
    const std::shared_ptr<UIKit::NSLayoutConstraint>& retryButtonVerticalSpacing() const {
        return retryButtonVerticalSpacing_;
    }

    // ---- state ----
    const std::shared_ptr<NWPatternLockScreenTheme>& theme() const { return theme_; }
    std::uint64_t currentStage() const { return currentStage_; }
    // The new pattern as first drawn, kept for the confirmation.
    const std::optional<std::string>& patternCode() const { return patternCode_; }
    // Whether a confirmed pattern waits for its report.
    bool hasPendingReport() const { return pendingReport_; }

private:
    std::shared_ptr<NWSetPatternViewController> self() { return sharedAs<NWSetPatternViewController>(); }
    void showWrong(const std::string& text);
    void setPrompt(const std::string& text, const UIKit::UIColor& color);
    void dropPendingReport();

    std::int32_t patternAction_ = kActionSet;
    std::int32_t requestCode_ = 0;
    std::weak_ptr<NWSetPatternViewControllerDelegate> delegate_;
    std::weak_ptr<NWSetPatternValidateDelegate> patternValidateDelegate_;
    std::optional<std::string> patternCode_;
    std::shared_ptr<NWPatternLockScreenTheme> theme_;
    std::uint64_t currentStage_ = kNoStage;
    // A confirmed pattern waits for its delayed report (cancelled by Cancel or Retry).
    bool pendingReport_ = false;
    // The new pattern has been confirmed: the pad takes no drawing until Retry.
    bool confirmed_ = false;

    std::shared_ptr<UIKit::UILabel> promptLabel_;
    std::shared_ptr<NWPatternpadView> patternpadView_;
    std::shared_ptr<UIKit::UIButton> retryButton_;
    std::shared_ptr<UIKit::UIBarButtonItem> cancelButton_;
    std::shared_ptr<UIKit::NSLayoutConstraint> patternpadViewVerticalCenter_;
    std::shared_ptr<UIKit::NSLayoutConstraint> retryButtonVerticalSpacing_;
    std::shared_ptr<UIKit::NSLayoutConstraint> patternpadViewHeight_;
    // From the scene: the pad's largest side, and what the prompt needs above the pad
    // and the retry button below it (besides retryButtonVerticalSpacing).
    double patternpadMaxSide_ = 0;
    double spaceAbovePatternpad_ = 0;
    double retryButtonHeight_ = 0;
};

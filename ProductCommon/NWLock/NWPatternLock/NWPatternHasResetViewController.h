#pragma once
// The screen that follows a pattern reset: it replays the new pattern on a pattern pad
// that the user cannot draw on (one dot a second, starting over after each pass),
// above a short description, and offers a Done button only once the first full pass
// has ended. Done returns to the root of the lock's navigation stack (the pattern
// lock screen), animated; there is no other way out (no back button, no left bar
// button). Opened without a code (the recovery screen's demonstration) it replays all
// nine dots, row by row ("012345678").
//
// The scene "patternHasResetViewController" of the storyboard "NWPatternLock" gives
// the layout as metrics (the kMetric... names below), the title ("title") and the
// description ("descriptionText"), both looked up in the scene's "stringsTable". The
// done buttons are titled with the "NWLock" text of "OK".
//
// Layout: the pad is centred horizontally, as wide as the view up to patternpadMaxWidth,
// its centre patternpadVerticalCenter below the view's (the constraint
// patternpadViewVerticalCenter, raised by 32 on iOS 6); the description ends
// descriptionVerticalSpacing above the pad's top and the done button starts
// doneButtonVerticalSpacing below its bottom (both lowered by 35 on a 3.5-inch
// screen). doneButton2 is the iPhone 6 Plus landscape layout's Done: on that device
// ("iPhone7,1"), at load and whenever willTransitionToTraitCollection is called,
// landscape sets descriptionVerticalSpacing to -35 (-70 on a 3.5-inch screen) and
// shows doneButton2 once a pass has ended; any other orientation hides it and sets the
// spacing to 15 (-20).
//
// gHasPatternDemoed (hasPatternDemoed) is process-wide: NO when a screen loads, YES
// once its animation has finished a pass.
//
// Registered for storyboards as "NWPatternHasResetViewController" by
// NWRecoveryKit::registerClasses. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternpadView.h"

class NWPatternHasResetViewController : public UIKit::UIViewController, public NWPatternpadViewDelegate {
public:
    static constexpr const char* kClassName = "NWPatternHasResetViewController";
    static constexpr const char* kDemoPatternCode = "012345678";
    static constexpr const char* kIPhone6PlusPlatform = "iPhone7,1";
    static constexpr double kPatternpadPaddingRatio = 0.09375;
    static constexpr double kIOS6BackgroundWhite = 0.9;
    static constexpr double kIOS6PatternpadShift = 32;
    static constexpr double kSmallScreenSpacingDelta = -35;
    static constexpr double kLandscapeDescriptionSpacing = -35;
    static constexpr double kLandscapeDescriptionSpacingSmall = -70;
    static constexpr double kPortraitDescriptionSpacing = 15;
    static constexpr double kPortraitDescriptionSpacingSmall = -20;

    // Keys of the "NWLock" string table.
    static constexpr const char* kTextDone = "OK";

    // Metrics of the scene (points).
    static constexpr const char* kMetricDescriptionText = "descriptionText";
    static constexpr const char* kMetricStringsTable = "stringsTable";
    static constexpr const char* kMetricSideMargin = "sideMargin";
    static constexpr const char* kMetricDescriptionHeight = "descriptionHeight";
    static constexpr const char* kMetricDescriptionFontSize = "descriptionFontSize";
    static constexpr const char* kMetricPatternpadMaxWidth = "patternpadMaxWidth";
    static constexpr const char* kMetricPatternpadHeight = "patternpadHeight";
    static constexpr const char* kMetricPatternpadVerticalCenter = "patternpadVerticalCenter";
    static constexpr const char* kMetricDescriptionVerticalSpacing = "descriptionVerticalSpacing";
    static constexpr const char* kMetricDoneButtonVerticalSpacing = "doneButtonVerticalSpacing";
    static constexpr const char* kMetricDoneButtonWidth = "doneButtonWidth";
    static constexpr const char* kMetricDoneButtonHeight = "doneButtonHeight";
    static constexpr const char* kMetricDoneButtonFontSize = "doneButtonFontSize";
    static constexpr const char* kDefaultDescriptionText =
        "Your pattern has been reset to the one below. Draw it on the lock screen to unlock.";

    // Accessibility identifiers (automation, tests).
    static constexpr const char* kDescriptionIdentifier = "NWPatternHasReset.description";
    static constexpr const char* kPatternpadIdentifier = "NWPatternHasReset.patternpad";
    static constexpr const char* kDoneButtonIdentifier = "NWPatternHasReset.done";
    static constexpr const char* kDoneButton2Identifier = "NWPatternHasReset.done2";

    // The process-wide gHasPatternDemoed.
    static bool hasPatternDemoed();
    static void setHasPatternDemoed(bool demoed);
    // The dot indices a pattern code names: each character '0'..'8' in order, others
    // skipped.
    static std::vector<std::int64_t> dotIndicesOfPatternCode(const std::string& code);

    NWPatternHasResetViewController();
    ~NWPatternHasResetViewController() override;

    // The pattern to show (set before the push); none shows kDemoPatternCode.
    const std::optional<std::string>& resetPatternCode() const { return resetPatternCode_; }
    void setResetPatternCode(std::optional<std::string> code) { resetPatternCode_ = std::move(code); }

    // ---- lifecycle ----
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    // The device turned (iOS 8 trait change): lays out the iPhone 6 Plus parts again
    // from the status bar's orientation.
    void willTransitionToTraitCollection();

    // ---- actions ----
    void doneButtonDidClick();
    void doneButton2DidClick();

    // NWPatternpadViewDelegate: the pad is disabled, so drawings do nothing.
    void didDrawWithCode(const std::optional<std::string>& code) override;
    bool respondsToAnimateDidFinish() const override { return true; }
    void animateDidFinish() override;

    // ---- the scene's views (null before the view loads) ----
    const std::shared_ptr<NWPatternpadView>& patternpadView() const { return patternpadView_; }
    const std::shared_ptr<UIKit::UILabel>& descriptionLabel() const { return descriptionLabel_; }
    const std::shared_ptr<UIKit::UIButton>& doneButton() const { return doneButton_; }
    const std::shared_ptr<UIKit::UIButton>& doneButton2() const { return doneButton2_; }
    const std::shared_ptr<UIKit::NSLayoutConstraint>& patternpadViewVerticalCenter() const {
        return patternpadViewVerticalCenter_;
    }
    const std::shared_ptr<UIKit::NSLayoutConstraint>& descriptionVerticalSpacing() const {
        return descriptionVerticalSpacing_;
    }
    const std::shared_ptr<UIKit::NSLayoutConstraint>& doneButtonVerticalSpacing() const {
        return doneButtonVerticalSpacing_;
    }

private:
    std::shared_ptr<NWPatternHasResetViewController> self() { return sharedAs<NWPatternHasResetViewController>(); }
    std::string sceneText(const std::string& text) const;
    void adjustLayoutForIPhone6Plus();
    void returnToLockScreen();

    std::optional<std::string> resetPatternCode_;
    std::shared_ptr<NWPatternpadView> patternpadView_;
    std::shared_ptr<UIKit::UILabel> descriptionLabel_;
    std::shared_ptr<UIKit::UIButton> doneButton_;
    std::shared_ptr<UIKit::UIButton> doneButton2_;
    std::shared_ptr<UIKit::NSLayoutConstraint> patternpadViewVerticalCenter_;
    std::shared_ptr<UIKit::NSLayoutConstraint> descriptionVerticalSpacing_;
    std::shared_ptr<UIKit::NSLayoutConstraint> doneButtonVerticalSpacing_;
    std::shared_ptr<UIKit::NSLayoutConstraint> patternpadViewWidth_;
    double patternpadMaxWidth_ = 0;
};

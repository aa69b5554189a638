/*
 * Builds the set-pattern screen in code (prompt label, pattern pad, retry button, Cancel) and
 * steps it through the stages confirm current, draw new and confirm new. patternAction_ chooses
 * the first stage and must be set before the view loads. loadView makes the views and keeps the
 * constraints that viewDidLoad and viewWillLayoutSubviews later adjust, so it has to run first.
 * Each pad drawing arrives in didDrawWithCode, which judges it for the current stage. A confirmed
 * new pattern disables the pad and is reported after a delay on the main run loop; Retry and
 * Cancel cancel that pending report.
 */
#include "ProductCommon/NWLock/NWPatternLock/NWSetPatternViewController.h"

#include <algorithm>
#include <initializer_list>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/NWLock/NWPatternLock/NWSetPatternKit.h"
#include "ProductCommon/NWUtil.h"

namespace {

using UIKit::NSLayoutAttribute;
using UIKit::NSLayoutConstraint;
using UIKit::NSLayoutRelation;

// Used when patternAction_ names no known action; no stage is set then, so drawings change
// nothing.
constexpr const char* kLogUnknownAction = "Set-pattern screen opened with unknown action {}: only Cancel works";
constexpr const char* kLogNoStoryboard = "Set-pattern storyboard {} could not be loaded";

// Fallbacks of the scene's metrics (the phone layout).
constexpr double kDefaultPromptBottomSpacing = 16;
constexpr double kDefaultPromptHeight = 28;
constexpr double kDefaultPromptFontSize = 18;
constexpr double kDefaultSideMargin = 16;
constexpr double kDefaultPatternpadMaxWidth = 320;
constexpr double kDefaultPatternpadCenterYOffset = 10;
constexpr double kDefaultRetryButtonSpacing = 28;
constexpr double kDefaultRetryButtonWidth = 160;
constexpr double kDefaultRetryButtonHeight = 44;
constexpr double kDefaultButtonFontSize = 16;
// The pad never shrinks below this height, however short the screen.
constexpr double kMinPatternpadSide = 160;

// Makes first.attribute equal second.attribute plus constant, with a multiplier of 1.
std::shared_ptr<NSLayoutConstraint> equal(const std::shared_ptr<UIKit::UIView>& first, NSLayoutAttribute firstAttribute,
                                          const std::shared_ptr<UIKit::UIView>& second,
                                          NSLayoutAttribute secondAttribute, double constant) {
    return NSLayoutConstraint::constraintWithItem(first, firstAttribute, NSLayoutRelation::Equal, second,
                                                  secondAttribute, 1, constant);
}

// Pins one attribute to a constant value with no second item.
std::shared_ptr<NSLayoutConstraint> fixed(const std::shared_ptr<UIKit::UIView>& item, NSLayoutAttribute attribute,
                                          double value) {
    return NSLayoutConstraint::constraintWithItem(item, attribute, NSLayoutRelation::Equal, nullptr,
                                                  NSLayoutAttribute::NotAnAttribute, 1, value);
}

// Any device whose foundation version is at or below the iOS 6 mark counts, so older versions get
// the same treatment.
bool isIOS6() {
    return Foundation::Device::current().foundationVersion <= Foundation::Device::kFoundationVersionIOS6;
}

}  // namespace

// Registration comes first so that the storyboard can make the screen by its class name. The
// result is null, after a logged error, when loading fails, so callers must check it.
std::shared_ptr<UIKit::UIStoryboard> NWSetPatternViewController::storyboard() {
    NWSetPatternKit::registerClasses();
    auto storyboard = UIKit::UIStoryboard::storyboardWithName(kStoryboardName, nullptr);
    if (!storyboard) ZLOG_ERROR(kLogNoStoryboard, kStoryboardName);
    return storyboard;
}

NWSetPatternViewController::NWSetPatternViewController() = default;

NWSetPatternViewController::~NWSetPatternViewController() = default;

// ---- the scene ----

void NWSetPatternViewController::loadView() {
    UIKit::UIViewController::loadView();
    auto root = viewIfLoaded();
    // Each metric is read from the scene, or the fallback is used when the scene does not give
    // one.
    auto metric = [this](const char* key, double fallback) { return storyboardMetricNumber(key, fallback); };
    const double sideMargin = metric(kMetricSideMargin, kDefaultSideMargin);
    const double padWidth = metric(kMetricPatternpadMaxWidth, kDefaultPatternpadMaxWidth);
    const double promptHeight = metric(kMetricPromptHeight, kDefaultPromptHeight);
    const double promptSpacing = metric(kMetricPromptBottomSpacing, kDefaultPromptBottomSpacing);
    // The pad width is only an upper bound for the height; viewWillLayoutSubviews shrinks the
    // height to fit. With the defaults, the space above the pad is 28 + 16 = 44.
    patternpadMaxSide_ = padWidth;
    spaceAbovePatternpad_ = promptHeight + promptSpacing;
    retryButtonHeight_ = metric(kMetricRetryButtonHeight, kDefaultRetryButtonHeight);

    promptLabel_ = std::make_shared<UIKit::UILabel>();
    promptLabel_->setAccessibilityIdentifier(kPromptIdentifier);
    promptLabel_->setTextAlignment(UIKit::NSTextAlignment::Center);
    promptLabel_->setFont(UIKit::UIFont::systemFontOfSize(metric(kMetricPromptFontSize, kDefaultPromptFontSize)));

    // The square frame gives the pad its starting geometry; the constraints take over once it is
    // added.
    patternpadView_ = std::make_shared<NWPatternpadView>(UIKit::CGRectMake(0, 0, padWidth, padWidth));
    patternpadView_->setAccessibilityIdentifier(kPatternpadIdentifier);
    patternpadView_->setBackgroundColor(UIKit::UIColor::clearColor());

    retryButton_ = UIKit::UIButton::buttonWithType(UIKit::UIButtonType::Custom);
    retryButton_->setAccessibilityIdentifier(kRetryButtonIdentifier);
    retryButton_->titleLabel()->setFont(
        UIKit::UIFont::systemFontOfSize(metric(kMetricButtonFontSize, kDefaultButtonFontSize)));
    retryButton_->setTitle(NWLockUtil::l(kTextRetry), UIKit::UIControlStateNormal);
    // It stays hidden until a drawing in the confirm-new stage fails to match.
    retryButton_->setHidden(true);

    for (const std::shared_ptr<UIKit::UIView>& sub :
         std::initializer_list<std::shared_ptr<UIKit::UIView>>{promptLabel_, patternpadView_, retryButton_}) {
        // With autoresizing off, only the constraints below place these views.
        sub->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(sub);
    }

    using A = NSLayoutAttribute;
    // The centre, spacing and height constraints are kept in members so that they can be shifted
    // or resized after they are made.
    patternpadViewVerticalCenter_ = equal(patternpadView_, A::CenterY, root, A::CenterY,
                                          metric(kMetricPatternpadCenterYOffset, kDefaultPatternpadCenterYOffset));
    retryButtonVerticalSpacing_ = equal(retryButton_, A::Top, patternpadView_, A::Bottom,
                                        metric(kMetricRetryButtonSpacing, kDefaultRetryButtonSpacing));
    // Height and width are separate constraints: the width stays at padWidth while the height may
    // shrink, and the pad fits its dots to the smaller side.
    patternpadViewHeight_ = fixed(patternpadView_, A::Height, padWidth);
    root->addConstraints({
        equal(patternpadView_, A::CenterX, root, A::CenterX, 0),
        fixed(patternpadView_, A::Width, padWidth),
        patternpadViewHeight_,
        patternpadViewVerticalCenter_,
        equal(promptLabel_, A::Left, root, A::Left, sideMargin),
        equal(promptLabel_, A::Right, root, A::Right, -sideMargin),
        equal(promptLabel_, A::Bottom, patternpadView_, A::Top, -promptSpacing),
        fixed(promptLabel_, A::Height, promptHeight),
        equal(retryButton_, A::CenterX, root, A::CenterX, 0),
        fixed(retryButton_, A::Width, metric(kMetricRetryButtonWidth, kDefaultRetryButtonWidth)),
        fixed(retryButton_, A::Height, retryButtonHeight_),
        retryButtonVerticalSpacing_,
    });

    // The button blocks hold the controller weakly, so the buttons do not keep it alive.
    std::weak_ptr<NWSetPatternViewController> weakSelf = self();
    retryButton_->addTarget(
        self(),
        [weakSelf](UIKit::UIControl&) {
            if (auto me = weakSelf.lock()) me->retryButtonDidClick();
        },
        UIKit::UIControlEventTouchUpInside);
    cancelButton_ = UIKit::UIBarButtonItem::itemWithTitle(
        NWLockUtil::l(kTextCancel), UIKit::UIBarButtonItemStyle::Plain, self(), [weakSelf](UIKit::UIBarButtonItem&) {
            if (auto me = weakSelf.lock()) me->cancelButtonDidClick();
        });
    navigationItem()->setLeftBarButtonItem(cancelButton_);
}

// ---- lifecycle ----

void NWSetPatternViewController::viewDidLoad() {
    UIKit::UIViewController::viewDidLoad();
    if (isIOS6()) {
        // The shift is added to whatever constant the scene metric gave.
        patternpadViewVerticalCenter_->setConstant(patternpadViewVerticalCenter_->constant() + kIOS6PatternpadShift);
    }

    theme_ = NWPatternLockScreenTheme::darkTheme();

    // The delegate and theme go in before setup, because setup hands the theme to the dots and the
    // overlay.
    patternpadView_->setDelegate(std::weak_ptr<NWPatternpadViewDelegate>(self()));
    patternpadView_->setTheme(theme_->patternpadTheme());
    patternpadView_->setPaddingLeftRatio(kPadPaddingRatio);
    patternpadView_->setPaddingRightRatio(kPadPaddingRatio);
    patternpadView_->setup();

    retryButton_->setTitleColor(theme_->bottomButtonTextColor(), UIKit::UIControlStateNormal);

    if (NWUtil::is3Point5InchScreen()) {
        // Short screens get extra space between the pad and the retry button;
        // viewWillLayoutSubviews reads this constant too.
        retryButtonVerticalSpacing_->setConstant(retryButtonVerticalSpacing_->constant() +
                                                 kSmallScreenRetrySpacingShift);
    }

    // The action sets the title and the first stage. Set starts at draw new; validate and change
    // start by confirming the current pattern.
    switch (patternAction_) {
    case kActionSet:
        setTitle(NWLockUtil::l(kTextTitleSet));
        updateStage(kStageDrawNew);
        break;
    case kActionValidate:
        setTitle(NWLockUtil::l(kTextTitleValidate));
        updateStage(kStageConfirmCurrent);
        break;
    case kActionChange:
        setTitle(NWLockUtil::l(kTextTitleChange));
        updateStage(kStageConfirmCurrent);
        break;
    default:
        ZLOG_WARN(kLogUnknownAction, patternAction_);
        break;
    }
}

void NWSetPatternViewController::viewDidAppear(bool animated) {
    UIKit::UIViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

void NWSetPatternViewController::viewWillLayoutSubviews() {
    UIKit::UIViewController::viewWillLayoutSubviews();
    auto root = viewIfLoaded();
    if (!root || !patternpadViewHeight_) return;
    // The pad's centre is fixed by its constraint; its half height is what is left
    // between that centre and the prompt above or the retry button below.
    const double height = root->bounds().height();
    // With the default metrics on a 400-point-tall view: centerY = 200 + 10 = 210, above = 210 −
    // 44 = 166, below = 400 − 210 − 28 − 44 = 118, so side = max(160, min(320, 236)) = 236. On a
    // 568-point view the result is capped at 320.
    const double centerY = height / 2 + patternpadViewVerticalCenter_->constant();
    const double above = centerY - spaceAbovePatternpad_;
    const double below = height - centerY - retryButtonVerticalSpacing_->constant() - retryButtonHeight_;
    const double side = std::max(kMinPatternpadSide, std::min(patternpadMaxSide_, 2 * std::min(above, below)));
    // The constraint is touched only when the side actually changes, not on every layout pass.
    if (patternpadViewHeight_->constant() != side) patternpadViewHeight_->setConstant(side);
}

// ---- stages ----

void NWSetPatternViewController::setPrompt(const std::string& text, const UIKit::UIColor& color) {
    // There is no label before loadView, so an early call does nothing.
    if (!promptLabel_) return;
    promptLabel_->setText(text);
    promptLabel_->setTextColor(color);
}

void NWSetPatternViewController::updateStage(std::uint64_t stage) {
    // Re-entering the current stage does nothing: the prompt, the pad and the retry button stay as
    // they are.
    if (stage == currentStage_) return;
    const char* key = nullptr;
    switch (stage) {
    case kStageConfirmCurrent: key = kTextConfirmOld; break;
    case kStageDrawNew: key = kTextSetPattern; break;
    case kStageConfirmNew: key = kTextConfirmNew; break;
    // An unknown stage leaves both the stage and the screen unchanged.
    default: return;
    }
    currentStage_ = stage;
    if (theme_) setPrompt(NWLockUtil::l(key), theme_->promptTextColor());
    // Entering draw new or confirm new clears the pad, so the next drawing starts empty. Entering
    // confirm current leaves the pad as it is.
    if (patternpadView_ && stage != kStageConfirmCurrent) patternpadView_->resetPattern();
    // Every stage change hides Retry; only a confirm-new mismatch shows it again.
    if (retryButton_) retryButton_->setHidden(true);
}

void NWSetPatternViewController::showWrong(const std::string& text) {
    // Shows the message in red and puts the pad in its error look; the pad clears itself 1.0
    // second later.
    setPrompt(text, UIKit::UIColor::redColor());
    if (patternpadView_) patternpadView_->showErrorState();
}

void NWSetPatternViewController::didDrawWithCode(const std::optional<std::string>& code) {
    // After the match the pad is disabled; a drawing that still arrives changes nothing.
    if (confirmed_) return;
    // Each character of a code is one dot, so "03678" counts 5. A tap beside the dots gives
    // nullopt, which counts 0.
    const std::size_t dots = code ? code->size() : 0;
    switch (currentStage_) {
    case kStageConfirmCurrent: {
        auto validator = patternValidateDelegate_.lock();
        // The dot count is checked first, so short drawings never reach the validator. Without a
        // live validator, every drawing counts as wrong.
        if (dots >= kMinJudgedDots && validator && validator->isPatternCorrect(*code)) {
            // Validate only reports success; the stage and the drawing stay. Change moves on to
            // draw new, which clears the pad.
            if (patternAction_ == kActionValidate) {
                auto d = delegate_.lock();
                if (d && d->respondsToNWSetPatternViewControllerDidValidate()) {
                    // A delegate that does not answer this method hears nothing.
                    d->NWSetPatternViewControllerDidValidate(self());
                }
            } else {
                updateStage(kStageDrawNew);
            }
        } else {
            showWrong(NWLockUtil::l(kTextTryAgain));
        }
        break;
    }
    case kStageDrawNew:
        if (dots >= kMinNewPatternDots) {
            // The first new drawing is kept for comparison in the next stage.
            patternCode_ = code;
            updateStage(kStageConfirmNew);
        } else {
            // The message is formatted with the minimum dot count.
            showWrong(NWLockUtil::textWithLongValue(NWLockUtil::l(kTextNotEnoughDots),
                                                    static_cast<std::int64_t>(kMinNewPatternDots)));
        }
        break;
    case kStageConfirmNew:
        // Strings are compared exactly, so the same dots in another order fail: "036" does not
        // match "630".
        if (code && patternCode_ && *code == *patternCode_) {
            if (theme_) setPrompt(NWLockUtil::l(kTextNewPatternSet), theme_->promptTextColor());
            // From here until Retry, confirmed_ and the disabled pad together stop any further
            // drawing from counting.
            confirmed_ = true;
            if (patternpadView_) patternpadView_->setEnabled(false);
            // The flag records that a delayed report is pending, so dropPendingReport cancels only
            // in that case.
            pendingReport_ = true;
            // The block holds the controller strongly and keeps its own copy of the code, so the
            // report still arrives if the screen is dismissed before the delay ends.
            auto me = self();
            const std::string confirmedCode = *code;
            // this is the target that cancelPreviousPerformRequests later matches against.
            Foundation::RunLoop::main().performAfterDelay(this, kReportDelay, [me, confirmedCode] {
                me->pendingReport_ = false;
                me->onNewPatternSet(confirmedCode);
            });
        } else {
            showWrong(NWLockUtil::l(kTextTryAgain));
            // The stage stays at confirm new, so another drawing is compared with the same code.
            // Retry starts the new pattern over.
            if (retryButton_) retryButton_->setHidden(false);
        }
        break;
    default:
        break;  // no stage: the drawing stays and nothing happens
    }
}

void NWSetPatternViewController::onNewPatternSet(const std::string& confirmedCode) {
    auto d = delegate_.lock();
    // The report is optional; a delegate that does not answer it hears nothing.
    if (d && d->respondsToNWSetPatternViewControllerDidSetPattern()) {
        d->NWSetPatternViewControllerDidSetPattern(self(), confirmedCode);
    }
}

void NWSetPatternViewController::dropPendingReport() {
    // This cancels every delayed call whose target is this controller, which here is only the
    // report.
    if (pendingReport_) Foundation::RunLoop::main().cancelPreviousPerformRequests(this);
    pendingReport_ = false;
}

// ---- buttons ----

void NWSetPatternViewController::retryButtonDidClick() {
    // Retry works only in confirm new, including after a match, in which case it cancels the
    // pending report.
    if (currentStage_ != kStageConfirmNew) return;
    dropPendingReport();
    confirmed_ = false;
    if (patternpadView_) patternpadView_->setEnabled(true);
    // The stage change clears the pad and hides Retry. The earlier patternCode_ is replaced by the
    // next accepted drawing.
    updateStage(kStageDrawNew);
}

void NWSetPatternViewController::cancelButtonDidClick() {
    auto d = delegate_.lock();
    // Without a delegate that answers cancel, the button does nothing, and a pending report still
    // goes out.
    if (!d || !d->respondsToNWSetPatternViewControllerDidCancel()) return;
    // The report is dropped before the delegate hears of the cancel, so a new pattern is never
    // reported after it.
    dropPendingReport();
    d->NWSetPatternViewControllerDidCancel(self());
}

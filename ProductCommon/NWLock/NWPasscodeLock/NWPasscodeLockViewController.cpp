#include "ProductCommon/NWLock/NWPasscodeLock/NWPasscodeLockViewController.h"

#include <algorithm>
#include <cctype>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/AudioServices.h"
#include "Platform/UIKit/UIDevice.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIStoryboardSegue.h"
#include "ProductCommon/NWLock/NWLockKit.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWRetrievePasscodeTarget.h"
#include "ProductCommon/NWUtil.h"

namespace {

using UIKit::NSLayoutAttribute;
using UIKit::NSLayoutConstraint;
using UIKit::NSLayoutRelation;

constexpr const char* kLogBadDigit = "Passcode lock screen ignores the dial pad's code \"{}\"";
constexpr const char* kLogNoRetrieveTarget = "The destination of {} takes no recovery address";

// Fallbacks of the scene's metrics (the phone layout).
constexpr double kDefaultPromptTop = 24;
constexpr double kDefaultPromptHeight = 28;
constexpr double kDefaultPromptFontSize = 18;
constexpr double kDefaultSideMargin = 16;
constexpr double kDefaultDotsSpacing = 14;
constexpr double kDefaultDotsWidth = 180;
constexpr double kDefaultDotsHeight = 14;
constexpr double kDefaultDialpadWidth = 280;
constexpr double kDefaultDialpadHeightMultiplier = 1.6;
constexpr double kDefaultDialpadCenterYOffset = 40;
constexpr double kDefaultButtonCenterGap = 44;
constexpr double kDefaultButtonHeight = 44;
constexpr double kDefaultButtonBottom = 8;
constexpr double kDefaultButtonFontSize = 14;
// The pad's frame before the first layout pass: keys are made for it, then re-laid.
constexpr double kDialpadInitialAspect = 9.0 / 7.0;

std::shared_ptr<NSLayoutConstraint> equal(const std::shared_ptr<UIKit::UIView>& first, NSLayoutAttribute firstAttribute,
                                          const std::shared_ptr<UIKit::UIView>& second,
                                          NSLayoutAttribute secondAttribute, double multiplier, double constant) {
    return NSLayoutConstraint::constraintWithItem(first, firstAttribute, NSLayoutRelation::Equal, second,
                                                  secondAttribute, multiplier, constant);
}

std::shared_ptr<NSLayoutConstraint> fixed(const std::shared_ptr<UIKit::UIView>& item, NSLayoutAttribute attribute,
                                          double value) {
    return NSLayoutConstraint::constraintWithItem(item, attribute, NSLayoutRelation::Equal, nullptr,
                                                  NSLayoutAttribute::NotAnAttribute, 1, value);
}

bool isIOS7OrLater() {
    return Foundation::Device::current().foundationVersion > Foundation::Device::kFoundationVersionIOS6;
}

}  // namespace

std::shared_ptr<UIKit::UIStoryboard> NWPasscodeLockViewController::storyboardWithBundle(
    const std::shared_ptr<Foundation::Bundle>& bundle) {
    NWLockKit::registerClasses();
    const bool pad = UIKit::UIDevice::currentDevice()->userInterfaceIdiom() == UIKit::UIUserInterfaceIdiom::Pad;
    return UIKit::UIStoryboard::storyboardWithName(pad ? kStoryboardPad : kStoryboardPhone, bundle);
}

NWPasscodeLockViewController::NWPasscodeLockViewController() { passcodeInputed_.reserve(kPasscodeLength); }

NWPasscodeLockViewController::~NWPasscodeLockViewController() = default;

// ---- the scene ----

void NWPasscodeLockViewController::loadView() {
    NWLockViewController::loadView();
    auto root = viewIfLoaded();
    auto metric = [this](const char* key, double fallback) { return storyboardMetricNumber(key, fallback); };
    const double sideMargin = metric(kMetricSideMargin, kDefaultSideMargin);
    const double dialpadWidth = metric(kMetricDialpadWidth, kDefaultDialpadWidth);
    const double dotsWidth = metric(kMetricDotsWidth, kDefaultDotsWidth);
    const double dotsHeight = metric(kMetricDotsHeight, kDefaultDotsHeight);
    const double buttonCenterGap = metric(kMetricButtonCenterGap, kDefaultButtonCenterGap);
    const double buttonHeight = metric(kMetricButtonHeight, kDefaultButtonHeight);
    const double buttonBottom = metric(kMetricButtonBottom, kDefaultButtonBottom);
    const UIKit::UIFont buttonFont = UIKit::UIFont::systemFontOfSize(metric(kMetricButtonFontSize, kDefaultButtonFontSize));

    promptLabel_ = std::make_shared<UIKit::UILabel>();
    promptLabel_->setAccessibilityIdentifier(kPromptIdentifier);
    promptLabel_->setTextAlignment(UIKit::NSTextAlignment::Center);
    promptLabel_->setFont(UIKit::UIFont::systemFontOfSize(metric(kMetricPromptFontSize, kDefaultPromptFontSize)));

    digitalPanelView_ = std::make_shared<NWDigitalPanelView>(UIKit::CGRectMake(0, 0, dotsWidth, dotsHeight));
    digitalPanelView_->setAccessibilityIdentifier(kDigitalPanelIdentifier);
    digitalPanelView_->setBackgroundColor(UIKit::UIColor::clearColor());

    dialpadView_ = std::make_shared<NWDialpadView>(
        UIKit::CGRectMake(0, 0, dialpadWidth, dialpadWidth * kDialpadInitialAspect));
    dialpadView_->setAccessibilityIdentifier(kDialpadIdentifier);
    dialpadView_->setBackgroundColor(UIKit::UIColor::clearColor());

    auto makeButton = [&](const char* identifier, UIKit::UIControlContentHorizontalAlignment alignment) {
        auto button = UIKit::UIButton::buttonWithType(UIKit::UIButtonType::Custom);
        button->setAccessibilityIdentifier(identifier);
        button->titleLabel()->setFont(buttonFont);
        button->setContentHorizontalAlignment(alignment);
        return button;
    };
    forgotButton_ = makeButton(kForgotButtonIdentifier, UIKit::UIControlContentHorizontalAlignment::Left);
    forgotButton_->setTitle(NWLockUtil::l(kTextForgotPasscode), UIKit::UIControlStateNormal);
    deleteButon_ = makeButton(kDeleteButtonIdentifier, UIKit::UIControlContentHorizontalAlignment::Right);
    deleteButon_->setTitle(NWLockUtil::l(kTextDelete), UIKit::UIControlStateNormal);

    for (const std::shared_ptr<UIKit::UIView>& sub : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             promptLabel_, digitalPanelView_, dialpadView_, forgotButton_, deleteButon_}) {
        sub->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(sub);
    }

    using A = NSLayoutAttribute;
    dialpadViewVerticalCenter_ =
        equal(dialpadView_, A::CenterY, root, A::CenterY, 1, metric(kMetricDialpadCenterYOffset, kDefaultDialpadCenterYOffset));
    dialpadViewHeightRatio_ = equal(root, A::Height, dialpadView_, A::Height,
                                    metric(kMetricDialpadHeightMultiplier, kDefaultDialpadHeightMultiplier), 0);
    root->addConstraints({
        equal(promptLabel_, A::Left, root, A::Left, 1, sideMargin),
        equal(promptLabel_, A::Right, root, A::Right, 1, -sideMargin),
        equal(promptLabel_, A::Top, root, A::Top, 1, metric(kMetricPromptTop, kDefaultPromptTop)),
        fixed(promptLabel_, A::Height, metric(kMetricPromptHeight, kDefaultPromptHeight)),
        equal(digitalPanelView_, A::CenterX, root, A::CenterX, 1, 0),
        equal(digitalPanelView_, A::Top, promptLabel_, A::Bottom, 1, metric(kMetricDotsSpacing, kDefaultDotsSpacing)),
        fixed(digitalPanelView_, A::Width, dotsWidth),
        fixed(digitalPanelView_, A::Height, dotsHeight),
        equal(dialpadView_, A::CenterX, root, A::CenterX, 1, 0),
        fixed(dialpadView_, A::Width, dialpadWidth),
        dialpadViewVerticalCenter_,
        dialpadViewHeightRatio_,
        equal(forgotButton_, A::Left, root, A::Left, 1, sideMargin),
        equal(forgotButton_, A::Right, root, A::CenterX, 1, -buttonCenterGap),
        equal(forgotButton_, A::Bottom, root, A::Bottom, 1, -buttonBottom),
        fixed(forgotButton_, A::Height, buttonHeight),
        equal(deleteButon_, A::Left, root, A::CenterX, 1, buttonCenterGap),
        equal(deleteButon_, A::Right, root, A::Right, 1, -sideMargin),
        equal(deleteButon_, A::Bottom, root, A::Bottom, 1, -buttonBottom),
        fixed(deleteButon_, A::Height, buttonHeight),
    });

    std::weak_ptr<NWPasscodeLockViewController> weakSelf = self();
    deleteButon_->addTarget(
        self(),
        [weakSelf](UIKit::UIControl&) {
            if (auto me = weakSelf.lock()) me->deleteButtonDidClick();
        },
        UIKit::UIControlEventTouchUpInside);
    forgotButton_->addTarget(
        self(),
        [weakSelf](UIKit::UIControl&) {
            if (auto me = weakSelf.lock()) me->forgotButtonDidClick();
        },
        UIKit::UIControlEventTouchUpInside);
}

// ---- lifecycle ----

void NWPasscodeLockViewController::viewDidLoad() {
    NWLockViewController::viewDidLoad();
    navigationItem()->setRightBarButtonItem(nullptr);

    if (backgroundImage_) {
        setupBackgroundImage();
        theme_ = NWLockScreenTheme::lightTheme();
    } else {
        theme_ = NWLockScreenTheme::darkTheme();
    }

    promptLabel_->setTextColor(theme_->promptTextColor());
    digitalPanelView_->setupDotLayersWithTheme(theme_->digitalPanelTheme());

    dialpadView_->setDelegate(std::weak_ptr<NWDialpadViewDelegate>(self()));
    dialpadView_->setTheme(theme_->dialpadTheme());
    dialpadView_->setRandomNumbers(randomDialpad_);
    dialpadView_->setup();

    forgotButton_->setTitleColor(theme_->bottomButtonTextColor(), UIKit::UIControlStateNormal);
    deleteButon_->setTitleColor(theme_->bottomButtonTextColor(), UIKit::UIControlStateNormal);

    forgotButton_->setHidden(true);
    showForgotButtonIfNecessary();

    auto root = viewIfLoaded();
    if (!isIOS7OrLater()) {
        root->removeConstraint(dialpadViewHeightRatio_);
        dialpadViewHeightRatio_ = equal(root, NSLayoutAttribute::Height, dialpadView_, NSLayoutAttribute::Height,
                                        kIOS6HeightMultiplier, 0);
        root->addConstraint(dialpadViewHeightRatio_);
        dialpadViewVerticalCenter_->setConstant(dialpadViewVerticalCenter_->constant() + kIOS6CenterYShift);
    }
    if (NWUtil::is3Point5InchScreen()) dialpadViewHeightRatio_->setConstant(kSmallScreenHeightRatioConstant);
}

void NWPasscodeLockViewController::setupBackgroundImage() {
    auto root = viewIfLoaded();
    if (!root) return;
    backgroundImageView_ = std::make_shared<UIKit::UIImageView>(backgroundImage_);
    backgroundImageView_->setAccessibilityIdentifier(kBackgroundIdentifier);
    backgroundImageView_->setContentMode(UIKit::UIViewContentMode::ScaleAspectFill);
    backgroundImageView_->setClipsToBounds(true);
    backgroundImageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->insertSubviewAtIndex(backgroundImageView_, 0);
    using A = NSLayoutAttribute;
    backgroundHeight_ = equal(backgroundImageView_, A::Height, root, A::Height, 1, 0);
    backgroundCenterY_ = equal(backgroundImageView_, A::CenterY, root, A::CenterY, 1, 0);
    root->addConstraints({
        equal(backgroundImageView_, A::Width, root, A::Width, 1, 0),
        backgroundHeight_,
        equal(backgroundImageView_, A::CenterX, root, A::CenterX, 1, 0),
        backgroundCenterY_,
    });
}

void NWPasscodeLockViewController::viewWillLayoutSubviews() {
    NWLockViewController::viewWillLayoutSubviews();
    // The picture also fills what lies above the view in its window (status bar and
    // the transparent navigation bar), as a view under an iOS 7 bar does.
    auto root = viewIfLoaded();
    if (!root || !backgroundImageView_ || !backgroundHeight_ || !backgroundCenterY_) return;
    const double above = std::max(0.0, root->convertPointToView({0, 0}, nullptr).y);
    if (backgroundHeight_->constant() != above) backgroundHeight_->setConstant(above);
    if (backgroundCenterY_->constant() != -above / 2) backgroundCenterY_->setConstant(-above / 2);
}

void NWPasscodeLockViewController::viewWillAppear(bool animated) {
    NWLockViewController::viewWillAppear(animated);
    if (backgroundImage_ && isIOS7OrLater()) {
        if (auto nav = navigationController()) {
            nav->navigationBar()->setBackgroundImage(std::make_shared<UIKit::UIImage>(), UIKit::UIBarMetrics::Default);
        }
    }
    passcodeInputed_.clear();
    if (digitalPanelView_) digitalPanelView_->reset();
    reportedSuccess_ = false;
    showCancelOrHideBottomButton();

    if (auto deadline = NWLockUtil::runningLockoutDeadline()) {
        lockoutDeadline_ = *deadline;
        lockoutInFile_ = true;
        handleAttemptLockout();
    } else if (lockoutCountDownTimer() && !lockoutInFile_) {
        // The lockout file could not be written: this screen keeps its own lockout.
        handleAttemptLockout();
    } else {
        if (lockoutCountDownTimer()) {
            // The lockout file is gone (a passcode reset): the count-down is stale and
            // ends as a natural end does.
            failedAttempts_ = 0;
            stopCountDown();
        }
        updateStage(kStageEntry);
    }
}

void NWPasscodeLockViewController::viewDidAppear(bool animated) {
    NWLockViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(reportedScreenName());
}

void NWPasscodeLockViewController::viewDidDisappear(bool animated) {
    turnOffTouchIdIfEnabled();
    NWLockViewController::viewDidDisappear(animated);
}

// ---- entry ----

bool NWPasscodeLockViewController::checkPasscode() {
    auto validator = passcodeValidateDelegate_.lock();
    if (!validator) return false;
    return validator->isInputedPasscodeCorrect(passcodeInputed_);
}

void NWPasscodeLockViewController::showForgotButtonIfNecessary() {
    if (!forgotButton_ || authEmail_.empty()) return;
    auto validator = passcodeValidateDelegate_.lock();
    if (validator && validator->respondsToResetPasscode()) forgotButton_->setHidden(false);
}

bool NWPasscodeLockViewController::delegateAnswersCancel() const {
    auto d = delegate_.lock();
    return d && d->respondsToNWLockViewControllerDidCancel();
}

void NWPasscodeLockViewController::showCancelOrHideBottomButton() {
    if (!deleteButon_) return;
    if (delegateAnswersCancel()) {
        deleteButon_->setTitle(NWLockUtil::l(kTextCancel), UIKit::UIControlStateNormal);
        deleteButon_->setHidden(false);
    } else {
        deleteButon_->setHidden(true);
    }
}

void NWPasscodeLockViewController::didDialWithCode(const std::string& code) {
    if (reportedSuccess_) return;
    if (passcodeInputed_.size() >= kPasscodeLength) return;
    if (code.size() != 1 || !std::isdigit(static_cast<unsigned char>(code.front()))) {
        ZLOG_WARN(kLogBadDigit, code);
        return;
    }
    if (digitalPanelView_) digitalPanelView_->pushOneDigital();
    passcodeInputed_ += code;
    if (deleteButon_) {
        deleteButon_->setTitle(NWLockUtil::l(kTextDelete), UIKit::UIControlStateNormal);
        deleteButon_->setHidden(false);
    }
    if (passcodeInputed_.size() < kPasscodeLength) return;
    if (checkPasscode()) {
        reportSuccess();
    } else {
        handleFailedAttempt();
    }
}

void NWPasscodeLockViewController::reportSuccess() {
    if (reportedSuccess_) return;
    reportedSuccess_ = true;
    auto d = delegate_.lock();
    if (d && d->respondsToNWLockViewControllerDidEnterPasscode()) d->NWLockViewControllerDidEnterPasscode(self());
}

void NWPasscodeLockViewController::deleteButtonDidClick() {
    if (!passcodeInputed_.empty()) {
        passcodeInputed_.pop_back();
        if (digitalPanelView_) digitalPanelView_->popOneDigital();
        if (passcodeInputed_.empty()) showCancelOrHideBottomButton();
        return;
    }
    auto d = delegate_.lock();
    if (d && d->respondsToNWLockViewControllerDidCancel()) d->NWLockViewControllerDidCancel(self());
}

void NWPasscodeLockViewController::forgotButtonDidClick() { performSegueWithIdentifier(kRetrievePasscodeSegue, forgotButton_); }

void NWPasscodeLockViewController::prepareForSegue(UIKit::UIStoryboardSegue& segue,
                                                   const std::shared_ptr<UIKit::UIResponder>& sender) {
    NWLockViewController::prepareForSegue(segue, sender);
    if (segue.identifier() != kRetrievePasscodeSegue) return;
    auto target = std::dynamic_pointer_cast<NWRetrievePasscodeTarget>(segue.destinationViewController());
    if (!target) {
        ZLOG_WARN(kLogNoRetrieveTarget, segue.identifier());
        return;
    }
    target->setAuthMailAddress(authEmail_);
    target->setPasscodeValidateDelegate(passcodeValidateDelegate_);
}

// ---- failures and lockout ----

void NWPasscodeLockViewController::handleFailedAttempt() {
    ++failedAttempts_;
    if (vibrationFeedback_) AudioToolbox::AudioServicesPlayAlertSound(AudioToolbox::kSystemSoundID_Vibrate);
    if (digitalPanelView_) digitalPanelView_->shakeWithCompletion({});
    passcodeInputed_.clear();
    if (digitalPanelView_) digitalPanelView_->reset();
    showCancelOrHideBottomButton();
    if (failedAttempts_ >= NWLockUtil::kMaxFailedAttempts) {
        lockoutDeadline_ = NWLockUtil::storeLockoutDeadLine();
        lockoutInFile_ = NWLockUtil::loadLockoutDeadLine() == lockoutDeadline_;
        handleAttemptLockout();
    }
}

std::shared_ptr<Foundation::Timer> NWPasscodeLockViewController::lockoutCountDownTimer() const {
    auto timer = lockoutCountDownTimer_.lock();
    return timer && timer->isValid() ? timer : nullptr;
}

void NWPasscodeLockViewController::handleAttemptLockout() {
    updateStage(kStageLockout);
    if (lockoutCountDownTimer()) return;
    updateLockoutCountDown();
    if (stage_ != kStageLockout) return;  // the deadline had already passed
    auto me = self();
    lockoutCountDownTimer_ = Foundation::RunLoop::main().scheduleTimer(
        kCountDownInterval, true, [me](Foundation::Timer&) { me->updateLockoutCountDown(); });
}

void NWPasscodeLockViewController::updateLockoutCountDown() {
    const double now = Foundation::Clock::shared()->now();
    if (now < lockoutDeadline_) {
        const std::int64_t seconds = NWLockUtil::lockoutSecondsLeft(lockoutDeadline_, now);
        if (promptLabel_) promptLabel_->setText(NWLockUtil::textWithLongValue(NWLockUtil::l(kTextLockedOut), seconds));
        return;
    }
    failedAttempts_ = 0;
    updateStage(kStageEntry);
    stopCountDown();
}

void NWPasscodeLockViewController::stopCountDown() {
    if (auto timer = lockoutCountDownTimer_.lock()) timer->invalidate();
    lockoutCountDownTimer_.reset();
}

void NWPasscodeLockViewController::updateStage(long stage) {
    if (stage == kStageEntry) {
        stage_ = stage;
        if (promptLabel_) {
            promptLabel_->setText(NWLockUtil::l(touchIdEnabled() ? kTextEnterPasscodeWithTouchId : kTextEnterPasscode));
        }
        touchIdController()->setEnabled(true);
        if (dialpadView_) dialpadView_->setEnabled(true);
    } else if (stage == kStageLockout) {
        stage_ = stage;
        touchIdController()->setEnabled(false);
        if (dialpadView_) dialpadView_->setEnabled(false);
    }
}

// ---- fingerprints ----

void NWPasscodeLockViewController::onTouchIdMatched() {
    if (reportedSuccess_) return;
    turnOffTouchIdIfEnabled();
    reportSuccess();
}

void NWPasscodeLockViewController::onTouchIdNotmatched() {
    if (reportedSuccess_) return;
    if (digitalPanelView_) digitalPanelView_->fullfill();
    handleFailedAttempt();
}

void NWPasscodeLockViewController::showUnlockFailedForTouchId() { handleFailedAttempt(); }

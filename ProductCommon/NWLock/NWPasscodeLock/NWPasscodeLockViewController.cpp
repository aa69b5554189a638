/*
 * Builds the passcode lock screen's view in code from the scene's metrics, themes it once the view
 * loads, and turns dial-pad digits into a four-digit entry for the validate delegate to judge.
 * loadView creates the prompt, the dots panel, the pad and two bottom buttons with their
 * constraints, and keeps two pad constraints that viewDidLoad later adjusts for iOS 6 and 3.5-inch
 * screens. passcodeInputed_ and the dots panel move together: each accepted digit pushes one dot
 * and each delete pops one. The fourth digit goes to the base class's reportSuccess or
 * handleFailedAttempt, and every appearance starts with an empty entry.
 */
#include "ProductCommon/NWLock/NWPasscodeLock/NWPasscodeLockViewController.h"

#include <cctype>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/AudioServices.h"
#include "Platform/UIKit/UIDevice.h"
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

// ZLOG_WARN formats; the braces take the rejected code or the segue identifier.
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
// The root view's height equals this multiplier times the pad's height, so the pad gets view
// height / 1.6; for example, a 568-point view gives a 355-point pad.
constexpr double kDefaultDialpadHeightMultiplier = 1.6;
// Constant of pad.centerY = root.centerY + offset, so the pad sits 40 points below the view's
// centre.
constexpr double kDefaultDialpadCenterYOffset = 40;
// The forgot button ends 44 points left of the centre and the delete button starts 44 points right
// of it, which leaves an 88-point strip in the middle.
constexpr double kDefaultButtonCenterGap = 44;
constexpr double kDefaultButtonHeight = 44;
constexpr double kDefaultButtonBottom = 8;
constexpr double kDefaultButtonFontSize = 14;
// The pad's frame before the first layout pass: keys are made for it, then re-laid.
constexpr double kDialpadInitialAspect = 9.0 / 7.0;

// Builds first.attribute = second.attribute × multiplier + constant.
std::shared_ptr<NSLayoutConstraint> equal(const std::shared_ptr<UIKit::UIView>& first, NSLayoutAttribute firstAttribute,
                                          const std::shared_ptr<UIKit::UIView>& second,
                                          NSLayoutAttribute secondAttribute, double multiplier, double constant) {
    return NSLayoutConstraint::constraintWithItem(first, firstAttribute, NSLayoutRelation::Equal, second,
                                                  secondAttribute, multiplier, constant);
}

// Pins one attribute of a single view to a constant, with no second item.
std::shared_ptr<NSLayoutConstraint> fixed(const std::shared_ptr<UIKit::UIView>& item, NSLayoutAttribute attribute,
                                          double value) {
    return NSLayoutConstraint::constraintWithItem(item, attribute, NSLayoutRelation::Equal, nullptr,
                                                  NSLayoutAttribute::NotAnAttribute, 1, value);
}

// True only when the foundation version is strictly above the iOS 6 value.
bool isIOS7OrLater() {
    return Foundation::Device::current().foundationVersion > Foundation::Device::kFoundationVersionIOS6;
}

}  // namespace

std::shared_ptr<UIKit::UIStoryboard> NWPasscodeLockViewController::storyboardWithBundle(
    const std::shared_ptr<Foundation::Bundle>& bundle) {
    // Registration comes before the storyboard is looked up.
    NWLockKit::registerClasses();
    const bool pad = UIKit::UIDevice::currentDevice()->userInterfaceIdiom() == UIKit::UIUserInterfaceIdiom::Pad;
    return UIKit::UIStoryboard::storyboardWithName(pad ? kStoryboardPad : kStoryboardPhone, bundle);
}

// The entry never holds more than four characters, so this one reserve covers every append.
NWPasscodeLockViewController::NWPasscodeLockViewController() { passcodeInputed_.reserve(kPasscodeLength); }

NWPasscodeLockViewController::~NWPasscodeLockViewController() = default;

// ---- the scene ----

void NWPasscodeLockViewController::loadView() {
    // The base builds the root view, which viewIfLoaded returns just below.
    NWLockViewController::loadView();
    auto root = viewIfLoaded();
    // Each metric is the scene's number for the key, or the phone-layout fallback when the scene
    // has none.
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

    // The panel starts at its final size; the same width and height are pinned by constraints
    // below.
    digitalPanelView_ = std::make_shared<NWDigitalPanelView>(UIKit::CGRectMake(0, 0, dotsWidth, dotsHeight));
    digitalPanelView_->setAccessibilityIdentifier(kDigitalPanelIdentifier);
    digitalPanelView_->setBackgroundColor(UIKit::UIColor::clearColor());

    // The pad needs a frame before the first layout pass. With the default width this is 280 ×
    // 360, and the height is later set by the ratio constraint.
    dialpadView_ = std::make_shared<NWDialpadView>(
        UIKit::CGRectMake(0, 0, dialpadWidth, dialpadWidth * kDialpadInitialAspect));
    dialpadView_->setAccessibilityIdentifier(kDialpadIdentifier);
    dialpadView_->setBackgroundColor(UIKit::UIColor::clearColor());

    // buttonFont is captured by reference; the lambda is used only inside loadView.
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

    // Autoresizing constraints are turned off so that only the constraints added below place these
    // views.
    for (const std::shared_ptr<UIKit::UIView>& sub : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             promptLabel_, digitalPanelView_, dialpadView_, forgotButton_, deleteButon_}) {
        sub->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(sub);
    }

    using A = NSLayoutAttribute;
    // These two constraints are kept in members because viewDidLoad changes them after they are
    // installed.
    dialpadViewVerticalCenter_ =
        equal(dialpadView_, A::CenterY, root, A::CenterY, 1, metric(kMetricDialpadCenterYOffset, kDefaultDialpadCenterYOffset));
    // The root view is the first item: root.height = multiplier × pad.height + 0. The pad's height
    // is therefore derived from the view's height.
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

    // The button actions hold only a weak reference and do nothing once the controller is gone.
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

    // A background image selects the light theme and the picture; without one the dark theme is
    // used. This is decided once, here.
    if (backgroundImage()) {
        setupBackgroundImage();
        theme_ = NWLockScreenTheme::lightTheme();
    } else {
        theme_ = NWLockScreenTheme::darkTheme();
    }

    promptLabel_->setTextColor(theme_->promptTextColor());
    digitalPanelView_->setupDotLayersWithTheme(theme_->digitalPanelTheme());

    dialpadView_->setDelegate(std::weak_ptr<NWDialpadViewDelegate>(self()));
    dialpadView_->setTheme(theme_->dialpadTheme());
    // The delegate, theme and key order are all handed to the pad before setup is called.
    dialpadView_->setRandomNumbers(randomDialpad_);
    dialpadView_->setup();

    forgotButton_->setTitleColor(theme_->bottomButtonTextColor(), UIKit::UIControlStateNormal);
    deleteButon_->setTitleColor(theme_->bottomButtonTextColor(), UIKit::UIControlStateNormal);

    // Hidden by default. The next call shows it only when authEmail is non-empty and the validator
    // answers resetPasscode; nothing here hides it again.
    forgotButton_->setHidden(true);
    showForgotButtonIfNecessary();

    auto root = viewIfLoaded();
    // Before iOS 7 the ratio constraint is replaced by one with multiplier 1.5, and the centre
    // offset grows by 30 in place, so the default 40 becomes 70.
    if (!isIOS7OrLater()) {
        root->removeConstraint(dialpadViewHeightRatio_);
        dialpadViewHeightRatio_ = equal(root, NSLayoutAttribute::Height, dialpadView_, NSLayoutAttribute::Height,
                                        kIOS6HeightMultiplier, 0);
        root->addConstraint(dialpadViewHeightRatio_);
        dialpadViewVerticalCenter_->setConstant(dialpadViewVerticalCenter_->constant() + kIOS6CenterYShift);
    }
    // This runs after the iOS 6 swap, so it changes whichever ratio constraint is current. With
    // multiplier 1.6 the pad height becomes (view height + 100) / 1.6, so a 480-point view gives
    // 362.5.
    if (NWUtil::is3Point5InchScreen()) dialpadViewHeightRatio_->setConstant(kSmallScreenHeightRatioConstant);
}

void NWPasscodeLockViewController::viewWillLayoutSubviews() {
    NWLockViewController::viewWillLayoutSubviews();
    layoutBackgroundUnderBars();
}

void NWPasscodeLockViewController::viewWillAppear(bool animated) {
    NWLockViewController::viewWillAppear(animated);
    makeNavigationBarTransparent();
    // The entry and the dots are cleared on every appearance, and the bottom button goes back to
    // Cancel or hidden.
    passcodeInputed_.clear();
    if (digitalPanelView_) digitalPanelView_->reset();
    showCancelOrHideBottomButton();
    resumeLockoutOnAppear();
}

// ---- entry ----

bool NWPasscodeLockViewController::checkPasscode() {
    auto validator = passcodeValidateDelegate_.lock();
    // With no validator the entry is never accepted, so a full entry counts as a failed attempt.
    if (!validator) return false;
    return validator->isInputedPasscodeCorrect(passcodeInputed_);
}

void NWPasscodeLockViewController::showForgotButtonIfNecessary() {
    if (!forgotButton_ || authEmail().empty()) return;
    auto validator = passcodeValidateDelegate_.lock();
    if (validator && validator->respondsToResetPasscode()) forgotButton_->setHidden(false);
}

bool NWPasscodeLockViewController::delegateAnswersCancel() const {
    auto d = delegate_.lock();
    return d && d->respondsToNWLockViewControllerDidCancel();
}

// With an empty entry the bottom button serves as Cancel, but only when the delegate answers the
// cancel operation.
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
    // Once success has been reported, further digits are ignored.
    if (hasReportedSuccess()) return;
    // While four digits are held, extra codes are dropped.
    if (passcodeInputed_.size() >= kPasscodeLength) return;
    // Only a single digit is accepted; for example, "12", "" or "a" is logged and ignored. The
    // unsigned char cast keeps isdigit defined for negative char values.
    if (code.size() != 1 || !std::isdigit(static_cast<unsigned char>(code.front()))) {
        ZLOG_WARN(kLogBadDigit, code);
        return;
    }
    // The dot is pushed in the same step as the append, so the dots count matches the entry
    // length.
    if (digitalPanelView_) digitalPanelView_->pushOneDigital();
    passcodeInputed_ += code;
    // Any held digit turns the bottom button into Delete, replacing Cancel or revealing a hidden
    // button.
    if (deleteButon_) {
        deleteButon_->setTitle(NWLockUtil::l(kTextDelete), UIKit::UIControlStateNormal);
        deleteButon_->setHidden(false);
    }
    // For example, after "1", "2" and "3" the size is 3 and the method returns; "4" makes it 4 and
    // the entry is checked.
    if (passcodeInputed_.size() < kPasscodeLength) return;
    if (checkPasscode()) {
        reportSuccess();
    } else {
        handleFailedAttempt();
    }
}

void NWPasscodeLockViewController::notifySuccess() {
    auto d = delegate_.lock();
    // Nothing is sent when the delegate is gone or does not answer this operation.
    if (d && d->respondsToNWLockViewControllerDidEnterPasscode()) d->NWLockViewControllerDidEnterPasscode(self());
}

void NWPasscodeLockViewController::deleteButtonDidClick() {
    // With digits held, a press removes the last digit and its dot. Removing the final digit
    // returns the button to Cancel or hidden. With an empty entry, the press cancels instead.
    if (!passcodeInputed_.empty()) {
        passcodeInputed_.pop_back();
        if (digitalPanelView_) digitalPanelView_->popOneDigital();
        if (passcodeInputed_.empty()) showCancelOrHideBottomButton();
        return;
    }
    auto d = delegate_.lock();
    if (d && d->respondsToNWLockViewControllerDidCancel()) d->NWLockViewControllerDidCancel(self());
}

// The forgot button is the sender; prepareForSegue fills the destination.
void NWPasscodeLockViewController::forgotButtonDidClick() { performSegueWithIdentifier(kRetrievePasscodeSegue, forgotButton_); }

void NWPasscodeLockViewController::prepareForSegue(UIKit::UIStoryboardSegue& segue,
                                                   const std::shared_ptr<UIKit::UIResponder>& sender) {
    NWLockViewController::prepareForSegue(segue, sender);
    // Other segues get only the base class's handling.
    if (segue.identifier() != kRetrievePasscodeSegue) return;
    // The destination must adopt NWRetrievePasscodeTarget; if it does not, the segue goes ahead
    // unconfigured and a warning is logged.
    auto target = std::dynamic_pointer_cast<NWRetrievePasscodeTarget>(segue.destinationViewController());
    if (!target) {
        ZLOG_WARN(kLogNoRetrieveTarget, segue.identifier());
        return;
    }
    target->setAuthMailAddress(authEmail());
    // The recovery screen receives the same weak validator, which then performs the reset.
    target->setPasscodeValidateDelegate(passcodeValidateDelegate_);
}

// ---- hooks ----

void NWPasscodeLockViewController::showFailedAttempt() {
    // The phone vibrates only when vibrationFeedback is on.
    if (vibrationFeedback()) AudioToolbox::AudioServicesPlayAlertSound(AudioToolbox::kSystemSoundID_Vibrate);
    // The shake starts with an empty completion. The entry and dots are cleared right away,
    // without waiting for the shake to finish.
    if (digitalPanelView_) digitalPanelView_->shakeWithCompletion({});
    passcodeInputed_.clear();
    if (digitalPanelView_) digitalPanelView_->reset();
    // The entry is now empty, so the bottom button returns to Cancel or hidden.
    showCancelOrHideBottomButton();
}

void NWPasscodeLockViewController::setInputEnabled(bool enabled) {
    // The base calls this with false during lockout and true on entry.
    if (dialpadView_) dialpadView_->setEnabled(enabled);
}

const char* NWPasscodeLockViewController::entryPromptKey() const {
    // The prompt mentions the fingerprint only while touchIdEnabled is on.
    return touchIdEnabled() ? kTextEnterPasscodeWithTouchId : kTextEnterPasscode;
}

void NWPasscodeLockViewController::showTouchIdMismatch() {
    // A fingerprint mismatch fills every dot; the base class's handling follows.
    if (digitalPanelView_) digitalPanelView_->fullfill();
}

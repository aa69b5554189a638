/*
 * Builds and runs the pattern lock scene in code. loadView creates the views and constraints from
 * the storyboard's metrics and keeps in members the constraints it adjusts later. viewDidLoad then
 * picks the theme, applies the small-screen, iOS 6 and iPhone 6 Plus adjustments, and sets up the
 * pad with this controller as its delegate. Each layout pass resizes the pad and rounds the icon.
 * Each appearance clears the pad and decides whether the cancel buttons show. A finished drawing
 * goes to the validate delegate, then to the base's success or failure handling, which calls back
 * through the hooks at the end of this file.
 */
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLockViewController.h"

#include <algorithm>
#include <initializer_list>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/AudioServices.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIStoryboardSegue.h"
#include "ProductCommon/NWLock/NWLockKit.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/NWLock/NWPatternLock/NWRetrievePatternTarget.h"
#include "ProductCommon/NWUtil.h"

namespace {

using UIKit::NSLayoutAttribute;
using UIKit::NSLayoutConstraint;
using UIKit::NSLayoutRelation;

// Logged with the segue's identifier when the retrieve segue's destination is not an
// NWRetrievePatternTarget.
constexpr const char* kLogNoRetrieveTarget = "The destination of {} takes no recovery address";

// Fallbacks of the scene's metrics (the phone layout).
constexpr double kDefaultAppIconTop = 16;
constexpr double kDefaultAppIconSize = 60;
// Multiplied by the icon's width on each layout pass: a 60-point icon gets a corner radius of
// about 13.4.
constexpr double kDefaultAppIconCornerRatio = 0.2237;
constexpr double kDefaultPromptSpacing = 8;
constexpr double kDefaultPromptHeight = 26;
constexpr double kDefaultPromptFontSize = 16;
constexpr double kDefaultSideMargin = 16;
constexpr double kDefaultPatternpadMaxWidth = 414;
constexpr double kDefaultPatternpadHeight = 300;
constexpr double kDefaultPatternpadCenterYOffset = 10;
constexpr double kDefaultButtonBottom = 48;
constexpr double kDefaultButtonHeight = 44;
constexpr double kDefaultButtonCenterGap = 8;
constexpr double kDefaultButtonFontSize = 14;
// The prompt shrinks its font this far at most to stay on its one line.
constexpr double kPromptMinimumScale = 0.7;

// Builds first.attribute = second.attribute * multiplier + constant; this is the only relation the
// scene uses.
std::shared_ptr<NSLayoutConstraint> equal(const std::shared_ptr<UIKit::UIView>& first, NSLayoutAttribute firstAttribute,
                                          const std::shared_ptr<UIKit::UIView>& second,
                                          NSLayoutAttribute secondAttribute, double multiplier, double constant) {
    return NSLayoutConstraint::constraintWithItem(first, firstAttribute, NSLayoutRelation::Equal, second,
                                                  secondAttribute, multiplier, constant);
}

// A fixed size: with no second item and NotAnAttribute, the value alone sets the attribute.
std::shared_ptr<NSLayoutConstraint> fixed(const std::shared_ptr<UIKit::UIView>& item, NSLayoutAttribute attribute,
                                          double value) {
    return NSLayoutConstraint::constraintWithItem(item, attribute, NSLayoutRelation::Equal, nullptr,
                                                  NSLayoutAttribute::NotAnAttribute, 1, value);
}

// Any foundation version above iOS 6's counts as iOS 7 or later.
bool isIOS7OrLater() {
    return Foundation::Device::current().foundationVersion > Foundation::Device::kFoundationVersionIOS6;
}

// Only a platform string exactly equal to kIPhone6PlusPlatform counts.
bool isIPhone6Plus() { return NWUtil::systemPlatform() == NWPatternLockViewController::kIPhone6PlusPlatform; }

// Any orientation other than the two landscape ones counts as not landscape.
bool isLandscape(UIKit::UIInterfaceOrientation orientation) {
    return orientation == UIKit::UIInterfaceOrientation::LandscapeLeft ||
           orientation == UIKit::UIInterfaceOrientation::LandscapeRight;
}

}  // namespace

std::shared_ptr<UIKit::UIStoryboard> NWPatternLockViewController::storyboardWithBundle(
    const std::shared_ptr<Foundation::Bundle>& bundle) {
    NWLockKit::registerClasses();
    return UIKit::UIStoryboard::storyboardWithName(kStoryboardName, bundle);
}

NWPatternLockViewController::NWPatternLockViewController() = default;

NWPatternLockViewController::~NWPatternLockViewController() = default;

// ---- the scene ----

void NWPatternLockViewController::loadView() {
    // The base creates the root view first; everything below is added to it.
    NWLockViewController::loadView();
    auto root = viewIfLoaded();
    // Each metric comes from the storyboard, with the phone layout's constant as the fallback.
    auto metric = [this](const char* key, double fallback) { return storyboardMetricNumber(key, fallback); };
    const double sideMargin = metric(kMetricSideMargin, kDefaultSideMargin);
    const double appIconTop = metric(kMetricAppIconTop, kDefaultAppIconTop);
    const double appIconSize = metric(kMetricAppIconSize, kDefaultAppIconSize);
    const double patternpadHeight = metric(kMetricPatternpadHeight, kDefaultPatternpadHeight);
    const double buttonHeight = metric(kMetricButtonHeight, kDefaultButtonHeight);
    const double buttonBottom = metric(kMetricButtonBottom, kDefaultButtonBottom);
    const double buttonCenterGap = metric(kMetricButtonCenterGap, kDefaultButtonCenterGap);
    const UIKit::UIFont buttonFont =
        UIKit::UIFont::systemFontOfSize(metric(kMetricButtonFontSize, kDefaultButtonFontSize));
    patternpadMaxWidth_ = metric(kMetricPatternpadMaxWidth, kDefaultPatternpadMaxWidth);
    appIconCornerRatio_ = metric(kMetricAppIconCornerRatio, kDefaultAppIconCornerRatio);
    // The first pad width is the root's width capped by the maximum: a 320-point view gives 320, a
    // 768-point one gives 414 with the defaults.
    const double patternpadWidth = std::min(root->bounds().width(), patternpadMaxWidth_);

    appIconImageView_ = std::make_shared<UIKit::UIImageView>();
    appIconImageView_->setAccessibilityIdentifier(kAppIconIdentifier);
    appIconImageView_->setContentMode(UIKit::UIViewContentMode::ScaleAspectFit);
    // Clipping lets the corner radius set in viewWillLayoutSubviews round the icon's image.
    appIconImageView_->setClipsToBounds(true);

    promptLabel_ = std::make_shared<UIKit::UILabel>();
    promptLabel_->setAccessibilityIdentifier(kPromptIdentifier);
    promptLabel_->setTextAlignment(UIKit::NSTextAlignment::Center);
    promptLabel_->setFont(UIKit::UIFont::systemFontOfSize(metric(kMetricPromptFontSize, kDefaultPromptFontSize)));
    // With the 16-point default and the 0.7 floor, a long prompt shrinks to 11.2 points at the
    // smallest.
    promptLabel_->setAdjustsFontSizeToFitWidth(true);
    promptLabel_->setMinimumScaleFactor(kPromptMinimumScale);

    // The pad is made for its first frame; the layout passes move its dots.
    patternpadView_ = std::make_shared<NWPatternpadView>(UIKit::CGRectMake(0, 0, patternpadWidth, patternpadHeight));
    patternpadView_->setAccessibilityIdentifier(kPatternpadIdentifier);
    patternpadView_->setBackgroundColor(UIKit::UIColor::clearColor());

    // Each bottom button gets the same font and drops autoresizing masks, because its frame comes
    // only from the constraints below. The title is aligned toward the button's outer side of the
    // screen.
    auto makeButton = [&](const char* identifier, const char* titleKey,
                          UIKit::UIControlContentHorizontalAlignment alignment) {
        auto button = UIKit::UIButton::buttonWithType(UIKit::UIButtonType::Custom);
        button->setAccessibilityIdentifier(identifier);
        button->titleLabel()->setFont(buttonFont);
        button->setContentHorizontalAlignment(alignment);
        button->setTitle(NWLockUtil::l(titleKey), UIKit::UIControlStateNormal);
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        return button;
    };
    using Align = UIKit::UIControlContentHorizontalAlignment;
    forgotButton_ = makeButton(kForgotButtonIdentifier, kTextForgotPattern, Align::Left);
    cancelButton_ = makeButton(kCancelButtonIdentifier, kTextCancel, Align::Right);
    // The second pair repeats the first pair's titles and actions; they show only when
    // areaOfiPhone6p is unhidden.
    forgotButton2_ = makeButton(kForgotButton2Identifier, kTextForgotPattern, Align::Left);
    cancelButton2_ = makeButton(kCancelButton2Identifier, kTextCancel, Align::Right);

    areaOfiPhone6p_ = std::make_shared<UIKit::UIView>();
    areaOfiPhone6p_->setAccessibilityIdentifier(kAreaOfiPhone6pIdentifier);
    areaOfiPhone6p_->setBackgroundColor(UIKit::UIColor::clearColor());
    // The second pair is added to the area, so its constraints below refer to the area alone.
    areaOfiPhone6p_->addSubview(forgotButton2_);
    areaOfiPhone6p_->addSubview(cancelButton2_);

    // All six top-level views drop autoresizing masks so that only constraints place them; the
    // buttons already did this in makeButton.
    for (const std::shared_ptr<UIKit::UIView>& sub : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             appIconImageView_, promptLabel_, patternpadView_, forgotButton_, cancelButton_, areaOfiPhone6p_}) {
        sub->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(sub);
    }

    using A = NSLayoutAttribute;
    // These constraints are kept in members because they change later: the icon's size and spacing
    // on small screens, the pad's centre on iOS 6, the pad's width on every layout pass, and the
    // buttons' spacing on small screens.
    appIconImageViewWidth_ = fixed(appIconImageView_, A::Width, appIconSize);
    appIconImageViewHeight_ = fixed(appIconImageView_, A::Height, appIconSize);
    appIconImageViewVerticalSpacing_ = equal(appIconImageView_, A::Top, root, A::Top, 1, appIconTop);
    patternpadViewVerticalCenter_ = equal(patternpadView_, A::CenterY, root, A::CenterY, 1,
                                          metric(kMetricPatternpadCenterYOffset, kDefaultPatternpadCenterYOffset));
    patternpadViewWidth_ = fixed(patternpadView_, A::Width, patternpadWidth);
    // The view's bottom lies this far below each button's bottom.
    forgotButtonVerticalSpacing_ = equal(root, A::Bottom, forgotButton_, A::Bottom, 1, buttonBottom);
    cancelButtonVerticalSpacing_ = equal(root, A::Bottom, cancelButton_, A::Bottom, 1, buttonBottom);
    // The bottom buttons meet near the middle. On a 320-point view with the defaults, the
    // forgotten button spans 16 to 152 and the cancel button 168 to 304.
    root->addConstraints({
        equal(appIconImageView_, A::CenterX, root, A::CenterX, 1, 0),
        appIconImageViewWidth_,
        appIconImageViewHeight_,
        appIconImageViewVerticalSpacing_,
        equal(promptLabel_, A::Left, root, A::Left, 1, sideMargin),
        equal(promptLabel_, A::Right, root, A::Right, 1, -sideMargin),
        equal(promptLabel_, A::Top, appIconImageView_, A::Bottom, 1,
              metric(kMetricPromptSpacing, kDefaultPromptSpacing)),
        fixed(promptLabel_, A::Height, metric(kMetricPromptHeight, kDefaultPromptHeight)),
        equal(patternpadView_, A::CenterX, root, A::CenterX, 1, 0),
        patternpadViewWidth_,
        fixed(patternpadView_, A::Height, patternpadHeight),
        patternpadViewVerticalCenter_,
        equal(forgotButton_, A::Left, root, A::Left, 1, sideMargin),
        equal(forgotButton_, A::Right, root, A::CenterX, 1, -buttonCenterGap),
        fixed(forgotButton_, A::Height, buttonHeight),
        forgotButtonVerticalSpacing_,
        equal(cancelButton_, A::Left, root, A::CenterX, 1, buttonCenterGap),
        equal(cancelButton_, A::Right, root, A::Right, 1, -sideMargin),
        fixed(cancelButton_, A::Height, buttonHeight),
        cancelButtonVerticalSpacing_,
        // The second pair of buttons takes the icon's band across the top.
        equal(areaOfiPhone6p_, A::Left, root, A::Left, 1, 0),
        equal(areaOfiPhone6p_, A::Right, root, A::Right, 1, 0),
        equal(areaOfiPhone6p_, A::Top, root, A::Top, 1, 0),
        equal(areaOfiPhone6p_, A::Bottom, appIconImageView_, A::Bottom, 1, 0),
    });
    // The second pair sits vertically centred in the area, which runs from the root's top to the
    // icon's bottom, with the same margins and centre gap as the first pair.
    areaOfiPhone6p_->addConstraints({
        equal(forgotButton2_, A::Left, areaOfiPhone6p_, A::Left, 1, sideMargin),
        equal(forgotButton2_, A::Right, areaOfiPhone6p_, A::CenterX, 1, -buttonCenterGap),
        equal(forgotButton2_, A::CenterY, areaOfiPhone6p_, A::CenterY, 1, 0),
        fixed(forgotButton2_, A::Height, buttonHeight),
        equal(cancelButton2_, A::Left, areaOfiPhone6p_, A::CenterX, 1, buttonCenterGap),
        equal(cancelButton2_, A::Right, areaOfiPhone6p_, A::Right, 1, -sideMargin),
        equal(cancelButton2_, A::CenterY, areaOfiPhone6p_, A::CenterY, 1, 0),
        fixed(cancelButton2_, A::Height, buttonHeight),
    });

    // Each action holds only a weak pointer, so a button keeping its closure does not keep the
    // controller alive; a tap after the controller is gone does nothing.
    std::weak_ptr<NWPatternLockViewController> weakSelf = self();
    auto connect = [&](const std::shared_ptr<UIKit::UIButton>& button, void (NWPatternLockViewController::*action)()) {
        button->addTarget(
            self(),
            [weakSelf, action](UIKit::UIControl&) {
                if (auto me = weakSelf.lock()) ((*me).*action)();
            },
            UIKit::UIControlEventTouchUpInside);
    };
    connect(forgotButton_, &NWPatternLockViewController::forgotButtonDidClick);
    connect(forgotButton2_, &NWPatternLockViewController::forgotButton2DidClick);
    connect(cancelButton_, &NWPatternLockViewController::cancelButtonDidClick);
    connect(cancelButton2_, &NWPatternLockViewController::cancelButton2DidClick);
}

// ---- lifecycle ----

void NWPatternLockViewController::viewDidLoad() {
    NWLockViewController::viewDidLoad();
    navigationItem()->setRightBarButtonItem(nullptr);

    if (!isIOS7OrLater()) {
        // On iOS 6 the 32-point shift is added to the scene's offset: the default 10 becomes 42.
        patternpadViewVerticalCenter_->setConstant(patternpadViewVerticalCenter_->constant() + kIOS6PatternpadShift);
    }

    // A background image selects the light theme. This runs once, so the image must be set before
    // the view loads.
    if (backgroundImage()) {
        setupBackgroundImage();
        theme_ = NWPatternLockScreenTheme::lightTheme();
    } else {
        theme_ = NWPatternLockScreenTheme::darkTheme();
    }

    // On a 3.5-inch screen the icon becomes 45 points square and its top spacing drops by 10: the
    // default 16 becomes 6.
    const bool smallScreen = NWUtil::is3Point5InchScreen();
    if (smallScreen) {
        appIconImageViewWidth_->setConstant(kSmallScreenAppIconSize);
        appIconImageViewHeight_->setConstant(kSmallScreenAppIconSize);
        appIconImageViewVerticalSpacing_->setConstant(appIconImageViewVerticalSpacing_->constant() +
                                                      kSmallScreenAppIconSpacingDelta);
    }

    // The theme must be chosen before this point, because the prompt, pad and button colours below
    // all read it.
    appIconImageView_->setImage(appIcon());
    promptLabel_->setTextColor(theme_->promptTextColor());

    patternpadView_->setDelegate(std::weak_ptr<NWPatternpadViewDelegate>(self()));
    patternpadView_->setTheme(theme_->patternpadTheme());
    patternpadView_->setPaddingLeftRatio(kPatternpadPaddingRatio);
    patternpadView_->setPaddingRightRatio(kPatternpadPaddingRatio);
    // Invisible mode is read only here, so changing it after the view loads leaves the pad as it
    // is.
    patternpadView_->setPatternInvisible(patternInvisible_);
    patternpadView_->setup();

    for (const auto& button : {forgotButton_, cancelButton_, forgotButton2_, cancelButton2_}) {
        button->setTitleColor(theme_->bottomButtonTextColor(), UIKit::UIControlStateNormal);
    }

    // Both forgotten buttons start hidden; showForgotButtonIfNecessary unhides them only when
    // there is an auth email and a validator that answers resetPatternCode.
    forgotButton_->setHidden(true);
    forgotButton2_->setHidden(true);
    showForgotButtonIfNecessary();

    if (smallScreen) {
        // The spacing is the view's bottom minus the button's bottom, so the -40 delta lowers the
        // buttons: the default 48 becomes 8.
        forgotButtonVerticalSpacing_->setConstant(forgotButtonVerticalSpacing_->constant() +
                                                  kSmallScreenButtonSpacingDelta);
        cancelButtonVerticalSpacing_->setConstant(cancelButtonVerticalSpacing_->constant() +
                                                  kSmallScreenButtonSpacingDelta);
    }

    // The second area starts hidden on every device; only adjustLayoutForIPhone6Plus shows it.
    areaOfiPhone6p_->setHidden(true);
    if (isIPhone6Plus()) adjustLayoutForIPhone6Plus();
}

void NWPatternLockViewController::adjustLayoutForIPhone6Plus() {
    // Returns early when called before loadView has created the views.
    if (!appIconImageView_ || !areaOfiPhone6p_) return;
    // The status bar's current orientation decides the layout: landscape hides the icon and shows
    // the second pair, and any other orientation does the reverse.
    const bool landscape = isLandscape(UIKit::UIApplication::sharedApplication().statusBarOrientation());
    appIconImageView_->setHidden(landscape);
    areaOfiPhone6p_->setHidden(!landscape);
}

void NWPatternLockViewController::willTransitionToTraitCollection() {
    // Does nothing before the view loads; viewDidLoad makes the same adjustment then.
    if (isViewLoaded() && isIPhone6Plus()) adjustLayoutForIPhone6Plus();
}

void NWPatternLockViewController::viewWillLayoutSubviews() {
    NWLockViewController::viewWillLayoutSubviews();
    auto root = viewIfLoaded();
    if (!root) return;
    // The pad spans the view's width, up to the scene's maximum.
    if (patternpadViewWidth_) {
        const double width = std::min(root->bounds().width(), patternpadMaxWidth_);
        // The constant is reassigned only when the width has changed, for example after the view
        // turns.
        if (patternpadViewWidth_->constant() != width) patternpadViewWidth_->setConstant(width);
    }
    if (appIconImageViewWidth_) {
        // The radius follows the width constraint's current constant, so a 45-point small-screen
        // icon gets about 10.1 with the default ratio.
        appIconImageView_->layer()->setCornerRadius(appIconImageViewWidth_->constant() * appIconCornerRatio_);
    }
    layoutBackgroundUnderBars();
}

void NWPatternLockViewController::viewWillAppear(bool animated) {
    NWLockViewController::viewWillAppear(animated);
    makeNavigationBarTransparent();
    // Every appearance starts with an empty pad, clearing any drawing left from an earlier visit.
    if (patternpadView_) patternpadView_->resetPattern();

    // The cancel buttons show only when the delegate is still alive and answers the cancel
    // operation, and this is checked again on each appearance.
    const bool cancel = delegateAnswersCancel();
    if (cancelButton_) cancelButton_->setHidden(!cancel);
    if (cancelButton2_) cancelButton2_->setHidden(!cancel);

    resumeLockoutOnAppear();
}

// ---- drawings ----

bool NWPatternLockViewController::checkPatternCode(const std::string& code) {
    // The validate delegate is held weakly; once it is gone every code is rejected, which
    // didDrawWithCode counts as a failed attempt.
    auto validator = patternValidateDelegate_.lock();
    if (!validator) return false;
    return validator->isPatternCodeCorrect(code);
}

void NWPatternLockViewController::showForgotButtonIfNecessary() {
    // An empty auth email keeps the buttons hidden, whatever the validator answers.
    if (authEmail().empty()) return;
    auto validator = patternValidateDelegate_.lock();
    if (!validator || !validator->respondsToResetPatternCode()) return;
    if (forgotButton_) forgotButton_->setHidden(false);
    if (forgotButton2_) forgotButton2_->setHidden(false);
}

bool NWPatternLockViewController::delegateAnswersCancel() const {
    auto d = delegate_.lock();
    return d && d->respondsToNWPatternLockViewControllerDidCancel();
}

void NWPatternLockViewController::didDrawWithCode(const std::optional<std::string>& code) {
    // Once success has been reported, later drawings are ignored.
    if (hasReportedSuccess()) return;
    // A missing code, or one of length 2 or less, is not an attempt: a three-dot code of length 3
    // is checked, and a two-dot code only shows the error look.
    if (!code || code->size() <= kMaxIgnoredCodeLength) {
        // Too short to be a pattern: no attempt.
        if (patternpadView_) patternpadView_->showErrorState();
        return;
    }
    if (checkPatternCode(*code)) {
        reportSuccess();
    } else {
        handleFailedAttempt();
    }
}

void NWPatternLockViewController::notifySuccess() {
    auto d = delegate_.lock();
    // Nothing is sent when the delegate is gone or does not answer the draw operation.
    if (d && d->respondsToNWPatternLockViewControllerDidDrawPattern()) {
        d->NWPatternLockViewControllerDidDrawPattern(self());
    }
}

void NWPatternLockViewController::forgotButtonDidClick() {
    // prepareForSegue then hands the auth email and the validator to the recovery screen.
    performSegueWithIdentifier(kRetrievePatternSegue, forgotButton_);
}

void NWPatternLockViewController::forgotButton2DidClick() { forgotButtonDidClick(); }

void NWPatternLockViewController::cancelButtonDidClick() {
    auto d = delegate_.lock();
    if (d && d->respondsToNWPatternLockViewControllerDidCancel()) d->NWPatternLockViewControllerDidCancel(self());
}

void NWPatternLockViewController::cancelButton2DidClick() { cancelButtonDidClick(); }

void NWPatternLockViewController::prepareForSegue(UIKit::UIStoryboardSegue& segue,
                                                  const std::shared_ptr<UIKit::UIResponder>& sender) {
    NWLockViewController::prepareForSegue(segue, sender);
    // Other segues get only the base's handling.
    if (segue.identifier() != kRetrievePatternSegue) return;
    // A destination that is not an NWRetrievePatternTarget is logged and left unconfigured.
    auto target = std::dynamic_pointer_cast<NWRetrievePatternTarget>(segue.destinationViewController());
    if (!target) {
        ZLOG_WARN(kLogNoRetrieveTarget, segue.identifier());
        return;
    }
    target->setAuthMailAddress(authEmail());
    // The recovery screen gets the same weak validator pointer that this screen holds.
    target->setPatternValidateDelegate(patternValidateDelegate_);
}

// ---- hooks ----

void NWPatternLockViewController::showFailedAttempt() {
    // The prompt, error look and optional vibration together are one failed attempt's feedback;
    // each view step is skipped before the view loads.
    if (promptLabel_) promptLabel_->setText(NWLockUtil::l(kTextTryAgain));
    if (patternpadView_) patternpadView_->showErrorState();
    if (vibrationFeedback()) AudioToolbox::AudioServicesPlayAlertSound(AudioToolbox::kSystemSoundID_Vibrate);
}

void NWPatternLockViewController::setInputEnabled(bool enabled) {
    // Only the pad is switched, so the bottom buttons stay usable during a lockout.
    if (patternpadView_) patternpadView_->setEnabled(enabled);
}

const char* NWPatternLockViewController::entryPromptKey() const {
    // The fingerprint prompt replaces the plain one whenever touchIdEnabled is true.
    return touchIdEnabled() ? kTextDrawPatternWithTouchId : kTextDrawPattern;
}

void NWPatternLockViewController::appIconDidChange() {
    // Before the view loads there is no image view; viewDidLoad sets the icon itself then.
    if (appIconImageView_) appIconImageView_->setImage(appIcon());
}

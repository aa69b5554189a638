/*
 * Builds the post-reset scene in code from storyboard metrics and drives its replay. loadView
 * creates the label, the pattern pad and two Done buttons, pins them with constraints, and keeps
 * the width constraint and three vertical constraints for later changes. viewDidLoad then shifts
 * those constraints for the OS version and small screens, disables the pad, sets it up and hides
 * both buttons. viewDidAppear starts the repeating animation; its end of pass sets
 * gHasPatternDemoed and reveals the buttons through animateDidFinish. viewWillDisappear and the
 * destructor stop the animation, and gHasPatternDemoed is one file-level flag shared by every
 * instance.
 */
#include "ProductCommon/NWLock/NWPatternLock/NWPatternHasResetViewController.h"

#include <algorithm>

#include "Platform/Foundation/Device.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLockScreenTheme.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternpadTheme.h"
#include "ProductCommon/NWUtil.h"

namespace {

using UIKit::NSLayoutAttribute;
using UIKit::NSLayoutConstraint;
using UIKit::NSLayoutRelation;

// Fallbacks of the scene's metrics.
constexpr double kDefaultSideMargin = 16;
constexpr double kDefaultDescriptionHeight = 60;
constexpr double kDefaultDescriptionFontSize = 16;
constexpr double kDefaultPatternpadMaxWidth = 320;
constexpr double kDefaultPatternpadHeight = 300;
constexpr double kDefaultPatternpadVerticalCenter = 0;
constexpr double kDefaultDescriptionVerticalSpacing = 15;
constexpr double kDefaultDoneButtonVerticalSpacing = 15;
constexpr double kDefaultDoneButtonWidth = 200;
constexpr double kDefaultDoneButtonHeight = 44;
constexpr double kDefaultDoneButtonFontSize = 18;

// The process-wide gHasPatternDemoed.
bool gHasPatternDemoed = false;

// Builds an Equal constraint with multiplier 1, meaning first.firstAttribute =
// second.secondAttribute + constant.
std::shared_ptr<NSLayoutConstraint> equal(const std::shared_ptr<UIKit::UIView>& first, NSLayoutAttribute firstAttribute,
                                          const std::shared_ptr<UIKit::UIView>& second,
                                          NSLayoutAttribute secondAttribute, double constant) {
    return NSLayoutConstraint::constraintWithItem(first, firstAttribute, NSLayoutRelation::Equal, second,
                                                  secondAttribute, 1, constant);
}

// Builds a constant-size constraint: the attribute equals value, with no second item.
std::shared_ptr<NSLayoutConstraint> fixed(const std::shared_ptr<UIKit::UIView>& item, NSLayoutAttribute attribute,
                                          double value) {
    return NSLayoutConstraint::constraintWithItem(item, attribute, NSLayoutRelation::Equal, nullptr,
                                                  NSLayoutAttribute::NotAnAttribute, 1, value);
}

// Any Foundation version above the iOS 6 one counts as iOS 7 or later.
bool isIOS7OrLater() {
    return Foundation::Device::current().foundationVersion > Foundation::Device::kFoundationVersionIOS6;
}

// An exact platform-string match, so only that single model gets the landscape layout.
bool isIPhone6Plus() { return NWUtil::systemPlatform() == NWPatternHasResetViewController::kIPhone6PlusPlatform; }

bool isLandscape(UIKit::UIInterfaceOrientation orientation) {
    return orientation == UIKit::UIInterfaceOrientation::LandscapeLeft ||
           orientation == UIKit::UIInterfaceOrientation::LandscapeRight;
}

}  // namespace

bool NWPatternHasResetViewController::hasPatternDemoed() { return gHasPatternDemoed; }

void NWPatternHasResetViewController::setHasPatternDemoed(bool demoed) { gHasPatternDemoed = demoed; }

// For "0a48" the result is {0, 4, 8}: characters outside '0'..'8' are dropped, while repeated
// digits are kept.
std::vector<std::int64_t> NWPatternHasResetViewController::dotIndicesOfPatternCode(const std::string& code) {
    std::vector<std::int64_t> indices;
    for (char c : code) {
        if (c >= '0' && c <= '8') indices.push_back(c - '0');
    }
    return indices;
}

NWPatternHasResetViewController::NWPatternHasResetViewController() = default;

NWPatternHasResetViewController::~NWPatternHasResetViewController() {
    // Stops a repeating replay that may still be running when the controller is destroyed.
    if (patternpadView_) patternpadView_->stopAnimation();
}

std::string NWPatternHasResetViewController::sceneText(const std::string& text) const {
    const std::string table = storyboardMetricString(kMetricStringsTable, std::string());
    // With no table or no text, the text comes back unchanged. Otherwise the storyboard's bundle,
    // or failing that the main bundle, looks the text up as a key in that table, with the text
    // itself as the fallback.
    if (table.empty() || text.empty()) return text;
    std::shared_ptr<Foundation::Bundle> bundle = storyboard() ? storyboard()->bundle() : nullptr;
    if (!bundle) bundle = Foundation::Bundle::mainBundle();
    if (!bundle) return text;
    return bundle->localizedStringForKey(text, text, table);
}

// ---- the scene ----

void NWPatternHasResetViewController::loadView() {
    // The root view is taken after the base loadView, and the later steps read its bounds.
    UIKit::UIViewController::loadView();
    auto root = viewIfLoaded();
    // Each metric reads the scene's number for the key and falls back to the default constant in
    // this file.
    auto metric = [this](const char* key, double fallback) { return storyboardMetricNumber(key, fallback); };
    const double sideMargin = metric(kMetricSideMargin, kDefaultSideMargin);
    const double padHeight = metric(kMetricPatternpadHeight, kDefaultPatternpadHeight);
    patternpadMaxWidth_ = metric(kMetricPatternpadMaxWidth, kDefaultPatternpadMaxWidth);
    const double doneWidth = metric(kMetricDoneButtonWidth, kDefaultDoneButtonWidth);
    const double doneHeight = metric(kMetricDoneButtonHeight, kDefaultDoneButtonHeight);
    const auto theme = NWPatternLockScreenTheme::darkTheme();

    descriptionLabel_ = std::make_shared<UIKit::UILabel>();
    descriptionLabel_->setAccessibilityIdentifier(kDescriptionIdentifier);
    descriptionLabel_->setTextAlignment(UIKit::NSTextAlignment::Center);
    descriptionLabel_->setNumberOfLines(0);
    descriptionLabel_->setFont(
        UIKit::UIFont::systemFontOfSize(metric(kMetricDescriptionFontSize, kDefaultDescriptionFontSize)));
    descriptionLabel_->setTextColor(theme->promptTextColor());
    descriptionLabel_->setText(sceneText(storyboardMetricString(kMetricDescriptionText, kDefaultDescriptionText)));

    // Sets the initial pad width. A 375-point root and the default maximum of 320 give 320, while
    // a 300-point root gives 300; viewWillLayoutSubviews keeps this width current afterwards.
    const double initialWidth = std::min(root->bounds().width(), patternpadMaxWidth_);
    patternpadView_ = std::make_shared<NWPatternpadView>(UIKit::CGRectMake(0, 0, initialWidth, padHeight));
    patternpadView_->setAccessibilityIdentifier(kPatternpadIdentifier);
    patternpadView_->setBackgroundColor(UIKit::UIColor::clearColor());

    auto makeDone = [&](const char* identifier) {
        auto button = UIKit::UIButton::buttonWithType(UIKit::UIButtonType::Custom);
        button->setAccessibilityIdentifier(identifier);
        button->setTitle(NWLockUtil::l(kTextDone), UIKit::UIControlStateNormal);
        button->titleLabel()->setFont(
            UIKit::UIFont::boldSystemFontOfSize(metric(kMetricDoneButtonFontSize, kDefaultDoneButtonFontSize)));
        button->setTitleColor(theme->bottomButtonTextColor(), UIKit::UIControlStateNormal);
        return button;
    };
    doneButton_ = makeDone(kDoneButtonIdentifier);
    doneButton2_ = makeDone(kDoneButton2Identifier);

    // All four views opt out of autoresizing-mask constraints, so only the constraints below place
    // them.
    for (const std::shared_ptr<UIKit::UIView>& sub : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             descriptionLabel_, patternpadView_, doneButton_, doneButton2_}) {
        sub->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(sub);
    }

    using A = NSLayoutAttribute;
    // These three constraints are stored before being added so that viewDidLoad and
    // adjustLayoutForIPhone6Plus can later change their constants on the same objects.
    patternpadViewVerticalCenter_ = equal(patternpadView_, A::CenterY, root, A::CenterY,
                                          metric(kMetricPatternpadVerticalCenter, kDefaultPatternpadVerticalCenter));
    // The description's bottom lies this far above the pad's top.
    descriptionVerticalSpacing_ = equal(patternpadView_, A::Top, descriptionLabel_, A::Bottom,
                                        metric(kMetricDescriptionVerticalSpacing, kDefaultDescriptionVerticalSpacing));
    // The done button's top lies this far below the pad's bottom.
    doneButtonVerticalSpacing_ = equal(doneButton_, A::Top, patternpadView_, A::Bottom,
                                       metric(kMetricDoneButtonVerticalSpacing, kDefaultDoneButtonVerticalSpacing));
    // Kept so viewWillLayoutSubviews can update the width whenever the root's bounds change.
    patternpadViewWidth_ = fixed(patternpadView_, A::Width, initialWidth);
    root->addConstraints({
        equal(patternpadView_, A::CenterX, root, A::CenterX, 0),
        patternpadViewWidth_,
        fixed(patternpadView_, A::Height, padHeight),
        patternpadViewVerticalCenter_,
        equal(descriptionLabel_, A::Left, root, A::Left, sideMargin),
        equal(descriptionLabel_, A::Right, root, A::Right, -sideMargin),
        fixed(descriptionLabel_, A::Height, metric(kMetricDescriptionHeight, kDefaultDescriptionHeight)),
        descriptionVerticalSpacing_,
        equal(doneButton_, A::CenterX, root, A::CenterX, 0),
        fixed(doneButton_, A::Width, doneWidth),
        fixed(doneButton_, A::Height, doneHeight),
        doneButtonVerticalSpacing_,
        // Landscape on the large phone: beside the pad, at the right edge.
        equal(doneButton2_, A::Right, root, A::Right, -sideMargin),
        equal(doneButton2_, A::CenterY, root, A::CenterY, 0),
        fixed(doneButton2_, A::Width, doneWidth / 2),
        fixed(doneButton2_, A::Height, doneHeight),
    });

    // The action closures capture only a weak reference, so the buttons do not keep the controller
    // alive; a click after it is gone finds no controller and does nothing.
    std::weak_ptr<NWPatternHasResetViewController> weakSelf = self();
    using Action = void (NWPatternHasResetViewController::*)();
    auto connect = [&](const std::shared_ptr<UIKit::UIButton>& button, Action action) {
        button->addTarget(
            self(),
            [weakSelf, action](UIKit::UIControl&) {
                if (auto me = weakSelf.lock()) ((*me).*action)();
            },
            UIKit::UIControlEventTouchUpInside);
    };
    connect(doneButton_, &NWPatternHasResetViewController::doneButtonDidClick);
    connect(doneButton2_, &NWPatternHasResetViewController::doneButton2DidClick);
}

void NWPatternHasResetViewController::viewDidLoad() {
    UIKit::UIViewController::viewDidLoad();
    auto root = viewIfLoaded();
    // A non-empty storyboard title is treated as a key into the scene's strings table.
    if (!title().empty()) setTitle(sceneText(title()));
    // On iOS 7 or later the navigation bar's background image is cleared. Otherwise the root gets
    // a grey background and the pad's centre constant grows by 32, from the default 0 to 32, which
    // places the pad's centre 32 points below the root's.
    if (isIOS7OrLater()) {
        if (auto nav = navigationController()) {
            nav->navigationBar()->setBackgroundImage(nullptr, UIKit::UIBarMetrics::Default);
        }
    } else {
        root->setBackgroundColor(UIKit::UIColor::colorWithWhite(kIOS6BackgroundWhite, 1.0));
        patternpadViewVerticalCenter_->setConstant(patternpadViewVerticalCenter_->constant() + kIOS6PatternpadShift);
    }
    // Each load clears the process-wide flag, so adjustLayoutForIPhone6Plus will not show
    // doneButton2 until this screen's animation has finished a pass.
    gHasPatternDemoed = false;
    navigationItem()->setLeftBarButtonItem(nullptr);
    navigationItem()->setHidesBackButton(true);
    // On a 3.5-inch screen both spacings change by -35, so the default 15 becomes -20.
    if (NWUtil::is3Point5InchScreen()) {
        descriptionVerticalSpacing_->setConstant(descriptionVerticalSpacing_->constant() + kSmallScreenSpacingDelta);
        doneButtonVerticalSpacing_->setConstant(doneButtonVerticalSpacing_->constant() + kSmallScreenSpacingDelta);
    }

    // The pad is disabled because the user is never meant to draw on it. The theme and padding
    // ratios are set before setup is called.
    patternpadView_->setDelegate(std::weak_ptr<NWPatternpadViewDelegate>(self()));
    patternpadView_->setTheme(NWPatternpadTheme::darkTheme());
    patternpadView_->setPaddingLeftRatio(kPatternpadPaddingRatio);
    patternpadView_->setPaddingRightRatio(kPatternpadPaddingRatio);
    patternpadView_->setEnabled(false);
    patternpadView_->setup();
    // Both buttons start hidden; animateDidFinish reveals them.
    doneButton_->setHidden(true);
    doneButton2_->setHidden(true);

    // The iPhone 6 Plus layout is applied once here at load; later turns go through
    // willTransitionToTraitCollection.
    if (isIPhone6Plus()) adjustLayoutForIPhone6Plus();
}

void NWPatternHasResetViewController::viewWillLayoutSubviews() {
    UIKit::UIViewController::viewWillLayoutSubviews();
    auto root = viewIfLoaded();
    // Does nothing before loadView has built the width constraint.
    if (!root || !patternpadViewWidth_) return;
    // The pad spans the view's width, up to the scene's maximum.
    const double width = std::min(root->bounds().width(), patternpadMaxWidth_);
    // The constant is set only when it differs, so layout passes that change nothing leave the
    // constraint alone.
    if (patternpadViewWidth_->constant() != width) patternpadViewWidth_->setConstant(width);
}

// Landscape is read from the status bar. In landscape, doneButton2 is shown only when the
// process-wide flag is set, and the description spacing becomes -35 (-70 on a 3.5-inch screen).
// Otherwise doneButton2 hides and the spacing becomes 15 (-20). These values replace the
// small-screen shift from viewDidLoad rather than adding to it.
void NWPatternHasResetViewController::adjustLayoutForIPhone6Plus() {
    // Returns until loadView has created the button and the constraint.
    if (!doneButton2_ || !descriptionVerticalSpacing_) return;
    const bool small = NWUtil::is3Point5InchScreen();
    if (isLandscape(UIKit::UIApplication::sharedApplication().statusBarOrientation())) {
        if (gHasPatternDemoed) doneButton2_->setHidden(false);
        descriptionVerticalSpacing_->setConstant(small ? kLandscapeDescriptionSpacingSmall
                                                       : kLandscapeDescriptionSpacing);
    } else {
        doneButton2_->setHidden(true);
        descriptionVerticalSpacing_->setConstant(small ? kPortraitDescriptionSpacingSmall
                                                       : kPortraitDescriptionSpacing);
    }
}

void NWPatternHasResetViewController::willTransitionToTraitCollection() {
    // Before the view loads there is nothing to adjust, and viewDidLoad applies the layout itself.
    if (isViewLoaded() && isIPhone6Plus()) adjustLayoutForIPhone6Plus();
}

void NWPatternHasResetViewController::viewDidAppear(bool animated) {
    UIKit::UIViewController::viewDidAppear(animated);
    // With no code set before the push, the demo "012345678" is stored, so later appearances reuse
    // it.
    if (!resetPatternCode_) resetPatternCode_ = kDemoPatternCode;
    if (patternpadView_) {
        // The true argument asks the pad to repeat the replay.
        patternpadView_->animatePatternWithCodesRepeat(dotIndicesOfPatternCode(*resetPatternCode_), true);
    }
    Services::Analytics::sendScreenView(className());
}

void NWPatternHasResetViewController::viewWillDisappear(bool animated) {
    // The animation stops before the base call, so no replay runs while the screen leaves.
    if (patternpadView_) patternpadView_->stopAnimation();
    UIKit::UIViewController::viewWillDisappear(animated);
}

// ---- the pad ----

void NWPatternHasResetViewController::didDrawWithCode(const std::optional<std::string>& code) { (void)code; }

// Runs at the end of a pass. It sets the shared flag and shows doneButton, and it shows
// doneButton2 only on the iPhone 6 Plus in landscape, the same condition that
// adjustLayoutForIPhone6Plus uses.
void NWPatternHasResetViewController::animateDidFinish() {
    gHasPatternDemoed = true;
    if (doneButton_) doneButton_->setHidden(false);
    if (doneButton2_ && isIPhone6Plus() &&
        isLandscape(UIKit::UIApplication::sharedApplication().statusBarOrientation())) {
        doneButton2_->setHidden(false);
    }
}

// ---- actions ----

void NWPatternHasResetViewController::doneButtonDidClick() { returnToLockScreen(); }

void NWPatternHasResetViewController::doneButton2DidClick() { returnToLockScreen(); }

// Both Done buttons end here: an animated pop to the navigation root, and without a navigation
// controller nothing happens.
void NWPatternHasResetViewController::returnToLockScreen() {
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

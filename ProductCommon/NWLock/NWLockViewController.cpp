/*
 * Implements the behaviour both lock screens share on top of their hooks. A failed attempt goes
 * through handleFailedAttempt, which at the fifth stores a deadline in the lockout file and enters
 * the lockout stage. handleAttemptLockout then shows the count-down at once and schedules a
 * one-second repeating timer whose ticks call updateLockoutCountDown until the deadline passes;
 * the count then resets and the entry stage returns. The screen holds that timer only through a
 * weak pointer, while the timer's callback holds a shared pointer to the screen.
 * resumeLockoutOnAppear reconciles the screen's own lockout with the file on each appearance, and
 * reportedSuccess_ limits success to one report per appearance.
 */
#include "ProductCommon/NWLock/NWLockViewController.h"

#include <algorithm>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "ProductCommon/NWLock/NWLockUtil.h"

namespace {

// Builds first.attribute == second.attribute × 1 + 0; the height and centre-Y constraints get
// their constants changed later by layoutBackgroundUnderBars.
std::shared_ptr<UIKit::NSLayoutConstraint> equal(const std::shared_ptr<UIKit::UIView>& first,
                                                 UIKit::NSLayoutAttribute firstAttribute,
                                                 const std::shared_ptr<UIKit::UIView>& second,
                                                 UIKit::NSLayoutAttribute secondAttribute) {
    return UIKit::NSLayoutConstraint::constraintWithItem(first, firstAttribute, UIKit::NSLayoutRelation::Equal, second,
                                                         secondAttribute, 1, 0);
}

// Strictly greater, so a device reporting exactly the iOS 6 version counts as earlier.
bool isIOS7OrLater() {
    return Foundation::Device::current().foundationVersion > Foundation::Device::kFoundationVersionIOS6;
}

}  // namespace

// The watch starts with an empty delegate; initWithCoder supplies this screen once the object
// exists, because sharedAs is called there and not in the constructor.
NWLockViewController::NWLockViewController() : touchIdController_(QVTouchIdController::initWithDelegate({})) {}

NWLockViewController::~NWLockViewController() = default;

void NWLockViewController::initWithCoder() {
    // A weak reference, so the watch does not own the screen.
    touchIdController_->setDelegate(std::weak_ptr<QVTouchIdControllerDelegate>(sharedAs<NWLockViewController>()));
}

// Both switches act only when touchIdEnabled_ is set, so a screen never allowed fingerprints never
// touches the watch.
void NWLockViewController::turnOnTouchIdIfEnabled() {
    if (touchIdEnabled_) touchIdController_->startMonitoringEvents();
}

void NWLockViewController::turnOffTouchIdIfEnabled() {
    if (touchIdEnabled_) touchIdController_->stopMonitoringEvents();
}

std::string NWLockViewController::reportedScreenName() const {
    return analyticsScreenName_.empty() ? className() : analyticsScreenName_;
}

void NWLockViewController::setCustomTitle(std::string title) {
    customTitle_ = std::move(title);
    navigationItem()->setTitle(customTitle_);
}

// ---- the picture ----

void NWLockViewController::setupBackgroundImage() {
    auto root = viewIfLoaded();
    if (!root) return;
    backgroundImageView_ = std::make_shared<UIKit::UIImageView>(backgroundImage_);
    backgroundImageView_->setAccessibilityIdentifier(backgroundIdentifier());
    backgroundImageView_->setContentMode(UIKit::UIViewContentMode::ScaleAspectFill);
    backgroundImageView_->setClipsToBounds(true);
    backgroundImageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Index 0 puts the picture below every existing subview.
    root->insertSubviewAtIndex(backgroundImageView_, 0);
    using A = UIKit::NSLayoutAttribute;
    // Height and centre Y are kept as members because their constants move the picture up under
    // the bars; width and centre X stay fixed.
    backgroundHeight_ = equal(backgroundImageView_, A::Height, root, A::Height);
    backgroundCenterY_ = equal(backgroundImageView_, A::CenterY, root, A::CenterY);
    root->addConstraints({
        equal(backgroundImageView_, A::Width, root, A::Width),
        backgroundHeight_,
        equal(backgroundImageView_, A::CenterX, root, A::CenterX),
        backgroundCenterY_,
    });
}

void NWLockViewController::layoutBackgroundUnderBars() {
    auto root = viewIfLoaded();
    if (!root || !backgroundImageView_ || !backgroundHeight_ || !backgroundCenterY_) return;
    // The y of the view's origin in window coordinates, never negative. Example: a view starting
    // 64 points down gives height +64 and centre −32, so the picture runs from y = −64 to the
    // view's bottom.
    const double above = std::max(0.0, root->convertPointToView({0, 0}, nullptr).y);
    // Constants are set only when they differ, so a layout pass that finds nothing changed leaves
    // the constraints untouched.
    if (backgroundHeight_->constant() != above) backgroundHeight_->setConstant(above);
    if (backgroundCenterY_->constant() != -above / 2) backgroundCenterY_->setConstant(-above / 2);
}

void NWLockViewController::makeNavigationBarTransparent() {
    if (backgroundImage_ && isIOS7OrLater()) {
        if (auto nav = navigationController()) {
            // An empty background image makes the bar transparent; this happens only with a
            // picture, on iOS 7 or later.
            nav->navigationBar()->setBackgroundImage(std::make_shared<UIKit::UIImage>(), UIKit::UIBarMetrics::Default);
        }
    }
}

// ---- lifecycle ----

void NWLockViewController::viewDidAppear(bool animated) {
    UIKit::UIViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(reportedScreenName());
}

void NWLockViewController::viewDidDisappear(bool animated) {
    // The watch is stopped before the base class runs, so it never outlives the screen's
    // appearance.
    turnOffTouchIdIfEnabled();
    UIKit::UIViewController::viewDidDisappear(animated);
}

// ---- success ----

void NWLockViewController::reportSuccess() {
    // The flag is cleared only by resumeLockoutOnAppear, so a second match or accepted code before
    // the next appearance reports nothing.
    if (reportedSuccess_) return;
    reportedSuccess_ = true;
    notifySuccess();
}

// ---- failures and lockout ----

void NWLockViewController::handleFailedAttempt() {
    // The count is reset only when a lockout ends, so a failure reported during a lockout, such as
    // through showUnlockFailedForTouchId, stores a deadline 30 seconds from that moment.
    ++failedAttempts_;
    showFailedAttempt();
    if (failedAttempts_ >= NWLockUtil::kMaxFailedAttempts) {
        lockoutDeadline_ = NWLockUtil::storeLockoutDeadLine();
        // storeLockoutDeadLine returns the deadline even when the write fails, and
        // loadLockoutDeadLine returns 0 then. Reading the file back is what tells whether the file
        // holds this lockout.
        lockoutInFile_ = NWLockUtil::loadLockoutDeadLine() == lockoutDeadline_;
        handleAttemptLockout();
    }
}

std::shared_ptr<Foundation::Timer> NWLockViewController::lockoutCountDownTimer() const {
    auto timer = lockoutCountDownTimer_.lock();
    // A timer that was invalidated, or already released, counts as none.
    return timer && timer->isValid() ? timer : nullptr;
}

void NWLockViewController::handleAttemptLockout() {
    updateStage(kStageLockout);
    // When a timer is already running, its next tick reads the possibly updated lockoutDeadline_,
    // so no second timer is scheduled.
    if (lockoutCountDownTimer()) return;
    // The first update shows the count-down at once instead of after a second. It may also end the
    // lockout straight away.
    updateLockoutCountDown();
    if (stage_ != kStageLockout) return;  // the deadline had already passed
    auto me = sharedAs<NWLockViewController>();
    lockoutCountDownTimer_ = Foundation::RunLoop::main().scheduleTimer(
        kCountDownInterval, true, [me](Foundation::Timer&) { me->updateLockoutCountDown(); });
}

void NWLockViewController::updateLockoutCountDown() {
    const double now = Foundation::Clock::shared()->now();
    if (now < lockoutDeadline_) {
        // The seconds left are rounded up. Example: deadline 100 and now 70.2 give 29.8, which
        // shows as 30.
        const std::int64_t seconds = NWLockUtil::lockoutSecondsLeft(lockoutDeadline_, now);
        if (promptLabel_) promptLabel_->setText(NWLockUtil::textWithLongValue(NWLockUtil::l(kTextLockedOut), seconds));
        return;
    }
    // At or after the deadline, the count resets and updateStage replaces the count-down text with
    // the entry prompt.
    failedAttempts_ = 0;
    updateStage(kStageEntry);
    stopCountDown();
}

void NWLockViewController::stopCountDown() {
    if (auto timer = lockoutCountDownTimer_.lock()) timer->invalidate();
    lockoutCountDownTimer_.reset();
}

void NWLockViewController::updateStage(long stage) {
    if (stage == kStageEntry) {
        stage_ = stage;
        if (promptLabel_) promptLabel_->setText(NWLockUtil::l(entryPromptKey()));
        touchIdController()->setEnabled(true);
        setInputEnabled(true);
    } else if (stage == kStageLockout) {
        stage_ = stage;
        // The lockout stage leaves the prompt to the count-down, which writes it on each tick.
        touchIdController()->setEnabled(false);
        setInputEnabled(false);
    }
}

void NWLockViewController::resumeLockoutOnAppear() {
    reportedSuccess_ = false;
    if (auto deadline = NWLockUtil::runningLockoutDeadline()) {
        lockoutDeadline_ = *deadline;
        // A deadline read from the file is by definition in the file, so losing the file later
        // ends this count-down.
        lockoutInFile_ = true;
        handleAttemptLockout();
    } else if (lockoutCountDownTimer() && !lockoutInFile_) {
        // The lockout file could not be written: this screen keeps its own lockout.
        handleAttemptLockout();
    } else {
        // This branch also covers a file whose deadline has passed or lies 1800 seconds or more
        // ahead.
        if (lockoutCountDownTimer()) {
            // The lockout file is gone (a reset on the recovery screen): the count-down
            // is stale and ends as a natural end does.
            failedAttempts_ = 0;
            stopCountDown();
        }
        updateStage(kStageEntry);
    }
}

// ---- fingerprints ----

void NWLockViewController::onTouchIdMatched() {
    if (reportedSuccess_) return;
    // The watch is stopped before success is reported, as the delegate contract promises.
    turnOffTouchIdIfEnabled();
    reportSuccess();
}

void NWLockViewController::onTouchIdNotmatched() {
    // After a success, a late mismatch neither counts nor shows.
    if (reportedSuccess_) return;
    showTouchIdMismatch();
    handleFailedAttempt();
}

// Unlike onTouchIdNotmatched, this neither checks for an earlier success nor shows the mismatch
// look; it only counts the failure.
void NWLockViewController::showUnlockFailedForTouchId() { handleFailedAttempt(); }

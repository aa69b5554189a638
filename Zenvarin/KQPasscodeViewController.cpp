/*
 * Runs the passcode screen. initForAction picks the flow and its localised texts; loadView builds
 * a content view holding a prompt, a row of digit boxes over a hidden secure text field, a message
 * label and a failure banner. Each edit of the hidden field runs passcodeChanged, which keeps up
 * to kPasscodeLength digits, shows one marker per digit and hands a full entry to
 * handleCompleteField. That step moves through the phases (Set: enter, confirm; Enter: check;
 * Change: check, enter, confirm), sliding the content over a snapshot of the old phase, and tells
 * the delegate through its optional operations, each asked about first.
 */
#include "Zenvarin/KQPasscodeViewController.h"

#include <cmath>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/AudioServices.h"
#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIScreen.h"
#include "Zenvarin/QVShellStyle.h"

using namespace UIKit;

namespace {

constexpr CGFloat kBandHeight = 64;  // under the bar on the iOS 7 look
constexpr double kBackgroundWhite = 0.9;
const UIColor kTextColor{0.3, 0.34, 0.42};
// Layout in points within the content view: the prompt at the top, the digit panel under it, and
// the message label at kMessageY = kPanelY + kPanelHeight (74 + 53 = 127). The failure banner sits
// inside the message label's area, which it replaces while shown.
constexpr CGFloat kPromptHeight = 74;
constexpr CGFloat kPromptFontSize = 16;
constexpr CGFloat kPanelWidth = 274;
constexpr CGFloat kPanelHeight = 53;
constexpr CGFloat kPanelY = 74;
// Gap between two digit boxes; addDigitalPanel adds it after each box's own image width.
constexpr CGFloat kBoxGap = 10;
constexpr CGFloat kMarkerX = 22;
constexpr CGFloat kMarkerY = 18;
constexpr CGFloat kMessageY = 127;
constexpr CGFloat kMessageHeight = 74;
constexpr CGFloat kMessageFontSize = 14;
// Left and right cap insets of the banner image, so that only its middle stretches to the width of
// the text.
constexpr CGFloat kBannerCap = 19;
constexpr CGFloat kBannerFontSize = 15;
constexpr CGFloat kBannerPadding = 10;
constexpr CGFloat kBannerY = 151;
constexpr CGFloat kBannerHeight = 26;

// What counts as a digit of a passcode: ASCII 0 to 9 only. Built once per process.
const std::string& digitSet() {
    static const std::string digits = "0123456789";
    return digits;
}

}  // namespace

KQPasscodeViewController::~KQPasscodeViewController() {
    // Unregisters the keyboard-hide observer that addDigitalPanel registers at most once; when the
    // view never loaded there is none.
    if (keyboardObserver_) Foundation::NotificationCenter::defaultCenter().removeObserver(keyboardObserver_);
}

// Looks the key up in kStringTable of the main bundle; without a bundle, the key itself becomes
// the text.
std::string KQPasscodeViewController::text(const char* key) const {
    const auto bundle = Foundation::Bundle::mainBundle();
    if (!bundle) return key;
    return bundle->localizedStringForKey(key, "", kStringTable);
}

// Fixes the flow and copies the prompts that showScreenForPhaseAnimated shows: Set uses the enter
// and confirm prompts, Enter only the enter prompt, and Change all three.
void KQPasscodeViewController::initForAction(KQPasscodeAction action) {
    action_ = action;
    switch (action) {
        case KQPasscodeAction::Set:
            setTitle(text(kTitleSetPasscode));
            enterPrompt_ = text(kEnterPromptSetPasscode);
            confirmPrompt_ = text(kConfirmPromptSetPasscode);
            break;
        case KQPasscodeAction::Enter:
            setTitle(text(kTitleEnterPasscode));
            enterPrompt_ = text(kEnterPromptEnterPasscode);
            break;
        case KQPasscodeAction::Change:
            setTitle(text(kTitleChangePasscode));
            changePrompt_ = text(kChangePromptChangePasscode);
            enterPrompt_ = text(kEnterPromptChangePasscode);
            confirmPrompt_ = text(kConfirmPromptChangePasscode);
            break;
        // A value outside the three actions falls back to the Enter flow, so that the later
        // switches on action_, which have no default, find a case.
        default:
            ZLOG_ERROR("Unknown passcode action {}", static_cast<int>(action));
            action_ = KQPasscodeAction::Enter;
            setTitle(text(kTitleEnterPasscode));
            enterPrompt_ = text(kEnterPromptEnterPasscode);
            break;
    }
    setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    requestCode_ = QVRequestCodeNone;
}

// ---- the view ----

void KQPasscodeViewController::loadView() {
    const auto screen = UIScreen::mainScreen();
    // Without a main screen the root view falls back to a 320 by 460 point frame.
    const CGRect frame = screen ? screen->applicationFrame() : CGRectMake(0, 0, 320, 460);
    auto root = std::make_shared<UIView>(frame);
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    const CGFloat width = frame.width(), height = frame.height();
    // band stays 0 on the iOS 6 look; otherwise a 64-point grey strip is added, and the content
    // view starts under it with the remaining height, clamped at 0 so that a short frame gives an
    // empty view rather than a negative height.
    CGFloat band = 0;
    if (!QVShellStyle::isIOS6Look()) {
        band = kBandHeight;
        auto bandView = std::make_shared<UIView>(CGRectMake(0, 0, width, band));
        bandView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        bandView->setBackgroundColor(UIColor::colorWithWhite(kBackgroundWhite));
        root->addSubview(bandView);
    }
    contentView_ = std::make_shared<UIView>(CGRectMake(0, band, width, std::max<CGFloat>(height - band, 0)));
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    contentView_->setBackgroundColor(UIColor::colorWithWhite(kBackgroundWhite));
    root->addSubview(contentView_);
    setView(root);

    // Each section adds to contentView_, so it must exist first. The banner comes last, so it lies
    // above the message label whose area it shares.
    addPromptViewSection();
    addDigitalPanel();
    addMessageLabel();
    addFailedViewSection();
}

void KQPasscodeViewController::addPromptViewSection() {
    promptLabel_ = std::make_shared<UILabel>(CGRectMake(0, 0, contentView_->bounds().width(), kPromptHeight));
    promptLabel_->setTextAlignment(NSTextAlignment::Center);
    promptLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    promptLabel_->setBackgroundColor(UIColor::clearColor());
    promptLabel_->setFont(UIFont::boldSystemFontOfSize(kPromptFontSize));
    promptLabel_->setTextColor(kTextColor);
    // With no line limit, a long localised prompt wraps within the 74-point height.
    promptLabel_->setNumberOfLines(0);
    contentView_->addSubview(promptLabel_);
}

void KQPasscodeViewController::addDigitalPanel() {
    const CGFloat width = contentView_->bounds().width();
    // Centres the fixed 274-point panel, floored to a whole point: on a 320-point width x =
    // floor(46 / 2) = 23. The flexible side margins keep it centred on resize.
    auto panel = std::make_shared<UIView>(CGRectMake(std::floor((width - kPanelWidth) / 2), kPanelY, kPanelWidth,
                                                     kPanelHeight));
    panel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    const auto box = UIImage::imageNamed(kImageBackground);
    const auto marker = UIImage::imageNamed(kImageMarker);
    // Missing images are only logged; the loop below still builds the views from them.
    if (!box || !marker) ZLOG_WARN("The passcode screen's digit images are missing");
    // Cleared so that a rebuilt view does not keep the markers of an old panel.
    digitImageViews_.clear();
    CGFloat x = 0;
    // Each slot is a box with a hidden marker 22 and 18 points in. The markers are stored in
    // order, so passcodeChanged can show the first n for n typed digits. The next box starts after
    // this box's width plus the 10-point gap.
    for (std::size_t i = 0; i < kPasscodeLength; ++i) {
        auto boxView = std::make_shared<UIImageView>(box);
        boxView->setFrame(CGRectMake(x, 0, boxView->frame().width(), boxView->frame().height()));
        panel->addSubview(boxView);
        auto markerView = std::make_shared<UIImageView>(marker);
        markerView->setFrame(
            CGRectMake(x + kMarkerX, kMarkerY, markerView->frame().width(), markerView->frame().height()));
        markerView->setHidden(true);
        panel->addSubview(markerView);
        digitImageViews_.push_back(markerView);
        x += boxView->frame().width() + kBoxGap;
    }
    contentView_->addSubview(panel);

    // The field that really takes the typing: hidden, secure and on the number pad, over the
    // panel's frame. The panel only mirrors how many digits it holds.
    passcodeTextField_ = std::make_shared<UITextField>(panel->frame());
    passcodeTextField_->setHidden(true);
    passcodeTextField_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                            UIViewAutoresizingFlexibleRightMargin);
    passcodeTextField_->setBorderStyle(UITextBorderStyle::None);
    passcodeTextField_->setSecureTextEntry(true);
    passcodeTextField_->setKeyboardType(UIKeyboardType::NumberPad);
    passcodeTextField_->setAccessibilityIdentifier(kPasscodeFieldIdentifier);
    // Both callbacks hold the controller weakly, so the field and the notification centre do not
    // keep it alive.
    std::weak_ptr<KQPasscodeViewController> weakSelf = sharedAs<KQPasscodeViewController>();
    passcodeTextField_->addTarget(
        sharedAs<KQPasscodeViewController>(),
        [weakSelf](UIControl&) {
            if (auto self = weakSelf.lock()) self->passcodeChanged();
        },
        UIControlEventEditingChanged);
    // Registered once per controller even when the view is rebuilt. Each time the keyboard hides,
    // showKeyboard raises it again while the screen is in a window.
    if (!keyboardObserver_) {
        keyboardObserver_ = Foundation::NotificationCenter::defaultCenter().addObserverForName(
            UIKeyboardDidHideNotification, [weakSelf](const std::string&) {
                if (auto self = weakSelf.lock()) self->showKeyboard();
            });
    }
    contentView_->addSubview(passcodeTextField_);
}

void KQPasscodeViewController::addMessageLabel() {
    messageLabel_ = std::make_shared<UILabel>(CGRectMake(0, kMessageY, contentView_->bounds().width(), kMessageHeight));
    messageLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    messageLabel_->setBackgroundColor(UIColor::clearColor());
    messageLabel_->setFont(UIFont::systemFontOfSize(kMessageFontSize));
    messageLabel_->setTextColor(kTextColor);
    messageLabel_->setTextAlignment(NSTextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    // Starts with whatever message_ holds when the view is built.
    messageLabel_->setText(message_);
    contentView_->addSubview(messageLabel_);
}

void KQPasscodeViewController::addFailedViewSection() {
    auto background = UIImage::imageNamed(kImageFailedBackground);
    // Only the middle of the banner image stretches, between 19-point caps, because
    // showFailedAttempts widens it to fit the text.
    if (background) background = background->resizableImageWithCapInsets(UIEdgeInsetsMake(0, kBannerCap, 0, kBannerCap));
    failedImageView_ = std::make_shared<UIImageView>(background);
    failedImageView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    // The banner and its label start hidden; showFailedAttempts reveals them and
    // resetFailedAttempts hides them again.
    failedImageView_->setHidden(true);
    contentView_->addSubview(failedImageView_);

    // Zero frame for now; showFailedAttempts sizes it to its text.
    failedAttemptsLabel_ = std::make_shared<UILabel>(CGRectZero);
    failedAttemptsLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                              UIViewAutoresizingFlexibleRightMargin);
    failedAttemptsLabel_->setBackgroundColor(UIColor::clearColor());
    failedAttemptsLabel_->setTextColor(UIColor::whiteColor());
    failedAttemptsLabel_->setFont(UIFont::boldSystemFontOfSize(kBannerFontSize));
    failedAttemptsLabel_->setTextAlignment(NSTextAlignment::Center);
    failedAttemptsLabel_->setHidden(true);
    contentView_->addSubview(failedAttemptsLabel_);
}

void KQPasscodeViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    const auto d = delegate();
    // The Cancel button appears only when, at load time, a delegate exists and answers the cancel
    // query; a delegate set later gets no button.
    if (!d || !d->respondsToKQPasscodeViewControllerDidCancel()) return;
    std::weak_ptr<KQPasscodeViewController> weakSelf = sharedAs<KQPasscodeViewController>();
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithBarButtonSystemItem(
        UIBarButtonSystemItem::Cancel, sharedAs<KQPasscodeViewController>(), [weakSelf](UIBarButtonItem&) {
            if (auto self = weakSelf.lock()) self->cancel();
        }));
}

void KQPasscodeViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // Each appearance starts the flow again.
    done_ = false;
    // finishedEntry_ is cleared along with done_, so that passcodeChanged takes edits again.
    finishedEntry_.clear();
    // Phase 0 without a slide resets the prompt, the field and the markers before the keyboard is
    // raised.
    showScreenForPhaseAnimated(0, false);
    passcodeTextField_->becomeFirstResponder();
}

unsigned KQPasscodeViewController::supportedInterfaceOrientations() const {
    // Mask bits for the two portrait orientations only, so the screen offers no landscape.
    constexpr unsigned kPortrait = 1u << 1, kPortraitUpsideDown = 1u << 2;
    return kPortrait | kPortraitUpsideDown;
}

void KQPasscodeViewController::showKeyboard() {
    // Only while the screen is shown: a screen covered by another has left the window.
    if (!passcodeTextField_ || !passcodeTextField_->window()) return;
    passcodeTextField_->becomeFirstResponder();
}

// ---- typing ----

std::string KQPasscodeViewController::keptDigits(const std::string& entry) {
    // Filters rather than rejects: non-digits are dropped and digits past kPasscodeLength are
    // ignored. If kPasscodeLength were 4, "1a2345" would give "1234".
    std::string kept;
    for (const char c : entry) {
        if (kept.size() == kPasscodeLength) break;
        if (digitSet().find(c) != std::string::npos) kept += c;
    }
    return kept;
}

void KQPasscodeViewController::passcodeChanged() {
    if (!passcodeTextField_) return;
    // After finish the field is pinned to finishedEntry_, so typing after a success or a cancel
    // triggers no second delegate call.
    if (done_) {
        // Finished: the field keeps the entry that finished the flow.
        if (passcodeTextField_->text() != finishedEntry_) passcodeTextField_->setText(finishedEntry_);
        return;
    }
    const std::string kept = keptDigits(passcodeTextField_->text());
    // Writes back only when something was dropped, so the field never holds a non-digit or more
    // than kPasscodeLength digits.
    if (kept != passcodeTextField_->text()) passcodeTextField_->setText(kept);
    // Marker i shows only when more than i digits are kept: with 2 kept, markers 0 and 1 show and
    // the rest hide.
    for (std::size_t i = 0; i < digitImageViews_.size(); ++i) digitImageViews_[i]->setHidden(i >= kept.size());
    // A full entry is handled at once; handleCompleteField then clears the field through
    // showScreenForPhaseAnimated or freezes it through finish.
    if (kept.size() == kPasscodeLength) handleCompleteField(kept);
}

void KQPasscodeViewController::finish(const std::string& entry) {
    // done_ is checked afterwards by passcodeChanged and cancel; only viewWillAppear clears it
    // again.
    done_ = true;
    finishedEntry_ = entry;
}

void KQPasscodeViewController::handleCompleteField(const std::string& entry) {
    // Holds the controller alive until the switch ends, even if a delegate call drops its last
    // other owner.
    auto keep = sharedAs<KQPasscodeViewController>();
    // A missing validator counts as a wrong passcode, so Enter and the first Change phase never
    // pass without one.
    auto validates = [this, &entry] {
        const auto validator = passcodeValidateDelegate();
        if (!validator) ZLOG_WARN("No validate delegate: the passcode entry is refused");
        return validator && validator->isInputedPasscodeCorrect(entry);
    };
    switch (action_) {
        case KQPasscodeAction::Set:
            // Phase 0 stores the first entry and slides on to confirmation. A matching second
            // entry finishes the flow; a mismatch slides back to phase 0 with the mismatch
            // message, so both entries are asked again.
            if (phase_ == 0) {
                passcode_ = entry;
                messageLabel_->setText("");
                showScreenForPhaseAnimated(1, true);
            } else if (entry == passcode_) {
                finish(entry);
                if (auto d = delegate(); d && d->respondsToKQPasscodeViewControllerDidSetPasscode()) {
                    d->KQPasscodeViewControllerDidSetPasscode(*this);
                }
            } else {
                showScreenForPhaseAnimated(0, true);
                messageLabel_->setText(text(kMessagePasscodesDoNotMatch));
            }
            break;
        case KQPasscodeAction::Enter:
            // A right passcode clears the failure banner and count before finishing. A wrong one
            // is counted, and the field is cleared in place without a slide.
            if (validates()) {
                resetFailedAttempts();
                finish(entry);
                if (auto d = delegate(); d && d->respondsToKQPasscodeViewControllerDidEnterPasscode()) {
                    d->KQPasscodeViewControllerDidEnterPasscode(*this);
                }
            } else {
                handleFailedAttempt();
                showScreenForPhaseAnimated(0, false);
            }
            break;
        case KQPasscodeAction::Change:
            // Phase 0 checks the current passcode as Enter does, phase 1 takes the new one and
            // phase 2 confirms it. A mismatch returns to phase 1, not 0, so the current passcode
            // is not asked for again.
            if (phase_ == 0) {
                if (validates()) {
                    resetFailedAttempts();
                    showScreenForPhaseAnimated(1, true);
                } else {
                    handleFailedAttempt();
                    showScreenForPhaseAnimated(0, false);
                }
            } else if (phase_ == 1) {
                passcode_ = entry;
                messageLabel_->setText("");
                showScreenForPhaseAnimated(2, true);
            } else if (entry == passcode_) {
                finish(entry);
                if (auto d = delegate(); d && d->respondsToKQPasscodeViewControllerDidChangePasscode()) {
                    d->KQPasscodeViewControllerDidChangePasscode(*this);
                }
            } else {
                showScreenForPhaseAnimated(1, true);
                messageLabel_->setText(text(kMessagePasscodesDoNotMatch));
            }
            break;
    }
}

// ---- phases ----

void KQPasscodeViewController::showScreenForPhaseAnimated(int phase, bool animated) {
    if (!contentView_) return;
    // Moving to a higher phase slides forward, any other move slides back: 0 to 1 gives 1, and the
    // mismatch return 2 to 1 gives -1.
    const double direction = phase_ < phase ? 1.0 : -1.0;
    const CGRect contentFrame = contentView_->frame();
    const CGFloat width = contentFrame.width();
    if (animated) {
        // A snapshot left over from an unfinished slide is removed before a new one is taken.
        if (snapshotImageView_) snapshotImageView_->removeFromSuperview();
        // Renders the content as it is now, before the phase changes, into a picture the size of
        // the root view.
        UIGraphicsBeginImageContextWithOptions(view()->bounds().size, false, 0);
        if (auto* context = UIGraphicsGetCurrentContext()) contentView_->layer()->renderInContext(*context);
        auto picture = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        snapshotImageView_ = std::make_shared<UIImageView>(picture);
        const CGRect shot = snapshotImageView_->frame();
        // The snapshot sits one width to the opposite side inside contentView_. While the content
        // is shifted by one width, the snapshot shows exactly where the old content was, and it
        // slides out as the content slides back.
        snapshotImageView_->setFrame(CGRectMake(-direction * width, 0, shot.width(), shot.height()));
        contentView_->addSubview(snapshotImageView_);
    }

    phase_ = phase;
    // Clearing the field here is what resets the entry after each phase change and each failure.
    passcodeTextField_->setText("");
    switch (action_) {
        case KQPasscodeAction::Set: promptLabel_->setText(phase == 0 ? enterPrompt_ : confirmPrompt_); break;
        case KQPasscodeAction::Enter: promptLabel_->setText(enterPrompt_); break;
        case KQPasscodeAction::Change:
            promptLabel_->setText(phase == 0 ? changePrompt_ : phase == 1 ? enterPrompt_ : confirmPrompt_);
            break;
    }
    for (const auto& marker : digitImageViews_) marker->setHidden(true);

    if (animated) {
        // Shifts the content by one width at once, then animates it back to its frame; the
        // completion removes the snapshot.
        contentView_->setFrame(contentFrame.offsetBy(direction * width, 0));
        std::weak_ptr<KQPasscodeViewController> weakSelf = sharedAs<KQPasscodeViewController>();
        std::weak_ptr<UIImageView> weakShot = snapshotImageView_;
        auto content = contentView_;
        UIView::animateWithDuration(
            kSlideDuration, [content, contentFrame] { content->setFrame(contentFrame); },
            [weakSelf, weakShot](bool) {
                // Both are held weakly; the snapshot is taken off screen even when the controller
                // is gone.
                auto shot = weakShot.lock();
                if (shot) shot->removeFromSuperview();
                auto self = weakSelf.lock();
                // A later slide has its own snapshot.
                if (self && shot && self->snapshotImageView_ == shot) self->snapshotImageView_.reset();
            });
    }
}

// ---- failures ----

void KQPasscodeViewController::handleFailedAttempt() {
    // The count rises before the banner and the delegate call, so the delegate gets 1 on the first
    // failure.
    if (vibrationFeedback_) AudioToolbox::AudioServicesPlaySystemSound(AudioToolbox::kSystemSoundID_Vibrate);
    ++failedAttempts_;
    showFailedAttempts();
    if (auto d = delegate(); d && d->respondsToKQPasscodeViewControllerDidFailToEnterPasscode()) {
        d->KQPasscodeViewControllerDidFailToEnterPasscode(*this, failedAttempts_);
    }
}

void KQPasscodeViewController::showFailedAttempts() {
    // The banner takes the message label's place in the same area.
    messageLabel_->setHidden(true);
    failedImageView_->setHidden(false);
    failedAttemptsLabel_->setHidden(false);
    failedAttemptsLabel_->setText(text(kLabelInvalidPasscode));
    // The label's fitted size sets the banner: a 100-point label gives a 120-point banner, centred
    // and floored, at y 151 and 26 high, with the label centred vertically inside it.
    failedAttemptsLabel_->sizeToFit();
    const CGSize label = failedAttemptsLabel_->frame().size;
    const CGFloat bannerWidth = label.width + 2 * kBannerPadding;
    const CGRect banner = CGRectMake(std::floor((contentView_->bounds().width() - bannerWidth) / 2), kBannerY,
                                     bannerWidth, kBannerHeight);
    failedImageView_->setFrame(banner);
    failedAttemptsLabel_->setFrame(CGRectMake(banner.minX() + kBannerPadding,
                                              banner.minY() + std::floor((banner.height() - label.height) / 2),
                                              label.width, label.height));
}

// Undoes showFailedAttempts and zeroes the count. Only a right passcode calls it, so failures add
// up across entries until then.
void KQPasscodeViewController::resetFailedAttempts() {
    messageLabel_->setHidden(false);
    failedImageView_->setHidden(true);
    failedAttemptsLabel_->setHidden(true);
    failedAttempts_ = 0;
}

void KQPasscodeViewController::cancel() {
    // Keeps the controller alive in case the delegate's cancel call releases it.
    auto keep = sharedAs<KQPasscodeViewController>();
    const auto d = delegate();
    // Ignored once the flow is done, or when there is no delegate that answers cancel.
    if (done_ || !d || !d->respondsToKQPasscodeViewControllerDidCancel()) return;
    // Freezes the flow on the field's current text before telling the delegate, so that later
    // typing cannot finish it.
    finish(passcodeTextField_ ? passcodeTextField_->text() : std::string());
    d->KQPasscodeViewControllerDidCancel(*this);
}

#pragma once
// The settings app's passcode-entry screen (KQ: not the lock-screen kit's passcode
// lock, NWPasscodeLock). It sets a new four-digit passcode (twice), verifies the stored
// one, or changes it (old, new, new again). The system number pad types into a hidden
// text field; four boxes show how many digits are in. The screen never knows the right
// passcode and stores nothing: a validate delegate judges entries and the screen
// delegate hears every outcome, reads `passcode`, stores it and dismisses the screen.
//
// Exactly four ASCII digits count: anything else typed or pasted is removed, and what
// is left is cut to four. Once the flow has finished (a done state), further input is
// ignored, so each outcome is reported once.
//
// Callers create QVPasscodeViewController and present it inside a KQNavigationController
// (see presentPasscodeScreen). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIViewController.h"
#include "Zenvarin/QVRequestCodes.h"

class KQPasscodeViewController;

enum class KQPasscodeAction : int { Set = 0, Enter = 1, Change = 2 };

// Asked whether an entry is the stored passcode (enter action, and phase 0 of change).
class KQPasscodeValidateDelegate {
public:
    virtual ~KQPasscodeValidateDelegate() = default;
    virtual bool isInputedPasscodeCorrect(const std::string& passcode) = 0;
};

// Every method is optional: the screen sends one only when its respondsTo query says yes.
class KQPasscodeViewControllerDelegate {
public:
    virtual ~KQPasscodeViewControllerDelegate() = default;

    virtual bool respondsToKQPasscodeViewControllerDidCancel() const { return false; }
    virtual void KQPasscodeViewControllerDidCancel(KQPasscodeViewController& controller) { (void)controller; }

    virtual bool respondsToKQPasscodeViewControllerDidSetPasscode() const { return false; }
    virtual void KQPasscodeViewControllerDidSetPasscode(KQPasscodeViewController& controller) { (void)controller; }

    virtual bool respondsToKQPasscodeViewControllerDidEnterPasscode() const { return false; }
    virtual void KQPasscodeViewControllerDidEnterPasscode(KQPasscodeViewController& controller) { (void)controller; }

    virtual bool respondsToKQPasscodeViewControllerDidChangePasscode() const { return false; }
    virtual void KQPasscodeViewControllerDidChangePasscode(KQPasscodeViewController& controller) { (void)controller; }

    virtual bool respondsToKQPasscodeViewControllerDidFailToEnterPasscode() const { return false; }
    virtual void KQPasscodeViewControllerDidFailToEnterPasscode(KQPasscodeViewController& controller,
                                                                std::int64_t failedAttempts) {
        (void)controller;
        (void)failedAttempts;
    }
};

class KQPasscodeViewController : public UIKit::UIViewController {
public:
    static constexpr const char* kClassName = "KQPasscodeViewController";
    // The string table of every text of the screen.
    static constexpr const char* kStringTable = "KQPasscode";
    static constexpr const char* kTitleSetPasscode = "TITLE_SET_PASSCODE";
    static constexpr const char* kTitleEnterPasscode = "TITLE_ENTER_PASSCODE";
    static constexpr const char* kTitleChangePasscode = "TITLE_CHANGE_PASSCODE";
    static constexpr const char* kEnterPromptSetPasscode = "ENTER_PROMPT_SET_PASSCODE";
    static constexpr const char* kConfirmPromptSetPasscode = "CONFIRM_PROMPT_SET_SETPASSCODE";
    static constexpr const char* kEnterPromptEnterPasscode = "ENTER_PROMPT_ENTER_PASSCODE";
    static constexpr const char* kChangePromptChangePasscode = "CHANGE_PROMPT_CHANGE_PASSCODE";
    static constexpr const char* kEnterPromptChangePasscode = "ENTER_PROMPT_CHANGE_PASSCODE";
    static constexpr const char* kConfirmPromptChangePasscode = "CONFIRM_PROMPT_CHANGE_SETPASSCODE";
    static constexpr const char* kMessagePasscodesDoNotMatch = "MESSAGE_PASSCODES_DO_NOT_MATCH";
    static constexpr const char* kLabelInvalidPasscode = "LABEL_INVALID_PASSCODE";
    // The default table's message for a set action before the lock is switched on.
    static constexpr const char* kMessageSetPasscodeBeforeLock = "MESSAGE_SET_PASSCODE_BEFORE_LOCK";
    // Images.
    static constexpr const char* kImageBackground = "QVKQPasscode_background";
    static constexpr const char* kImageMarker = "QVKQPasscode_marker";
    static constexpr const char* kImageFailedBackground = "QVKQPasscode_failed_bg";
    // The number of digits of a passcode.
    static constexpr std::size_t kPasscodeLength = 4;
    // How long a phase slides in.
    static constexpr double kSlideDuration = 0.3;
    // Accessibility identifier of the hidden field (tests, automation).
    static constexpr const char* kPasscodeFieldIdentifier = "KQPasscodeField";

    // Made with std::make_shared, as every responder; then initForAction.
    KQPasscodeViewController() = default;
    ~KQPasscodeViewController() override;
    // Stores the action, sets the navigation title and prompts, form-sheet style and
    // request code -1.
    void initForAction(KQPasscodeAction action);
    // A new screen of the dynamic type T (KQPasscodeViewController or a subclass).
    template <class T = KQPasscodeViewController>
    static std::shared_ptr<T> create(KQPasscodeAction action) {
        auto controller = std::make_shared<T>();
        controller->initForAction(action);
        return controller;
    }

    KQPasscodeAction passcodeAction() const { return action_; }
    std::shared_ptr<KQPasscodeViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KQPasscodeViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<KQPasscodeValidateDelegate> passcodeValidateDelegate() const { return validateDelegate_.lock(); }
    void setPasscodeValidateDelegate(std::weak_ptr<KQPasscodeValidateDelegate> delegate) {
        validateDelegate_ = std::move(delegate);
    }
    // The new passcode (set: the first entry; change: the phase-1 entry); empty until then.
    const std::string& passcode() const { return passcode_; }
    void setPasscode(std::string passcode) { passcode_ = std::move(passcode); }
    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    int requestCode() const { return requestCode_; }
    void setRequestCode(int code) { requestCode_ = code; }
    bool vibrationFeedback() const { return vibrationFeedback_; }
    void setVibrationFeedback(bool on) { vibrationFeedback_ = on; }
    std::int64_t failedAttempts() const { return failedAttempts_; }
    void setFailedAttempts(std::int64_t count) { failedAttempts_ = count; }
    const std::string& enterPrompt() const { return enterPrompt_; }
    void setEnterPrompt(std::string prompt) { enterPrompt_ = std::move(prompt); }
    const std::string& confirmPrompt() const { return confirmPrompt_; }
    void setConfirmPrompt(std::string prompt) { confirmPrompt_ = std::move(prompt); }
    const std::string& changePrompt() const { return changePrompt_; }
    void setChangePrompt(std::string prompt) { changePrompt_ = std::move(prompt); }
    const std::shared_ptr<UIKit::UIView>& contentView() const { return contentView_; }
    const std::shared_ptr<UIKit::UIImageView>& snapshotImageView() const { return snapshotImageView_; }

    // ---- what tests and the app read ----
    int phase() const { return phase_; }
    // True once the flow has finished (set, entered, changed or cancelled).
    bool isDone() const { return done_; }
    const std::shared_ptr<UIKit::UILabel>& promptLabel() const { return promptLabel_; }
    const std::shared_ptr<UIKit::UILabel>& messageLabel() const { return messageLabel_; }
    const std::shared_ptr<UIKit::UIImageView>& failedImageView() const { return failedImageView_; }
    const std::shared_ptr<UIKit::UILabel>& failedAttemptsLabel() const { return failedAttemptsLabel_; }
    const std::shared_ptr<UIKit::UITextField>& passcodeTextField() const { return passcodeTextField_; }
    const std::vector<std::shared_ptr<UIKit::UIImageView>>& digitImageViews() const { return digitImageViews_; }

    // ---- the view ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Portrait and upside-down portrait (UIInterfaceOrientationMask bits 1 << 1 | 1 << 2).
    unsigned supportedInterfaceOrientations() const;

    // ---- actions ----
    // The hidden field's editing-changed action.
    void passcodeChanged();
    // The Cancel button's action.
    void cancel();
    // The keyboard went away: bring it back.
    void showKeyboard();
    void showScreenForPhaseAnimated(int phase, bool animated);

    // The entry with every character but ASCII 0-9 removed, cut to four digits.
    static std::string keptDigits(const std::string& entry);

protected:
    void addPromptViewSection();
    void addDigitalPanel();
    void addMessageLabel();
    void addFailedViewSection();
    void handleCompleteField(const std::string& entry);
    void handleFailedAttempt();
    void showFailedAttempts();
    void resetFailedAttempts();

private:
    std::string text(const char* key) const;
    void finish(const std::string& entry);
    KQPasscodeAction action_ = KQPasscodeAction::Set;
    std::weak_ptr<KQPasscodeViewControllerDelegate> delegate_;
    std::weak_ptr<KQPasscodeValidateDelegate> validateDelegate_;
    std::string passcode_;
    std::string message_;
    int requestCode_ = QVRequestCodeNone;
    bool vibrationFeedback_ = false;
    std::int64_t failedAttempts_ = 0;
    std::string enterPrompt_, confirmPrompt_, changePrompt_;
    std::shared_ptr<UIKit::UIView> contentView_;
    std::shared_ptr<UIKit::UIImageView> snapshotImageView_;

    int phase_ = 0;
    bool done_ = false;
    // The entry that finished the flow, kept in the field while done.
    std::string finishedEntry_;
    std::shared_ptr<UIKit::UILabel> promptLabel_;
    std::shared_ptr<UIKit::UILabel> messageLabel_;
    std::shared_ptr<UIKit::UIImageView> failedImageView_;
    std::shared_ptr<UIKit::UILabel> failedAttemptsLabel_;
    std::shared_ptr<UIKit::UITextField> passcodeTextField_;
    std::vector<std::shared_ptr<UIKit::UIImageView>> digitImageViews_;
    Foundation::NotificationCenter::ObserverToken keyboardObserver_ = 0;
};

#pragma once
// The settings screen: the initial screen of the storyboard "Setting" (the settings
// tab on a phone, the settings page on an iPad). A static grouped table laid out by
// the storyboard, completed here:
//
//   0.0 lock                 switch, tag 0    "LockStatus"
//   1.0 status-bar icon      switch, tag 10   "StatusBarIcon"
//   1.1 delay lock           on/off detail    (segue to the delay-lock screen)
//   1.2 unlock with Touch ID switch, tag 12   "UnlockWithTouchID"   only with Touch ID
//   1.3 safe Wi-Fi           on/off detail    (segue to the safe Wi-Fi screen)
//   1.4 recovery e-mail, 1.5 lock-screen picture (storyboard segues; after the rows
//       above so that their numbers stay, and high enough to show without scrolling)
//   2.0 lock type            detail by type   (handled here; its segue never runs)
//   2.1 change passcode                       lock type 0
//   2.2 shuffled dial pad    switch, tag 22   "RandomPasscodeDialpad" lock type 0
//   2.3 change pattern                        lock type 1
//   2.4 invisible pattern    switch, tag 24   "PatternInvisible"      lock type 1
//   3.0 vibration            switch, tag 30   "VibrationFeedback"
//   3.1 hide snapshot        switch, tag 31   "HideSnapshot"          iOS 7 and later
//
// A row that does not apply is hidden and has height 0. Every switch writes its key
// at once (the store announces it); the lock switch, turned on with no passcode
// stored, first asks for a new passcode. The lock-type row verifies the current
// credential before it opens the lock-type screen; the change rows set or change the
// passcode or the pattern. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UISwitch.h"
#include "ProductCommon/NWLock/NWPatternLock/NWSetPatternValidateDelegate.h"
#include "ProductCommon/NWLock/NWPatternLock/NWSetPatternViewControllerDelegate.h"
#include "ProductCommon/QVTableViewController.h"
#include "Zenvarin/KQPasscodeViewController.h"

class QVSettingsViewController : public QVTableViewController,
                                 public NWSetPatternViewControllerDelegate,
                                 public NWSetPatternValidateDelegate,
                                 public KQPasscodeViewControllerDelegate,
                                 public KQPasscodeValidateDelegate {
public:
    static constexpr const char* kClassName = "QVSettingsViewController";
    static constexpr const char* kLockTypeSegue = "showLockTypeSegue";
    static constexpr const char* kLockTypeIdentifier = "lockTypeView";
    static constexpr const char* kRetrievePasscodeIdentifier = "vc-retrievePasscode";

    // Switch tags (section * 10 + row).
    static constexpr long kTagLockStatus = 0;
    static constexpr long kTagStatusBarIcon = 10;
    static constexpr long kTagUnlockWithTouchId = 12;
    static constexpr long kTagRandomPasscodeDialpad = 22;
    static constexpr long kTagPatternInvisible = 24;
    static constexpr long kTagVibrationFeedback = 30;
    static constexpr long kTagHideSnapshot = 31;

    // Keys of the default string table.
    static constexpr const char* kTextTurnedOn = "TURNED_ON";
    static constexpr const char* kTextTurnedOff = "TURNED_OFF";
    static constexpr const char* kTextLockTypePasscode = "DETAIL_TEXT_LABEL_LOCK_TYPE_PASSCODE";
    static constexpr const char* kTextLockTypePattern = "DETAIL_TEXT_LABEL_LOCK_TYPE_PATTERN";
    static constexpr const char* kTextSetPasscodeBeforeLock = "MESSAGE_SET_PASSCODE_BEFORE_LOCK";

    // The storyboard's second step: lockTypeCache takes the stored lock type.
    void initWithCoder();

    std::int64_t lockTypeCache() const { return lockTypeCache_; }
    std::shared_ptr<UIKit::UISwitch> lockStatusSwitchButton() const { return lockStatusSwitchButton_.lock(); }
    std::shared_ptr<UIKit::UILabel> delayLockStatusLabel() const { return delayLockStatusLabel_.lock(); }
    std::shared_ptr<UIKit::UILabel> dislockInSafeWifiStatusLabel() const { return dislockInSafeWifiStatusLabel_.lock(); }

    // The scene's title is a key of the default string table.
    void awakeFromNib() override;
    void viewDidAppear(bool animated) override;

    // ---- table ----
    std::shared_ptr<UIKit::UITableViewCell> tableViewCellForRowAtIndexPath(
        UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    UIKit::CGFloat tableViewHeightForRowAtIndexPath(UIKit::UITableView& tableView,
                                                    const UIKit::NSIndexPath& indexPath) override;
    long tableViewNumberOfRowsInSection(UIKit::UITableView& tableView, long section) override;
    bool shouldPerformSegueWithIdentifier(const std::string& identifier,
                                          const std::shared_ptr<UIKit::UIResponder>& sender) override;
    void tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    void switchButtonToggled(UIKit::UISwitch& sender);

    // ---- the passcode prompt ----
    bool respondsToKQPasscodeViewControllerDidCancel() const override { return true; }
    void KQPasscodeViewControllerDidCancel(KQPasscodeViewController& controller) override;
    bool respondsToKQPasscodeViewControllerDidSetPasscode() const override { return true; }
    void KQPasscodeViewControllerDidSetPasscode(KQPasscodeViewController& controller) override;
    bool respondsToKQPasscodeViewControllerDidEnterPasscode() const override { return true; }
    void KQPasscodeViewControllerDidEnterPasscode(KQPasscodeViewController& controller) override;
    bool respondsToKQPasscodeViewControllerDidChangePasscode() const override { return true; }
    void KQPasscodeViewControllerDidChangePasscode(KQPasscodeViewController& controller) override;
    bool isInputedPasscodeCorrect(const std::string& passcode) override;

    // ---- the set-pattern prompt ----
    bool respondsToNWSetPatternViewControllerDidCancel() const override { return true; }
    void NWSetPatternViewControllerDidCancel(const std::shared_ptr<NWSetPatternViewController>& controller) override;
    bool respondsToNWSetPatternViewControllerDidSetPattern() const override { return true; }
    void NWSetPatternViewControllerDidSetPattern(const std::shared_ptr<NWSetPatternViewController>& controller,
                                                 const std::string& patternCode) override;
    bool respondsToNWSetPatternViewControllerDidValidate() const override { return true; }
    void NWSetPatternViewControllerDidValidate(const std::shared_ptr<NWSetPatternViewController>& controller) override;
    bool isPatternCorrect(const std::string& patternCode) override;

private:
    void presentPasscodePrompt(KQPasscodeAction action, int requestCode, const std::string& message = {});
    void presentPatternPrompt(std::int32_t action, std::int32_t requestCode);
    void pushLockTypeScreen();
    void pushRetrievePasscodeScreen();
    void turnLockSwitchOff();
    static void showOnOff(const std::shared_ptr<UIKit::UILabel>& label, bool on);

    std::int64_t lockTypeCache_ = 0;
    std::weak_ptr<UIKit::UISwitch> lockStatusSwitchButton_;
    std::weak_ptr<UIKit::UILabel> delayLockStatusLabel_;
    std::weak_ptr<UIKit::UILabel> dislockInSafeWifiStatusLabel_;
};

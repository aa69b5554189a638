// The settings screen: its rows by lock type and device, each switch's store and
// message, the first passcode asked for by the lock switch, and the change-passcode
// and change-pattern rows.

#include <algorithm>
#include <cerrno>

#include "App/SettingsScreenFixture.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/UIKit/Automation.h"
#include "Platform/Services/Analytics.h"
#include "Zenvarin/QVRetrievePasscodeViewController.h"

namespace apptest {
namespace {

using Lines = std::vector<std::string>;

// Adds to the fixture a count of the analytics screen-view records for one screen.
class SettingsScreenTest : public SettingsScreenFixture {
protected:
    // Counts every record under kRecordScreen whose detail equals `name`; each bool match adds 1.
    // The count covers all records since the last Recorder::clear, so a test that checks exact
    // numbers clears first.
    static long screenViews(const std::string& name) {
        long n = 0;
        for (const auto& r : Foundation::Recorder::records(Services::Analytics::kRecordScreen)) n += r.detail == name;
        return n;
    }
};

// Each case rebuilds the screen with show(), so the device facts and the stored lock type take
// effect before the rows are read.
TEST_F(SettingsScreenTest, RowsFollowTheLockTypeAndTheDevice) {
    struct Case {
        const char* name;
        System system;
        std::int64_t lockType;
        Lines rows;
        const char* lockTypeDetail;
    };
    // The first and third cases use the default System (iPhone7,2 at 1141.1). The others set only
    // the version and platform, so idiom stays Phone and tall stays true. Lock type 7 is neither 0
    // nor 1, so none of rows 2.1 to 2.4 apply.
    const Case cases[] = {
        {"passcode, Touch ID, iOS 8",
         {},
         0,
         {"\"App Lock\" off", "\"Status Bar Icon\" on", "\"Delay Lock\"", "\"Unlock with Touch ID\" on",
          "\"Safe Wi-Fi\"", "\"Recovery E-mail\"", "\"Lock Screen Picture\"", "\"Lock Type\"",
          "\"Change Passcode\"", "\"Shuffle Dial Pad\" off", "\"Vibrate on Wrong Entry\" on",
          "\"Hide in App Switcher\" on"},
         "Passcode"},
        {"pattern, no Touch ID, iOS 7",
         {1047.25, "iPhone5,2"},
         1,
         {"\"App Lock\" off", "\"Status Bar Icon\" on", "\"Delay Lock\"", "\"Safe Wi-Fi\"", "\"Recovery E-mail\"",
          "\"Lock Screen Picture\"", "\"Lock Type\"", "\"Change Pattern\"", "\"Invisible Pattern\" off",
          "\"Vibrate on Wrong Entry\" on", "\"Hide in App Switcher\" on"},
         "Pattern"},
        {"another type keeps the storyboard's text and hides all four",
         {},
         7,
         {"\"App Lock\" off", "\"Status Bar Icon\" on", "\"Delay Lock\"", "\"Unlock with Touch ID\" on",
          "\"Safe Wi-Fi\"", "\"Recovery E-mail\"", "\"Lock Screen Picture\"", "\"Lock Type\"",
          "\"Vibrate on Wrong Entry\" on", "\"Hide in App Switcher\" on"},
         "Unknown"},
        {"iOS 6 has no hide-snapshot row",
         {993.0, "iPhone5,2"},
         0,
         {"\"App Lock\" off", "\"Status Bar Icon\" on", "\"Delay Lock\"", "\"Safe Wi-Fi\"", "\"Recovery E-mail\"",
          "\"Lock Screen Picture\"", "\"Lock Type\"", "\"Change Passcode\"", "\"Shuffle Dial Pad\" off",
          "\"Vibrate on Wrong Entry\" on"},
         "Passcode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before show() so the screen reads the new type while it loads.
        QVConfigHost::setLockType(c.lockType);
        show(c.system);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(settings->lockTypeCache(), c.lockType);
        // Row 0 of section 2 is the "Lock Type" row; its detail text names the type, or "Unknown"
        // for any other value such as 7.
        EXPECT_EQ(cell(0, 2)->detailTextLabel()->text(), c.lockTypeDetail);
        EXPECT_EQ(settings->delayLockStatusLabel()->text(), "Off");
        EXPECT_EQ(settings->dislockInSafeWifiStatusLabel()->text(), "Off");
        // The lock switch outlet must be the same object as row 0.0's accessory view.
        EXPECT_EQ(settings->lockStatusSwitchButton(), switchOf(cell(0, 0)));

        // Rows that do not apply have height 0 and no switch.
        const bool touchId = std::string_view(c.system.platform) == "iPhone7,2";
        // Row 2.1 has height 0 and no switch exactly when the device lacks Touch ID.
        EXPECT_EQ(height(2, 1) == 0, !touchId);
        EXPECT_EQ(switchOf(cell(2, 1)) != nullptr, touchId);
        // Rows 1 and 2 apply only to lock type 0, rows 3 and 4 only to lock type 1. For example,
        // type 1 gives row 2 false and row 3 true, and type 7 gives false for all four.
        for (long row = 1; row <= 4; ++row) {
            const bool shown = (row <= 2 && c.lockType == 0) || (row >= 3 && c.lockType == 1);
            EXPECT_EQ(height(row, 2) > 0, shown) << "row 2." << row;
            // Only the even rows carry a switch, and they carry it only when shown.
            if (row % 2 == 0) {
                EXPECT_EQ(switchOf(cell(row, 2)) != nullptr, shown) << "row 2." << row;
            }
        }
        // Section 3 has one row at version 993.0 or below and two otherwise, which matches the
        // hide-snapshot row missing from the iOS 6 case.
        EXPECT_EQ(settings->tableView()->numberOfRowsInSection(3), c.system.foundationVersion <= 993.0 ? 1 : 2);
    }
}

TEST_F(SettingsScreenTest, TheDetailTextsFollowTheStoreWhenTheScreenAppearsAgain) {
    // Clearing first makes the screen-view counts below start from zero.
    Foundation::Recorder::clear();
    show();
    EXPECT_EQ(screenViews(QVSettingsViewController::kClassName), 1);
    // These store changes come while the screen is showing; its labels and switch only catch up
    // when it appears again.
    QVConfigHost::setDelayLockStatus(true);
    QVConfigHost::setDislockInSafeWifiStatus(true);
    QVConfigHost::setLockStatus(true);
    // Tapping the recovery row pushes its screen, and popping it makes the settings screen appear
    // a second time.
    tap("Recovery E-mail");
    ASSERT_TRUE(std::dynamic_pointer_cast<QVRetrievePasscodeViewController>(nav->topViewController()));
    nav->popViewControllerAnimated(false);
    // Lets the non-animated pop finish so the appearance code runs before the labels are read.
    pass();
    EXPECT_EQ(settings->delayLockStatusLabel()->text(), "On");
    EXPECT_EQ(settings->dislockInSafeWifiStatusLabel()->text(), "On");
    EXPECT_TRUE(settings->lockStatusSwitchButton()->isOn());
    EXPECT_EQ(screenViews(QVSettingsViewController::kClassName), 2) << "a screen view each time it appears";
}

// Each case gives the row's text, a lock type under which the row is shown, the "Item" expected in
// the message, and the getter of the stored value.
TEST_F(SettingsScreenTest, EachSwitchStoresItsKeyAtOnceAndAnnouncesIt) {
    struct Case {
        const char* row;
        std::int64_t lockType;
        const char* key;
        bool (*stored)();
    };
    const Case cases[] = {
        {"Status Bar Icon", 0, "StatusBarIcon", &QVConfigHost::statusBarIcon},
        {"Unlock with Touch ID", 0, "UnlockWithTouchID", &QVConfigHost::unlockWithTouchIdEnabled},
        {"Shuffle Dial Pad", 0, "RandomPasscodeDialpad", &QVConfigHost::randomPasscodeDialpad},
        {"Invisible Pattern", 1, "PatternInvisible", &QVConfigHost::patternInvisible},
        {"Vibrate on Wrong Entry", 0, "VibrationFeedback", &QVConfigHost::vibrationFeedback},
        {"Hide in App Switcher", 0, "HideSnapshot", &QVConfigHost::hideSnapshotEnabled},
        // With a passcode stored the lock switch asks nothing.
        {"App Lock", 0, "LockStatus", &QVConfigHost::lockStatus},
    };
    // Stored once before the loop so "App Lock" toggles straight away; the passcode stays stored
    // for every case.
    QVPasscodeHost::storePasscode("1357");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        QVConfigHost::setLockType(c.lockType);
        show();
        // Read after show(), so two taps must bring the store back to this value.
        const bool before = c.stored();
        tap(c.row);
        EXPECT_EQ(c.stored(), !before);
        // No prompt may appear for any switch, the lock switch included, while a passcode is
        // stored.
        EXPECT_FALSE(nav->presentedViewController());
        tap(c.row);
        EXPECT_EQ(c.stored(), before);
        // show() has already drained earlier changes, so only this case's two taps are counted.
        EXPECT_EQ(takeChanges(), (Lines{c.key, c.key})) << "toggling twice sends two";
    }
}

// With tall false the screen keeps the phone's own height, so the table's lower rows start out of
// view.
TEST_F(SettingsScreenTest, OnThePhonesOwnScreenATapScrollsTheTableToARowOutOfView) {
    System phone;
    phone.tall = false;
    show(phone);
    const auto before = rows();
    // rows() lists only the rows on screen, so a count of 0 means the row is below the screen.
    ASSERT_EQ(std::count(before.begin(), before.end(), "\"Hide in App Switcher\" on"), 0) << "below the screen";
    tap("Hide in App Switcher");
    // The row starts on, so one tap turns it off.
    EXPECT_FALSE(QVConfigHost::hideSnapshotEnabled());
    EXPECT_EQ(takeChanges(), Lines{"HideSnapshot"});
    const auto after = rows();
    EXPECT_EQ(std::count(after.begin(), after.end(), "\"Hide in App Switcher\" off"), 1);
    // No passcode is stored, so the top row's switch opens the first-passcode prompt, which also
    // shows the table could reach the top row again.
    tap("App Lock");
    EXPECT_TRUE(passcodePrompt()) << "and back up";
}

TEST_F(SettingsScreenTest, TheLockSwitchAsksForAFirstPasscodeThenStoresItSwitchesOnAndOffersTheRecoveryEmail) {
    // A stored pattern does not count, whatever the lock type.
    QVPasscodeHost::storePatternCode("01258");
    QVConfigHost::setLockType(1);
    show();
    tap("App Lock");
    auto prompt = passcodePrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->passcodeAction(), KQPasscodeAction::Set);
    EXPECT_EQ(prompt->requestCode(), QVRequestCodeSetPasscodeBeforeLock);
    EXPECT_EQ(prompt->message(), text("MESSAGE_SET_PASSCODE_BEFORE_LOCK"));
    // No validate delegate is set because there is no current passcode to check.
    EXPECT_FALSE(prompt->passcodeValidateDelegate());
    // The switch is on while the store stays off and no message is sent until the passcode is
    // confirmed.
    EXPECT_TRUE(settings->lockStatusSwitchButton()->isOn()) << "the switch stays where the user put it";
    EXPECT_FALSE(QVConfigHost::lockStatus());
    EXPECT_TRUE(takeChanges().empty());

    // The first entry sets the passcode and the second confirms it.
    type("2580");
    type("2580");
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(QVPasscodeHost::isPasscodeCorrect("2580"));
    EXPECT_TRUE(QVConfigHost::lockStatus());
    // The passcode is announced before the lock status.
    EXPECT_EQ(takeChanges(), (Lines{"Passcode", "LockStatus"}));
    auto recovery = std::dynamic_pointer_cast<QVRetrievePasscodeViewController>(nav->topViewController());
    ASSERT_TRUE(recovery);
    // The recovery e-mail screen is pushed with no delegate.
    EXPECT_FALSE(recovery->delegate());

    // Off at any time is stored at once.
    nav->popViewControllerAnimated(false);
    // Lets the pop finish so the settings screen is on top again before the next tap.
    pass();
    tap("App Lock");
    EXPECT_FALSE(QVConfigHost::lockStatus());
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(takeChanges(), Lines{"LockStatus"});
}

// On the iPad the prompt is a form sheet and the settings screen does not appear
// again, so there only the cancel's handler turns the switch back.
TEST_F(SettingsScreenTest, CancellingTheFirstPasscodeTurnsTheSwitchBackOffAndStoresNothing) {
    // The default phone, then an iPad. Cancel stores nothing, so the second run starts from the
    // same stored state.
    for (const System& system : {System{}, System{1141.1, "iPad4,1", Foundation::UserInterfaceIdiom::Pad}}) {
        SCOPED_TRACE(system.platform);
        show(system);
        tap("App Lock");
        ASSERT_TRUE(passcodePrompt());
        EXPECT_TRUE(switchOf(cell(0, 0))->isOn());
        // A partial entry before the cancel must leave nothing stored.
        type("1111");
        tap("Cancel");
        EXPECT_FALSE(nav->presentedViewController());
        EXPECT_FALSE(switchOf(cell(0, 0))->isOn());
        EXPECT_FALSE(QVPasscodeHost::isPasscodeReady());
        EXPECT_FALSE(QVConfigHost::lockStatus());
        // Only the settings screen is on the stack, so the recovery screen was not pushed.
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_TRUE(takeChanges().empty());
    }
}

// With no passcode stored, this row opens a Set prompt with no request code, unlike the lock
// switch's prompt.
TEST_F(SettingsScreenTest, TheChangePasscodeRowChangesAStoredPasscodeOrSetsANewOne) {
    show();
    tap("Change Passcode");
    ASSERT_TRUE(passcodePrompt());
    EXPECT_EQ(passcodePrompt()->passcodeAction(), KQPasscodeAction::Set);
    EXPECT_EQ(passcodePrompt()->requestCode(), QVRequestCodeNone);
    type("1234");
    type("1234");
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(QVPasscodeHost::isPasscodeCorrect("1234"));
    EXPECT_EQ(takeChanges(), Lines{"Passcode"});

    tap("Change Passcode");
    auto prompt = passcodePrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->passcodeAction(), KQPasscodeAction::Change);
    // Once a passcode exists the row asks to change it, and the settings screen checks the current
    // code.
    EXPECT_EQ(prompt->passcodeValidateDelegate(), settings);
    type("9999");
    EXPECT_EQ(passcodePrompt(), prompt) << "a wrong current passcode stays in the prompt";
    // The three entries are the current passcode, the new one and its confirmation.
    type("1234");
    type("5678");
    type("5678");
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(QVPasscodeHost::isPasscodeCorrect("5678"));
    // Changing the passcode leaves the lock switch as it was.
    EXPECT_FALSE(QVConfigHost::lockStatus()) << "only the first-passcode flow switches the lock on";
    EXPECT_EQ(takeChanges(), Lines{"Passcode"});
}

TEST_F(SettingsScreenTest, TheChangePatternRowChangesAStoredPatternOrSetsANewOne) {
    QVConfigHost::setLockType(1);
    show();
    tap("Change Pattern");
    ASSERT_TRUE(patternPrompt());
    EXPECT_EQ(patternPrompt()->patternAction(), NWSetPatternViewController::kActionSet);
    // Request code 0 here, just as the passcode row uses none.
    EXPECT_EQ(patternPrompt()->requestCode(), 0);
    draw("0124");
    draw("0124");
    // Runs the loop once more before the prompt's dismissal is checked.
    pass();
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(QVPasscodeHost::isPatternCodeCorrect("0124"));
    EXPECT_EQ(takeChanges(), Lines{"PatternCode"});

    tap("Change Pattern");
    auto prompt = patternPrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->patternAction(), NWSetPatternViewController::kActionChange);
    EXPECT_EQ(prompt->patternValidateDelegate(), settings);
    draw("0125");
    // A wrong current pattern leaves the prompt waiting for the current pattern again.
    EXPECT_EQ(prompt->currentStage(), NWSetPatternViewController::kStageConfirmCurrent) << "wrong current pattern";
    // The correct current pattern, then the new one twice.
    draw("0124");
    draw("2547");
    draw("2547");
    pass();
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(QVPasscodeHost::isPatternCodeCorrect("2547"));
    EXPECT_EQ(takeChanges(), Lines{"PatternCode"});

    tap("Change Pattern");
    ASSERT_TRUE(patternPrompt());
    // Cancelling a change keeps the stored pattern and sends nothing.
    tap("Cancel");
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(QVPasscodeHost::isPatternCodeCorrect("2547"));
    EXPECT_TRUE(takeChanges().empty());
}

// On a full disk nothing shows as saved that was not: each switch turns back under the
// save-failed alert, a new passcode leaves the former one in force, and the first
// passcode neither switches the lock on nor moves on to the recovery e-mail.
TEST_F(SettingsScreenTest, OnAFullDiskAChangeThatIsNotSavedIsUndoneOnScreenAndSaysSo) {
    // Checks the alert's title and text, then taps OK to dismiss it.
    const auto expectSaveFailedAlert = [] {
        EXPECT_EQ(UIKit::Automation::alertTitle(), "Not Saved");
        EXPECT_EQ(UIKit::Automation::alertMessage(), "The change could not be saved: the device may be full. Everything stays as it was.");
        tap("OK");
    };
    // With a passcode stored, "App Lock" saves at once, so its save can fail directly.
    QVPasscodeHost::storePasscode("1357");
    for (const char* row : {"Shuffle Dial Pad", "Status Bar Icon", "App Lock"}) {
        SCOPED_TRACE(row);
        show();
        const auto before = rows();
        {
            // Writes fail with ENOSPC only inside this block, so the alert and the rows are read
            // with writing working again.
            zvtest::ScopedWriteFailure full(ENOSPC);
            tap(row);
        }
        expectSaveFailedAlert();
        // Every switch shows its stored value again once the failed save is undone.
        EXPECT_EQ(rows(), before) << "the switch shows what is stored";
        EXPECT_TRUE(takeChanges().empty());
    }
    // The store still holds the values the screen first showed: shuffle off, status bar icon on,
    // lock off.
    EXPECT_FALSE(QVConfigHost::randomPasscodeDialpad());
    EXPECT_TRUE(QVConfigHost::statusBarIcon());
    EXPECT_FALSE(QVConfigHost::lockStatus());

    // Change Passcode: the prompt goes, the alert says why, the old passcode still opens.
    show();
    // "1357" is stored, so this opens a change prompt that asks for the current passcode, the new
    // one and its confirmation.
    tap("Change Passcode");
    {
        zvtest::ScopedWriteFailure full(ENOSPC);
        type("1357");
        type("2468");
        type("2468");
    }
    // The prompt is dismissed even though the save failed.
    EXPECT_FALSE(nav->presentedViewController());
    expectSaveFailedAlert();
    EXPECT_TRUE(QVPasscodeHost::isPasscodeCorrect("1357"));
    EXPECT_TRUE(takeChanges().empty());

    // The first passcode, asked for by the lock switch.
    ASSERT_TRUE(QVConfigHost::userDefaults()->removeObjectForKey("Passcode"));
    show();
    tap("App Lock");
    ASSERT_TRUE(passcodePrompt());
    {
        zvtest::ScopedWriteFailure full(ENOSPC);
        type("2580");
        type("2580");
    }
    // The failure alert replaces both the lock turning on and the push of the recovery screen.
    expectSaveFailedAlert();
    EXPECT_FALSE(QVPasscodeHost::isPasscodeReady());
    EXPECT_FALSE(QVConfigHost::lockStatus());
    EXPECT_FALSE(switchOf(cell(0, 0))->isOn());
    // Only the settings screen is on the stack, so the recovery screen was not pushed.
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the screen stays where it was";
    EXPECT_TRUE(takeChanges().empty());
}

TEST_F(SettingsScreenTest, OnAnIPadThePromptsAreFormSheets) {
    // Passing the version again leaves the platform and idiom set to those of the iPad.
    show({1141.1, "iPad4,1", Foundation::UserInterfaceIdiom::Pad});
    tap("Change Passcode");
    ASSERT_TRUE(passcodePrompt());
    EXPECT_EQ(nav->presentedViewController()->modalPresentationStyle(), UIKit::UIModalPresentationStyle::FormSheet);
    // Dismisses the passcode prompt before the screen is rebuilt.
    tap("Cancel");
    QVConfigHost::setLockType(1);
    // Rebuilt with lock type 1 so the "Change Pattern" row is shown.
    show({1141.1, "iPad4,1", Foundation::UserInterfaceIdiom::Pad});
    tap("Change Pattern");
    ASSERT_TRUE(patternPrompt());
    EXPECT_EQ(nav->presentedViewController()->modalPresentationStyle(), UIKit::UIModalPresentationStyle::FormSheet);
}

}  // namespace
}  // namespace apptest

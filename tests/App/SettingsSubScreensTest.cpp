// The settings sub-screens as the "Setting" storyboard makes them: delay lock, safe
// Wi-Fi, recovery e-mail and lock-screen picture, reached from the storyboard's root
// table, with the settings they write, the "PreferencesChanged" messages they send,
// their usage events and screen views, and the picture files.

#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <filesystem>

#include "App/AppTestSupport.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Services/Analytics.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "Platform/UIKit/UIApplicationHostScreen.h"
#include "Platform/UIKit/UIImagePickerController.h"
#include "Platform/UIKit/UIPhotoLibrary.h"
#include "ProductCommon/QVMessageNames.h"
#include "Zenvarin/QVDelayLockViewController.h"
#include "Zenvarin/QVDislockInSafeWifiViewController.h"
#include "Zenvarin/QVLockScreenViewController.h"
#include "Zenvarin/QVRetrievePasscodeViewController.h"

namespace apptest {
namespace {

using UIKit::Automation;
using UIKit::NSIndexPath;

// Fixture for the sub-screen tests. Each test starts with an empty analytics recorder, the Safe
// Wi-Fi screen's hidden header height reset, and no Wi-Fi network joined. Every
// "PreferencesChanged" item is gathered into `changed` for takeChanges to hand out.
class SettingsSubScreensTest : public AppTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so the resets below act on an app that is already prepared.
        AppTest::SetUp();
        Foundation::Recorder::clear();
        QVDislockInSafeWifiViewController::resetHiddenHeightForTesting();
        // No network and not reachable. Until a test calls joinWiFi, the Safe Wi-Fi add row shows
        // its disabled "No Wi-Fi Detected" state.
        SystemConfiguration::Reachability::setLocalWiFi(std::nullopt, false);
        // Fills `changed`, which takeChanges then reads and empties.
        collectPreferenceChanges(changed);
    }
    // Undoes the same global state as SetUp, so a test that stops at a failed ASSERT does not pass
    // its Wi-Fi, cached height or records on to the next test.
    void TearDown() override {
        // `window` is still null when open() returned early or was never called.
        if (window) window->setHidden(true);
        window.reset();
        nav.reset();
        SystemConfiguration::Reachability::setLocalWiFi(std::nullopt, false);
        QVDislockInSafeWifiViewController::resetHiddenHeightForTesting();
        Foundation::Recorder::clear();
        AppTest::TearDown();
    }

    // Shows the storyboard's root table and opens the sub-screen of that row.
    template <class T>
    std::shared_ptr<T> open(const std::string& rowText) {
        // Each call builds a new navigation controller and window and replaces the fixture's old
        // ones, so a second open() in the same test starts from the root table again. It returns
        // null when the storyboard is missing, when the initial controller is not a navigation
        // controller, when no row shows `rowText`, or when the pushed screen is not a T.
        auto storyboard = UIKit::UIStoryboard::storyboardWithName(QVRetrievePasscodeViewController::kStoryboardName,
                                                                  nullptr);
        if (!storyboard) return nullptr;
        nav = std::dynamic_pointer_cast<UIKit::UINavigationController>(storyboard->instantiateInitialViewController());
        if (!nav) return nullptr;
        window = std::make_shared<UIKit::UIWindow>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // Layout and appearance have to finish before the row's text can be found and tapped.
        Automation::settle();
        if (!Automation::tap(rowText)) return nullptr;
        Automation::settle();
        // After the push the sub-screen is the top controller. The cast gives null if the row led
        // to a screen of another type.
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }
    // The "Item" of each "PreferencesChanged" that reached the server since the last call.
    std::vector<std::string> takeChanges() {
        // The predicate always returns false, so the main loop runs the full 0.05 seconds and
        // messages still queued get time to arrive.
        Foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
        // Copy, then clear, so each call returns only the items since the previous call. Tests
        // call it once after their set-up to drop the messages that the set-up itself caused.
        auto items = changed;
        changed.clear();
        return items;
    }
    // Details of every recorded analytics event, in the order they were recorded, e.g.
    // "usage|safe_wifi_count|1".
    static std::vector<std::string> events() {
        std::vector<std::string> details;
        for (const auto& r : Foundation::Recorder::records(Services::Analytics::kRecordEvent)) details.push_back(r.detail);
        return details;
    }
    static long screenViews(const std::string& name) {
        long n = 0;
        // The comparison is a bool, so each matching screen record adds exactly 1.
        for (const auto& r : Foundation::Recorder::records(Services::Analytics::kRecordScreen)) n += r.detail == name;
        return n;
    }
    // Null when the cell is null or its accessory view is not a switch.
    static std::shared_ptr<UIKit::UISwitch> switchOf(const std::shared_ptr<UIKit::UITableViewCell>& cell) {
        return cell ? std::dynamic_pointer_cast<UIKit::UISwitch>(cell->accessoryView()) : nullptr;
    }
    std::shared_ptr<UIKit::UITableViewCell> cellAt(const std::shared_ptr<UIKit::UITableViewController>& screen,
                                                   long row, long section) {
        // Laying out the window first makes the table load its cells before one is asked for.
        window->layoutIfNeeded();
        // NSIndexPath takes the row first, so cellAt(screen, 3, 1) is row 3 of section 1.
        return screen->tableView()->cellForRowAtIndexPath(NSIndexPath(row, section));
    }
    // Marks the local Wi-Fi as reachable under `name` and settles, so a screen that is watching
    // updates before the next check. An empty name stands for a network without a name.
    static void joinWiFi(std::optional<std::string> name) {
        SystemConfiguration::Reachability::setLocalWiFi(std::move(name), true);
        Automation::settle();
    }

    // The fixture holds the navigation controller and the window, so the opened screen stays on
    // screen between steps.
    std::shared_ptr<UIKit::UINavigationController> nav;
    std::shared_ptr<UIKit::UIWindow> window;
    std::vector<std::string> changed;
};

// ---- delay lock ----

TEST(DelayLockLengths, IndexAndSecondsFollowTheSixLengths) {
    // The six lengths in seconds: 1, 5, 10, 20 and 30 minutes and one day. Index i pairs with
    // seconds[i].
    const std::int64_t seconds[] = {60, 300, 600, 1200, 1800, 86400};
    for (std::int64_t i = 0; i < 6; ++i) {
        EXPECT_EQ(QVDelayLockViewController::secondsByIndex(i), seconds[i]);
        EXPECT_EQ(QVDelayLockViewController::indexBySeconds(seconds[i]), i);
    }
    // Any index outside 0 to 5, negative ones included, falls back to index 0's 60 seconds.
    for (std::int64_t index : {6, 7, 1000, -1}) EXPECT_EQ(QVDelayLockViewController::secondsByIndex(index), 60) << index;
    // Only exact matches map to a non-zero index. For example, 299 gives index 0 rather than
    // rounding to the 300-second row.
    for (std::int64_t value : {0, 45, 61, 299, 86401, -60}) EXPECT_EQ(QVDelayLockViewController::indexBySeconds(value), 0);
}

TEST_F(SettingsSubScreensTest, DelayLockChecksTheStoredLengthAndStoresTheChosenOne) {
    QVConfigHost::setDelayLockStatus(true);
    // 45 gives index 0, so the "1 minute" row shows checked while the stored value stays 45.
    QVConfigHost::setDelayLockSeconds(45);  // none of the six
    // Drops the messages from the two setters above.
    takeChanges();
    auto screen = open<QVDelayLockViewController>("Delay Lock");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "Delay Lock");
    EXPECT_EQ(screen->selectedIndex(), 0);
    EXPECT_EQ(screenViews(QVDelayLockViewController::kClassName), 1);
    auto table = screen->tableView();
    // Section 0 holds the switch. Section 1 holds the six lengths and exists only while the switch
    // is on.
    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(cellAt(screen, 0, 1)->accessoryType(), UIKit::UITableViewCellAccessoryType::Checkmark);
    EXPECT_TRUE(switchOf(cellAt(screen, 0, 0))->isOn());

    // The tapped row is already the selected index 0, so the stored 45 is not replaced by 60 and
    // no message is sent.
    ASSERT_TRUE(Automation::tap("1 minute"));
    EXPECT_EQ(QVConfigHost::delayLockSeconds(), 45) << "the checked row changes nothing";
    EXPECT_TRUE(takeChanges().empty());

    // "20 minutes" is row 3, which stores 1200 seconds.
    ASSERT_TRUE(Automation::tap("20 minutes"));
    EXPECT_EQ(QVConfigHost::delayLockSeconds(), 1200);
    EXPECT_EQ(screen->selectedIndex(), 3);
    EXPECT_EQ(cellAt(screen, 3, 1)->accessoryType(), UIKit::UITableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(cellAt(screen, 0, 1)->accessoryType(), UIKit::UITableViewCellAccessoryType::None);
    // The tapped row is deselected after it takes the checkmark.
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_EQ(takeChanges(), std::vector<std::string>{"DelayLockSeconds"});

    // Off hides the lengths and keeps the stored one; on shows them again.
    ASSERT_TRUE(Automation::tap(switchOf(cellAt(screen, 0, 0))));
    EXPECT_FALSE(QVConfigHost::delayLockStatus());
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(Automation::findViewWithText("20 minutes"), nullptr);
    EXPECT_EQ(QVConfigHost::delayLockSeconds(), 1200);
    ASSERT_TRUE(Automation::tap(switchOf(cellAt(screen, 0, 0))));
    EXPECT_TRUE(QVConfigHost::delayLockStatus());
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(cellAt(screen, 3, 1)->accessoryType(), UIKit::UITableViewCellAccessoryType::Checkmark);
    // Each flip of the switch sends its own message, two in all.
    EXPECT_EQ(takeChanges(), (std::vector<std::string>{"DelayLockStatus", "DelayLockStatus"}));
}

// ---- safe Wi-Fi ----

TEST_F(SettingsSubScreensTest, SafeWifiSwitchShowsTheAddRowAndTheListWithAHiddenHeader) {
    // The value given to setSystem and the header height of the empty list section expected on
    // that system.
    struct Case {
        double foundation;
        double hiddenHeight;
    } cases[] = {{1141.1, 6.0}, {993.0, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.foundation);
        setSystem(c.foundation);
        // Reset on each pass, so the height comes from this case's system and not from the
        // previous pass.
        QVDislockInSafeWifiViewController::resetHiddenHeightForTesting();
        QVConfigHost::setDislockInSafeWifiStatus(false);
        // Cleared so the switch's toggle event is the only event recorded.
        Foundation::Recorder::clear();
        takeChanges();
        auto screen = open<QVDislockInSafeWifiViewController>("Safe Wi-Fi");
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->tableViewIndentationStyle(), QVDislockInSafeWifiViewController::kNoIndentation);
        auto table = screen->tableView();
        // Switched off, only the switch section is shown.
        EXPECT_EQ(table->numberOfSections(), 1);
        EXPECT_FALSE(screen->navigationItem()->rightBarButtonItem());

        ASSERT_TRUE(Automation::tap(switchOf(cellAt(screen, 0, 0))));
        EXPECT_TRUE(QVConfigHost::dislockInSafeWifiStatus());
        // Switched on: the switch, the add row and the saved-network list, which is empty here and
        // has a header with no label.
        EXPECT_EQ(table->numberOfSections(), 3);
        EXPECT_DOUBLE_EQ(table->heightForHeaderInSection(2), c.hiddenHeight);
        EXPECT_FALSE(table->headerLabelForSection(2));
        EXPECT_FALSE(screen->navigationItem()->rightBarButtonItem()) << "nothing to edit";
        auto add = cellAt(screen, 0, 1);
        // SetUp left no network joined, so the add row is disabled.
        EXPECT_EQ(add->textLabel()->text(), "No Wi-Fi Detected");
        EXPECT_FALSE(add->textLabel()->isEnabled());
        EXPECT_FALSE(add->isUserInteractionEnabled());
        EXPECT_EQ(events(), std::vector<std::string>{"usage|safe_wifi_toggle|turned_on"});
        EXPECT_EQ(takeChanges(), std::vector<std::string>{"DislockInSafeWifi"});
    }
}

TEST_F(SettingsSubScreensTest, SafeWifiAddsTheShownNetworkOnceFollowsChangesAndDeletes) {
    QVConfigHost::setDislockInSafeWifiStatus(true);
    // Joined before the screen opens, so the screen reads "Home" while it loads.
    joinWiFi("Home");
    takeChanges();
    auto screen = open<QVDislockInSafeWifiViewController>("Safe Wi-Fi");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->currentSSID(), std::optional<std::string>("Home"));
    auto add = cellAt(screen, 0, 1);
    EXPECT_EQ(add->textLabel()->text(), "Add Current Wi-Fi");
    EXPECT_EQ(add->detailTextLabel()->text(), "Home");
    EXPECT_TRUE(add->isUserInteractionEnabled());

    // Adds to both the screen's list and the stored list, sends one SafeWifiList message and logs
    // the list's new size.
    ASSERT_TRUE(Automation::tap("Add Current Wi-Fi"));
    EXPECT_EQ(screen->safeWifiList(), std::vector<std::string>{"Home"});
    EXPECT_EQ(QVConfigHost::safeWifiList(), std::optional(std::vector<std::string>{"Home"}));
    EXPECT_EQ(takeChanges(), std::vector<std::string>{"SafeWifiList"});
    EXPECT_EQ(events(), std::vector<std::string>{"usage|safe_wifi_count|1"});
    // Now that "Home" is listed, the add row turns disabled, the list's first row is marked
    // "Current", the list header gets a label, and an Edit button appears because there is
    // something to delete.
    EXPECT_TRUE(screen->isCurrentSSIDInSafeWifiList());
    add = cellAt(screen, 0, 1);
    EXPECT_EQ(add->textLabel()->text(), "Current Wi-Fi Already Added");
    EXPECT_FALSE(add->isUserInteractionEnabled());
    EXPECT_EQ(cellAt(screen, 0, 2)->detailTextLabel()->text(), "Current");
    EXPECT_NE(screen->tableView()->headerLabelForSection(2), nullptr);
    ASSERT_TRUE(screen->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem()->title(), "Edit");

    // A tap that still arrives adds nothing twice, nor a nameless network.
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), NSIndexPath(0, 1));
    EXPECT_EQ(screen->safeWifiList().size(), 1u);
    joinWiFi("");
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), NSIndexPath(0, 1));
    EXPECT_EQ(screen->safeWifiList().size(), 1u);

    // The row follows the monitor; "Current" marks only the joined network.
    joinWiFi("Office");
    EXPECT_EQ(screen->currentSSID(), std::optional<std::string>("Office"));
    EXPECT_EQ(cellAt(screen, 0, 1)->detailTextLabel()->text(), "Office");
    EXPECT_EQ(cellAt(screen, 0, 2)->detailTextLabel()->text(), "");
    ASSERT_TRUE(Automation::tap("Add Current Wi-Fi"));
    EXPECT_EQ(screen->safeWifiList(), (std::vector<std::string>{"Home", "Office"}));
    // Losing the network empties currentSSID and disables the add row again.
    SystemConfiguration::Reachability::setLocalWiFi(std::nullopt, false);
    Automation::settle();
    EXPECT_FALSE(screen->currentSSID());
    EXPECT_EQ(cellAt(screen, 0, 1)->textLabel()->text(), "No Wi-Fi Detected");
    // Messages and events up to here are dropped, so the two deletions are counted alone.
    takeChanges();
    Foundation::Recorder::clear();

    // Deleting: the last delete ends editing and takes the Edit button away.
    ASSERT_TRUE(Automation::tap("Edit"));
    EXPECT_TRUE(screen->tableView()->isEditing());
    // "Delete Home" reveals the row's delete control and "Delete" confirms it. One entry remains,
    // so editing goes on.
    ASSERT_TRUE(Automation::tap("Delete Home"));
    ASSERT_TRUE(Automation::tap("Delete"));
    EXPECT_EQ(QVConfigHost::safeWifiList(), std::optional(std::vector<std::string>{"Office"}));
    EXPECT_TRUE(screen->isEditing());
    ASSERT_TRUE(Automation::tap("Delete Office"));
    ASSERT_TRUE(Automation::tap("Delete"));
    EXPECT_TRUE(screen->safeWifiList().empty());
    // After the last delete the stored list is an empty vector, not absent.
    EXPECT_EQ(QVConfigHost::safeWifiList(), std::optional(std::vector<std::string>{}));
    EXPECT_FALSE(screen->isEditing());
    EXPECT_FALSE(screen->tableView()->isEditing());
    EXPECT_FALSE(screen->navigationItem()->rightBarButtonItem());
    // Each delete logs how many networks remain: 1, then 0.
    EXPECT_EQ(events(), (std::vector<std::string>{"usage|safe_wifi_count|1", "usage|safe_wifi_count|0"}));
    EXPECT_EQ(takeChanges(), (std::vector<std::string>{"SafeWifiList", "SafeWifiList"}));
    // The add row in section 1 can never be edited.
    EXPECT_FALSE(screen->tableView()->canEditRowAtIndexPath(NSIndexPath(0, 1)));

    // Off: the switch row alone.
    ASSERT_TRUE(Automation::tap(switchOf(cellAt(screen, 0, 0))));
    EXPECT_EQ(screen->tableView()->numberOfSections(), 1);
    EXPECT_EQ(events().back(), "usage|safe_wifi_toggle|turned_off");
}

// On a full disk each change of these screens is undone on screen, under the
// save-failed alert, and nothing is announced.
TEST_F(SettingsSubScreensTest, OnAFullDiskTheSubScreensShowWhatIsStored) {
    // An ASSERT inside this lambda returns only from the lambda. A failed OK tap does not stop the
    // test.
    const auto expectAlert = [] {
        EXPECT_EQ(Automation::alertTitle(), "Not Saved");
        ASSERT_TRUE(Automation::chooseAlertButton("OK"));
    };
    QVConfigHost::setDelayLockStatus(true);
    // 300 seconds is row 1.
    QVConfigHost::setDelayLockSeconds(300);
    QVConfigHost::setDislockInSafeWifiStatus(true);
    joinWiFi("Home");
    takeChanges();

    auto delay = open<QVDelayLockViewController>("Delay Lock");
    ASSERT_TRUE(delay);
    {
        // Inside these braces writes fail with ENOSPC. The checks after the braces read what was
        // really stored.
        zvtest::ScopedWriteFailure full(ENOSPC);
        ASSERT_TRUE(Automation::tap("20 minutes"));
        expectAlert();
        // The write of 1200 failed, so the checkmark goes back to row 1 (300 seconds).
        EXPECT_EQ(delay->selectedIndex(), 1);
        EXPECT_EQ(cellAt(delay, 1, 1)->accessoryType(), UIKit::UITableViewCellAccessoryType::Checkmark);
        EXPECT_EQ(cellAt(delay, 3, 1)->accessoryType(), UIKit::UITableViewCellAccessoryType::None);
        ASSERT_TRUE(Automation::tap(switchOf(cellAt(delay, 0, 0))));
        expectAlert();
        // The switch is turned back on to match the stored status.
        EXPECT_TRUE(switchOf(cellAt(delay, 0, 0))->isOn());
    }
    EXPECT_EQ(QVConfigHost::delayLockSeconds(), 300);
    EXPECT_TRUE(QVConfigHost::delayLockStatus());

    // Opening again replaces the delay-lock screen's navigation controller and window.
    auto wifi = open<QVDislockInSafeWifiViewController>("Safe Wi-Fi");
    ASSERT_TRUE(wifi);
    {
        zvtest::ScopedWriteFailure full(ENOSPC);
        ASSERT_TRUE(Automation::tap("Add Current Wi-Fi"));
        expectAlert();
        // The failed add leaves the list empty, so "Home" is still offered for adding.
        EXPECT_TRUE(wifi->safeWifiList().empty());
        EXPECT_FALSE(wifi->isCurrentSSIDInSafeWifiList());
        ASSERT_TRUE(Automation::tap(switchOf(cellAt(wifi, 0, 0))));
        expectAlert();
        EXPECT_TRUE(switchOf(cellAt(wifi, 0, 0))->isOn());
    }
    // The list was never written, so no list is stored at all.
    EXPECT_FALSE(QVConfigHost::safeWifiList());
    EXPECT_TRUE(QVConfigHost::dislockInSafeWifiStatus());
    // None of the four failed changes sent a message.
    EXPECT_TRUE(takeChanges().empty());
}

TEST_F(SettingsSubScreensTest, SafeWifiMonitorStopsWithTheScreen) {
    auto screen = open<QVDislockInSafeWifiViewController>("Safe Wi-Fi");
    ASSERT_TRUE(screen);
    // A weak pointer, so the test does not keep the monitor alive itself. Its expiry shows that
    // every owner has let go of it.
    std::weak_ptr<SystemConfiguration::Reachability> monitor = screen->reachabilityForLocalWiFi();
    EXPECT_TRUE(monitor.lock()->isNotifierRunning());
    // Back pops the screen off the stack. The test's own `screen` is reset after that, so the last
    // reference goes away.
    ASSERT_TRUE(UIKit::UIApplicationHostScreen::back().ok);
    Automation::settle();
    screen.reset();
    Automation::settle();
    EXPECT_TRUE(monitor.expired());
    // The Wi-Fi change happens after the screen and its monitor are gone.
    joinWiFi("Home");  // nobody left to tell
}

// ---- recovery e-mail ----

class PopupWatcher : public QVRetrievePasscodeViewControllerDelegate {
public:
    // Counts viewControllerDidPopup calls, whether they come from Save or from the back button.
    int popups = 0;
    void viewControllerDidPopup(QVRetrievePasscodeViewController&) override { ++popups; }
};

TEST_F(SettingsSubScreensTest, RecoveryEmailChecksTheAddressAsTypedAndStoresItOnSave) {
    QVConfigHost::setAuthEmail("old@example.com");
    takeChanges();
    auto screen = open<QVRetrievePasscodeViewController>("Recovery E-mail");
    ASSERT_TRUE(screen);
    auto watcher = std::make_shared<PopupWatcher>();
    screen->setDelegate(watcher);
    auto field = screen->emailTextField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "old@example.com");
    // The field takes focus on open and shows the e-mail keyboard.
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->keyboardType(), UIKit::UIKeyboardType::EmailAddress);
    EXPECT_EQ(screenViews(QVRetrievePasscodeViewController::kClassName), 1);

    // Well-formed but longer than any address a mail can go to (254 at most).
    const std::string domain = "@example.com";
    // 243 'a's plus the 12-character domain make 255 characters, one more than the limit.
    const std::string tooLong = std::string(255 - domain.size(), 'a') + domain;
    // 1,000,006 characters in all, still well-formed.
    const std::string huge = std::string(1'000'006 - domain.size(), 'a') + domain;
    // Rejected inputs: empty, whitespace only, no '@', a leading space (which is not trimmed), 255
    // characters, and 1,000,006 characters.
    for (const std::string& bad : {std::string(), std::string("   "), std::string("no-at-sign"),
                                   std::string(" padded@example.com"), tooLong, huge}) {
        // Only the first 40 characters are traced, so the huge input does not flood the output.
        SCOPED_TRACE(bad.substr(0, 40));
        field->setText(bad);
        ASSERT_TRUE(Automation::tap("Save"));
        EXPECT_EQ(Automation::alertTitle(), "Invalid E-mail Address");
        EXPECT_NE(Automation::alertMessage().find("valid e-mail address"), std::string::npos);
        // After a rejected address the field keeps focus so the user can go on typing.
        EXPECT_TRUE(field->isFirstResponder());
        ASSERT_TRUE(Automation::chooseAlertButton("OK"));
        Automation::settle();
        EXPECT_EQ(QVConfigHost::authEmail(), std::optional<std::string>("old@example.com"));
        // A rejected address never pops the screen.
        EXPECT_EQ(nav->topViewController(), screen);
    }
    EXPECT_TRUE(takeChanges().empty());
    EXPECT_EQ(watcher->popups, 0);

    field->setText("");
    ASSERT_TRUE(field->isFirstResponder());
    // Typed through the keyboard, so the field's own editing path runs, not just setText.
    ASSERT_TRUE(Automation::typeText("new.name@example.com"));
    EXPECT_FALSE(field->pressReturnKey()) << "return saves and answers no";
    Automation::settle();
    EXPECT_EQ(QVConfigHost::authEmail(), std::optional<std::string>("new.name@example.com"));
    EXPECT_EQ(takeChanges(), std::vector<std::string>{"AuthEmail"});
    // A valid save pops the screen and tells the delegate once.
    EXPECT_NE(nav->topViewController(), screen) << "the screen popped itself";
    EXPECT_EQ(watcher->popups, 1);

    auto again = open<QVRetrievePasscodeViewController>("Recovery E-mail");
    ASSERT_TRUE(again);
    // 242 'a's plus the 12-character domain make exactly 254 characters, the longest address that
    // is accepted.
    const std::string longest = std::string(254 - domain.size(), 'a') + domain;
    again->emailTextField()->setText(longest);
    ASSERT_TRUE(Automation::tap("Save"));
    Automation::settle();
    EXPECT_EQ(QVConfigHost::authEmail(), longest) << "254 characters are an address";
}

TEST_F(SettingsSubScreensTest, OnAFullDiskARecoveryAddressThatIsNotStoredKeepsTheScreen) {
    QVConfigHost::setAuthEmail("old@example.com");
    takeChanges();
    auto screen = open<QVRetrievePasscodeViewController>("Recovery E-mail");
    ASSERT_TRUE(screen);
    auto watcher = std::make_shared<PopupWatcher>();
    screen->setDelegate(watcher);
    screen->emailTextField()->setText("new.name@example.com");
    {
        // Only the Save runs under the failure. The alert is still showing after the braces end.
        zvtest::ScopedWriteFailure full(ENOSPC);
        ASSERT_TRUE(Automation::tap("Save"));
        Automation::settle();
    }
    EXPECT_EQ(Automation::alertTitle(), "Not Saved");
    ASSERT_TRUE(Automation::chooseAlertButton("OK"));
    Automation::settle();
    EXPECT_EQ(QVConfigHost::authEmail(), std::optional<std::string>("old@example.com"));
    EXPECT_EQ(nav->topViewController(), screen) << "the screen stays, with the address as typed";
    // The typed address is kept in the field so the user can save again.
    EXPECT_EQ(screen->emailTextField()->text(), "new.name@example.com");
    EXPECT_EQ(watcher->popups, 0);
    EXPECT_TRUE(takeChanges().empty());
}

TEST_F(SettingsSubScreensTest, RecoveryEmailDelegateHearsTheBackButtonToo) {
    auto screen = open<QVRetrievePasscodeViewController>("Recovery E-mail");
    ASSERT_TRUE(screen);
    // With no address stored, the field starts empty.
    EXPECT_EQ(screen->emailTextField()->text(), "") << "no address stored";
    auto watcher = std::make_shared<PopupWatcher>();
    screen->setDelegate(watcher);
    ASSERT_TRUE(UIKit::UIApplicationHostScreen::back().ok);
    Automation::settle();
    // Leaving with back, without a save, still tells the delegate, and nothing is stored.
    EXPECT_EQ(watcher->popups, 1);
    EXPECT_FALSE(QVConfigHost::authEmail());
    EXPECT_TRUE(takeChanges().empty());
}

// ---- lock-screen picture ----

class LockScreenPictureTest : public SettingsSubScreensTest {
protected:
    // Writes the 400 × 300 test picture into the photo library. `edited` is the picture as a pick
    // is expected to produce it.
    void SetUp() override {
        SettingsSubScreensTest::SetUp();
        const std::string dcim = Foundation::Paths::photoLibraryDirectory();
        std::filesystem::create_directories(dcim);
        // 400 x 300: a small white square in the middle of a red field, so darkening
        // and blurring show in the pixels.
        auto picture = CoreGraphics::Image::filled(400, 300, {1, 0, 0, 1});
        auto square = CoreGraphics::Image::filled(12, 12, {1, 1, 1, 1});
        ASSERT_TRUE(picture && square);
        cairo_t* cr = cairo_create(picture->surface());
        // The 12 × 12 square placed at (194, 144) covers x 194–205 and y 144–155, which takes in
        // the picture's centre (200, 150).
        cairo_set_source_surface(cr, square->surface(), 194, 144);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_mark_dirty(picture->surface());
        ASSERT_TRUE(picture->writePNG(dcim + "/photo.png"));
        const auto screenBounds = UIKit::UIScreen::mainScreen()->bounds();
        // Centre-cropped to the screen's bounds. The stored files and previews are compared
        // against forms of this image.
        edited = UIKit::UIPhotoLibrary::centreCropped(UIKit::UIPhotoLibrary::pictureNamed("photo.png"),
                                                      screenBounds.width(), screenBounds.height());
        ASSERT_TRUE(edited);
    }
    static Foundation::Data bytesOf(const std::string& relativePath) {
        // Empty data when the file cannot be read, so a missing file never equals a real PNG.
        return Foundation::Files::readFile(Foundation::Paths::homeDirectory() + "/" + relativePath).value_or(Foundation::Data{});
    }
    static Foundation::Data pngOf(const std::shared_ptr<CoreGraphics::Image>& image) {
        // Empty data for a null image or one that cannot be encoded.
        return image ? image->pngData().value_or(Foundation::Data{}) : Foundation::Data{};
    }
    // The pixel at the centre of the preview's image, or 0 when there is no preview, image or
    // pixel data.
    static std::uint32_t previewMiddle(const std::shared_ptr<QVLockScreenViewController>& screen) {
        auto preview = screen->previewImageView();
        if (!preview || !preview->image() || !preview->image()->CGImage()) return 0;
        auto image = preview->image()->CGImage();
        return image->pixel(image->width() / 2, image->height() / 2);
    }
    std::shared_ptr<UIKit::UIImagePickerController> presentedPicker(const std::shared_ptr<QVLockScreenViewController>& s) {
        // Null unless the screen is presenting an image picker.
        return std::dynamic_pointer_cast<UIKit::UIImagePickerController>(s->presentedViewController());
    }
    std::shared_ptr<CoreGraphics::Image> edited;
};

TEST_F(LockScreenPictureTest, TurningTheOwnPictureOnWithoutOneOpensThePickerAndAPickStoresTheThreeFiles) {
    // Blur on (the default) and off.
    for (bool blur : {true, false}) {
        SCOPED_TRACE(blur ? "blur on" : "blur off");
        // Hides the previous pass's window before open() replaces it.
        if (window) window->setHidden(true);
        // Resets the preferences and deletes the three files, so each pass starts with no picture
        // stored.
        QVConfigHost::resetPreferences();
        for (const char* file : {QVSettings::kLockScreenImageFile, QVSettings::kDarkenedLockScreenImageFile,
                                 QVSettings::kDarkenedAndBluredLockScreenImageFile})
            std::filesystem::remove(Foundation::Paths::homeDirectory() + "/" + file);
        // Left alone, blur stays at its default, which is on.
        if (!blur) QVConfigHost::setBlurLockScreenBackgroundEnabled(false);
        auto screen = open<QVLockScreenViewController>("Lock Screen Picture");
        ASSERT_TRUE(screen);
        // Without a picture the table has only the switches section.
        EXPECT_EQ(screen->tableView()->numberOfSections(), 1) << "no picture, no preview";
        window->layoutIfNeeded();
        EXPECT_FALSE(screen->chooseLockScreenCell()->isUserInteractionEnabled());
        EXPECT_FALSE(switchOf(screen->toggleBlurBackgroundCell())->isEnabled());
        // With the own picture off, the preview is dimmed to 0.7 and the Choose row and blur
        // switch are disabled.
        EXPECT_DOUBLE_EQ(screen->previewImageView()->alpha(), 0.7);
        // The preview has the proportions of the screen's view as it loaded (the whole
        // screen), at the scene's 240-point height.
        const auto bounds = UIKit::UIScreen::mainScreen()->bounds();
        EXPECT_DOUBLE_EQ(screen->previewImageView()->bounds().height(), 240);
        // Width = screen width × 240 / screen height. For example, a 390 × 844-point screen gives
        // 93600 / 844 ≈ 110.9.
        EXPECT_NEAR(screen->previewImageViewWidth()->constant(), bounds.width() * 240 / bounds.height(), 0.01);
        takeChanges();

        // Turning the switch on with no picture stored opens the picker and flips the switch back
        // off.
        ASSERT_TRUE(Automation::tap(switchOf(screen->toggleCustomLockScreenCell())));
        Automation::settle();
        EXPECT_FALSE(switchOf(screen->toggleCustomLockScreenCell())->isOn()) << "set back off until a pick";
        EXPECT_FALSE(QVConfigHost::customLockScreen());
        auto picker = presentedPicker(screen);
        ASSERT_TRUE(picker);
        EXPECT_TRUE(picker->allowsEditing());
        EXPECT_EQ(picker->sourceType(), UIKit::UIImagePickerControllerSourceType::PhotoLibrary);
        EXPECT_EQ(picker->modalPresentationStyle(), UIKit::UIModalPresentationStyle::FullScreen);
        // The switch that bounced back sent no message.
        EXPECT_TRUE(takeChanges().empty());

        // Picking the photo closes the picker, turns the own picture on and writes the three
        // files.
        ASSERT_TRUE(Automation::tap("photo.png"));
        Automation::settle();
        EXPECT_FALSE(screen->presentedViewController());
        EXPECT_TRUE(QVConfigHost::customLockScreen());
        EXPECT_EQ(takeChanges(), std::vector<std::string>{"CustomLockScreen"}) << "the files go without a message";
        // All three files, whichever form the blur switch shows.
        EXPECT_EQ(bytesOf(QVSettings::kLockScreenImageFile), pngOf(edited));
        EXPECT_EQ(bytesOf(QVSettings::kDarkenedLockScreenImageFile), pngOf(NWUtil::darkenedImage(edited)));
        EXPECT_EQ(bytesOf(QVSettings::kDarkenedAndBluredLockScreenImageFile),
                  pngOf(NWUtil::darkenedAndBlurredImage(edited)));
        // The preview shows the form the blur switch chooses.
        auto shown = blur ? NWUtil::darkenedAndBlurredImage(edited) : NWUtil::darkenedImage(edited);
        // The preview's centre pixel has to match the form that the blur setting selects.
        EXPECT_EQ(previewMiddle(screen), shown->pixel(shown->width() / 2, shown->height() / 2));
        EXPECT_EQ(screen->tableView()->numberOfSections(), 2);
        window->layoutIfNeeded();
        EXPECT_TRUE(switchOf(screen->toggleCustomLockScreenCell())->isOn());
        EXPECT_TRUE(screen->chooseLockScreenCell()->isUserInteractionEnabled());
        // With a picture in use the preview is shown at full alpha.
        EXPECT_DOUBLE_EQ(screen->previewImageView()->alpha(), 1.0);
    }
}

// A pick whose pictures or setting cannot all be written (a full disk) leaves the own
// picture off and says so, whichever write fails.
TEST_F(LockScreenPictureTest, OnAFullDiskAPickThatIsNotStoredLeavesTheOwnPictureOff) {
    // The four writes a pick needs: the three picture files and the preferences file.
    for (const char* failing : {QVSettings::kLockScreenImageFile, QVSettings::kDarkenedLockScreenImageFile,
                                QVSettings::kDarkenedAndBluredLockScreenImageFile, "com.halvendor.Zenvarin.plist"}) {
        SCOPED_TRACE(failing);
        if (window) window->setHidden(true);
        QVConfigHost::resetPreferences();
        for (const char* file : {QVSettings::kLockScreenImageFile, QVSettings::kDarkenedLockScreenImageFile,
                                 QVSettings::kDarkenedAndBluredLockScreenImageFile})
            std::filesystem::remove(Foundation::Paths::homeDirectory() + "/" + file);
        auto screen = open<QVLockScreenViewController>("Lock Screen Picture");
        ASSERT_TRUE(screen);
        ASSERT_TRUE(Automation::tap(switchOf(screen->toggleCustomLockScreenCell())));
        Automation::settle();
        ASSERT_TRUE(presentedPicker(screen));
        {
            // Only writes to `failing` fail. failures() being 1 shows the pick tried that write
            // exactly once.
            zvtest::ScopedWriteFailure full(ENOSPC, failing);
            ASSERT_TRUE(Automation::tap("photo.png"));
            Automation::settle();
            EXPECT_EQ(full.failures(), 1);
        }
        EXPECT_EQ(Automation::alertTitle(), "Not Saved");
        ASSERT_TRUE(Automation::chooseAlertButton("OK"));
        Automation::settle();
        // After the alert the picker is gone and the own picture stays off.
        EXPECT_FALSE(screen->presentedViewController());
        EXPECT_FALSE(QVConfigHost::customLockScreen());
        window->layoutIfNeeded();
        EXPECT_FALSE(switchOf(screen->toggleCustomLockScreenCell())->isOn());
    }
}

// A photo far larger than the screen is scaled to the screen's pixels when it is
// picked: the three files are screen-sized and still show the photo.
TEST_F(LockScreenPictureTest, AHugePhotoIsStoredAtTheScreensSize) {
    // 3000 x 4000 (larger than any screen, the screen's proportions or not): red on
    // the left half, blue on the right.
    auto photo = CoreGraphics::Image::filled(3000, 4000, {1, 0, 0, 1});
    // Drawn at x 1500, the blue covers the right half of the 3000-wide red photo.
    auto blue = CoreGraphics::Image::filled(1500, 4000, {0, 0, 1, 1});
    ASSERT_TRUE(photo && blue);
    cairo_t* cr = cairo_create(photo->surface());
    cairo_set_source_surface(cr, blue->surface(), 1500, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(photo->surface());
    // The photo library directory was created in SetUp.
    ASSERT_TRUE(photo->writePNG(Foundation::Paths::photoLibraryDirectory() + "/huge.png"));

    auto screen = open<QVLockScreenViewController>("Lock Screen Picture");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(Automation::tap(switchOf(screen->toggleCustomLockScreenCell())));
    Automation::settle();
    ASSERT_TRUE(presentedPicker(screen));
    ASSERT_TRUE(Automation::tap("huge.png"));
    Automation::settle();
    ASSERT_TRUE(QVConfigHost::customLockScreen());

    const auto main = UIKit::UIScreen::mainScreen();
    // The screen's size in pixels is points × scale, rounded. For example, 390 points at scale 3
    // give 1170.
    const int width = static_cast<int>(std::lround(main->bounds().width() * main->scale()));
    const int height = static_cast<int>(std::lround(main->bounds().height() * main->scale()));
    for (const char* file : {QVSettings::kLockScreenImageFile, QVSettings::kDarkenedLockScreenImageFile,
                             QVSettings::kDarkenedAndBluredLockScreenImageFile}) {
        SCOPED_TRACE(file);
        auto stored = CoreGraphics::Image::fromPNGData(bytesOf(file));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->width(), width);
        EXPECT_EQ(stored->height(), height);
        // Samples at a quarter and at three quarters of the width, at mid height, well inside each
        // colour half.
        const std::uint32_t left = stored->pixel(width / 4, height / 2), right = stored->pixel(width * 3 / 4, height / 2);
        // The test reads red from bits 16–23 and blue from bits 0–7. Darkening and blurring must
        // still leave red ahead on the left and blue ahead on the right.
        EXPECT_GT((left >> 16) & 0xFF, left & 0xFF) << std::hex << left << ": red on the left";
        EXPECT_GT(right & 0xFF, (right >> 16) & 0xFF) << std::hex << right << ": blue on the right";
    }
}

TEST_F(LockScreenPictureTest, BlurAndOwnPictureSwitchesTouchNoFileAndCancelChangesNothing) {
    // A picture stored in all three forms, with the own picture on and blur off.
    QVConfigHost::saveLockScreenImage(edited);
    QVConfigHost::saveDarkenedLockScreenImage(NWUtil::darkenedImage(edited));
    QVConfigHost::saveDarkenedAndBluredLockScreenImage(NWUtil::darkenedAndBlurredImage(edited));
    QVConfigHost::setCustomLockScreen(true);
    QVConfigHost::setBlurLockScreenBackgroundEnabled(false);
    // A byte snapshot of the three files, compared at the end to show that no switch or cancel
    // rewrote them.
    const auto files = std::vector<Foundation::Data>{bytesOf(QVSettings::kLockScreenImageFile),
                                                     bytesOf(QVSettings::kDarkenedLockScreenImageFile),
                                                     bytesOf(QVSettings::kDarkenedAndBluredLockScreenImageFile)};
    takeChanges();
    auto screen = open<QVLockScreenViewController>("Lock Screen Picture");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 2);
    auto darkened = NWUtil::darkenedImage(edited);
    auto blurred = NWUtil::darkenedAndBlurredImage(edited);
    // The middle of the white square: darkened but sharp, or blurred into the red.
    const auto sharp = darkened->pixel(darkened->width() / 2, darkened->height() / 2);
    const auto soft = blurred->pixel(blurred->width() / 2, blurred->height() / 2);
    // If the two forms were equal, the preview checks below would prove nothing.
    ASSERT_NE(sharp, soft);
    // Blur is off, so the preview shows the darkened form.
    EXPECT_EQ(previewMiddle(screen), sharp);
    // The preview row lays the preview out with the screen's proportions.
    auto previewRow = cellAt(screen, 0, 1);
    ASSERT_TRUE(previewRow);
    // The row and its content view are laid out before their frames are read.
    previewRow->layoutIfNeeded();
    previewRow->contentView()->layoutIfNeeded();
    const auto screenBounds = UIKit::UIScreen::mainScreen()->bounds();
    EXPECT_NEAR(screen->previewImageView()->frame().width(), screenBounds.width() * 240 / screenBounds.height(), 0.01);
    // The preview is centred horizontally in the row's content view.
    EXPECT_NEAR(screen->previewImageView()->frame().midX(), previewRow->contentView()->bounds().midX(), 0.01);

    window->layoutIfNeeded();
    // Each blur flip swaps the preview's form and sends one BlurLockScreenBackground message.
    ASSERT_TRUE(Automation::tap(switchOf(screen->toggleBlurBackgroundCell())));
    EXPECT_TRUE(QVConfigHost::blurLockScreenBackgroundEnabled());
    EXPECT_EQ(previewMiddle(screen), soft);
    ASSERT_TRUE(Automation::tap(switchOf(screen->toggleBlurBackgroundCell())));
    EXPECT_EQ(previewMiddle(screen), sharp);
    EXPECT_EQ(takeChanges(), (std::vector<std::string>{"BlurLockScreenBackground", "BlurLockScreenBackground"}));

    // Switching the own picture off dims the preview and disables the Choose row.
    ASSERT_TRUE(Automation::tap(switchOf(screen->toggleCustomLockScreenCell())));
    EXPECT_FALSE(QVConfigHost::customLockScreen());
    EXPECT_FALSE(screen->chooseLockScreenCell()->isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(screen->previewImageView()->alpha(), 0.7);
    // On again with a picture stored: no picker.
    ASSERT_TRUE(Automation::tap(switchOf(screen->toggleCustomLockScreenCell())));
    Automation::settle();
    EXPECT_TRUE(QVConfigHost::customLockScreen());
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(takeChanges(), (std::vector<std::string>{"CustomLockScreen", "CustomLockScreen"}));

    // Choose, then Cancel: nothing changes.
    ASSERT_TRUE(Automation::tap("Choose Picture"));
    Automation::settle();
    ASSERT_TRUE(presentedPicker(screen));
    ASSERT_TRUE(Automation::tap("Cancel"));
    Automation::settle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(takeChanges().empty());
    // Byte-for-byte the same files as before the switches and the cancel.
    EXPECT_EQ(files, (std::vector<Foundation::Data>{bytesOf(QVSettings::kLockScreenImageFile),
                                                    bytesOf(QVSettings::kDarkenedLockScreenImageFile),
                                                    bytesOf(QVSettings::kDarkenedAndBluredLockScreenImageFile)}));
}

TEST_F(LockScreenPictureTest, ThePickerIsAFormSheetOnAnIPad) {
    // The Pad idiom changes how the picker is presented.
    setSystem(1141.1, Foundation::UserInterfaceIdiom::Pad);
    auto screen = open<QVLockScreenViewController>("Lock Screen Picture");
    ASSERT_TRUE(screen);
    // The first switch row turns the own picture on. With no picture stored, that opens the
    // picker.
    ASSERT_TRUE(Automation::tap(switchOf(cellAt(screen, 0, 0))));
    Automation::settle();
    auto picker = presentedPicker(screen);
    ASSERT_TRUE(picker);
    // A form sheet on the Pad idiom, where the earlier pick test expects full screen.
    EXPECT_EQ(picker->modalPresentationStyle(), UIKit::UIModalPresentationStyle::FormSheet);
}

TEST_F(SettingsSubScreensTest, EachSubScreenReportsAScreenViewEachTimeItAppears) {
    auto screen = open<QVDelayLockViewController>("Delay Lock");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(UIKit::UIApplicationHostScreen::back().ok);
    Automation::settle();
    // Returning and opening the screen again records a second view for the same class name.
    ASSERT_TRUE(Automation::tap("Delay Lock"));
    Automation::settle();
    EXPECT_EQ(screenViews(QVDelayLockViewController::kClassName), 2);
    ASSERT_TRUE(UIKit::UIApplicationHostScreen::back().ok);
    Automation::settle();
    ASSERT_TRUE(Automation::tap("Lock Screen Picture"));
    Automation::settle();
    // Each sub-screen is counted under its own class name, starting from one.
    EXPECT_EQ(screenViews(QVLockScreenViewController::kClassName), 1);
    ASSERT_TRUE(UIKit::UIApplicationHostScreen::back().ok);
    Automation::settle();
    ASSERT_TRUE(Automation::tap("Safe Wi-Fi"));
    Automation::settle();
    EXPECT_EQ(screenViews(QVDislockInSafeWifiViewController::kClassName), 1);
}

}  // namespace
}  // namespace apptest

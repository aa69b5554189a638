// The developer screens as the "Develop" storyboard makes them, presented over a
// screen of the launched app: the reset and its end of the app, the badge, the
// switches, the install time, the paths and language screens, and the respring and
// icon-cache requests reaching a home-screen services server in this process.

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "App/AppTestSupport.h"
#include "Platform/CoreGraphics/Image.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UITextView.h"
#include "ProductCommon/QVLockedAppsFile.h"
#include "ProductCommon/QVMessageNames.h"
#include "Zenvarin/QVAppHost.h"
#include "Zenvarin/QVAppInfo.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVDevConfigFilesViewConroller.h"
#include "Zenvarin/QVDevLangsViewController.h"
#include "Zenvarin/QVDeveloperViewController.h"
#include "Zenvarin/QVPasscodeHost.h"

namespace apptest {
namespace {

using UIKit::Automation;
using UIKit::NSIndexPath;

// Upper bound in seconds for run-loop waits; each wait ends as soon as its condition holds.
constexpr double kWaitSeconds = 10;

// The fixture launches and activates the app, then presents the Develop storyboard's navigation
// controller over a bare root controller in a key window. It counts locked-apps-changed messages
// and, on request, respring and icon-cache requests.
class DeveloperScreensTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Registered before the app launches, so messages sent while launching are counted too.
        server->registerForMessageName(QVMessages::kLockedAppsChanged, token,
                                       [this](const std::string&, const Foundation::Dictionary*) { ++lockedAppsChanged; });
        auto& app = UIKit::UIApplication::sharedApplication();
        // finishLaunching and BecomeActive are called directly, without the queue draining that
        // launch() adds.
        ASSERT_TRUE(app.finishLaunching({}));
        app.handleSystemEvent(UIKit::UIApplicationSystemEvent::BecomeActive);
        root = std::make_shared<UIKit::UIViewController>();
        window = std::make_shared<UIKit::UIWindow>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        auto storyboard = UIKit::UIStoryboard::storyboardWithName(QVDeveloperViewController::kStoryboardName, nullptr);
        ASSERT_TRUE(storyboard);
        // The initial controller must be a navigation controller whose top controller is the
        // developer screen; either failed cast stops the test.
        nav = std::dynamic_pointer_cast<UIKit::UINavigationController>(storyboard->instantiateInitialViewController());
        ASSERT_TRUE(nav);
        // Presented without animation and then settled, so the top view controller is in place
        // when it is read.
        root->presentViewController(nav, false);
        Automation::settle();
        developer = std::dynamic_pointer_cast<QVDeveloperViewController>(nav->topViewController());
        ASSERT_TRUE(developer);
    }
    void TearDown() override {
        // The services server and controllers are released first, and the window is hidden before
        // it is dropped; the base fixture runs last.
        services.reset();
        developer.reset();
        nav.reset();
        if (window) window->setHidden(true);
        window.reset();
        root.reset();
        AppTest::TearDown();
    }

    std::shared_ptr<UIKit::UITableViewCell> cellAt(long row) {
        // Layout makes the table create its visible cells. The result can be null, as switchAt
        // allows.
        window->layoutIfNeeded();
        return developer->tableView()->cellForRowAtIndexPath(NSIndexPath(row, 0));
    }
    std::shared_ptr<UIKit::UISwitch> switchAt(long row) {
        auto cell = cellAt(row);
        // Null when the row has no cell or its accessory is not a switch.
        return cell ? std::dynamic_pointer_cast<UIKit::UISwitch>(cell->accessoryView()) : nullptr;
    }
    // Messages sent reach the server.
    void deliver() { Foundation::RunLoop::main().runUntil([] { return false; }, 0.05); }

    // A home-screen services server here, trusting this program.
    void serveHomeScreenServices() {
        // The launch callback always reports success; only respring and icon-cache requests are
        // counted.
        services = std::make_unique<SpringBoardServices::ServicesServer>(
            [](const std::string&, bool) { return SpringBoardServices::kSBSLaunchSucceeded; });
        services->setTrustedExecutables({fs::canonical("/proc/self/exe").string()});
        services->setRespringHandler([this] { ++resprings; });
        services->setRebuildIconCacheHandler([this] { ++rebuilds; });
        // A server that fails to start ends the test here.
        ASSERT_TRUE(services->start());
    }

    std::shared_ptr<UIKit::UIViewController> root;
    std::shared_ptr<UIKit::UIWindow> window;
    std::shared_ptr<UIKit::UINavigationController> nav;
    std::shared_ptr<QVDeveloperViewController> developer;
    // Null unless a test calls serveHomeScreenServices.
    std::unique_ptr<SpringBoardServices::ServicesServer> services;
    int lockedAppsChanged = 0;
    int resprings = 0;
    int rebuilds = 0;
};

// ---- the language table ----

TEST(DeveloperLanguages, IndexAndLanguageFollowTheFiveRows) {
    // Index and language map both ways for the five rows: 0 auto, 1 en, 2 zh-Hans, 3 zh-Hant, 4
    // ja.
    const char* stored[] = {"auto", "en", "zh-Hans", "zh-Hant", "ja"};
    for (std::int64_t i = 0; i < 5; ++i) {
        EXPECT_EQ(QVDevLangsViewController::languageByIndex(i), stored[i]);
        EXPECT_EQ(QVDevLangsViewController::indexByLanguage(stored[i]), i);
    }
    struct Case {
        const char* language;
        std::int64_t index;
    } reads[] = {{"ZH-HANT", 3}, {"zh-hans", 2}, {"EN", 1}, {"Ja", 4}, {"fr", 0}, {"", 0}, {"zh", 0}, {"en-US", 0}};
    for (const auto& c : reads) EXPECT_EQ(QVDevLangsViewController::indexByLanguage(c.language), c.index) << c.language;
    // Indexes past either end yield "auto".
    for (std::int64_t index : {5, 100, -1}) EXPECT_EQ(QVDevLangsViewController::languageByIndex(index), "auto") << index;
}

TEST_F(DeveloperScreensTest, LanguageScreenMarksTheStoredLanguageAndWritesAppleLanguages) {
    auto defaults = Foundation::UserDefaults::standardUserDefaults();
    // The language is stored in upper case, which the screen still maps to row 3.
    QVConfigHost::setPreferLanguage("ZH-HANT");
    ASSERT_TRUE(Automation::tap("Language"));
    Automation::settle();
    auto languages = std::dynamic_pointer_cast<QVDevLangsViewController>(nav->topViewController());
    ASSERT_TRUE(languages);
    EXPECT_EQ(languages->selectedIndex(), 3);
    // mark lays the table out so the cell exists; it uses the cell without checking it for null.
    auto mark = [&](long row) {
        window->layoutIfNeeded();
        return languages->tableView()->cellForRowAtIndexPath(NSIndexPath(row, 0))->accessoryType();
    };
    EXPECT_EQ(mark(3), UIKit::UITableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(mark(0), UIKit::UITableViewCellAccessoryType::None);

    // English stores "en" and sets AppleLanguages to that single language. The checkmark moves
    // from row 3 to row 1, and no row stays selected.
    ASSERT_TRUE(Automation::tap("English"));
    EXPECT_EQ(QVConfigHost::preferLanguage(), std::optional<std::string>("en"));
    EXPECT_EQ(defaults->stringArrayForKey("AppleLanguages"), std::optional(std::vector<std::string>{"en"}));
    EXPECT_EQ(mark(1), UIKit::UITableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(mark(3), UIKit::UITableViewCellAccessoryType::None);
    EXPECT_FALSE(languages->tableView()->indexPathForSelectedRow());

    // Automatic stores "auto" and removes AppleLanguages entirely.
    ASSERT_TRUE(Automation::tap("Automatic"));
    EXPECT_EQ(QVConfigHost::preferLanguage(), std::optional<std::string>("auto"));
    EXPECT_FALSE(defaults->objectForKey("AppleLanguages"));
    EXPECT_EQ(languages->selectedIndex(), 0);

    // The marked row again writes nothing.
    ASSERT_TRUE(defaults->setObject("AppleLanguages", Foundation::Value(Foundation::Array{Foundation::Value("ja")})));
    // The screen is not reloaded, so row 0 is still marked from the last tap. Tapping it leaves
    // both the stored "fr" and the "ja" array alone.
    QVConfigHost::setPreferLanguage("fr");
    ASSERT_TRUE(Automation::tap("Automatic"));
    EXPECT_EQ(QVConfigHost::preferLanguage(), std::optional<std::string>("fr"));
    EXPECT_EQ(defaults->stringArrayForKey("AppleLanguages"), std::optional(std::vector<std::string>{"ja"}));

    // A stored value outside the table marks the first row.
    ASSERT_TRUE(Automation::tap(nav->navigationBar()->backButton()));
    Automation::settle();
    ASSERT_TRUE(Automation::tap("Language"));
    Automation::settle();
    languages = std::dynamic_pointer_cast<QVDevLangsViewController>(nav->topViewController());
    ASSERT_TRUE(languages);
    EXPECT_EQ(languages->selectedIndex(), 0);
}

// ---- reset, badge, switches, install time ----

TEST_F(DeveloperScreensTest, ResetRemovesTheSettingsPictureAndListThenEndsTheApp) {
    // Debug mode, a lock-screen picture and a locked list give the reset three files to remove and
    // one setting to clear.
    QVConfigHost::setDebugMode(true);
    QVConfigHost::saveLockScreenImage(CoreGraphics::Image::filled(40, 60, {0.5, 0.5, 0.5, 1}));
    ASSERT_TRUE(QVAppHost::saveAddedAppsToLock({QVAppInfo::create("com.apple.mobileslideshow", "Photos")}));
    // The save sends a locked-apps-changed message; it is delivered and the count zeroed so that
    // only the reset's message is counted.
    deliver();
    lockedAppsChanged = 0;
    const std::string files[] = {QVConfigHost::preferencesFilePath(), QVConfigHost::lockScreenImageFilePath(),
                                 QVAppHost::lockedAppsConfigFilePath_v2()};
    for (const auto& file : files) ASSERT_TRUE(fs::exists(file)) << file;
    auto& app = UIKit::UIApplication::sharedApplication();

    // "NO" leaves everything as it was.
    ASSERT_TRUE(Automation::tap("Reset to Default"));
    EXPECT_EQ(Automation::alertTitle(), "Reset to Default");
    EXPECT_EQ(Automation::alertMessage(), "Are you sure to reset?\nYou need to do a Respring after reset.");
    ASSERT_TRUE(Automation::chooseAlertButton("NO"));
    deliver();
    for (const auto& file : files) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(QVConfigHost::debugMode());
    EXPECT_EQ(lockedAppsChanged, 0);
    EXPECT_FALSE(app.isTerminated());

    ASSERT_TRUE(Automation::tap("Reset to Default"));
    // Yes removes all three files, sends exactly one locked-apps-changed message and terminates
    // the application.
    ASSERT_TRUE(Automation::chooseAlertButton("Yes"));
    deliver();
    for (const auto& file : files) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_EQ(lockedAppsChanged, 1);
    EXPECT_TRUE(app.isTerminated()) << "the app ends; its main then returns 0";
    // Defaults are synchronized before debugMode is read, so the check goes through the stored
    // preferences.
    QVConfigHost::userDefaults()->synchronize();
    EXPECT_FALSE(QVConfigHost::debugMode());
    EXPECT_FALSE(QVAppHost::lockedAppIdentifiers());
}

// A reset cut short after its first step (the app killed there) leaves the user's
// settings and passcode with nothing locked, never the apps still locked under reset
// settings; a reset whose first step fails changes nothing and does not end the app.
TEST_F(DeveloperScreensTest, AResetCutShortLeavesNothingLockedAndTheSettingsWhole) {
    QVPasscodeHost::storePasscode("1357");
    QVConfigHost::setLockStatus(true);
    ASSERT_TRUE(QVAppHost::saveAddedAppsToLock({QVAppInfo::create("com.apple.mobileslideshow", "Photos")}));
    bool interrupted = false;
    // resetToDefaults runs the callback after its first step. Inside it, the locked list is
    // already gone while the passcode and lock status are still stored.
    EXPECT_TRUE(QVDeveloperViewController::resetToDefaults([&] {
        interrupted = true;
        EXPECT_FALSE(fs::exists(QVAppHost::lockedAppsConfigFilePath_v2())) << "the list goes first";
        QVConfigHost::userDefaults()->synchronize();
        EXPECT_TRUE(QVPasscodeHost::isPasscodeCorrect("1357"));
        EXPECT_TRUE(QVConfigHost::lockStatus());
    }));
    EXPECT_TRUE(interrupted);
    // Once the callback returns the reset carries on, and the preferences file is gone too.
    EXPECT_FALSE(fs::exists(QVConfigHost::preferencesFilePath()));

    // The list cannot be removed: the settings stay, the alert says so, the app goes on.
    QVPasscodeHost::storePasscode("1357");
    ASSERT_TRUE(QVAppHost::saveAddedAppsToLock({QVAppInfo::create("com.apple.mobileslideshow", "Photos")}));
    // A directory is put at the list's lock-file path, which makes the reset's first step fail.
    const std::string lock = QVAppHost::lockedAppsConfigFilePath_v2() + QVLockedAppsFile::kLockSuffix;
    fs::remove(lock);
    fs::create_directories(lock);
    ASSERT_TRUE(Automation::tap("Reset to Default"));
    ASSERT_TRUE(Automation::chooseAlertButton("Yes"));
    deliver();
    EXPECT_EQ(Automation::alertTitle(), "Not Saved");
    EXPECT_FALSE(UIKit::UIApplication::sharedApplication().isTerminated());
    EXPECT_TRUE(QVPasscodeHost::isPasscodeCorrect("1357"));
    // With the directory removed, the list reads back unchanged.
    fs::remove_all(lock);
    EXPECT_EQ(QVAppHost::lockedAppIdentifiers(), (std::vector<std::string>{"com.apple.mobileslideshow"}));
}

TEST_F(DeveloperScreensTest, BadgeIsResetOnlyOnYes) {
    auto& app = UIKit::UIApplication::sharedApplication();
    app.setApplicationIconBadgeNumber(5);
    ASSERT_TRUE(Automation::tap("Reset Badge"));
    EXPECT_EQ(Automation::alertMessage(), "Are you sure to reset badge?");
    ASSERT_TRUE(Automation::chooseAlertButton("NO"));
    EXPECT_EQ(app.applicationIconBadgeNumber(), 5);
    ASSERT_TRUE(Automation::tap("Reset Badge"));
    ASSERT_TRUE(Automation::chooseAlertButton("Yes"));
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    // The tapped row is deselected once the alert is answered.
    EXPECT_FALSE(developer->tableView()->indexPathForSelectedRow());
}

TEST_F(DeveloperScreensTest, SwitchesStoreAtOnceAndDebugModeAsksForARespring) {
    EXPECT_EQ(switchAt(QVDeveloperViewController::kRowDebugMode)->tag(), 27);
    EXPECT_EQ(switchAt(QVDeveloperViewController::kRowStagingServer)->tag(), 28);
    EXPECT_FALSE(switchAt(QVDeveloperViewController::kRowDebugMode)->isOn());

    // The staging switch stores its value and moves the URL helper's mode at once, with no alert;
    // toggling it back returns to production.
    ASSERT_TRUE(Automation::toggleSwitch(switchAt(QVDeveloperViewController::kRowStagingServer)));
    EXPECT_TRUE(QVConfigHost::stagingServer());
    EXPECT_EQ(ZRUrlHelper::urlMode(), ZRUrlHelper::kUrlModeStaging);
    EXPECT_TRUE(Automation::alertTitle().empty()) << "no respring needed";
    ASSERT_TRUE(Automation::toggleSwitch(switchAt(QVDeveloperViewController::kRowStagingServer)));
    EXPECT_FALSE(QVConfigHost::stagingServer());
    EXPECT_EQ(ZRUrlHelper::urlMode(), ZRUrlHelper::kUrlModeProduction);

    // Debug mode is stored before the respring alert appears, so answering NO keeps it on.
    ASSERT_TRUE(Automation::toggleSwitch(switchAt(QVDeveloperViewController::kRowDebugMode)));
    EXPECT_TRUE(QVConfigHost::debugMode());
    EXPECT_EQ(Automation::alertTitle(), "Respring");
    EXPECT_EQ(Automation::alertMessage(), "Respring is needed to make the change take effect right now, respring?");
    ASSERT_TRUE(Automation::chooseAlertButton("NO"));
    EXPECT_TRUE(switchAt(QVDeveloperViewController::kRowDebugMode)->isOn());
}

TEST_F(DeveloperScreensTest, InstallTimeRowSetsTheFirstSecondOf2000) {
    // The TZ variable is saved, forced to UTC so the formatted text is fixed, and restored at the
    // end.
    const char* formerZone = std::getenv("TZ");
    const std::string former = formerZone ? formerZone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 1700000000 seconds after the epoch reads in UTC as 2023/11/14 22:13:20, in year/month/day
    // hour:minute:second form.
    QVConfigHost::setInstallTime(Foundation::Date{1700000000});
    developer->tableView()->reloadData();
    EXPECT_EQ(cellAt(QVDeveloperViewController::kRowInstallTime)->detailTextLabel()->text(), "2023/11/14 22:13:20");
    // Tapping the row stores 946684800, which the row shows as 2000/01/01 00:00:00 in UTC.
    ASSERT_TRUE(Automation::tap("Install Time"));
    EXPECT_EQ(QVConfigHost::installTime(), std::optional(Foundation::Date{946684800}));
    EXPECT_EQ(cellAt(QVDeveloperViewController::kRowInstallTime)->detailTextLabel()->text(), "2000/01/01 00:00:00");
    if (formerZone) {
        ::setenv("TZ", former.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST_F(DeveloperScreensTest, OnA320PointPhoneTheInstallTimeRowShowsTitleAndDateWhole) {
    // The screen again, on an iPhone 5.
    root->dismissViewControllerAnimated(false);
    Automation::settle();
    window->setHidden(true);
    Foundation::DeviceFacts facts = Foundation::Device::current();
    facts.screenWidth = 320;
    facts.screenHeight = 568;
    Foundation::Device::setCurrent(facts);
    window = std::make_shared<UIKit::UIWindow>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    nav = std::dynamic_pointer_cast<UIKit::UINavigationController>(
        UIKit::UIStoryboard::storyboardWithName(QVDeveloperViewController::kStoryboardName, nullptr)
            ->instantiateInitialViewController());
    ASSERT_TRUE(nav);
    root->presentViewController(nav, false);
    Automation::settle();
    developer = std::dynamic_pointer_cast<QVDeveloperViewController>(nav->topViewController());
    ASSERT_TRUE(developer);
    QVConfigHost::setInstallTime(Foundation::Date{1700000000});
    developer->tableView()->reloadData();

    auto cell = cellAt(QVDeveloperViewController::kRowInstallTime);
    ASSERT_TRUE(cell);
    // The cell spans the full 320-point screen width.
    EXPECT_DOUBLE_EQ(cell->frame().width(), 320);
    for (const auto& label : {cell->textLabel(), cell->detailTextLabel()}) {
        SCOPED_TRACE(label->text());
        ASSERT_FALSE(label->text().empty());
        // Each label must be at least as wide as its text measured in its own font, and the title
        // must end at or before the date begins.
        EXPECT_GE(label->frame().width(), UIKit::TextDrawing::measure(label->text(), label->font()).width)
            << "the text is cut";
    }
    EXPECT_LE(cell->textLabel()->frame().maxX(), cell->detailTextLabel()->frame().minX());
}

TEST_F(DeveloperScreensTest, PathsScreenListsTheSixPaths) {
    ASSERT_TRUE(Automation::tap("Config Files"));
    Automation::settle();
    auto paths = std::dynamic_pointer_cast<QVDevConfigFilesViewConroller>(nav->topViewController());
    ASSERT_TRUE(paths);
    ASSERT_TRUE(paths->consoleTextView());
    // Five of the six lines are built from the home directory; the lock-screen image path comes
    // from the config host.
    const std::string home = Foundation::Paths::homeDirectory();
    EXPECT_EQ(paths->consoleTextView()->text(),
              "NSHomeDirectory: " + home + "\nNSDocumentDirectory: " + home + "/Documents\nNSLibraryDirectory: " +
                  home + "/Library\nPreferencesFilePath: " + home +
                  "/Library/Preferences/com.halvendor.Zenvarin.plist\nLockScreenImageFilePath: " +
                  QVConfigHost::lockScreenImageFilePath() + "\nLockedAppsConfigFilePath: " + home +
                  "/Library/Preferences/com.halvendor.Zenvarin.LockedApps2.plist");
}

TEST_F(DeveloperScreensTest, CancelDismissesTheDeveloperScreens) {
    ASSERT_EQ(root->presentedViewController(), nav);
    ASSERT_TRUE(Automation::tap("Cancel"));
    // The clock is advanced so the dismissal finishes before presentedViewController is checked.
    Automation::advance(1);
    EXPECT_FALSE(root->presentedViewController());
}

// ---- the home screen's own requests ----

TEST_F(DeveloperScreensTest, RespringAsksTheHomeScreenOnYesOnly) {
    // The server must be running before the tap, or the request has nowhere to go.
    serveHomeScreenServices();
    ASSERT_TRUE(Automation::tap("Respring"));
    EXPECT_EQ(Automation::alertMessage(), "Are you sure to Respring?");
    ASSERT_TRUE(Automation::chooseAlertButton("NO"));
    deliver();
    EXPECT_EQ(resprings, 0);
    ASSERT_TRUE(Automation::tap("Respring"));
    ASSERT_TRUE(Automation::chooseAlertButton("Yes"));
    // Waits up to kWaitSeconds for the respring to arrive, then checks that exactly one arrived.
    Foundation::RunLoop::main().runUntil([this] { return resprings > 0; }, kWaitSeconds);
    EXPECT_EQ(resprings, 1);
}

TEST_F(DeveloperScreensTest, RebuildShowsTheOverlayUntilTheHomeScreenHasRescanned) {
    serveHomeScreenServices();
    // The home screen answers on this thread's run loop, possibly while the tap is still
    // being delivered: what the overlay says is read when the rescan runs.
    std::string shownWhileRescanning;
    // This handler replaces the fixture's one. It counts the rescan and reads the overlay's label
    // at the moment the request is handled.
    services->setRebuildIconCacheHandler([this, &shownWhileRescanning] {
        ++rebuilds;
        if (auto hud = UIKit::ProgressHUD::HUDForView(window)) shownWhileRescanning = hud->labelText();
    });
    ASSERT_TRUE(Automation::tap("Rebuild Icon Cache"));
    // Waits until the rescan has happened and the overlay has gone.
    Foundation::RunLoop::main().runUntil(
        [this] { return rebuilds > 0 && !UIKit::ProgressHUD::HUDForView(window); }, kWaitSeconds);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(shownWhileRescanning, "Rebuilding...");
    EXPECT_FALSE(UIKit::ProgressHUD::HUDForView(window));
}

TEST_F(DeveloperScreensTest, WithoutAHomeScreenTheOverlayStillGoes) {
    // Captures log output so the failure message can be checked.
    zvtest::LogCapture log;
    // The failed request may come back while the tap is still being delivered, so the
    // overlay may already be gone when the tap returns; it must be gone once all has run.
    ASSERT_TRUE(Automation::tap("Rebuild Icon Cache"));
    // Draining every queue runs the failed request to its end, after which the overlay must be
    // gone and the failure logged.
    Foundation::DispatchQueue::drainAll();
    EXPECT_FALSE(UIKit::ProgressHUD::HUDForView(window));
    EXPECT_TRUE(log.contains("Fail to rebuild the icon cache"));
}

}  // namespace
}  // namespace apptest

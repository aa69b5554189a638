// The main screen's launch work: the classification at the first view load, the
// start work at the first appearance, the promotion and the what's-new dialog.

#include "App/AppTestSupport.h"
#include "App/ReportServer.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Services/Analytics.h"
#include "Platform/Services/RemoteConfigStore.h"
#include "Platform/UIKit/StyledAlertView.h"
#include "Zenvarin/QVAppHost.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVMainViewControllerHelper.h"
#include "Zenvarin/QVPromotionController.h"

namespace apptest {
namespace {

using Foundation::Value;
using Helper = QVMainViewControllerHelper;

class LaunchWorkTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        installApp("Photos", "com.apple.mobileslideshow");
        installApp("Maps", "com.apple.Maps");
        screen = std::make_shared<UIKit::UIViewController>();
        window = std::make_shared<UIKit::UIWindow>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        settle();
    }
    void TearDown() override {
        if (window) window->setHidden(true);
        window.reset();
        screen.reset();
        AppTest::TearDown();
    }

    // Creates "<folder>.app" in the applications directory with a minimal Info.plist holding only
    // the bundle identifier and display name. The ASSERT_TRUE inside a void helper ends only this
    // helper, so a failed write lets the calling test go on.
    void installApp(const std::string& folder, const std::string& identifier) {
        const fs::path app = fs::path(Foundation::Paths::applicationsDirectory()) / (folder + ".app");
        fs::create_directories(app);
        Foundation::Dictionary info{{"CFBundleIdentifier", Value(identifier)}, {"CFBundleDisplayName", Value(folder)}};
        ASSERT_TRUE(Foundation::PropertyList::writeFile((app / "Info.plist").string(), Value(info)));
    }
    // Writes the open count straight into user defaults under the open-count key as a 64-bit
    // value, so the next load counts on from it.
    static void setOpenCount(int count) {
        QVConfigHost::userDefaults()->setObject(QVSettings::kOpenCount, Value(std::int64_t{count}));
    }
    // One start of the app as far as the helper sees it: a new helper, its load and its
    // first appearance.
    std::shared_ptr<Helper> start(bool appear = true) {
        // A new helper on every call, so per-helper state such as the launch status starts anew,
        // while stored preferences, files and the install report state carry over from one start
        // to the next.
        auto helper = std::make_shared<Helper>();
        helper->setViewController(screen);
        helper->viewControllerViewDidLoad();
        // With appear false only the load runs, which lets a test look at the classification and
        // the stored values before any start work happens.
        if (appear) {
            helper->viewControllerViewDidAppear();
            settle();
        }
        return helper;
    }
    // Titles of every alert shown since the last forgetShownAlerts, in the order they were shown.
    static std::vector<std::string> alertTitles() {
        std::vector<std::string> titles;
        for (const auto& alert : UIKit::UIAlertView::shownAlerts()) titles.push_back(alert->title());
        return titles;
    }

    std::shared_ptr<UIKit::UIViewController> screen;
    std::shared_ptr<UIKit::UIWindow> window;
};

// Each case pairs a stored last bundle version with the Info.plist CFBundleVersion. It checks the
// classification after the load alone, then what is stored after the first appearance. Trace for
// "upgrade": 8 stored and 12 current give an upgrade, and 12 is stored only at the appearance. For
// "downgrade", 20 stored against 12 gives no status, yet it still counts the open and stores 12.
TEST_F(LaunchWorkTest, ClassificationAndWhatIsStoredWhen) {
    struct Case {
        const char* what;
        Value bundleVersion;
        // Zero means nothing is stored, because the setter is skipped, and that is what makes the
        // first case a fresh install.
        std::int64_t last;
        unsigned long status;
        std::int64_t openCountAfterLoad;
        std::int64_t lastAfterAppear;
    };
    const Case cases[] = {
        {"fresh install", Value("12"), 0, Helper::kLaunchStatusFreshInstall, 1, 12},
        {"normal start", Value("12"), 12, Helper::kLaunchStatusNormalStart, 1, 12},
        {"upgrade", Value("12"), 8, Helper::kLaunchStatusUpgrade, 1, 12},
        {"downgrade", Value("12"), 20, Helper::kLaunchStatusNone, 1, 12},
        {"unreadable", Value("12a"), 8, Helper::kLaunchStatusNone, 0, 8},
        {"zero", Value("0"), 8, Helper::kLaunchStatusNone, 0, 8},
        {"not a string", Value(true), 8, Helper::kLaunchStatusNone, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Preferences are reset for every case. Fresh-install tracking and the promoted flag are
        // then set, so the only dialog left to count comes from the classification.
        QVConfigHost::resetPreferences();
        QVConfigHost::setIsFreshInstallTracked(true);
        QVConfigHost::setTarnwickPromoted(true);
        if (c.last) QVConfigHost::setLastBundleVersion(c.last);
        setInfo("CFBundleVersion", c.bundleVersion);
        UIKit::UIAlertView::forgetShownAlerts();
        // The capture lives for one iteration, so each case counts only its own log lines.
        zvtest::LogCapture log;

        auto helper = start(/*appear=*/false);
        EXPECT_EQ(helper->launchStatus(), c.status);
        EXPECT_EQ(QVConfigHost::openCount(), c.openCountAfterLoad);
        EXPECT_EQ(QVConfigHost::lastBundleVersion(), c.last) << "stored only after the start work";
        // The failure line must appear exactly once when the version cannot be read. That case is
        // told apart here by the open count staying at 0 after the load.
        EXPECT_EQ(log.count("Fail to get bundleVersion!"), c.openCountAfterLoad == 0 ? 1u : 0u);
        if (c.status == Helper::kLaunchStatusUpgrade) {
            EXPECT_EQ(helper->lastBundleVersion(), 8);
            EXPECT_EQ(helper->currentBundleVersion(), 12);
        }
        // The first appearance runs the start work and resets the launch status to none, whatever
        // the load found.
        helper->viewControllerViewDidAppear();
        settle();
        EXPECT_EQ(helper->launchStatus(), Helper::kLaunchStatusNone);
        EXPECT_EQ(QVConfigHost::lastBundleVersion(), c.lastAfterAppear);
        const std::size_t dialogs = c.status == Helper::kLaunchStatusUpgrade ? 1u : 0u;
        EXPECT_EQ(UIKit::UIAlertView::shownAlerts().size(), dialogs) << "only an upgrade shows a dialog";

        // Later appearances and loads run nothing more.
        helper->viewControllerViewDidLoad();
        helper->viewControllerViewDidAppear();
        settle();
        EXPECT_EQ(UIKit::UIAlertView::shownAlerts().size(), dialogs);
        // An unchanged open count shows that the second load of the same helper did not count
        // another open.
        EXPECT_EQ(QVConfigHost::openCount(), c.openCountAfterLoad);
    }
}

// A load without an appearance neither stores the new version nor migrates the locked-apps list.
// So the next start still compares the stored 8 with the current 23 as an upgrade. A plain list is
// written first so the migration to the second file can be seen.
TEST_F(LaunchWorkTest, AStartThatNeverAppearsKeepsTheUpgradeForTheNext) {
    QVConfigHost::setLastBundleVersion(8);
    ASSERT_TRUE(Foundation::PropertyList::writeFile(QVAppHost::lockedAppsConfigFilePath_v1(),
                                                    Foundation::stringArrayValue({"com.apple.Maps"}),
                                                    Foundation::PropertyList::Format::Xml));
    setInfo("CFBundleVersion", Value("23"));
    start(/*appear=*/false);
    EXPECT_EQ(QVConfigHost::lastBundleVersion(), 8);
    EXPECT_FALSE(Foundation::Files::exists(QVAppHost::lockedAppsConfigFilePath_v2()));

    auto helper = start();
    EXPECT_EQ(QVConfigHost::lastBundleVersion(), 23);
    // The count is 2 because both starts counted an open at their load, including the one that
    // never appeared.
    EXPECT_EQ(QVConfigHost::openCount(), 2);
    EXPECT_TRUE(Foundation::Files::exists(QVAppHost::lockedAppsConfigFilePath_v2())) << "migrated at 8 -> 23";
    // The migrated list reads back with the same single identifier that the plain list held.
    EXPECT_EQ(QVAppHost::lockedAppIdentifiers(), std::optional<std::vector<std::string>>({"com.apple.Maps"}));

    // The what's-new dialog: a styled alert that stays until closed.
    auto alerts = UIKit::UIAlertView::shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    auto dialog = std::dynamic_pointer_cast<UIKit::StyledAlertView>(alerts[0]);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), "What's New in 2.1.0");
    // rfind with position 0 is a prefix test: the message must start with that line.
    EXPECT_EQ(dialog->message().rfind("- The app locks itself", 0), 0u);
    EXPECT_EQ(dialog->subTitleAlignment(), UIKit::NSTextAlignment::Left);
    EXPECT_EQ(dialog->iconTintColor(), std::optional<UIKit::UIColor>(UIKit::UIColor(NWUtil::themeColor())));
    // A duration of 0, together with no dismissal on an outside tap, keeps the dialog up until its
    // one OK button closes it.
    EXPECT_EQ(dialog->duration(), 0);
    EXPECT_FALSE(dialog->shouldDismissOnTapOutside());
    EXPECT_EQ(dialog->numberOfButtons(), 1);
    EXPECT_EQ(dialog->buttonTitleAtIndex(0), "OK");
}

// Every start here begins with 12 stored and fresh install tracked. The offer comes when the open
// count after this start passes 50 or Photos is locked, unless the promoted app is installed or
// was offered before. Trace: 49 + 1 = 50 gives no offer, and 50 + 1 = 51 gives one. Photos locked
// gives an offer at 1 + 1 = 2. On the unsupported system only "iOS Not Supported" shows, and no
// promotion controller exists.
TEST_F(LaunchWorkTest, PromotionOnNormalStart) {
    struct Case {
        const char* what;
        int openCountBefore;  // this start adds one
        bool photosLocked;
        bool tarnwickInstalled;
        bool promotedBefore;
        double foundationVersion;
        bool offered;
        bool notSupported;
    };
    const double ios8 = Foundation::Device::kFoundationVersionIOS8;
    const Case cases[] = {
        {"open count 50", 49, false, false, false, ios8, false, false},
        {"open count 51", 50, false, false, false, ios8, true, false},
        {"Photos locked", 1, true, false, false, ios8, true, false},
        {"Tarnwick installed", 50, true, true, false, ios8, false, false},
        {"offered before", 50, true, false, true, ios8, false, false},
        {"old system", 50, true, false, false, Foundation::Device::kFoundationVersionUnsupported, false, true},
        {"oldest iOS 6", 50, false, false, false, 890.2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVConfigHost::resetPreferences();
        QVAppHost::resetLockedApps();
        // An earlier case may have installed the promoted app, so its folder is removed before
        // each case.
        fs::remove_all(fs::path(Foundation::Paths::applicationsDirectory()) / "Tarnwick.app");
        UIKit::UIAlertView::forgetShownAlerts();
        Foundation::Recorder::clear();
        setSystem(c.foundationVersion);
        QVConfigHost::setLastBundleVersion(12);
        QVConfigHost::setIsFreshInstallTracked(true);
        setOpenCount(c.openCountBefore);
        if (c.photosLocked) {
            // Saves Photos as a locked app before the start, which is enough for an offer whatever
            // the open count.
            ASSERT_TRUE(QVAppHost::saveAddedAppsToLock({QVAppInfo::create("com.apple.mobileslideshow", "Photos")}));
        }
        if (c.tarnwickInstalled) installApp("Tarnwick", QVPromotionController::kPromotedApp);
        if (c.promotedBefore) QVConfigHost::setTarnwickPromoted(true);

        auto helper = start();
        EXPECT_EQ(QVConfigHost::openCount(), c.openCountBefore + 1);
        const auto titles = alertTitles();
        std::vector<std::string> expected;
        if (c.offered) expected.push_back("Keep Your Photos Private");
        if (c.notSupported) expected.push_back("iOS Not Supported");
        EXPECT_EQ(titles, expected);
        // The offer itself sets the promoted flag, and a flag that was already set stays set.
        EXPECT_EQ(QVConfigHost::tarnwickPromoted(), c.offered || c.promotedBefore);
        // Each offer records exactly one screen record, so the count here is 1 or 0.
        EXPECT_EQ(Foundation::Recorder::records(Services::Analytics::kRecordScreen).size(), c.offered ? 1u : 0u);
        if (c.offered) {
            EXPECT_EQ(UIKit::UIAlertView::shownAlerts()[0]->message(),
                      "Tarnwick hides chosen photos and videos behind a passcode. Try it?");
            EXPECT_EQ(UIKit::UIAlertView::shownAlerts()[0]->tag(), 27);
        }
        EXPECT_EQ(bool(helper->promotionController()), !c.notSupported);
    }
}

// Locking Maps alone brings no offer, and locking Photos brings it only the first time. Then "Get
// It" is chosen against each store address from remote config. Only the https and itms-apps
// addresses open a URL. A plain http address, any other scheme or a missing key opens nothing.
TEST_F(LaunchWorkTest, LockingPhotosOffersOnceAndGetItOpensOnlyASafeStoreAddress) {
    auto promotion = std::make_shared<QVPromotionController>();
    const QVAppHost::AppList maps{QVAppInfo::create("com.apple.Maps", "Maps")};
    const QVAppHost::AppList photos{QVAppInfo::create("com.apple.mobileslideshow", "Photos")};
    EXPECT_FALSE(promotion->doPromotionIfNeededWhenNewAppsLocked(maps));
    EXPECT_TRUE(promotion->doPromotionIfNeededWhenNewAppsLocked(photos));
    EXPECT_FALSE(promotion->doPromotionIfNeededWhenNewAppsLocked(photos)) << "once";

    // A remote-config container under a test id becomes the shared container, and the promotion
    // controller reads its store address from there.
    const char* containerId = "promotion-test";
    QVContainerSingleton::setSharedContainer(
        std::make_shared<Services::RemoteConfigContainer>(containerId, Services::RemoteConfigManager::sharedInstance()));
    struct Case {
        std::optional<std::string> storeAddress;
        bool opened;
    };
    const Case cases[] = {
        {"https://apps.example/tarnwick", true},
        {"itms-apps://itunes.apple.com/app/id900000001", true},
        {"http://apps.example/tarnwick", false},
        {"javascript:alert(1)", false},
        {"cydia://package/com.evil", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storeAddress.value_or("(none)"));
        if (c.storeAddress) {
            ASSERT_TRUE(Services::RemoteConfigStore::setString(containerId, QVPromotionController::kContainerStoreURL,
                                                               *c.storeAddress));
        } else {
            ASSERT_TRUE(Services::RemoteConfigStore::removeKey(containerId, QVPromotionController::kContainerStoreURL));
        }
        // The container is refreshed after each write or removal so the next promotion sees this
        // case's value.
        QVContainerSingleton::sharedContainer()->refresh();
        // The shared application is reset so that openedURLs holds only what this case opened.
        UIKit::UIApplication::sharedApplication().reset();
        Foundation::Recorder::clear();
        UIKit::UIAlertView::forgetShownAlerts();
        promotion->promoteTarnwick();
        ASSERT_TRUE(UIKit::Automation::chooseAlertButton("Get It"));
        EXPECT_EQ(UIKit::UIApplication::sharedApplication().openedURLs().size(), c.opened ? 1u : 0u);
        auto events = Foundation::Recorder::records(Services::Analytics::kRecordEvent);
        ASSERT_EQ(events.size(), 1u);
        // The same single event is recorded whether or not a URL was opened.
        EXPECT_EQ(events[0].detail, "promotion|promote_tarnwick|get_it");
    }
    // Cancel does nothing.
    Foundation::Recorder::clear();
    // The recorder was cleared just before, so an empty record list shows that Cancel logs no
    // event.
    promotion->promoteTarnwick();
    ASSERT_TRUE(UIKit::Automation::chooseAlertButton("Cancel"));
    EXPECT_TRUE(Foundation::Recorder::records(Services::Analytics::kRecordEvent).empty());
}

// The install report: sent at a fresh install, and at every later start until one is
// acknowledged; only an acknowledged one is remembered.
TEST_F(LaunchWorkTest, TheInstallReportIsSentUntilAcknowledgedAndOnlyThenRemembered) {
    using zvtest::ScriptedReply;
    // The replies are used in order. The first report gets a 500 with an error code, and the
    // second gets a 200.
    ReportServer reports(bundlePath, {ScriptedReply::json(500, R"({"error_code":9})"), ScriptedReply::json(200, "{}")});
    // The promoted flag is set so that no promotion alert comes up during these three starts.
    QVConfigHost::setTarnwickPromoted(true);
    QVConfigHost::setAuthEmail("ann@mail.example");
    setInfo("CFBundleVersion", Value("12"));

    start();  // fresh install: refused by the server
    EXPECT_EQ(reports.paths(), std::vector<std::string>{ReportServer::kInstall});
    EXPECT_FALSE(QVConfigHost::isFreshInstallTracked()) << "a refused report is not remembered";
    // app_version here is the display version 2.1.0, not the bundle version 12 set above. The
    // upgrade report below uses the bundle version instead.
    const auto fields = reports.reports()[0].fields;
    EXPECT_EQ(fields.at("product_id"), "1");
    EXPECT_EQ(fields.at("app_version"), "2.1.0");
    EXPECT_EQ(fields.at("email"), "ann@mail.example");
    EXPECT_EQ(fields.at("device_uuid"), NWUtil::deviceId());
    // The device id must be non-empty, so the equality above cannot pass with two empty strings.
    EXPECT_FALSE(fields.at("device_uuid").empty());

    start();  // a normal start while the report is not acknowledged: sent again
    EXPECT_EQ(reports.paths(), (std::vector<std::string>{ReportServer::kInstall, ReportServer::kInstall}));
    EXPECT_TRUE(QVConfigHost::isFreshInstallTracked());

    start();  // acknowledged: never again
    // After the 200 reply nothing more is sent, so the request count stays at 2.
    EXPECT_EQ(reports.paths().size(), 2u);
}

// An upgrade reports both versions; an upgrade from 22 or lower also reports the locked
// apps (the list as migrated by the same start), and only when some are locked.
TEST_F(LaunchWorkTest, AnUpgradeReportsBothVersionsAndFromAnOldVersionTheLockedApps) {
    // Trace for "from 22, plain list migrated": the start migrates the plain list, then reports
    // both identifiers joined by commas in list order. "From 23" has a locked list but sends only
    // the upgrade report, and so does "nothing locked" from 22.
    struct Case {
        const char* what;
        std::int64_t from, to;
        std::vector<std::string> plainList;  // the list before the encrypted one (read at 23)
        std::vector<std::string> encryptedList;
        const char* lockedAppsReported;  // nullptr: no such report
    };
    const Case cases[] = {
        {"from 22, plain list migrated", 22, 23, {"com.apple.Maps", "com.apple.mobileslideshow"}, {},
         "com.apple.Maps,com.apple.mobileslideshow"},
        {"from 8 to 30", 8, 30, {"com.apple.Maps"}, {}, "com.apple.Maps"},
        {"from 20 to 21, encrypted list", 20, 21, {}, {"com.apple.Maps"}, "com.apple.Maps"},
        {"from 22, nothing locked", 22, 23, {}, {}, nullptr},
        {"from 23", 23, 24, {}, {"com.apple.Maps"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVConfigHost::resetPreferences();
        QVAppHost::resetLockedApps();
        // Both list files are removed so each case sees only the lists it writes itself.
        fs::remove(QVAppHost::lockedAppsConfigFilePath_v1());
        fs::remove(QVAppHost::lockedAppsConfigFilePath_v2());
        QVConfigHost::setIsFreshInstallTracked(true);
        QVConfigHost::setLastBundleVersion(c.from);
        if (!c.plainList.empty()) {
            ASSERT_TRUE(Foundation::PropertyList::writeFile(QVAppHost::lockedAppsConfigFilePath_v1(),
                                                            Foundation::stringArrayValue(c.plainList),
                                                            Foundation::PropertyList::Format::Xml));
        }
        if (!c.encryptedList.empty()) {
            ASSERT_TRUE(QVLockedAppsFile::saveLockedAppsArrayToFile(c.encryptedList,
                                                                    *QVLockedAppsFile::lockedAppsPassword()));
        }
        setInfo("CFBundleVersion", Value(std::to_string(c.to)));
        UIKit::UIAlertView::forgetShownAlerts();
        // Two 200 replies are enough for the upgrade report plus the locked-apps report.
        ReportServer reports(bundlePath, std::vector<zvtest::ScriptedReply>(2, zvtest::ScriptedReply::json(200, "{}")));

        start();
        auto received = reports.reports();
        // The count alone shows that no locked-apps report was sent in the nullptr cases. Reports
        // are then found by path, so their order is not checked.
        ASSERT_EQ(received.size(), c.lockedAppsReported ? 2u : 1u);
        auto upgrade = std::find_if(received.begin(), received.end(),
                                    [](const auto& r) { return r.path == ReportServer::kUpgrade; });
        ASSERT_NE(upgrade, received.end());
        EXPECT_EQ(upgrade->fields.at("app_version"), std::to_string(c.to));
        EXPECT_EQ(upgrade->fields.at("prior_app_version"), std::to_string(c.from));
        if (c.lockedAppsReported) {
            auto added = std::find_if(received.begin(), received.end(),
                                      [](const auto& r) { return r.path == ReportServer::kAddLockedApps; });
            ASSERT_NE(added, received.end());
            EXPECT_EQ(added->fields.at("locked_apps"), c.lockedAppsReported);
            EXPECT_EQ(added->fields.at("user_track_id"), QVConfigHost::userTrackId());
            EXPECT_EQ(added->fields.at("app_version"), std::to_string(c.to)) << "the upgrade's facts";
        }
    }
}

// A table text is never a format: only its first placeholder takes the argument, as
// plain text, whatever the text or the argument hold.
TEST(AppTextTest, TableTextsTakeTheirArgumentAsPlainText) {
    // Only the first placeholder of any kind takes the argument, and "%%" becomes "%". Later
    // placeholders stay as literal text, the argument is never expanded, and a lone "%" at the end
    // is kept. Trace: "%s and %@ and %n" with "x" gives "x and %@ and %n".
    struct Case {
        const char* text;
        const char* argument;
        const char* expected;
    };
    const Case cases[] = {
        {"Zenvarin %@ is available.", "2.2.0", "Zenvarin 2.2.0 is available."},
        {"%lld%% done", "21", "21% done"},
        {"%s and %@ and %n", "x", "x and %@ and %n"},
        {"%@", "%@ %s %n", "%@ %s %n"},
        {"no placeholder", "x", "no placeholder"},
        {"ends with %", "x", "ends with %"},
    };
    for (const auto& c : cases) EXPECT_EQ(QVAppText::withArgument(c.text, c.argument), c.expected) << c.text;
}

}  // namespace
}  // namespace apptest

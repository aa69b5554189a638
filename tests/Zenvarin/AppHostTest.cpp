// The locked-apps store over real files: what each operation leaves on disk and
// announces, from every state the two files can be in.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/SpringBoardServices/ServicesServer.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVLockedAppsFile.h"
#include "Zenvarin/QVAppHost.h"
#include "Zenvarin/QVRpcClient.h"
#include "Foundation/HandMadeBinaryList.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using Foundation::Value;
using List = std::vector<std::string>;

namespace {

// Each test gets a device root holding a settings bundle and four installed apps, plus a
// messaging-centre server on this thread. The server counts locked-apps-changed messages as the
// main run loop delivers them.
class AppHostTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        const fs::path bundle = Foundation::Paths::settingsAppBundlePath();
        fs::create_directories(bundle);
        fs::copy_file(fs::path(ZV_RESOURCES_DIR) / "Configuration.plist", bundle / "Configuration.plist");
        fs::copy_file(fs::path(ZV_RESOURCES_DIR) / "Info.plist", bundle / "Info.plist");
        Foundation::Bundle::setMainBundle(Foundation::Bundle::bundleWithPath(bundle.string()));
        // Reset after the copied plists are in place and set as the main bundle, so configuration
        // is read from them.
        QVConfiguration::reset();
        QVLockedAppsFile::resetLockedAppsPassword();
        fs::create_directories(Foundation::Paths::preferencesDirectory());

        installApp("Maps", "com.apple.Maps", "Maps");
        installApp("WeChat", "com.tencent.xin", "微信");
        installApp("Notes", "com.apple.mobilenotes", "Notes");
        // An empty name makes installApp write no CFBundleDisplayName key at all, rather than an
        // empty one.
        installApp("Nameless", "com.example.nameless", "");

        server = AppSupport::MessagingCenter::centerNamed(QVRpcClient::kCenterName);
        // Only this test executable is a trusted sender. The server runs on this thread, so
        // messages reach the handler only while the main run loop runs.
        server->setTrustedExecutables({fs::canonical("/proc/self/exe").string()});
        ASSERT_TRUE(server->runServerOnCurrentThread());
        // The observer object the registrations are tied to. It is held as a member for the whole
        // test.
        token = std::make_shared<int>(0);
        server->registerForMessageName(QVRpcClient::kMessageLockedAppsChanged, token,
                                       [this](const std::string&, const Foundation::Dictionary*) { ++messages; });
    }

    void TearDown() override {
        server->stopServer();
        Foundation::Bundle::setMainBundle(nullptr);
        DeviceRootTest::TearDown();
    }

    void installApp(const std::string& folder, const std::string& identifier, const std::string& name) {
        const fs::path app = fs::path(Foundation::Paths::applicationsDirectory()) / (folder + ".app");
        fs::create_directories(app);
        Foundation::Dictionary info{{"CFBundleIdentifier", Value(identifier)}};
        if (!name.empty()) info["CFBundleDisplayName"] = Value(name);
        ASSERT_TRUE(Foundation::PropertyList::writeFile((app / "Info.plist").string(), Value(info)));
    }

    int deliveredMessages() {
        // Runs the main run loop for 0.05 s, with a condition that never ends it early, so
        // messages sent so far can reach the handler. Then returns the running count.
        Foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
        return messages;
    }

    // Writes the plain list as an XML property-list array of strings at the v1 path.
    static void writeV1(const List& apps) {
        ASSERT_TRUE(Foundation::PropertyList::writeFile(QVAppHost::lockedAppsConfigFilePath_v1(),
                                                        Foundation::stringArrayValue(apps),
                                                        Foundation::PropertyList::Format::Xml));
    }
    // Writes the encrypted list through QVLockedAppsFile using the current locked-apps password.
    static void writeV2(const List& apps) {
        ASSERT_TRUE(QVLockedAppsFile::saveLockedAppsArrayToFile(apps, *QVLockedAppsFile::lockedAppsPassword()));
    }
    // 120 bytes of 'x' at the v2 path give an encrypted list that cannot be read.
    static void damageV2() {
        ASSERT_TRUE(Foundation::Files::writeAtomically(QVAppHost::lockedAppsConfigFilePath_v2(),
                                                       std::string(120, 'x')));
    }
    static bool v1Exists() { return Foundation::Files::exists(QVAppHost::lockedAppsConfigFilePath_v1()); }
    static bool v2Exists() { return Foundation::Files::exists(QVAppHost::lockedAppsConfigFilePath_v2()); }
    // The list as QVAppHost reads it. In the cases below, std::nullopt means no readable list
    // exists.
    static std::optional<List> stored() { return QVAppHost::lockedAppIdentifiers(); }

    std::shared_ptr<AppSupport::MessagingCenter> server;
    std::shared_ptr<int> token;
    int messages = 0;
};

// Uses each identifier as both the identifier and the name of its QVAppInfo.
QVAppHost::AppList apps(std::initializer_list<const char*> identifiers) {
    QVAppHost::AppList out;
    for (const char* id : identifiers) out.push_back(QVAppInfo::create(id, id));
    return out;
}

// Each case starts from an empty preferences folder, sets up one file state and clears the message
// count. It then runs one operation and checks the list read back, whether the plain v1 file is
// still there, and how many messages were delivered.
TEST_F(AppHostTest, EachOperationFromEachFileState) {
    enum class State { None, V1, V2, Both, Damaged };
    struct Case {
        const char* what;
        State state;
        std::function<void()> operation;
        std::optional<List> listAfter;
        bool v1After;
        int messagesAfter;
    };
    const List ab{"com.apple.Maps", "com.tencent.xin"};
    // In outline: with no list, adding creates one, while removing and clean-up write and announce
    // nothing, but reset still announces. Changes to a plain list are written encrypted and leave
    // the v1 file in place; reset drops only the encrypted list, so the plain one reads again.
    // Duplicates are kept. When both files exist, the encrypted one is used. A damaged list is
    // replaced by an add, while a remove leaves it unread and silent.
    const std::vector<Case> cases = {
        {"add to nothing", State::None, [] { EXPECT_TRUE(QVAppHost::saveAddedAppsToLock(apps({"com.apple.Maps"}))); },
         List{"com.apple.Maps"}, false, 1},
        {"remove from nothing", State::None, [] { EXPECT_TRUE(QVAppHost::removeLockedApp(QVAppInfo("com.apple.Maps", ""))); },
         std::nullopt, false, 0},
        {"reset nothing", State::None, [] { EXPECT_TRUE(QVAppHost::resetLockedApps()); }, std::nullopt, false, 1},
        {"clean up nothing", State::None, [] { EXPECT_TRUE(QVAppHost::clearUninstalledAppsFromLockList()); },
         std::nullopt, false, 0},
        {"add to the plain list", State::V1, [] { EXPECT_TRUE(QVAppHost::saveAddedAppsToLock(apps({"com.apple.mobilenotes"}))); },
         List{"com.apple.Maps", "com.tencent.xin", "com.apple.mobilenotes"}, true, 1},
        {"remove from the plain list", State::V1, [] { EXPECT_TRUE(QVAppHost::removeLockedApp(QVAppInfo("com.apple.Maps", ""))); },
         List{"com.tencent.xin"}, true, 1},
        {"reset leaves the plain list", State::V1, [] { EXPECT_TRUE(QVAppHost::resetLockedApps()); }, ab, true, 1},
        {"add twice keeps both", State::V2, [] { EXPECT_TRUE(QVAppHost::saveAddedAppsToLock(apps({"com.apple.Maps"}))); },
         List{"com.apple.Maps", "com.tencent.xin", "com.apple.Maps"}, false, 1},
        {"remove an app not in the list still writes and announces", State::V2,
         [] { EXPECT_TRUE(QVAppHost::removeLockedApp(QVAppInfo("com.example.other", ""))); }, ab, false, 1},
        {"encrypted list wins over the plain one", State::Both,
         [] { EXPECT_TRUE(QVAppHost::removeLockedApp(QVAppInfo("com.tencent.xin", ""))); }, List{"com.apple.Maps"}, true, 1},
        {"reset falls back to the plain list", State::Both, [] { EXPECT_TRUE(QVAppHost::resetLockedApps()); },
         List{"com.example.old"}, true, 1},
        {"add over a damaged list starts afresh", State::Damaged,
         [] { EXPECT_TRUE(QVAppHost::saveAddedAppsToLock(apps({"com.apple.mobilenotes"}))); }, List{"com.apple.mobilenotes"},
         false, 1},
        {"remove from a damaged list does nothing", State::Damaged,
         [] { EXPECT_TRUE(QVAppHost::removeLockedApp(QVAppInfo("com.apple.Maps", ""))); }, std::nullopt, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Wiping and recreating the folder gives every case the same empty start, with both files
        // absent.
        fs::remove_all(Foundation::Paths::preferencesDirectory());
        fs::create_directories(Foundation::Paths::preferencesDirectory());
        switch (c.state) {
            case State::None: break;
            case State::V1: writeV1(ab); break;
            case State::V2: writeV2(ab); break;
            case State::Both: writeV1({"com.example.old"}); writeV2(ab); break;
            case State::Damaged: damageV2(); break;
        }
        // Delivers anything sent while setting up before the count is zeroed, so only the
        // operation's own messages are counted.
        deliveredMessages();
        messages = 0;
        c.operation();
        EXPECT_EQ(stored(), c.listAfter);
        EXPECT_EQ(v1Exists(), c.v1After);
        EXPECT_EQ(deliveredMessages(), c.messagesAfter);
    }
}

// Adding over an unreadable encrypted list writes a new list. A file then exists at the v2 path
// with kUnreadableSuffix added.
TEST_F(AppHostTest, AnUnreadableListIsKeptBesideTheNewOne) {
    damageV2();
    QVAppHost::saveAddedAppsToLock(apps({"com.apple.Maps"}));
    EXPECT_EQ(stored(), List{"com.apple.Maps"});
    EXPECT_TRUE(fs::exists(QVAppHost::lockedAppsConfigFilePath_v2() + QVLockedAppsFile::kUnreadableSuffix));
}

TEST_F(AppHostTest, CleanUpRemovesUninstalledAppsWithoutAMessage) {
    // "com.example.gone" is not installed and appears twice. Clean-up drops both copies and keeps
    // the installed entries in their stored order.
    writeV2({"com.apple.Maps", "com.example.gone", "com.tencent.xin", "com.example.gone"});
    EXPECT_TRUE(QVAppHost::clearUninstalledAppsFromLockList());
    EXPECT_EQ(stored(), (List{"com.apple.Maps", "com.tencent.xin"}));
    EXPECT_EQ(deliveredMessages(), 0);
    // lockedApps leaves out what is not installed, in stored order.
    writeV2({"com.tencent.xin", "com.example.gone", "com.apple.Maps"});
    // Only installed apps come back. The name is taken from the installed display name, not from
    // the stored identifier.
    auto locked = QVAppHost::lockedApps();
    ASSERT_TRUE(locked);
    ASSERT_EQ(locked->size(), 2u);
    EXPECT_EQ((*locked)[0]->name(), "微信");
    EXPECT_EQ((*locked)[1]->identifier(), "com.apple.Maps");
}

// Migration from the plain to the encrypted list runs only when last < 9 <= current. So 9 from 8
// migrates, while 9 from 9 (already past) and 8 from 3 (not reached) do not. A downgrade, 8 from
// 10, never migrates.
TEST_F(AppHostTest, MigrationRunsOnlyWhenPassingVersionNine) {
    struct Case {
        std::int64_t current, last;
        bool migrates;
    };
    for (const Case& c : std::vector<Case>{{10, 8, true}, {9, 8, true}, {12, 0, true}, {10, 9, false},
                                           {8, 3, false}, {9, 9, false}, {8, 10, false}}) {
        SCOPED_TRACE(std::to_string(c.current) + " from " + std::to_string(c.last));
        fs::remove_all(Foundation::Paths::preferencesDirectory());
        fs::create_directories(Foundation::Paths::preferencesDirectory());
        writeV1({"com.apple.Maps", "com.tencent.xin"});
        QVAppHost::onUpgradeToFrom(c.current, c.last);
        EXPECT_EQ(v2Exists(), c.migrates);
        EXPECT_EQ(v1Exists(), !c.migrates);
        // Whether or not migration ran, the same list reads back: from v2 after migrating,
        // otherwise from the v1 file that was left in place.
        EXPECT_EQ(stored(), (List{"com.apple.Maps", "com.tencent.xin"}));
    }
    // No migration, successful or skipped, sends a locked-apps message.
    EXPECT_EQ(deliveredMessages(), 0);
}

// A change made after the v1 file exists but before the first start writes an encrypted list.
// Migration keeps that list as it is and only deletes v1. The plain list is migrated only when the
// encrypted list cannot be read.
TEST_F(AppHostTest, MigrationKeepsAnEncryptedListWrittenSinceAndOnlyRemovesThePlainOne) {
    struct Case {
        const char* what;
        std::function<void()> beforeTheFirstStart;
        List listAfter;
    };
    const std::vector<Case> cases = {
        {"an app added before the first start stays locked",
         [] { EXPECT_TRUE(QVAppHost::saveAddedAppsToLock(apps({"com.tencent.xin"}))); },
         List{"com.apple.Maps", "com.apple.mobilenotes", "com.tencent.xin"}},
        {"an app removed before the first start stays unlocked",
         [] { EXPECT_TRUE(QVAppHost::removeLockedApp(QVAppInfo("com.apple.Maps", ""))); }, List{"com.apple.mobilenotes"}},
        {"everything removed stays removed",
         [] {
             EXPECT_TRUE(QVAppHost::removeLockedApp(QVAppInfo("com.apple.Maps", "")));
             EXPECT_TRUE(QVAppHost::removeLockedApp(QVAppInfo("com.apple.mobilenotes", "")));
         },
         List{}},
        {"an encrypted list that does not read gives way to the plain one", [] { damageV2(); },
         List{"com.apple.Maps", "com.apple.mobilenotes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Foundation::Paths::preferencesDirectory());
        fs::create_directories(Foundation::Paths::preferencesDirectory());
        writeV1({"com.apple.Maps", "com.apple.mobilenotes"});
        c.beforeTheFirstStart();
        // 10 from 8 crosses version 9, so migration runs in every case.
        QVAppHost::onUpgradeToFrom(10, 8);
        EXPECT_FALSE(v1Exists());
        EXPECT_EQ(stored(), c.listAfter);
    }
}

TEST_F(AppHostTest, MigrationOfABadPlainListFailsAndKeepsIt) {
    // A property list that is a single string, not an array: migration fails, keeps v1 and writes
    // no v2.
    ASSERT_TRUE(Foundation::PropertyList::writeFile(QVAppHost::lockedAppsConfigFilePath_v1(), Value("not a list")));
    EXPECT_FALSE(QVAppHost::upgradeToEncryptedVersion());
    EXPECT_TRUE(v1Exists());
    EXPECT_FALSE(v2Exists());
    fs::remove(QVAppHost::lockedAppsConfigFilePath_v1());
    // Once v1 is gone there is nothing to migrate, and that counts as success.
    EXPECT_TRUE(QVAppHost::upgradeToEncryptedVersion());   // nothing to migrate
}

// An app without a name in its files is listed under its folder's name, as the
// home-screen services name it.
TEST_F(AppHostTest, PickerLeavesOutItselfAndStoredApps) {
    // Installs the host's own bundle; it never shows up among the picker entries checked below.
    installApp("Zenvarin", "com.halvendor.Zenvarin", "Zenvarin");
    installApp("QQMusic", "com.tencent.QQMusic", "QQ音乐");
    installApp("OnePassword", "com.agilebits.onepassword", "1Password");
    // The stored list holds a duplicate and an uninstalled app. The count reported is 3, the
    // number of stored entries, not the number of distinct installed locked apps. Notes is left
    // out of the picker.
    writeV2({"com.apple.mobilenotes", "com.apple.mobilenotes", "com.example.gone"});

    std::size_t count = 99;
    auto list = QVAppHost::nonlockedAppsWithLockedAppsCount(&count);
    ASSERT_TRUE(list);
    EXPECT_EQ(count, 3u);
    std::vector<std::string> seen;
    // Each entry is identifier, alphabetName and nameFlag. Entries are ordered by alphabetName,
    // and a name starting with a digit gets '#' as both its flag and its first character, which
    // puts it first. "Nameless" uses its folder name.
    for (const auto& app : *list) seen.push_back(app->identifier() + " " + app->alphabetName() + " " + app->nameFlag());
    EXPECT_EQ(seen, (std::vector<std::string>{"com.agilebits.onepassword #1password #", "com.apple.Maps maps M",
                                              "com.example.nameless nameless N", "com.tencent.QQMusic qqyin le Q",
                                              "com.tencent.xin wei xin W"}));

    // With no encrypted list (and no v1), the picker list still exists, the count is set to 0 and
    // lockedApps gives no list.
    fs::remove(QVAppHost::lockedAppsConfigFilePath_v2());
    count = 99;
    ASSERT_TRUE(QVAppHost::nonlockedAppsWithLockedAppsCount(&count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(QVAppHost::lockedApps());
}

// Without an applications folder there is no picker list at all, but the count is still written,
// as 0.
TEST_F(AppHostTest, NoAppsFolderGivesNoPickerList) {
    fs::remove_all(Foundation::Paths::applicationsDirectory());
    std::size_t count = 99;
    EXPECT_FALSE(QVAppHost::nonlockedAppsWithLockedAppsCount(&count));
    EXPECT_EQ(count, 0u);
}

TEST_F(AppHostTest, OpenAppAnnouncesBeforeLaunching) {
    std::vector<std::string> order;
    server->registerForMessageName(QVRpcClient::kMessageOpenApp, token,
                                   [&](const std::string&, const Foundation::Dictionary* info) {
                                       // Records the bundle identifier carried in the open-app
                                       // message's user info.
                                       order.push_back("OpenApp " + *info->at(QVRpcClient::kBundleIdKey).stringValue());
                                   });
    // No home screen runs: the launch fails (reported with its status), but the
    // message has gone first.
    zvtest::LogCapture log;
    EXPECT_FALSE(QVAppHost::openApp(QVAppInfo("com.apple.Maps", "Maps")));
    EXPECT_TRUE(log.contains("Opening app com.apple.Maps failed: launch status " +
                             std::to_string(SpringBoardServices::kSBSLaunchErrorNoHomeScreen)));
    deliveredMessages();
    EXPECT_EQ(order, std::vector<std::string>{"OpenApp com.apple.Maps"});
}

TEST_F(AppHostTest, OpenAppLaunchesThroughTheHomeScreenAfterTheMessage) {
    std::vector<std::string> order;
    server->registerForMessageName(QVRpcClient::kMessageOpenApp, token,
                                   [&](const std::string&, const Foundation::Dictionary* info) {
                                       order.push_back("OpenApp " + *info->at(QVRpcClient::kBundleIdKey).stringValue());
                                   });
    // This thread serves the home-screen services too, so the launch reaches the handler
    // during openApp; a message already sent is delivered before the handler notes it.
    SpringBoardServices::ServicesServer homeScreen([&](const std::string& identifier, bool suspended) {
        Foundation::RunLoop::main().drain();
        order.push_back("launch " + identifier + (suspended ? " suspended" : ""));
        return SpringBoardServices::kSBSLaunchSucceeded;
    });
    ASSERT_TRUE(homeScreen.start());
    EXPECT_TRUE(QVAppHost::openApp(QVAppInfo("com.apple.Maps", "Maps")));
    deliveredMessages();
    EXPECT_EQ(order, (std::vector<std::string>{"OpenApp com.apple.Maps", "launch com.apple.Maps"}));
}

TEST_F(AppHostTest, OpenAppReportsALaunchTheHomeScreenTurnsDown) {
    SpringBoardServices::ServicesServer homeScreen(
        [](const std::string&, bool) { return SpringBoardServices::kSBSLaunchErrorRefused; });
    ASSERT_TRUE(homeScreen.start());
    zvtest::LogCapture log;
    EXPECT_FALSE(QVAppHost::openApp(QVAppInfo("com.apple.Maps", "Maps")));
    EXPECT_TRUE(log.contains("Opening app com.apple.Maps failed: launch status " +
                             std::to_string(SpringBoardServices::kSBSLaunchErrorRefused)));
}

// An identifier that is not UTF-8 text cannot be written: it is left out before the
// write, with its reason logged, and the change is made, not reported as a failed
// write (which the app shows as a full device).
TEST_F(AppHostTest, IdentifiersThatAreNotUTF8AreLeftOutBeforeTheWrite) {
    // A lone byte 0xE9 with no continuation bytes is not valid UTF-8.
    const std::string latin = "com.example.caf\xe9";
    // A plain list as an older app or another tool may have left it: our writer makes none such.
    const auto writeRawV1 = [&] {
        using namespace handmade;
        // A binary property list built by hand, holding an array of the two strings, one of them
        // the non-UTF-8 identifier.
        ASSERT_TRUE(Foundation::Files::writeAtomically(
            QVAppHost::lockedAppsConfigFilePath_v1(),
            binaryWithObjects({arrayObject({1, 2}), stringObject("com.apple.Maps"), stringObject(latin)})));
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<bool()> change;
        List stored;
        std::string logged;
    };
    // Each case returns true and writes v2 without the bad identifier: one passed to an add, one
    // read from a stored plain list (logged as entry 2), and one met while migrating that list.
    const std::vector<Case> cases = {
        {"an added app", [] {}, [&] { return QVAppHost::saveAddedAppsToLock(apps({"com.apple.Maps", latin.c_str()})); },
         {"com.apple.Maps"}, "it is not UTF-8 text"},
        {"an entry of the stored list", writeRawV1,
         [] { return QVAppHost::saveAddedAppsToLock(apps({"com.tencent.xin"})); }, {"com.apple.Maps", "com.tencent.xin"},
         "(entry 2: it is not UTF-8 text)"},
        {"an entry of the plain list that is migrated", writeRawV1, [] { return QVAppHost::upgradeToEncryptedVersion(); },
         {"com.apple.Maps"}, "it is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Foundation::Paths::preferencesDirectory());
        fs::create_directories(Foundation::Paths::preferencesDirectory());
        c.arrange();
        zvtest::LogCapture log;
        EXPECT_TRUE(c.change());
        EXPECT_TRUE(v2Exists());
        EXPECT_EQ(stored(), c.stored);
        // On failure, prints every captured log line to show what was logged instead.
        EXPECT_TRUE(log.contains(c.logged)) << ::testing::PrintToString(log.lines());
    }
}

// Each of add, remove and reset must return whether it managed its change, and must still send its
// message either way.
TEST_F(AppHostTest, FailedChangesAreReportedAndStillAnnounced) {
    const std::string preferences = Foundation::Paths::preferencesDirectory();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool addWorks, removeWorks, resetWorks;
    };
    const std::vector<Case> cases = {
        // No lock file can be made, so nothing may be changed.
        {"a file where the folder should be", [&] { fs::remove_all(preferences); std::ofstream(preferences) << "x"; },
         false, false, false},
        // Locked, but the new list cannot be moved into place; there is no file to delete.
        {"a folder where the list should be", [] { fs::create_directories(QVAppHost::lockedAppsConfigFilePath_v2()); },
         false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(preferences);
        fs::create_directories(preferences);
        writeV1({"com.apple.Maps"});   // a list to remove from
        c.arrange();
        deliveredMessages();
        messages = 0;
        EXPECT_EQ(QVAppHost::saveAddedAppsToLock(apps({"com.tencent.xin"})), c.addWorks);
        EXPECT_EQ(QVAppHost::removeLockedApp(QVAppInfo("com.apple.Maps", "")), c.removeWorks);
        EXPECT_EQ(QVAppHost::resetLockedApps(), c.resetWorks);
        // Three calls give three messages, whether or not each change worked.
        EXPECT_EQ(deliveredMessages(), 3);
        fs::remove_all(preferences);
    }
}

}  // namespace

// The settings store against a real domain file and a real messaging-centre server
// in this process: every setter's value must be on disk when its message arrives.

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVPasscodeHost.h"
#include "Zenvarin/QVRpcClient.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using Foundation::Value;

namespace {

// One delivered message: its name, the item key from its user info (empty when there is none or it
// is not a string), and that item's value read afresh from the domain file at delivery.
struct Received {
    std::string name;
    std::string item;
    std::optional<Value> valueOnDisk;   // the item's value as another reader finds it in the file
};

// Standard defaults use the product domain with the defaults registered, and a server on this
// thread listens for the preferences and locked-apps messages. At each delivery the handler reads
// the file through a separate UserDefaults, so each test can check the value was on disk before
// the message was handled.
class ConfigHostTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        Foundation::UserDefaults::setStandardDomainName(QVSettings::kDomain);
        Foundation::UserDefaults::resetStandardUserDefaults();
        // Registered after the standard defaults are reset, so the new standard defaults get them.
        QVConfigHost::registerDefaults();
        QVConfiguration::reset();

        server = AppSupport::MessagingCenter::centerNamed(QVRpcClient::kCenterName);
        server->setTrustedExecutables({fs::canonical("/proc/self/exe").string()});
        ASSERT_TRUE(server->runServerOnCurrentThread());
        token = std::make_shared<int>(0);
        for (const char* name : {QVRpcClient::kMessagePreferencesChanged, QVRpcClient::kMessageLockedAppsChanged}) {
            server->registerForMessageName(name, token, [this](const std::string& n, const Foundation::Dictionary* info) {
                Received r{n, {}, {}};
                // User info may be null, as the locked-apps message has none.
                if (info) {
                    auto it = info->find(QVRpcClient::kItemKey);
                    if (it != info->end() && it->second.stringValue()) r.item = *it->second.stringValue();
                }
                // A separate reader of the same domain, as the agent would be.
                Foundation::UserDefaults reader(QVSettings::kDomain);
                // Synchronizes before reading, so this reader sees the file as it is at the moment
                // of delivery.
                reader.synchronize();
                // persistentDomain holds only what is in the file, never registered defaults, so
                // an item the file lacks gives std::nullopt.
                r.valueOnDisk = reader.persistentDomain().count(r.item)
                                    ? std::optional<Value>(reader.persistentDomain().at(r.item))
                                    : std::nullopt;
                received.push_back(r);
            });
        }
    }

    void TearDown() override {
        server->stopServer();
        DeviceRootTest::TearDown();
    }

    // Lets every sent message reach the server.
    void deliver() {
        // Runs the main run loop for 0.05 s, with a condition that never ends it early.
        Foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
    }

    std::shared_ptr<AppSupport::MessagingCenter> server;
    std::shared_ptr<int> token;
    std::vector<Received> received;
};

// A new domain reads back every registered default. Stored-only values (codes, e-mail, safe Wi-Fi
// list, install time) come back empty, and lastBundleVersion reads 0.
TEST_F(ConfigHostTest, FreshDomainReadsEveryDefault) {
    EXPECT_FALSE(QVConfigHost::lockStatus());
    EXPECT_TRUE(QVConfigHost::statusBarIcon());
    EXPECT_TRUE(QVConfigHost::unlockWithTouchIdEnabled());
    EXPECT_FALSE(QVConfigHost::delayLockStatus());
    EXPECT_EQ(QVConfigHost::delayLockSeconds(), 60);
    EXPECT_TRUE(QVConfigHost::vibrationFeedback());
    EXPECT_TRUE(QVConfigHost::hideSnapshotEnabled());
    EXPECT_FALSE(QVConfigHost::customLockScreen());
    EXPECT_TRUE(QVConfigHost::blurLockScreenBackgroundEnabled());
    EXPECT_EQ(QVConfigHost::latestBundleVersion(), 0);
    EXPECT_FALSE(QVConfigHost::dislockInSafeWifiStatus());
    EXPECT_EQ(QVConfigHost::lockType(), 0);
    EXPECT_FALSE(QVConfigHost::randomPasscodeDialpad());
    EXPECT_FALSE(QVConfigHost::patternInvisible());
    EXPECT_FALSE(QVConfigHost::debugMode());
    EXPECT_FALSE(QVConfigHost::stagingServer());
    EXPECT_EQ(QVConfigHost::preferLanguage(), std::optional<std::string>("auto"));
    EXPECT_FALSE(QVConfigHost::tarnwickPromoted());
    EXPECT_EQ(QVConfigHost::openCount(), 0);
    EXPECT_FALSE(QVConfigHost::developerDoorOpened());
    EXPECT_FALSE(QVConfigHost::isFreshInstallTracked());
    EXPECT_EQ(QVConfigHost::defaultConfig().size(), 21u);

    EXPECT_FALSE(QVConfigHost::passcode());
    EXPECT_FALSE(QVConfigHost::patternCode());
    EXPECT_FALSE(QVConfigHost::authEmail());
    EXPECT_FALSE(QVConfigHost::safeWifiList());
    EXPECT_EQ(QVConfigHost::lastBundleVersion(), 0);
    EXPECT_FALSE(QVConfigHost::installTime());
    EXPECT_FALSE(QVPasscodeHost::isPasscodeReady());
    EXPECT_FALSE(QVPasscodeHost::isPatternCodeReady());
    // With nothing stored, even the codes the configuration lists as defaults do not match.
    EXPECT_FALSE(QVPasscodeHost::isPasscodeCorrect("8629"));
    EXPECT_FALSE(QVPasscodeHost::isPatternCodeCorrect("58214"));
    EXPECT_EQ(QVConfigHost::preferencesFilePath(),
              Foundation::Paths::homeDirectory() + "/Library/Preferences/com.halvendor.Zenvarin.plist");
    EXPECT_EQ(QVConfigHost::preferencesFilePath(), QVConfigHost::userDefaults()->filePath());
    // Registered defaults never reach the file.
    EXPECT_FALSE(Foundation::Files::exists(QVConfigHost::preferencesFilePath()));
}

// 27 setters, each writing its key to the file at once. 18 announce preferences-changed with the
// key as item, and the value is already on disk when the message is handled; the other 9 send
// nothing.
TEST_F(ConfigHostTest, EachSetterWritesThenAnnouncesExactlyWhenItShould) {
    namespace K = QVSettings;
    struct Case {
        const char* key;
        std::function<void()> set;
        Value expected;
        bool announces;
    };
    using H = QVConfigHost;
    const std::vector<Case> cases = {
        {K::kLockStatus, [] { H::setLockStatus(true); }, Value(true), true},
        {K::kStatusBarIcon, [] { H::setStatusBarIcon(false); }, Value(false), true},
        {K::kUnlockWithTouchID, [] { H::setUnlockWithTouchIdEnabled(false); }, Value(false), true},
        {K::kDelayLockStatus, [] { H::setDelayLockStatus(true); }, Value(true), true},
        {K::kDelayLockSeconds, [] { H::setDelayLockSeconds(300); }, Value(300), true},
        {K::kVibrationFeedback, [] { H::setVibrationFeedback(false); }, Value(false), true},
        {K::kHideSnapshot, [] { H::setHideSnapshotEnabled(false); }, Value(false), true},
        {K::kCustomLockScreen, [] { H::setCustomLockScreen(true); }, Value(true), true},
        {K::kBlurLockScreenBackground, [] { H::setBlurLockScreenBackgroundEnabled(false); }, Value(false), true},
        {K::kLatestBundleVersion, [] { H::setLatestBundleVersion(14); }, Value(14), false},
        {K::kDislockInSafeWifi, [] { H::setDislockInSafeWifiStatus(true); }, Value(true), true},
        {K::kLockType, [] { H::setLockType(1); }, Value(1), true},
        {K::kRandomPasscodeDialpad, [] { H::setRandomPasscodeDialpad(true); }, Value(true), true},
        {K::kPatternInvisible, [] { H::setPatternInvisible(true); }, Value(true), true},
        {K::kDebugMode, [] { H::setDebugMode(true); }, Value(true), true},
        {K::kStagingServer, [] { H::setStagingServer(true); }, Value(true), false},
        {K::kPreferLanguage, [] { H::setPreferLanguage("zh-Hans"); }, Value("zh-Hans"), false},
        {K::kTarnwickPromoted, [] { H::setTarnwickPromoted(true); }, Value(true), false},
        {K::kOpenCount, [] { H::increaseOpenCount(); }, Value(1), false},
        {K::kDeveloperDoorOpened, [] { H::setDeveloperDoorOpened(true); }, Value(true), false},
        {K::kIsFreshInstallTracked, [] { H::setIsFreshInstallTracked(true); }, Value(true), false},
        {K::kPasscode, [] { H::setPasscode(std::string(40, 'a')); }, Value(std::string(40, 'a')), true},
        {K::kPatternCode, [] { H::setPatternCode(std::string(40, 'b')); }, Value(std::string(40, 'b')), true},
        {K::kAuthEmail, [] { H::setAuthEmail("me@example.com"); }, Value("me@example.com"), true},
        {K::kSafeWifiList, [] { H::setSafeWifiList({"Home", "Office"}); }, Foundation::stringArrayValue({"Home", "Office"}), true},
        {K::kLastBundleVersion, [] { H::setLastBundleVersion(12); }, Value(12), false},
        {K::kInstallTime, [] { H::setInstallTime(Foundation::Date{1.8e9}); }, Value(Foundation::Date{1.8e9}), false},
    };
    int announcing = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        received.clear();
        c.set();
        // On disk before any message could leave.
        Foundation::UserDefaults reader(QVSettings::kDomain);
        ASSERT_EQ(reader.persistentDomain().count(c.key), 1u);
        EXPECT_EQ(reader.persistentDomain().at(c.key), c.expected);
        deliver();
        if (c.announces) {
            ++announcing;
            ASSERT_EQ(received.size(), 1u);
            EXPECT_EQ(received[0].name, QVRpcClient::kMessagePreferencesChanged);
            EXPECT_EQ(received[0].item, c.key);
            ASSERT_TRUE(received[0].valueOnDisk);
            EXPECT_EQ(*received[0].valueOnDisk, c.expected);
        } else {
            EXPECT_TRUE(received.empty());
        }
    }
    // 18 of the 27 cases announce.
    EXPECT_EQ(announcing, 18);
}

// A setter that stores the value already held still writes and announces, so two calls give two
// messages.
TEST_F(ConfigHostTest, StoringTheSameValueStillAnnounces) {
    QVConfigHost::setLockStatus(false);
    QVConfigHost::setLockStatus(false);
    deliver();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].item, QVSettings::kLockStatus);
}

// storePasscode stores the SHA-1 digest of the code, and checking a code compares digests. Storing
// sends one message.
TEST_F(ConfigHostTest, CredentialsAreDigestsAndStoringAnnouncesOnce) {
    QVPasscodeHost::storePasscode("1234");
    deliver();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].item, QVSettings::kPasscode);
    EXPECT_EQ(QVConfigHost::passcode(), std::optional<std::string>(NWUtil::sha1WithString("1234")));
    EXPECT_TRUE(QVPasscodeHost::isPasscodeReady());
    EXPECT_TRUE(QVPasscodeHost::isPasscodeCorrect("1234"));
    EXPECT_FALSE(QVPasscodeHost::isPasscodeCorrect("1235"));
    EXPECT_FALSE(QVPasscodeHost::isPatternCodeReady());

    // Pattern codes are stored and checked the same way; the reversed sequence does not match.
    QVPasscodeHost::storePatternCode("01258");
    EXPECT_TRUE(QVPasscodeHost::isPatternCodeCorrect("01258"));
    EXPECT_FALSE(QVPasscodeHost::isPatternCodeCorrect("85210"));
}

// Default codes come only from the copied Configuration.plist, read again after
// QVConfiguration::reset.
TEST_F(ConfigHostTest, DefaultCodesComeFromTheAppConfiguration) {
    // No app bundle: no default code (and a log line), never a built-in one.
    EXPECT_FALSE(QVPasscodeHost::defaultPasscode());
    fs::create_directories(Foundation::Paths::settingsAppBundlePath());
    fs::copy_file(fs::path(ZV_RESOURCES_DIR) / "Configuration.plist",
                  fs::path(Foundation::Paths::settingsAppBundlePath()) / "Configuration.plist");
    QVConfiguration::reset();
    EXPECT_EQ(QVPasscodeHost::defaultPasscode(), std::optional<std::string>("8629"));
    EXPECT_EQ(QVPasscodeHost::defaultPattern(), std::optional<std::string>("58214"));
}

// 36 characters of lowercase hex digits and hyphens, the length of a textual UUID. The id is
// created on the first call, stored in the domain and returned unchanged after that, without a
// message.
TEST_F(ConfigHostTest, UserTrackIdIsCreatedOnceWithoutAMessage) {
    const std::string id = QVConfigHost::userTrackId();
    ASSERT_EQ(id.size(), 36u);
    for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-') << id;
    EXPECT_EQ(QVConfigHost::userTrackId(), id);
    Foundation::UserDefaults reader(QVSettings::kDomain);
    EXPECT_EQ(reader.stringForKey(QVSettings::kUserTrackId), std::optional<std::string>(id));
    deliver();
    EXPECT_TRUE(received.empty());
}

TEST_F(ConfigHostTest, ValuesWrittenByAnotherProcessAreSeenAfterSynchronize) {
    Foundation::UserDefaults other(QVSettings::kDomain);
    // Another writer of the same domain. Its values are seen only after synchronize, and a value
    // of the wrong type reads as the default.
    other.setObject(QVSettings::kDelayLockSeconds, Value(15));
    other.setObject(QVSettings::kLockStatus, Value("yes"));   // wrong type
    QVConfigHost::userDefaults()->synchronize();
    EXPECT_EQ(QVConfigHost::delayLockSeconds(), 15);
    EXPECT_FALSE(QVConfigHost::lockStatus());   // reads as the default
}

// With no stored derived pictures, both are computed from the base picture and never saved. A
// white 40x60 base keeps its size when darkened, and the byte at bits 16 to 23 of the middle pixel
// comes out near 77, within 2.
TEST_F(ConfigHostTest, DerivedPicturesFallBackToTheBasePictureWithoutSaving) {
    EXPECT_EQ(QVConfigHost::darkenedLockScreenImage(), nullptr);
    EXPECT_EQ(QVConfigHost::darkenedAndBluredLockScreenImage(), nullptr);

    QVConfigHost::saveLockScreenImage(CoreGraphics::Image::filled(40, 60, {1, 1, 1, 1}));
    auto darkened = QVConfigHost::darkenedLockScreenImage();
    ASSERT_NE(darkened, nullptr);
    EXPECT_EQ(darkened->width(), 40);
    EXPECT_EQ(darkened->height(), 60);
    const std::uint32_t middle = darkened->pixel(20, 30);
    EXPECT_NEAR(static_cast<int>((middle >> 16) & 0xff), 77, 2);   // 255 * 0.3
    ASSERT_NE(QVConfigHost::darkenedAndBluredLockScreenImage(), nullptr);
    const std::string home = Foundation::Paths::homeDirectory() + "/";
    EXPECT_FALSE(Foundation::Files::exists(home + QVSettings::kDarkenedLockScreenImageFile));
    EXPECT_FALSE(Foundation::Files::exists(home + QVSettings::kDarkenedAndBluredLockScreenImageFile));

    // A stored derived picture wins over the computed one.
    QVConfigHost::saveDarkenedLockScreenImage(CoreGraphics::Image::filled(10, 10, {0, 0, 1, 1}));
    // A derived picture saved explicitly is the one returned: 10 wide, not the base's 40.
    EXPECT_EQ(QVConfigHost::darkenedLockScreenImage()->width(), 10);

    QVConfigHost::saveLockScreenImage(nullptr);   // writes nothing
    // The base picture stored earlier is still there.
    EXPECT_NE(QVConfigHost::lockScreenImage(), nullptr);
}

// Reset empties the domain so every value reads its default again, and sends no message. It
// deletes the base picture file but leaves both derived picture files on disk.
TEST_F(ConfigHostTest, ResetEmptiesTheDomainAndRemovesOnlyTheBasePicture) {
    QVConfigHost::setDelayLockSeconds(5);
    QVConfigHost::setAuthEmail("me@example.com");
    QVConfigHost::saveLockScreenImage(CoreGraphics::Image::filled(8, 8, {1, 0, 0, 1}));
    QVConfigHost::saveDarkenedLockScreenImage(CoreGraphics::Image::filled(8, 8, {1, 0, 0, 1}));
    QVConfigHost::saveDarkenedAndBluredLockScreenImage(CoreGraphics::Image::filled(8, 8, {1, 0, 0, 1}));
    deliver();
    received.clear();

    QVConfigHost::resetPreferences();
    deliver();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(QVConfigHost::delayLockSeconds(), 60);
    EXPECT_FALSE(QVConfigHost::authEmail());
    EXPECT_FALSE(Foundation::Files::exists(QVConfigHost::lockScreenImageFilePath()));
    const std::string home = Foundation::Paths::homeDirectory() + "/";
    EXPECT_TRUE(Foundation::Files::exists(home + QVSettings::kDarkenedLockScreenImageFile));
    EXPECT_TRUE(Foundation::Files::exists(home + QVSettings::kDarkenedAndBluredLockScreenImageFile));
}

TEST_F(ConfigHostTest, LockedAppsAndReturnMessagesCarryNoUserInfo) {
    QVRpcClient::sendMessageOfLockedAppsChanged();
    deliver();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].name, QVRpcClient::kMessageLockedAppsChanged);
    // With no user info the handler leaves the item empty.
    EXPECT_TRUE(received[0].item.empty());
}

}  // namespace

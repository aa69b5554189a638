/*
 * Tests QVTConfigHost's reading of the settings property list and the v1 and v2 locked-apps files,
 * with each test run once per foundation-version profile. Before each test, SetUp gives it a fresh
 * device root, the configuration resource copied into the settings bundle, a preferences folder,
 * and a cleared configuration and locked-apps password. Each test writes files, calls
 * loadPreferences or loadLockedApps on the fixture's host, and then checks its accessors, the
 * preferences file on disk or the log text captured by LogLines. The tests show that the host
 * reads nothing until a load call.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVLockedAppsFile.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "ZenvarinTweak/QVTConfigHost.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace S = QVSettings;
using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;
using Apps = std::vector<std::string>;

// The parameter for the suite read. iOS8() and the suite-name generator both test for a value
// above kIOS7, so this is the profile labelled iOS8.
constexpr double kIOS8 = Foundation::Device::kFoundationVersionIOS8;
// Not above the iOS 8 boundary: the direct file read.
constexpr double kIOS7 = Foundation::Device::kFoundationVersionIOS7;

// Every log line written while it lives.
class LogLines {
public:
    // The ring buffer holds the last 1024 formatted lines, and older ones drop out. The "%v"
    // pattern keeps only the message text, so tests can search for key names or for exact text
    // such as "self.lockedApps={(...)}" with no prefix in the way. The mask in force is saved
    // before the new one is set so the destructor can restore it.
    explicit LogLines(int mask) : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1024)) {
        previousMask_ = Log::mask();
        Log::setMask(mask);
        Log::configure({sink_}, std::make_unique<spdlog::pattern_formatter>("%v"));
    }
    // Puts back the default log setup and the saved mask, so capture ends when the object leaves
    // scope. Some tests rely on this by using brace blocks to capture only some calls.
    ~LogLines() {
        Log::resetToDefault();
        Log::setMask(previousMask_);
    }
    // Flushes first so lines already logged reach the sink before it is read. The result is an
    // empty string when nothing was logged, which the tests check with empty().
    std::string all() {
        Log::flush();
        std::string text;
        for (const auto& line : sink_->last_formatted()) text += line + "\n";
        return text;
    }

private:
    // Shared because Log::configure is handed the same sink, and the logger writes into it while
    // this object reads it.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    // Set in the constructor from Log::mask() and restored in the destructor.
    int previousMask_ = 0;
};

// Runs on both ways of reading the settings: the iOS 8 suite and the older file read.
class TweakSettingsTest : public zvtest::DeviceRootTest, public ::testing::WithParamInterface<double> {
protected:
    // The device facts are set before any path or configuration is read, so every later step sees
    // the chosen profile. The configuration file is copied into the settings bundle, and the
    // preferences folder is created so that writes back can succeed. Resetting QVConfiguration and
    // the password clears process-wide state left by an earlier test, and prefsPath is taken only
    // after the root and facts are in place.
    void SetUp() override {
        DeviceRootTest::SetUp();
        Foundation::DeviceFacts facts;
        facts.foundationVersion = GetParam();
        Foundation::Device::setCurrent(facts);
        const fs::path bundle = Foundation::Paths::settingsAppBundlePath();
        fs::create_directories(bundle);
        fs::copy_file(fs::path(ZV_RESOURCES_DIR) / QVConfiguration::kFileName, bundle / QVConfiguration::kFileName);
        fs::create_directories(Foundation::Paths::preferencesDirectory());
        QVConfiguration::reset();
        QVLockedAppsFile::resetLockedAppsPassword();
        prefsPath = QVTConfigHost::preferencesFilePath();
    }
    // Clears the password and configuration state before the base class tears down the device
    // root, so the next test case starts from nothing.
    void TearDown() override {
        QVLockedAppsFile::resetLockedAppsPassword();
        QVConfiguration::reset();
        DeviceRootTest::TearDown();
    }

    // True only for the kIOS8 profile, where the suite reads a fixed set of keys.
    bool iOS8() const { return GetParam() > kIOS7; }

    // In gtest, an ASSERT inside a void helper returns only from the helper, so a failed write is
    // reported and the calling test then goes on.
    void writeSettings(const Dictionary& dict) {
        ASSERT_TRUE(Foundation::PropertyList::writeFile(prefsPath, Value(dict)));
    }
    // Gives an empty dictionary when the file is missing or is not a dictionary. Whole-dictionary
    // comparisons then fail cleanly, but .at() on a missing key throws.
    Dictionary settingsOnDisk() {
        auto content = Foundation::PropertyList::readFile(prefsPath);
        if (!content || !content->isDictionary()) return {};
        return *content->dictionaryValue();
    }
    // Writes the v2 file through QVLockedAppsFile using the locked-apps password, which SetUp
    // reset. The helper stops if there is no password.
    void saveV2(const Apps& apps) {
        auto password = QVLockedAppsFile::lockedAppsPassword();
        ASSERT_TRUE(password);
        ASSERT_TRUE(QVLockedAppsFile::saveLockedAppsArrayToFile(apps, *password));
    }
    // Takes any Value, so tests can put a non-array v1 file in place. It is written as an XML
    // plist at the host's v1 path.
    void writeV1(const Value& content) {
        ASSERT_TRUE(Foundation::PropertyList::writeFile(QVTConfigHost::lockedAppsConfigFilePath_v1(), content,
                                                        Foundation::PropertyList::Format::Xml));
    }
    // The set's order is not relied on. Sorting makes comparisons with Apps literals fixed; for
    // example "com.apple.MobileSMS" sorts before "com.apple.mobilesafari" because 'M' comes before
    // 'm'.
    static std::vector<std::string> sorted(const QVTConfigHost::StringSet& set) {
        std::vector<std::string> out(set.begin(), set.end());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The preferences path the host reads and writes, taken from QVTConfigHost in SetUp.
    std::string prefsPath;
    // Built with the fixture before SetUp runs, and shared by all the checks in one test.
    QVTConfigHost host;
};

// Runs every TEST_P twice, and the lambda names each run iOS8 or iOS7 from the parameter.
INSTANTIATE_TEST_SUITE_P(Profiles, TweakSettingsTest, ::testing::Values(kIOS8, kIOS7),
                         [](const auto& info) { return info.param > kIOS7 ? "iOS8" : "iOS7"; });

// Runs with no preferences file and neither locked-apps file present.
TEST_P(TweakSettingsTest, EmptyHomeGivesTheFifteenDefaultsAndNoList) {
    // Before any load: nothing is known, the locked set is empty and no safe list exists.
    EXPECT_FALSE(host.statusBarIcon());
    // Before any load the locked set exists and is empty, while safeWifis is null. After
    // loadLockedApps finds no file, the locked set becomes null.
    ASSERT_TRUE(host.lockedApps());
    EXPECT_TRUE(host.lockedApps()->empty());
    EXPECT_FALSE(host.safeWifis());

    // The preferences load is done before the locked-apps load, but the checks below do not depend
    // on that order.
    host.loadPreferences();
    host.loadLockedApps();

    // When the file is missing, the loaded copy equals the default table exactly, 15 entries.
    EXPECT_EQ(host.preferences(), QVTConfigHost::defaultPreferences());
    EXPECT_EQ(QVTConfigHost::defaultPreferences().size(), 15u);
    EXPECT_FALSE(host.lockStatus());
    EXPECT_TRUE(host.statusBarIcon());
    EXPECT_TRUE(host.unlockWithTouchIdEnabled());
    EXPECT_FALSE(host.delayLockStatus());
    EXPECT_EQ(host.delayLockSeconds(), 60);
    EXPECT_TRUE(host.vibrationFeedback());
    EXPECT_TRUE(host.hideSnapshotEnabled());
    EXPECT_FALSE(host.customLockScreen());
    EXPECT_TRUE(host.blurLockScreenBackgroundEnabled());
    EXPECT_FALSE(host.dislockInSafeWifiEnabled());
    EXPECT_EQ(host.lockType(), 0);
    EXPECT_FALSE(host.randomPasscodeDialpad());
    EXPECT_FALSE(host.patternInvisible());
    EXPECT_FALSE(host.debugMode());
    EXPECT_EQ(host.passcode(), std::nullopt);
    EXPECT_EQ(host.patternCode(), std::nullopt);
    EXPECT_EQ(host.authEmail(), std::nullopt);
    ASSERT_TRUE(host.safeWifis());
    EXPECT_TRUE(host.safeWifis()->empty());
    // A lookup in an empty list is false, not an error.
    EXPECT_FALSE(host.doesSafeWifiListContainWifi(std::string("Home")));
    // Neither locked-apps file: no list at all.
    EXPECT_FALSE(host.lockedApps());
    EXPECT_FALSE(host.isAppLockedWithBundleId("com.apple.mobilesafari"));
    // Reading wrote nothing.
    EXPECT_FALSE(Foundation::Files::exists(prefsPath));
}

// Stores every agent key, plus kOpenCount, which is not one of the agent's keys.
TEST_P(TweakSettingsTest, StoredValuesOverlayTheDefaultsWithTheirTypes) {
    writeSettings({
        {S::kLockStatus, Value(true)},
        {S::kStatusBarIcon, Value(false)},
        {S::kUnlockWithTouchID, Value(false)},
        {S::kDelayLockStatus, Value(true)},
        {S::kDelayLockSeconds, Value(300)},
        {S::kVibrationFeedback, Value(false)},
        {S::kHideSnapshot, Value(false)},
        {S::kCustomLockScreen, Value(true)},
        {S::kBlurLockScreenBackground, Value(false)},
        {S::kDislockInSafeWifi, Value(true)},
        {S::kLockType, Value(1)},
        {S::kRandomPasscodeDialpad, Value(1)},  // a number counts as a boolean
        {S::kPatternInvisible, Value(true)},
        {S::kDebugMode, Value(true)},
        {S::kPasscode, Value(NWUtil::sha1WithString("1234"))},
        {S::kPatternCode, Value(NWUtil::sha1WithString("0124"))},
        {S::kAuthEmail, Value("me@example.com")},
        {S::kSafeWifiList, Foundation::stringArrayValue({"Home", "Office"})},
        {S::kOpenCount, Value(7)},
    });
    // The copy built by this load is checked key by key below.
    host.loadPreferences();

    EXPECT_TRUE(host.lockStatus());
    EXPECT_FALSE(host.statusBarIcon());
    EXPECT_FALSE(host.unlockWithTouchIdEnabled());
    EXPECT_TRUE(host.delayLockStatus());
    EXPECT_EQ(host.delayLockSeconds(), 300);
    EXPECT_FALSE(host.vibrationFeedback());
    EXPECT_FALSE(host.hideSnapshotEnabled());
    EXPECT_TRUE(host.customLockScreen());
    EXPECT_FALSE(host.blurLockScreenBackgroundEnabled());
    EXPECT_TRUE(host.dislockInSafeWifiEnabled());
    EXPECT_EQ(host.lockType(), 1);
    EXPECT_TRUE(host.randomPasscodeDialpad());
    EXPECT_TRUE(host.patternInvisible());
    EXPECT_TRUE(host.debugMode());
    EXPECT_EQ(host.passcode(), NWUtil::sha1WithString("1234"));
    EXPECT_EQ(host.patternCode(), NWUtil::sha1WithString("0124"));
    EXPECT_EQ(host.authEmail(), std::string("me@example.com"));
    EXPECT_TRUE(host.doesSafeWifiListContainWifi(std::string("Office")));
    EXPECT_FALSE(host.doesSafeWifiListContainWifi(std::string("office")));  // case-sensitive
    EXPECT_FALSE(host.doesSafeWifiListContainWifi(std::nullopt));
    // The suite reads the agent's twenty keys only; the old file read takes every key.
    EXPECT_EQ(host.preferences().count(S::kOpenCount), iOS8() ? 0u : 1u);

    // A later load replaces the copy as a whole: removed keys fall back to the defaults.
    writeSettings({{S::kDelayLockSeconds, Value(5)}});
    // This second load holds only kDelayLockSeconds, so every other accessor goes back to its
    // default.
    host.loadPreferences();
    EXPECT_EQ(host.delayLockSeconds(), 5);
    EXPECT_FALSE(host.lockStatus());
    EXPECT_TRUE(host.statusBarIcon());
    EXPECT_EQ(host.passcode(), std::nullopt);
    EXPECT_FALSE(host.doesSafeWifiListContainWifi(std::string("Office")));
}

// One case of the wrong-type test: a settings key and the mistyped value stored under it.
struct WrongType {
    const char* key;
    Value stored;
};

// The host is reused across all cases, and each load replaces the copy before the checks.
TEST_P(TweakSettingsTest, WronglyTypedValuesReadAsTheDefaultWithAWarning) {
    const std::vector<WrongType> cases = {
        {S::kLockStatus, Value("YES")},
        {S::kStatusBarIcon, Value("NO")},  // default YES survives a string "NO"
        {S::kDelayLockSeconds, Value("30")},
        {S::kLockType, Value(Array{Value(1)})},
        {S::kDebugMode, Value(Foundation::Date{5})},
        {S::kPasscode, Value(1234)},
        {S::kAuthEmail, Value(Array{})},
        {S::kSafeWifiList, Value("Home")},
        {S::kSafeWifiList, Value(Array{Value("Home"), Value(3)})},
    };
    for (const auto& c : cases) {
        // Labels any failure with the key and stored value of the case that caused it.
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.description());
        // kLockStatus is stored as true beside the bad key to show that one bad key leaves the
        // others intact. When the bad key is kLockStatus itself, both entries hold the same bad
        // value, so either one kept gives the same result.
        writeSettings({{c.key, c.stored}, {S::kLockStatus, c.key == std::string(S::kLockStatus) ? c.stored : Value(true)}});
        // Capture starts after the write and before the load, so only the load's warnings are
        // searched.
        LogLines log(Log::kMaskDefault);
        host.loadPreferences();
        // The warning must name the key that was wrongly typed.
        EXPECT_NE(log.all().find(c.key), std::string::npos) << log.all();

        // False only in the kLockStatus case, where the bad value falls back to the default NO.
        // Every other case reads the stored true.
        EXPECT_EQ(host.lockStatus(), c.key != std::string(S::kLockStatus));  // the other key is unaffected
        EXPECT_TRUE(host.statusBarIcon());
        EXPECT_EQ(host.delayLockSeconds(), 60);
        EXPECT_EQ(host.lockType(), 0);
        EXPECT_FALSE(host.debugMode());
        EXPECT_EQ(host.passcode(), std::nullopt);
        EXPECT_EQ(host.authEmail(), std::nullopt);
        ASSERT_TRUE(host.safeWifis());
        EXPECT_TRUE(host.safeWifis()->empty());
    }
}

// v1 is written first and v2 second, so both exist during the first load.
TEST_P(TweakSettingsTest, LockedSetFromV2ElseV1ElseNone) {
    writeV1(Foundation::stringArrayValue({"com.old.one"}));
    saveV2({"com.apple.mobilesafari", "com.apple.MobileSMS"});
    host.loadLockedApps();
    ASSERT_TRUE(host.lockedApps());
    EXPECT_EQ(sorted(*host.lockedApps()), (Apps{"com.apple.MobileSMS", "com.apple.mobilesafari"}));
    EXPECT_TRUE(host.isAppLockedWithBundleId("com.apple.MobileSMS"));
    EXPECT_FALSE(host.isAppLockedWithBundleId("com.apple.mobilesms"));  // exact
    EXPECT_FALSE(host.isAppLockedWithBundleId("com.old.one"));          // v1 ignored beside v2
    EXPECT_FALSE(host.lockedAppsUnreadable());

    // The app's reset deletes v2: the next load falls back to v1.
    ASSERT_TRUE(Foundation::Files::removeItem(QVTConfigHost::lockedAppsConfigFilePath_v2()));
    host.loadLockedApps();
    ASSERT_TRUE(host.lockedApps());
    EXPECT_EQ(sorted(*host.lockedApps()), (Apps{"com.old.one"}));

    // A v1 file that is no array of identifiers: an empty set.
    writeV1(Value(Dictionary{{"apps", Foundation::stringArrayValue({"com.x"})}}));
    host.loadLockedApps();
    ASSERT_TRUE(host.lockedApps());
    EXPECT_TRUE(host.lockedApps()->empty());
    EXPECT_TRUE(host.lockedAppsUnreadable()) << "damaged, not absent";

    // A folder where v2 would be counts as no v2 file.
    ASSERT_TRUE(Foundation::Files::createDirectories(QVTConfigHost::lockedAppsConfigFilePath_v2()));
    writeV1(Foundation::stringArrayValue({"com.old.two"}));
    host.loadLockedApps();
    ASSERT_TRUE(host.lockedApps());
    EXPECT_EQ(sorted(*host.lockedApps()), (Apps{"com.old.two"}));
    EXPECT_FALSE(host.lockedAppsUnreadable());

    // Neither file: no list.
    ASSERT_TRUE(Foundation::Files::removeItem(QVTConfigHost::lockedAppsConfigFilePath_v1()));
    host.loadLockedApps();
    EXPECT_FALSE(host.lockedApps());
    EXPECT_FALSE(host.lockedAppsUnreadable()) << "absent, not damaged";
}

// Loads a valid two-entry set first, so the damaged read below has a set to keep.
TEST_P(TweakSettingsTest, DamagedV2KeepsThePreviousSet) {
    saveV2({"com.a", "com.b"});
    host.loadLockedApps();
    ASSERT_TRUE(host.lockedApps());
    ASSERT_EQ(host.lockedApps()->size(), 2u);

    // One flipped byte near the end: the container's HMAC no longer matches.
    const std::string v2 = QVTConfigHost::lockedAppsConfigFilePath_v2();
    auto bytes = Foundation::Files::readFile(v2);
    ASSERT_TRUE(bytes && bytes->size() > 8);
    (*bytes)[bytes->size() - 3] ^= 0x40;
    ASSERT_TRUE(Foundation::Files::writeAtomically(v2, *bytes));
    // v1 is present as well, to show that a damaged v2 does not fall back to v1.
    writeV1(Foundation::stringArrayValue({"com.old"}));

    LogLines log(Log::kMaskDefault);
    host.loadLockedApps();
    EXPECT_FALSE(log.all().empty());
    ASSERT_TRUE(host.lockedApps());
    EXPECT_EQ(sorted(*host.lockedApps()), (Apps{"com.a", "com.b"}));
    EXPECT_FALSE(host.lockedAppsUnreadable()) << "the set read before is still in force";

    // A fresh agent with a damaged v2 keeps its initial empty set: nothing is locked,
    // and it says so.
    QVTConfigHost fresh;
    fresh.loadLockedApps();
    ASSERT_TRUE(fresh.lockedApps());
    EXPECT_TRUE(fresh.lockedApps()->empty());
    EXPECT_TRUE(fresh.lockedAppsUnreadable());

    // Readable again: the new set, and no longer unreadable.
    saveV2({"com.c"});
    // A valid v2 replaces the set and clears the unreadable flag.
    fresh.loadLockedApps();
    EXPECT_EQ(sorted(*fresh.lockedApps()), (Apps{"com.c"}));
    EXPECT_FALSE(fresh.lockedAppsUnreadable());
}

// "LockedAppsChanged" reads on a global queue: reads may finish in any order, and the
// one asked for last must be the one that stays.
TEST_P(TweakSettingsTest, LaterReadWinsWhateverOrderReadsFinishIn) {
    using Read = QVTConfigHost::LockedAppsRead;
    // Builds a List outcome with the given identifiers, so reads can be finished by hand with no
    // file involved.
    auto list = [](Apps apps) { return Read{Read::Outcome::List, std::move(apps)}; };

    // Each begin gives a token, and a later token outranks any earlier one. finishLockedAppsRead
    // returns whether the result was applied.
    const auto first = host.beginLockedAppsRead();
    const auto second = host.beginLockedAppsRead();
    EXPECT_TRUE(host.finishLockedAppsRead(second, list({"com.second"})));
    // Finishing the older token after the newer one is refused, so the set stays {com.second}.
    EXPECT_FALSE(host.finishLockedAppsRead(first, list({"com.first"}))) << "a slow earlier read";
    EXPECT_EQ(sorted(*host.lockedApps()), (Apps{"com.second"}));

    // In order, each is swapped in.
    const auto third = host.beginLockedAppsRead();
    const auto fourth = host.beginLockedAppsRead();
    EXPECT_TRUE(host.finishLockedAppsRead(third, list({"com.third"})));
    // An Absent outcome clears the list to null.
    EXPECT_TRUE(host.finishLockedAppsRead(fourth, Read{Read::Outcome::Absent, {}}));
    EXPECT_FALSE(host.lockedApps());

    // A read on the calling thread (boot) also outranks one begun before it.
    const auto pending = host.beginLockedAppsRead();
    saveV2({"com.on.disk"});
    host.loadLockedApps();
    EXPECT_FALSE(host.finishLockedAppsRead(pending, list({"com.stale"})));
    EXPECT_EQ(sorted(*host.lockedApps()), (Apps{"com.on.disk"}));
}

TEST_P(TweakSettingsTest, DecryptedListIsLoggedOnlyAtTheVerboseLevel) {
    saveV2({"com.secret.diary"});
    {
        // Every level except Verbose: the identifiers must not appear.
        LogLines log(Log::kMaskAll & ~Log::Verbose);
        host.loadLockedApps();
        EXPECT_EQ(log.all().find("com.secret.diary"), std::string::npos) << log.all();
    }
    {
        // With Verbose on, the set appears in the exact text searched for.
        LogLines log(Log::kMaskAll);
        host.loadLockedApps();
        EXPECT_NE(log.all().find("self.lockedApps={(com.secret.diary)}"), std::string::npos) << log.all();
    }
}

TEST_P(TweakSettingsTest, PasscodeResetRewritesOneKeyAndKeepsEveryOther) {
    // Includes a Date, an unknown key holding nested Data, and counters, so a rewrite that lost or
    // changed types would show in the whole-dictionary comparison.
    const Dictionary before = {
        {S::kLockStatus, Value(true)},
        {S::kPasscode, Value(NWUtil::sha1WithString("1111"))},
        {S::kPatternCode, Value(NWUtil::sha1WithString("0124"))},
        {S::kSafeWifiList, Foundation::stringArrayValue({"Home"})},
        {S::kInstallTime, Value(Foundation::Date{1400000000})},
        {S::kOpenCount, Value(12)},
        {"SomeFutureKey", Value(Dictionary{{"nested", Value(Foundation::Data{1, 2, 3})}})},
    };
    writeSettings(before);
    host.loadPreferences();
    // The test requires this default code to be 8629.
    auto defaultCode = QVTConfigHost::defaultPascode();
    ASSERT_EQ(defaultCode, std::string("8629"));
    ASSERT_EQ(QVTConfigHost::defaultPattern(), std::string("58214"));

    // Stores the SHA-1 of the plain code in memory and in the file, and changes no other key.
    EXPECT_TRUE(host.storePasscode(*defaultCode));
    EXPECT_EQ(host.passcode(), NWUtil::sha1WithString("8629"));
    Dictionary expected = before;
    expected[S::kPasscode] = Value(NWUtil::sha1WithString("8629"));
    // Whole-dictionary equality shows every other stored key, even ones the host never reads, came
    // through unchanged.
    EXPECT_EQ(settingsOnDisk(), expected);

    // Same as the passcode: only kPatternCode changes on disk.
    EXPECT_TRUE(host.storePatternCode(*QVTConfigHost::defaultPattern()));
    EXPECT_EQ(host.patternCode(), NWUtil::sha1WithString("58214"));
    expected[S::kPatternCode] = Value(NWUtil::sha1WithString("58214"));
    EXPECT_EQ(settingsOnDisk(), expected);
    // The in-memory copy was not reloaded: other settings are as loaded.
    EXPECT_TRUE(host.lockStatus());
}

TEST_P(TweakSettingsTest, FailedWriteBackReturnsNoAndKeepsTheNewCodeInMemory) {
    // A plain file where the preferences folder belongs: nothing can be written.
    fs::remove_all(Foundation::Paths::preferencesDirectory());
    ASSERT_TRUE(Foundation::Files::writeAtomically(Foundation::Paths::preferencesDirectory(), std::string("x")));
    host.loadPreferences();
    {
        LogLines log(Log::kMaskDefault);
        // Returns false and logs, yet the hash is still set in memory, as the check after the
        // block shows.
        EXPECT_FALSE(host.storePasscode("8629"));
        EXPECT_FALSE(log.all().empty());
    }
    EXPECT_EQ(host.passcode(), NWUtil::sha1WithString("8629"));
}

TEST_P(TweakSettingsTest, OnAFullDiskTheWriteBackSaysNoAndLogsWhy) {
    writeSettings({{S::kPasscode, Value(NWUtil::sha1WithString("1357"))}});
    host.loadPreferences();
    {
        // Write failures are forced with ENOSPC only inside this block.
        zvtest::ScopedWriteFailure full(ENOSPC);
        LogLines log(Log::kMaskDefault);
        EXPECT_FALSE(host.storePatternCode("58214"));
        EXPECT_FALSE(host.storePasscode("8629"));
        const std::string lines = log.all();
        std::size_t writeFailures = 0;
        // Each search starts one character past the last hit, so each logged failure is counted
        // once. Two store calls should give exactly two.
        for (auto at = lines.find("Fail to write preferences to file"); at != std::string::npos;
             at = lines.find("Fail to write preferences to file", at + 1)) {
            ++writeFailures;
        }
        EXPECT_EQ(writeFailures, 2u) << lines;
    }
    // After the block, the file still holds the code stored before it, and no pattern key was
    // added.
    EXPECT_EQ(settingsOnDisk().at(S::kPasscode), Value(NWUtil::sha1WithString("1357"))) << "the file keeps the former code";
    EXPECT_FALSE(settingsOnDisk().count(S::kPatternCode));
}

TEST_P(TweakSettingsTest, UserTrackIdIsCreatedOnceAndKeepsOtherKeys) {
    const Dictionary before = {{S::kLockStatus, Value(true)}, {"Unknown", Value("kept")}};
    writeSettings(before);
    host.loadPreferences();

    // The first call creates the identifier and writes it back beside the keys already stored.
    const std::string id = host.userTrackId();
    ASSERT_EQ(id.size(), 36u);
    // Checks the 8-4-4-4-12 layout: dashes at indexes 8, 13, 18 and 23, and lowercase hex digits
    // everywhere else.
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(id[i], '-');
        } else {
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[i])) &&
                        !std::isupper(static_cast<unsigned char>(id[i])))
                << id;
        }
    }
    Dictionary expected = before;
    expected[S::kUserTrackId] = Value(id);
    EXPECT_EQ(settingsOnDisk(), expected);

    // The second call neither creates nor writes.
    ASSERT_TRUE(Foundation::Files::removeItem(prefsPath));
    EXPECT_EQ(host.userTrackId(), id);
    EXPECT_FALSE(Foundation::Files::exists(prefsPath));

    // A stored identifier is read, not replaced.
    writeSettings({{S::kUserTrackId, Value("0f0f0f0f-0000-4000-8000-000000000001")}});
    // A new host reads the stored identifier as it is and does not make a new one.
    QVTConfigHost other;
    other.loadPreferences();
    EXPECT_EQ(other.userTrackId(), "0f0f0f0f-0000-4000-8000-000000000001");
}

TEST_P(TweakSettingsTest, LockScreenPicturesFollowTheDerivedFileRule) {
    const std::string documents = Foundation::Paths::documentsDirectory();
    ASSERT_TRUE(Foundation::Files::createDirectories(documents));
    // Without any picture file, both accessors give null.
    EXPECT_EQ(host.darkenedLockScreenImage(), nullptr);
    EXPECT_EQ(host.darkenedAndBluredLockScreenImage(), nullptr);

    auto white = CoreGraphics::Image::filled(8, 8, {1, 1, 1, 1});
    ASSERT_TRUE(white->writePNG(Foundation::Paths::homeDirectory() + "/" + S::kLockScreenImageFile));
    // With only the base picture present, a darkened image is computed from it.
    auto derived = host.darkenedLockScreenImage();
    ASSERT_TRUE(derived);
    // The low byte of the sampled pixel is below 0xFF, which is less than the white base gives.
    EXPECT_LT(derived->pixel(4, 4) & 0xFF, 0xFFu);  // darker than the white base
    EXPECT_TRUE(host.darkenedAndBluredLockScreenImage());
    // Computed pictures are not saved.
    EXPECT_FALSE(Foundation::Files::exists(Foundation::Paths::homeDirectory() + "/" + S::kDarkenedLockScreenImageFile));

    auto red = CoreGraphics::Image::filled(4, 4, {1, 0, 0, 1});
    // A stored darkened file takes priority over the computed one.
    ASSERT_TRUE(red->writePNG(Foundation::Paths::homeDirectory() + "/" + S::kDarkenedLockScreenImageFile));
    auto stored = host.darkenedLockScreenImage();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width(), 4);
    // Its 4-pixel width and unchanged pixel value show the stored file is returned as is, with no
    // darkening applied.
    EXPECT_EQ(stored->pixel(1, 1), 0xFFFF0000u);
}

}  // namespace

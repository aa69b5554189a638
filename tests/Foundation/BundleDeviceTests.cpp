// Bundles and their string tables, device facts, and the recorder.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "Foundation/LogCapture.h"

namespace {

using Foundation::Bundle;
using Foundation::Device;
using Foundation::DeviceFacts;
using Foundation::Dictionary;
using Foundation::Value;
namespace Files = Foundation::Files;
namespace PropertyList = Foundation::PropertyList;

// Each test gets a bundle folder under the device root that the base fixture provides. writeTable
// adds string tables to it, and setLanguages changes which of them a lookup prefers.
class BundleTest : public zvtest::DeviceRootTest {
protected:
    // The base SetUp must run first, since it sets root and bundlePath is built from it. A failed
    // ASSERT here stops the test before its body runs.
    void SetUp() override {
        zvtest::DeviceRootTest::SetUp();
        bundlePath = root + "/Applications/Zenvarin.app";
        ASSERT_TRUE(Files::createDirectories(bundlePath));
    }

    // Writes <bundle>/<language>.lproj/<table>.strings as a property list. Writing the same
    // language and table again replaces the earlier file, which StringTablesAreReadOnce relies on
    // to change a table after it was read.
    void writeTable(const std::string& language, const Dictionary& entries,
                    PropertyList::Format format = PropertyList::Format::Xml,
                    const std::string& table = "Localizable") {
        const std::string folder = bundlePath + "/" + language + ".lproj";
        ASSERT_TRUE(Files::createDirectories(folder));
        ASSERT_TRUE(PropertyList::writeFile(folder + "/" + table + ".strings", Value(entries), format));
    }

    // Installs a default DeviceFacts with only the languages filled in, so any other fact set
    // earlier in the test goes back to its default.
    void setLanguages(std::vector<std::string> languages) {
        DeviceFacts facts;
        facts.preferredLanguages = std::move(languages);
        Device::setCurrent(facts);
    }

    // Kept without a trailing slash; ReadsInfoPlistInEitherFormat opens the bundle with one added
    // and expects bundlePath() to give this form back.
    std::string bundlePath;
};

// Only a folder makes a bundle: a missing path and a path naming a regular file both give none.
TEST_F(BundleTest, MissingFolderGivesNoBundle) {
    EXPECT_FALSE(Bundle::bundleWithPath(root + "/Applications/Nothing.app"));
    ASSERT_TRUE(Files::writeAtomically(root + "/file.app", std::string_view("x")));
    EXPECT_FALSE(Bundle::bundleWithPath(root + "/file.app"));
}

// The same dictionary must come back whether Info.plist is XML or binary. executablePath is the
// bundle path joined with the CFBundleExecutable value, here bundlePath + "/Zenvarin".
TEST_F(BundleTest, ReadsInfoPlistInEitherFormat) {
    const Dictionary info{{"CFBundleIdentifier", Value("com.halvendor.Zenvarin")},
                          {"CFBundleExecutable", Value("Zenvarin")},
                          {"CFBundleVersion", Value("23")}};
    for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        ASSERT_TRUE(PropertyList::writeFile(bundlePath + "/Info.plist", Value(info), format));
        auto bundle = Bundle::bundleWithPath(bundlePath + "/");
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->bundlePath(), bundlePath);
        EXPECT_EQ(bundle->infoDictionary(), info);
        EXPECT_EQ(bundle->bundleIdentifier(), "com.halvendor.Zenvarin");
        EXPECT_EQ(bundle->executablePath(), bundlePath + "/Zenvarin");
        EXPECT_EQ(*bundle->objectForInfoDictionaryKey("CFBundleVersion"), Value("23"));
        EXPECT_FALSE(bundle->objectForInfoDictionaryKey("Missing"));
    }
    // Unreadable or missing: an empty dictionary.
    ASSERT_TRUE(Files::writeAtomically(bundlePath + "/Info.plist", std::string_view("garbage")));
    // A bundle is still made when Info.plist cannot be parsed, or (below) is missing. Its info
    // dictionary is then empty and it has no identifier.
    auto bundle = Bundle::bundleWithPath(bundlePath);
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->infoDictionary().empty());
    EXPECT_FALSE(bundle->bundleIdentifier());
    ASSERT_TRUE(Files::removeItem(bundlePath + "/Info.plist"));
    ASSERT_TRUE(Bundle::bundleWithPath(bundlePath));
}

// After setMainBundle(nullptr), mainBundle() still returns a bundle, and it differs from the one
// that was set.
TEST_F(BundleTest, MainBundleIsSettable) {
    auto bundle = Bundle::bundleWithPath(bundlePath);
    Bundle::setMainBundle(bundle);
    EXPECT_EQ(Bundle::mainBundle(), bundle);
    Bundle::setMainBundle(nullptr);
    ASSERT_TRUE(Bundle::mainBundle());  // the executable's folder stands in
    EXPECT_NE(Bundle::mainBundle(), bundle);
}

// Tables sit under en, zh-Hans, pt and fr, with fr's written as a binary list to show either
// format is read. Only en has the second table "Other".
TEST_F(BundleTest, LocalizedStringsFallBackThroughLanguages) {
    writeTable("en", {{"greet", Value("Hello")}, {"onlyEnglish", Value("English")}, {"number", Value(3)}});
    writeTable("zh-Hans", {{"greet", Value("你好")}});
    writeTable("fr", {{"greet", Value("Bonjour")}}, PropertyList::Format::Binary);
    writeTable("pt", {{"greet", Value("Olá")}});
    writeTable("en", {{"title", Value("Other table")}}, PropertyList::Format::Xml, "Other");

    struct Row {
        std::vector<std::string> languages;
        std::string key, value, table, expected;
    };
    // How rows resolve. zh-Hans-CN has no folder but its base zh-Hans has one. zh has no folder
    // and is not widened to zh-Hans, so it gets English. With no languages at all the result is
    // still English. When a key is missing, the given value is returned if there is one, else the
    // key. A non-string entry counts as missing. fr has no "Other" table, so that table is read
    // from en. An unknown table gives the key.
    const std::vector<Row> rows{
        {{"zh-Hans"}, "greet", "", "", "你好"},
        {{"zh-Hans-CN"}, "greet", "", "", "你好"},     // the language's base
        {{"de", "fr"}, "greet", "", "", "Bonjour"},     // first preferred language with a folder
        {{"pt-BR"}, "greet", "", "", "Olá"},
        {{"de"}, "greet", "", "", "Hello"},             // then English
        {{"zh"}, "greet", "", "", "Hello"},             // a base never reaches a longer tag
        {{}, "greet", "", "", "Hello"},
        {{"zh-Hans"}, "onlyEnglish", "", "", "English"},
        {{"zh-Hans"}, "missing", "Fallback", "", "Fallback"},
        {{"zh-Hans"}, "missing", "", "", "missing"},
        {{"en"}, "number", "", "", "number"},           // not a string: ignored
        {{"fr"}, "title", "", "Other", "Other table"},
        {{"fr"}, "greet", "", "Nothing", "greet"},
    };
    // One bundle serves every row while the device languages change between rows. The rows expect
    // the language choice to follow the current facts at each lookup.
    auto bundle = Bundle::bundleWithPath(bundlePath);
    ASSERT_TRUE(bundle);
    for (const Row& row : rows) {
        setLanguages(row.languages);
        EXPECT_EQ(bundle->localizedStringForKey(row.key, row.value, row.table), row.expected)
            << (row.languages.empty() ? "(none)" : row.languages.front()) << " " << row.key;
    }
    // Lists one name per .lproj folder, sorted. en appears once although it holds both tables.
    EXPECT_EQ(bundle->localizations(), (std::vector<std::string>{"en", "fr", "pt", "zh-Hans"}));
}

// An app's own language choice (its "AppleLanguages" setting) comes before the
// device's languages; a setting of the wrong type is passed over.
TEST_F(BundleTest, AnAppsLanguageSettingComesBeforeTheDevicesLanguages) {
    writeTable("en", {{"greet", Value("Hello")}});
    writeTable("zh-Hans", {{"greet", Value("你好")}});
    writeTable("fr", {{"greet", Value("Bonjour")}});
    // The device prefers fr, so with no app setting the answer is Bonjour; each row shows whether
    // the setting overrides that.
    setLanguages({"fr", "en"});
    // The domain name is set before the reset so the standard defaults that follow belong to this
    // test's own domain.
    Foundation::UserDefaults::setStandardDomainName("com.example.bundle-test");
    Foundation::UserDefaults::resetStandardUserDefaults();
    auto defaults = Foundation::UserDefaults::standardUserDefaults();
    struct Row {
        std::optional<Value> setting;
        std::string expected;
    };
    // In the last row the setting is a single string rather than a list, so it is passed over and
    // the device's fr applies.
    const std::vector<Row> rows{
        {std::nullopt, "Bonjour"},
        {Value(Foundation::Array{Value("zh-Hans")}), "你好"},
        {Value(Foundation::Array{Value("de"), Value("zh-Hans-CN")}), "你好"},  // first with a folder, by its base
        {Value(Foundation::Array{Value("de")}), "Bonjour"},                    // then the device's
        {Value("zh-Hans"), "Bonjour"},                                         // not a list
    };
    // Each row either stores the setting or removes it, so no row inherits the previous row's
    // setting.
    for (const Row& row : rows) {
        if (row.setting) {
            ASSERT_TRUE(defaults->setObject("AppleLanguages", *row.setting));
        } else {
            defaults->removeObjectForKey("AppleLanguages");
        }
        // A bundle reads its tables once: a new one for each setting.
        EXPECT_EQ(Bundle::bundleWithPath(bundlePath)->localizedStringForKey("greet"), row.expected);
    }
    // Removes the key and restores the empty domain name. The final reset makes later tests start
    // from a fresh standard defaults.
    defaults->removeObjectForKey("AppleLanguages");
    Foundation::UserDefaults::setStandardDomainName("");
    Foundation::UserDefaults::resetStandardUserDefaults();
}

// The first lookup reads the en table. Rewriting the file afterwards leaves this bundle's answer
// unchanged, while a new bundle reads the new content.
TEST_F(BundleTest, StringTablesAreReadOnce) {
    writeTable("en", {{"greet", Value("Hello")}});
    auto bundle = Bundle::bundleWithPath(bundlePath);
    EXPECT_EQ(bundle->localizedStringForKey("greet"), "Hello");
    writeTable("en", {{"greet", Value("Changed")}});
    EXPECT_EQ(bundle->localizedStringForKey("greet"), "Hello");
    EXPECT_EQ(Bundle::bundleWithPath(bundlePath)->localizedStringForKey("greet"), "Changed");
}

// Expected search order: the bundle's top folder, or the given subfolder, then the preferred
// language's .lproj, then en. The extension may be given with or without its dot. lock.png sits
// only in Images, so without that subfolder it is not found.
TEST_F(BundleTest, PathForResourceLooksInTheBundleThenTheLanguageFolders) {
    ASSERT_TRUE(Files::writeAtomically(bundlePath + "/Main.storyboard", std::string_view("x")));
    ASSERT_TRUE(Files::createDirectories(bundlePath + "/Images"));
    ASSERT_TRUE(Files::writeAtomically(bundlePath + "/Images/lock.png", std::string_view("x")));
    writeTable("en", {}, PropertyList::Format::Xml, "Menu");
    writeTable("fr", {}, PropertyList::Format::Xml, "Menu");
    writeTable("en", {}, PropertyList::Format::Xml, "Help");
    setLanguages({"fr"});
    auto bundle = Bundle::bundleWithPath(bundlePath);
    EXPECT_EQ(bundle->pathForResource("Main", "storyboard"), bundlePath + "/Main.storyboard");
    EXPECT_EQ(bundle->pathForResource("lock", "png", "Images"), bundlePath + "/Images/lock.png");
    EXPECT_EQ(bundle->pathForResource("Menu", "strings"), bundlePath + "/fr.lproj/Menu.strings");
    EXPECT_EQ(bundle->pathForResource("Help", ".strings"), bundlePath + "/en.lproj/Help.strings");
    EXPECT_FALSE(bundle->pathForResource("Nothing", "png"));
    EXPECT_FALSE(bundle->pathForResource("lock", "png"));
}

// ---- Device facts ----------------------------------------------------------------------

class DeviceTest : public zvtest::DeviceRootTest {};

// Every field takes a non-default value and must survive both a dictionary round trip and the
// facts file. serialNumber is emptied to show that absence also survives.
TEST_F(DeviceTest, FactsSurviveTheDictionaryAndTheFile) {
    DeviceFacts facts;
    facts.foundationVersion = Device::kFoundationVersionIOS6;
    facts.idiom = Foundation::UserInterfaceIdiom::Pad;
    facts.platform = "iPad4,1";
    facts.screenWidth = 768;
    facts.screenHeight = 1024;
    facts.screenScale = 1;
    facts.preferredLanguages = {"zh-Hans", "en"};
    facts.serialNumber.reset();
    facts.wifiSSID = "home";
    facts.wifiReachable = true;
    facts.mailAccountConfigured = false;
    facts.socialAccounts = {"com.apple.social.sinaweibo", "com.apple.social.twitter"};

    auto check = [&](const DeviceFacts& got) {
        EXPECT_EQ(got.foundationVersion, facts.foundationVersion);
        EXPECT_EQ(got.idiom, facts.idiom);
        EXPECT_EQ(got.platform, facts.platform);
        EXPECT_EQ(got.screenWidth, facts.screenWidth);
        EXPECT_EQ(got.screenHeight, facts.screenHeight);
        EXPECT_EQ(got.screenScale, facts.screenScale);
        EXPECT_EQ(got.preferredLanguages, facts.preferredLanguages);
        EXPECT_EQ(got.serialNumber, facts.serialNumber);
        EXPECT_EQ(got.wifiSSID, facts.wifiSSID);
        EXPECT_EQ(got.wifiReachable, facts.wifiReachable);
        EXPECT_EQ(got.mailAccountConfigured, facts.mailAccountConfigured);
        EXPECT_EQ(got.socialAccounts, facts.socialAccounts);
    };
    check(DeviceFacts::fromDictionary(facts.toDictionary()));

    // With no file yet, loading fails and current() keeps its defaults. Saving alone does not
    // change current(); only the following load does.
    EXPECT_FALSE(Device::loadFromDeviceRoot());  // no file: the current facts stay
    EXPECT_EQ(Device::current().platform, DeviceFacts{}.platform);
    ASSERT_TRUE(Device::saveToDeviceRoot(facts));
    EXPECT_EQ(Device::current().platform, DeviceFacts{}.platform);
    ASSERT_TRUE(Device::loadFromDeviceRoot());
    check(Device::current());
}

// Every key holds the wrong type, and each field keeps its own default rather than the whole read
// failing. A string version, an unknown idiom name, an integer for a boolean and a single string
// for a list are all passed over.
TEST_F(DeviceTest, WrongTypesKeepTheDefaults) {
    const Dictionary dict{{"FoundationVersion", Value("1141.1")}, {"Idiom", Value("watch")},
                          {"Platform", Value(7)},                  {"ScreenWidth", Value(320)},
                          {"ScreenHeight", Value(true)},           {"PreferredLanguages", Value("en")},
                          {"SerialNumber", Value(5)},              {"WiFiSSID", Value(Foundation::Array{})},
                          {"WiFiReachable", Value(1)},             {"MailAccountConfigured", Value("no")},
                          {"SocialAccounts", Value("com.apple.social.twitter")}};
    const DeviceFacts facts = DeviceFacts::fromDictionary(dict);
    const DeviceFacts defaults;
    EXPECT_EQ(facts.foundationVersion, defaults.foundationVersion);
    EXPECT_EQ(facts.idiom, defaults.idiom);
    EXPECT_EQ(facts.platform, defaults.platform);
    EXPECT_EQ(facts.screenWidth, 320);  // an integer is a fine number
    EXPECT_EQ(facts.screenHeight, defaults.screenHeight);
    EXPECT_EQ(facts.preferredLanguages, defaults.preferredLanguages);
    EXPECT_EQ(facts.serialNumber, defaults.serialNumber);
    EXPECT_EQ(facts.wifiSSID, defaults.wifiSSID);
    EXPECT_EQ(facts.wifiReachable, defaults.wifiReachable);
    // The string "no" is ignored, and the test expects this field to be true afterwards.
    EXPECT_TRUE(facts.mailAccountConfigured);
    EXPECT_TRUE(facts.socialAccounts.empty());

    // A corrupt facts file is refused and changes nothing.
    ASSERT_TRUE(Files::createDirectories(Files::deletingLastPathComponent(Foundation::Paths::deviceFactsPath())));
    ASSERT_TRUE(Files::writeAtomically(Foundation::Paths::deviceFactsPath(), std::string_view("junk")));
    EXPECT_FALSE(Device::loadFromDeviceRoot());
    EXPECT_EQ(Device::current().platform, defaults.platform);
}

// A text the app's channel cannot carry (not UTF-8), or one past a sensible size, is
// left out as if it were missing, one log line each; a list keeps its other entries.
TEST_F(DeviceTest, TextsThatAreNotUTF8OrTooLongAreLeftOutAndTheRestIsKept) {
    // This is not valid UTF-8. The log shows the bad byte escaped, which the check on SerialNumber
    // below expects.
    const std::string notText = "F17\xe9";
    // 1024 bytes are kept and 1025 are left out, so the size bound sits at 1024 bytes inclusive.
    const std::string longest(1024, 'x');
    const std::string tooLong(1025, 'x');
    // The log counts entries from 1: entry 2 is notText and entry 3 is the 1 << 20 = 1048576-byte
    // string. Entries 1, 4 and 5 are kept in order.
    Foundation::Array social{Value("com.apple.social.twitter"), Value(notText), Value(std::string(1u << 20, 'a')),
                             Value("com.apple.social.facebook"), Value(longest)};
    Foundation::Array languages;
    // 70 languages are given; only the first 64, l0 to l63, are kept, and the log reports the 6
    // past them.
    for (int i = 0; i < 70; ++i) languages.push_back(Value("l" + std::to_string(i)));
    const Dictionary dict{{"Platform", Value(tooLong)},        {"SerialNumber", Value(notText)},
                          {"WiFiSSID", Value("caf\xc3")},     {"ScreenWidth", Value(320)},
                          {"SocialAccounts", Value(social)},  {"PreferredLanguages", Value(languages)}};
    // The capture stays open to the end of the test and gathers every line fromDictionary logs.
    LogCapture log;
    const DeviceFacts facts = DeviceFacts::fromDictionary(dict);
    const DeviceFacts defaults;
    EXPECT_EQ(facts.platform, defaults.platform);
    EXPECT_EQ(facts.serialNumber, defaults.serialNumber);
    EXPECT_EQ(facts.wifiSSID, defaults.wifiSSID);
    EXPECT_EQ(facts.screenWidth, 320);
    EXPECT_EQ(facts.socialAccounts,
              (std::vector<std::string>{"com.apple.social.twitter", "com.apple.social.facebook", longest}));
    ASSERT_EQ(facts.preferredLanguages.size(), 64u);
    EXPECT_EQ(facts.preferredLanguages.front(), "l0");
    EXPECT_EQ(facts.preferredLanguages.back(), "l63");

    EXPECT_TRUE(log.containsAll({"\"Platform\"", "1025 bytes", "left out"}));
    EXPECT_TRUE(log.containsAll({"\"SerialNumber\"", "not UTF-8", "F17\\xe9", "left out"}));
    EXPECT_TRUE(log.containsAll({"\"WiFiSSID\"", "not UTF-8", "left out"}));
    EXPECT_TRUE(log.containsAll({"\"SocialAccounts\"", "entry 2", "not UTF-8"}));
    EXPECT_TRUE(log.containsAll({"\"SocialAccounts\"", "entry 3", "1048576 bytes"}));
    EXPECT_TRUE(log.containsAll({"\"PreferredLanguages\"", "70 entries", "6 past the first 64"}));

    // What is kept can always be handed on: the whole facts are text a property list holds.
    std::string reason;
    // After the bad texts are dropped, toDictionary must yield a property list that can be
    // serialized; reason says why if it cannot.
    EXPECT_TRUE(PropertyList::isSerializable(Value(facts.toDictionary()), &reason)) << reason;
}

// A reference taken before setCurrent still reads the old platform. Replacing the facts therefore
// does not overwrite the old object in place.
TEST_F(DeviceTest, CurrentFactsStayValidWhileReplaced) {
    const DeviceFacts& before = Device::current();
    DeviceFacts next;
    next.platform = "iPhone5,1";
    Device::setCurrent(next);
    EXPECT_EQ(before.platform, DeviceFacts{}.platform);  // the old reference still reads
    EXPECT_EQ(Device::current().platform, "iPhone5,1");
}

// The recorder is process-wide, so it is cleared first to drop records left by other tests.
// records(kind) keeps only that kind, in the order recorded, and records() returns all of them.
TEST(Recorder, KeepsRecordsInOrderByKind) {
    Foundation::Recorder::clear();
    Foundation::Recorder::record("vibrate");
    Foundation::Recorder::record("openURL", "https://example.com");
    Foundation::Recorder::record("vibrate", "again");
    auto vibrations = Foundation::Recorder::records("vibrate");
    ASSERT_EQ(vibrations.size(), 2u);
    EXPECT_EQ(vibrations[1].detail, "again");
    EXPECT_EQ(Foundation::Recorder::records().size(), 3u);
    Foundation::Recorder::clear();
    EXPECT_TRUE(Foundation::Recorder::records().empty());
}

}  // namespace

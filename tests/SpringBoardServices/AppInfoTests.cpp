// QVAppInfo: pinyin sort keys, section letters, the picker's order, icon and thumbnail;
// the clean-up of uninstalled apps from the locked-apps list, which asks the services
// which apps are installed.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "Foundation/HandMadeBinaryList.h"
#include "Platform/Foundation/Bundle.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVLockedAppsFile.h"
#include "ProductCommon/QVPinyin.h"
#include "SpringBoardServices/AppsFixture.h"
#include "support/FileModes.h"
#include "Zenvarin/QVAppHost.h"
#include "Zenvarin/QVAppInfo.h"

namespace {

using Foundation::Dictionary;
using Foundation::Value;

// One row of the table: a display name, the sort key it must give, and the section letter that key
// must give.
struct KeyCase {
    const char* name;
    const char* key;
    const char* flag;
};

// Readings are ICU's ("乐" reads "lè" there).
const KeyCase kKeyCases[] = {
    {"", "#", "#"},
    {"1Password", "#1password", "#"},
    {" Notes", "# notes", "#"},
    {"@Home", "#@home", "#"},
    {"QQ音乐", "qqyin le", "Q"},             // Latin runs into the syllable; no trailing blank
    {"音乐App", "yin le app", "Y"},          // syllable, blank, then the letters
    {"微信", "wei xin", "W"},
    {"WeChat微信", "wechatwei xin", "W"},
    {"音 乐", "yin  le", "Y"},               // the name's own blank is copied too
    {"绿", "lv", "L"},                       // ü written v, tone removed
    {"略", "lve", "L"},
    {"女子", "nv zi", "N"},
    {"Éclair", "éclair", "É"},
    {"E\u0301clair", "e\u0301clair", "E"},   // decomposed: first unit "e"
    {"\u0301mark", "\u0301mark", "\u0301"},  // marks count as letters
    {"Ärzte", "ärzte", "Ä"},
    {"ひらがな", "ひらがな", "ひ"},
    {"한국", "한국", "한"},
    {"ZOOM", "zoom", "Z"},
    {"\U00020000x", "#\U00020000x", "#"},    // outside one UTF-16 unit: copied, not a letter
};

// The section letter is taken from the expected key, not from the computed one, so a wrong key
// fails only the first check and does not also hide a wrong letter; an empty key falls back to
// "#", like the empty name's key.
TEST(PinyinSortKey, Table) {
    for (const auto& c : kKeyCases) {
        EXPECT_EQ(QVPinyin::sortKeyForName(c.name), c.key) << c.name;
        EXPECT_EQ(QVPinyin::sectionLetterForSortKey(c.key), c.flag) << c.name;
    }
    EXPECT_EQ(QVPinyin::sectionLetterForSortKey(""), "#");
}

// Clears the syllable cache first, then has four threads run 20 rounds each over the same table.
// Any wrong key from a half-filled or shared cache adds to the atomic count, which must end at
// zero.
TEST(PinyinSortKey, SameKeysFromManyThreadsAndAfterClearingTheCache) {
    QVPinyin::clearSyllableCache();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                for (const auto& c : kKeyCases) {
                    if (QVPinyin::sortKeyForName(c.name) != c.key) ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Uses the installed-apps fixture for its writeApp, appPath, writeFile, pngOf and setScale
// helpers.
class AppInfo : public zvtest::InstalledAppsTest {};

// The key and letter are fixed when the app is created from its name: renaming to "Zoom" leaves
// "yin le" and "Y". Only the explicit setters change them, even to empty.
TEST_F(AppInfo, KeyAndFlagAreComputedOnceAndKept) {
    auto app = QVAppInfo::create("com.example.music", "音乐");
    EXPECT_EQ(app->identifier(), "com.example.music");
    EXPECT_EQ(app->nameFlag(), "Y");
    EXPECT_EQ(app->alphabetName(), "yin le");
    app->setName("Zoom");
    EXPECT_EQ(app->alphabetName(), "yin le");
    EXPECT_EQ(app->nameFlag(), "Y");
    app->setAlphabetName("");
    app->setNameFlag("Q");
    EXPECT_EQ(app->alphabetName(), "");
    EXPECT_EQ(app->nameFlag(), "Q");
}

// The order follows plain code-point order of the keys: "# notes" before "#1password" (blank 0x20
// < '1' 0x31), then apple, bank, lv, wei xin, yin le app, zoom, and "éclair" last because U+00E9
// sorts above every ASCII letter. Keys are lower-cased, so "apple" still comes before "Bank".
TEST_F(AppInfo, PickerOrderIsPlainUnicodeOrderOfKeys) {
    const char* names[] = {"Zoom", "微信", "1Password", "Éclair", "音乐App", "apple", "绿", " Notes", "Bank"};
    std::vector<std::shared_ptr<QVAppInfo>> apps;
    for (const char* name : names) apps.push_back(QVAppInfo::create(std::string("id.") + name, name));
    std::sort(apps.begin(), apps.end(), QVAppInfo::alphabeticallyBefore);
    std::vector<std::string> order;
    for (const auto& app : apps) order.push_back(app->name());
    EXPECT_EQ(order, (std::vector<std::string>{" Notes", "1Password", "apple", "Bank", "绿", "微信", "音乐App", "Zoom",
                                               "Éclair"}));
}

// With no Icon.png the first call gives null, and that miss is not kept: once the file is written,
// the next call loads the 20×10 image. After the file is deleted the same pointer comes back, so a
// loaded icon is kept.
TEST_F(AppInfo, IconIsLoadedWhenThereIsOneAndKept) {
    writeApp("Music.app", Dictionary{{"CFBundleIdentifier", Value("com.example.music")},
                                     {"CFBundleDisplayName", Value("Music")}});
    auto app = QVAppInfo::create("com.example.music", "Music");
    EXPECT_EQ(app->iconImage(), nullptr);
    writeFile(appPath("Music.app") + "/Icon.png", pngOf(20, 10, {0, 1, 0, 1}));
    auto icon = app->iconImage();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width(), 20);
    EXPECT_EQ(icon->height(), 10);
    std::filesystem::remove(appPath("Music.app") + "/Icon.png");
    EXPECT_EQ(app->iconImage(), icon);
}

// Each scale gets a fresh app made after setScale, so no thumbnail from an earlier scale is
// reused. The side is 35 points times the scale: 1→35, 2→70, 3→105.
TEST_F(AppInfo, ThumbnailIs35PointsAtTheScreenScale) {
    writeApp("Music.app", Dictionary{{"CFBundleIdentifier", Value("com.example.music")},
                                     {"CFBundleDisplayName", Value("Music")}});
    writeFile(appPath("Music.app") + "/Icon.png", pngOf(120, 60, {1, 0, 0, 1}));
    const std::pair<double, int> scales[] = {{1, 35}, {2, 70}, {3, 105}};
    for (const auto& [scale, side] : scales) {
        setScale(scale);
        auto thumbnail = QVAppInfo::create("com.example.music", "Music")->thumbnailIconImage();
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->width(), side);
        EXPECT_EQ(thumbnail->height(), side);
        EXPECT_DOUBLE_EQ(thumbnail->scale(), scale);
        // The icon fills the whole square (stretched), edges included.
        for (auto [x, y] : {std::pair{0, 0}, {side - 1, side - 1}, {side / 2, side / 2}, {0, side - 1}}) {
            // The 120×60 icon is stretched, not fitted, so even the corners carry its colour
            // {1,0,0,1}, read back as 0xffff0000.
            EXPECT_EQ(thumbnail->pixel(x, y), 0xffff0000u) << scale << " at " << x << "," << y;
        }
    }
}

// No bundle exists for this identifier, yet a 70×70 thumbnail (35 points at scale 2) is still
// made. Every pixel's top byte, checked with >> 24, is zero, and the second call returns the same
// object.
TEST_F(AppInfo, ThumbnailWithoutIconIsTransparentAndKept) {
    setScale(2);
    auto app = QVAppInfo::create("com.example.missing", "Missing");
    auto thumbnail = app->thumbnailIconImage();
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->width(), 70);
    EXPECT_EQ(thumbnail->height(), 70);
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 70; ++x) ASSERT_EQ(thumbnail->pixel(x, y) >> 24, 0u) << x << "," << y;
    }
    EXPECT_EQ(app->thumbnailIconImage(), thumbnail);
}

// The clean-up removes only apps whose bundle is gone: an installed app keeps its lock
// whatever its name files hold and whatever the device's language, and nothing is
// removed while the Applications folder is missing or cannot be read.
class LockedAppsCleanUp : public zvtest::InstalledAppsTest {
protected:
    using List = std::vector<std::string>;

    // Puts the resource Configuration.plist and Info.plist into the settings app bundle and makes
    // it the main bundle. It then resets the configuration and the locked-apps password, so each
    // test reads them afresh from those files.
    void SetUp() override {
        InstalledAppsTest::SetUp();
        const std::filesystem::path bundle = Foundation::Paths::settingsAppBundlePath();
        std::filesystem::create_directories(bundle);
        std::filesystem::copy_file(std::filesystem::path(ZV_RESOURCES_DIR) / "Configuration.plist",
                                   bundle / "Configuration.plist");
        std::filesystem::copy_file(std::filesystem::path(ZV_RESOURCES_DIR) / "Info.plist", bundle / "Info.plist");
        Foundation::Bundle::setMainBundle(Foundation::Bundle::bundleWithPath(bundle.string()));
        QVConfiguration::reset();
        QVLockedAppsFile::resetLockedAppsPassword();
        std::filesystem::create_directories(Foundation::Paths::preferencesDirectory());
    }

    // Clears the main bundle before the base teardown, so no later test is left pointing at this
    // test's bundle.
    void TearDown() override {
        Foundation::Bundle::setMainBundle(nullptr);
        InstalledAppsTest::TearDown();
    }

    // An app whose Info.plist and en.lproj/InfoPlist.strings hold these strings.
    static void writeRawApp(const std::string& folder, std::vector<std::pair<std::string, std::string>> info,
                            const std::vector<std::pair<std::string, std::string>>& strings) {
        // Creates the bundle with an empty dictionary, then overwrites Info.plist with hand-made
        // bytes. This lets strings that are not valid UTF-8, such as "\xe4", reach the file as
        // given.
        writeApp(folder, Dictionary{});
        writeFile(appPath(folder) + "/Info.plist", handmade::stringDictionary(info));
        ASSERT_TRUE(Foundation::Files::createDirectories(appPath(folder) + "/en.lproj"));
        writeFile(appPath(folder) + "/en.lproj/InfoPlist.strings", handmade::stringDictionary(strings));
    }

    // Reads back the locked-app identifiers as saved; the value is optional, and the tests compare
    // it with the exact list.
    static std::optional<List> stored() { return QVAppHost::lockedAppIdentifiers(); }
};

// Runs with Chinese as the only language, to show that the device's language does not decide which
// installed apps keep their lock.
TEST_F(LockedAppsCleanUp, RemovesOnlyAppsWhoseBundleIsGone) {
    setLanguages({"zh-Hans"});
    const std::string tooLong(2000, 'n');
    writeRawApp("Diary.app", {{"CFBundleIdentifier", "com.example.diary"}, {"CFBundleDevelopmentRegion", "English"}},
                {{"CFBundleDisplayName", "Diary"}});
    writeRawApp("Latin.app", {{"CFBundleIdentifier", "com.example.latin"}, {"CFBundleName", "WeCh\xe4t"}},
                {{"CFBundleDisplayName", "WeCh\xe4t"}});
    writeRawApp("Empty.app", {{"CFBundleIdentifier", "com.example.empty"}, {"CFBundleDisplayName", ""}},
                {{"CFBundleDisplayName", ""}, {"CFBundleName", ""}});
    writeRawApp("Long.app", {{"CFBundleIdentifier", "com.example.long"}, {"CFBundleDisplayName", tooLong}},
                {{"CFBundleName", tooLong}});
    const List locked = {"com.example.diary", "com.example.gone", "com.example.latin", "com.example.empty",
                         "com.example.long", "com.example.gone"};
    // The list names com.example.gone twice, to check that both copies go in one clean-up.
    ASSERT_TRUE(QVLockedAppsFile::saveLockedAppsArrayToFile(locked, *QVLockedAppsFile::lockedAppsPassword()));

    // No Applications folder, then a file in its place: nothing is known to be gone.
    const std::string applications = Foundation::Paths::applicationsDirectory();
    // Moves the folder aside. The first case leaves it missing; the second puts a one-byte file at
    // its path. In both, the clean-up fails, keeps the list as saved, and logs no removal.
    std::filesystem::rename(applications, applications + ".away");
    const std::function<void()> unreadable[] = {
        [] {},
        [&] { writeFile(applications, Foundation::Data{'x'}); },
    };
    for (const auto& makeUnreadable : unreadable) {
        makeUnreadable();
        zvtest::LogCapture log;
        EXPECT_FALSE(QVAppHost::clearUninstalledAppsFromLockList());
        EXPECT_EQ(stored(), locked);
        EXPECT_TRUE(log.contains("Keeping every app in the locked app list: the installed apps cannot be listed"));
        EXPECT_FALSE(log.contains("does not exist"));
    }
    std::filesystem::remove(applications);
    std::filesystem::rename(applications + ".away", applications);

    zvtest::LogCapture log;
    // Both copies of com.example.gone are removed, yet the removal is logged once. The other
    // entries keep their saved order.
    EXPECT_TRUE(QVAppHost::clearUninstalledAppsFromLockList());
    EXPECT_EQ(stored(), (List{"com.example.diary", "com.example.latin", "com.example.empty", "com.example.long"}));
    EXPECT_EQ(log.count("App com.example.gone does not exist, remove it from locked app list."), 1u);
    // The grid shows each under the name the services give.
    auto apps = QVAppHost::lockedApps();
    ASSERT_TRUE(apps);
    List names;
    for (const auto& app : *apps) names.push_back(app->name());
    // The byte "\xe4" becomes U+FFFD. The empty name falls back to "Empty", the folder's name
    // without ".app". The 2000-byte name is cut to 1024 bytes.
    EXPECT_EQ(names, (List{"Diary", "WeCh\uFFFDt", "Empty", std::string(1024, 'n')}));
}

// While a bundle's Info.plist cannot be read (as while the app is being updated), any
// locked app may be in it: the clean-up removes nothing, and says which folder; once
// every bundle reads again, an app whose bundle is really gone is removed.
TEST_F(LockedAppsCleanUp, RemovesNothingWhileABundleCannotBeRead) {
    namespace fs = std::filesystem;
    // Info.plist is moved out of the bundle, and its good bytes are kept so the cases below can
    // rebuild broken or whole copies.
    writeApp("WeChat.app", Dictionary{{"CFBundleIdentifier", Value("com.tencent.xin")},
                                      {"CFBundleDisplayName", Value("WeChat")}});
    const std::string info = appPath("WeChat.app") + "/Info.plist";
    const std::string aside = appPath("WeChat.app") + "/../Info.plist.aside";
    fs::rename(info, aside);
    const Foundation::Data good = *Foundation::Files::readFile(aside);
    const List locked = {"com.tencent.xin", "com.example.gone"};

    auto put = [&](std::string_view bytes) {
        writeFile(info, Foundation::Data(bytes.begin(), bytes.end()));
    };
    // 600 nested arrays, deeper than the reader accepts.
    std::string deep = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 600; ++i) deep += "<array>";
    for (int i = 0; i < 600; ++i) deep += "</array>";
    deep += "</plist>";
    // One unreadable state: a trace name, a step that puts Info.plist into that state, and whether
    // mode bits must be made to bind for it.
    struct Case {
        const char* state;
        std::function<void()> make;
        bool modesBind;   // the file's mode alone keeps it from being read
    };
    // The size case writes (8 << 20) + 1 = 8,388,609 blanks, one byte past 8 MiB.
    const Case cases[] = {
        {"missing", [] {}, false},
        {"cut short", [&] { writeFile(info, Foundation::Data(good.begin(), good.begin() + good.size() / 2)); }, false},
        {"not a property list", [&] { put("this is no property list"); }, false},
        {"past the size bound", [&] { put(std::string((8u << 20) + 1, ' ')); }, false},
        {"past the depth bound", [&] { put(deep); }, false},
        {"a folder", [&] { fs::create_directory(info); }, false},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(info.c_str(), 0600), 0); }, false},
        {"not readable by the user", [&] { writeFile(info, good); fs::permissions(info, fs::perms::none); }, true},
        {"no dictionary", [&] { put("<plist><array><string>com.tencent.xin</string></array></plist>"); }, false},
        {"no identifier", [&] { put("<plist><dict><key>CFBundleName</key><string>WeChat</string></dict></plist>"); },
         false},
    };
    // Each case saves the full list again first, so a removal made by an earlier case cannot carry
    // over into this one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        ASSERT_TRUE(QVLockedAppsFile::saveLockedAppsArrayToFile(locked, *QVLockedAppsFile::lockedAppsPassword()));
        c.make();
        zvtest::LogCapture log;
        {
            // The binding lives only around the one call, and only in the permissions case, where
            // the none mode is what makes the file unreadable.
            std::optional<zvtest::FileModesBindThisThread> binding;
            if (c.modesBind) binding.emplace();
            EXPECT_FALSE(QVAppHost::clearUninstalledAppsFromLockList());
        }
        // The list is unchanged, and the log names the WeChat folder as the one that cannot be
        // told apart.
        EXPECT_EQ(stored(), locked);
        EXPECT_TRUE(log.contains("Keeping every app in the locked app list: the installed apps cannot all be told "
                                 "apart: " + appPath("WeChat.app") + ": its Info.plist"));
        EXPECT_FALSE(log.contains("does not exist"));
        // remove_all also clears the folder case, not just the plain file and the FIFO.
        fs::remove_all(info);
    }

    // Two at once: both counted, the first named.
    writeApp("Other.app", Dictionary{});
    // Other.app now lacks an Info.plist while WeChat's is still gone. The log names Other.app and
    // counts the second folder as "1 more".
    fs::remove(appPath("Other.app") + "/Info.plist");
    {
        zvtest::LogCapture log;
        EXPECT_FALSE(QVAppHost::clearUninstalledAppsFromLockList());
        EXPECT_TRUE(log.contains(appPath("Other.app") + ": its Info.plist cannot be read"));
        EXPECT_TRUE(log.contains("(and 1 more such folder(s))"));
    }
    // Removes Other.app so that only WeChat's Info.plist decides the last step.
    fs::remove_all(appPath("Other.app"));

    // Every bundle reads: only the app whose bundle is gone is removed.
    fs::rename(aside, info);
    zvtest::LogCapture log;
    // With every bundle readable again, the clean-up succeeds and removes only com.example.gone,
    // logging it once.
    EXPECT_TRUE(QVAppHost::clearUninstalledAppsFromLockList());
    EXPECT_EQ(stored(), List{"com.tencent.xin"});
    EXPECT_EQ(log.count("App com.example.gone does not exist, remove it from locked app list."), 1u);
}

}  // namespace

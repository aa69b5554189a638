// Installed apps: listing, localized names, icons, and noticing changes on disk.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "Foundation/HandMadeBinaryList.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "SpringBoardServices/AppsFixture.h"

namespace {

using Foundation::Dictionary;
using Foundation::Value;
using namespace SpringBoardServices;

// Identifiers of the four valid apps that SetUp installs. Zed.app also claims kNotes.
constexpr char kMusic[] = "com.example.music";
constexpr char kNotes[] = "com.example.notes";
constexpr char kBare[] = "com.example.bare";
constexpr char kNameless[] = "com.example.nameless";

// Every test of this fixture starts from the same Applications folder. The expected listing
// {kBare, kMusic, kNameless, kNotes} and the list size of 4 in the threaded test depend on exactly
// what SetUp writes.
class InstalledApps : public zvtest::InstalledAppsTest {
protected:
    void SetUp() override {
        InstalledAppsTest::SetUp();
        // In the "en" and "zh-Hans" languages the tables win over Info.plist. No case here expects
        // "Music Info", since even with "fr" preferred the expected name is the "en" table's.
        writeApp("Music.app",
                 Dictionary{{"CFBundleIdentifier", Value(kMusic)},
                            {"CFBundleDisplayName", Value("Music Info")},
                            {"CFBundleIconFile", Value("AppIcon")}},
                 {{"en", Dictionary{{"CFBundleDisplayName", Value("Music")}}},
                  {"zh-Hans", Dictionary{{"CFBundleDisplayName", Value("音乐")}}}});
        // CFBundleIconFile names "AppIcon" without an extension, and the icon test expects these
        // exact bytes back from AppIcon.png.
        musicIcon = pngOf(60, 60, {1, 0, 0, 1});
        writeFile(appPath("Music.app") + "/AppIcon.png", musicIcon);
        // Notes names no icon file, so its icon has to come from the default Icon.png.
        writeApp("Notes.app", Dictionary{{"CFBundleIdentifier", Value(kNotes)}, {"CFBundleDisplayName", Value("Notes")}});
        notesIcon = pngOf(30, 30, {0, 0, 1, 1});
        writeFile(appPath("Notes.app") + "/Icon.png", notesIcon);
        // Bare has only CFBundleName and no icon. It covers both the second name key and the case
        // of no icon at all.
        writeApp("Bare.app", Dictionary{{"CFBundleIdentifier", Value(kBare)}, {"CFBundleName", Value("Bare")}});
        // With no name keys at all, lookups are expected to fall back to the folder's name,
        // "Nameless".
        writeApp("Nameless.app", Dictionary{{"CFBundleIdentifier", Value(kNameless)}});
        // Not apps: no identifier, a damaged Info.plist, a wrongly typed identifier, a
        // folder without the suffix and a plain file with it.
        writeApp("NoId.app", Dictionary{{"CFBundleDisplayName", Value("No Id")}});
        // writeApp makes the folder first. Its Info.plist is then overwritten with four bytes that
        // are not a whole property list.
        writeApp("Broken.app", Dictionary{});
        writeFile(appPath("Broken.app") + "/Info.plist", Foundation::Data{'<', 'p', 'l', 'i'});
        writeApp("Typed.app", Dictionary{{"CFBundleIdentifier", Value(42)}});
        // A correct identifier in a folder without ".app" must still stay out of the listing.
        writeApp("Other", Dictionary{{"CFBundleIdentifier", Value("com.example.other")}});
        // A regular file where an app folder would be. The listing must skip it rather than fail.
        writeFile(appPath("File.app"), Foundation::Data{'x'});
        // Identifiers that would split a printed row: a newline, a tab, a C1 control, U+2028.
        writeApp("Newline.app", Dictionary{{"CFBundleIdentifier", Value("com.example.a\ncom.example.b")},
                                           {"CFBundleDisplayName", Value("Newline")}});
        writeApp("Tab.app", Dictionary{{"CFBundleIdentifier", Value("com.example.tab\tFake")}});
        writeApp("NextLine.app", Dictionary{{"CFBundleIdentifier", Value("com.example.\xC2\x85next")}});
        writeApp("Separator.app", Dictionary{{"CFBundleIdentifier", Value("com.example.\xE2\x80\xA8sep")}});
        // A second folder claiming Notes' identifier: the first folder keeps it.
        writeApp("Zed.app", Dictionary{{"CFBundleIdentifier", Value(kNotes)}, {"CFBundleDisplayName", Value("Zed")}});
    }

    // The icon bytes written in SetUp, kept so icon lookups can be compared byte for byte.
    Foundation::Data musicIcon, notesIcon;
};

// Of the many folders SetUp writes, only four count as apps. Zed.app sorts after Notes.app, so
// folder order decides which folder keeps kNotes.
TEST_F(InstalledApps, ListsAppFoldersWithIdentifiersInFolderOrder) {
    // The folder names and the identifiers sort alike here. The rename to Aa.app in
    // ChangesOnDiskAreSeenAtTheNextCall is what tells folder order apart from identifier order.
    auto ids = SBSCopyApplicationDisplayIdentifiers(false, false);
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::vector<std::string>{kBare, kMusic, kNameless, kNotes}));
    EXPECT_EQ(SBSCopyLocalizedApplicationNameForDisplayIdentifier(kNotes), "Notes");   // not "Zed"
    // Only the full list exists on the app side.
    EXPECT_FALSE(SBSCopyApplicationDisplayIdentifiers(true, false));
}

// A plain test with no fixture, calling the checker and the printer directly. Escaping shows \n,
// \t and \r as such and any other refused byte as lower-case \xNN. A multi-byte control character
// has each of its bytes escaped, and a valid identifier prints unchanged.
TEST(DisplayIdentifiers, ControlCharactersAreRefusedAndShownEscaped) {
    struct Case {
        std::string identifier;
        bool valid;
        const char* printable;
    };
    const Case cases[] = {
        {"com.example.music", true, "com.example.music"},
        {"com.例子.\xC3\xA9t\xC3\xA9", true, "com.例子.\xC3\xA9t\xC3\xA9"},   // letters beyond ASCII
        {"com.example.\xE2\x80\xA7", true, "com.example.\xE2\x80\xA7"},      // U+2027, beside the separators
        {"", false, ""},
        {"a\nb", false, "a\\nb"},
        {"a\tb\r", false, "a\\tb\\r"},
        {std::string("a\0b", 3), false, "a\\x00b"},
        {"a\x7F", false, "a\\x7f"},
        {"a\xC2\x85", false, "a\\xc2\\x85"},
        {"\xE2\x80\xA9z", false, "\\xe2\\x80\\xa9z"},
    };
    // The printable form labels a failing validity check, so the test's own output also stays on
    // one line.
    for (const auto& c : cases) {
        EXPECT_EQ(isValidDisplayIdentifier(c.identifier), c.valid) << c.printable;
        EXPECT_EQ(printableDisplayIdentifier(c.identifier), c.printable);
    }
}

// The reason a refusal shows tells the faults apart.
TEST(DisplayIdentifiers, FaultsAreToldApart) {
    // Three different kinds of malformed UTF-8 share one reason. "\xC2\x85" is well-formed UTF-8,
    // so it is reported as a control character instead. An empty identifier has its own reason.
    const std::pair<std::string, std::optional<std::string_view>> cases[] = {
        {"com.example.music", std::nullopt},
        {"", "it is empty"},
        {"com.example.caf\xe9", "it is not UTF-8 text"},          // Latin-1
        {"com.example.\xc3\x28", "it is not UTF-8 text"},        // a lead byte without its continuation
        {"com.example.\xed\xa0\x80", "it is not UTF-8 text"},    // a UTF-16 surrogate
        {"a\nb", "it holds a control character"},
        {"a\xC2\x85", "it holds a control character"},
    };
    // A valid identifier is exactly one with no fault.
    for (const auto& [identifier, fault] : cases) {
        EXPECT_EQ(displayIdentifierFault(identifier), fault) << identifier;
        EXPECT_EQ(isValidDisplayIdentifier(identifier), !fault) << identifier;
    }
}

// An installed app whose identifier is not UTF-8 is no app (logged); the others stay.
TEST_F(InstalledApps, AnIdentifierThatIsNotUTF8MakesNoApp) {
    // Made before the listing, which is the call expected to log Latin.app's refusal.
    zvtest::LogCapture log;
    // writeApp only makes the folder here. The hand-built Info.plist that replaces its file
    // carries the raw 0xe9 byte, which reaches the file unchanged.
    writeApp("Latin.app", Dictionary{});
    writeFile(appPath("Latin.app") + "/Info.plist",
              handmade::stringDictionary({{"CFBundleIdentifier", "com.example.caf\xe9"}, {"CFBundleName", "Cafe"}}));
    auto ids = SBSCopyApplicationDisplayIdentifiers(false, false);
    ASSERT_TRUE(ids);
    // The listing is the same as without Latin.app: only that app is dropped, and the list as a
    // whole still exists.
    EXPECT_EQ(*ids, (std::vector<std::string>{kBare, kMusic, kNameless, kNotes}));
    // The undecodable identifier cannot be looked up by name either.
    EXPECT_FALSE(SBSCopyLocalizedApplicationNameForDisplayIdentifier("com.example.caf\xe9"));
    // The warning names the folder and gives the same reason that displayIdentifierFault reports.
    EXPECT_TRUE(log.containsAll({"Latin.app is no app", "it is not UTF-8 text"}));
}

// A name that is not UTF-8 text or is over 1,024 bytes is not usable: the next source
// of the name is used, and one warning names the app, the file and the key.
TEST_F(InstalledApps, NamesNotUTF8OrTooLongGiveWayToTheNextName) {
    // Each case puts the bad name in the first source that has a name and a usable name in a later
    // one. The last two cases cover having no later source and a name of exactly the limit.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> info, strings;   // no strings: no en.lproj
        std::optional<std::string> name;
        std::vector<std::string> logged;   // empty: nothing skipped
    };
    // 1,024 bytes is the longest length kept. One more 'x' gives the 1025-byte case.
    const std::string longest(1024, 'x');
    const Case cases[] = {
        {"display name of Info.plist not UTF-8",
         {{"CFBundleDisplayName", "Caf\xe9"}, {"CFBundleName", "Cafe"}},
         {},
         "Cafe",
         {"Info.plist", "CFBundleDisplayName", "is not UTF-8 text"}},
        {"display name of InfoPlist.strings not UTF-8",
         {{"CFBundleDisplayName", "Info Name"}},
         {{"CFBundleDisplayName", "\xff\xfe"}},
         "Info Name",
         {"en.lproj/InfoPlist.strings", "CFBundleDisplayName", "is not UTF-8 text"}},
        {"bundle name of InfoPlist.strings not UTF-8",
         {{"CFBundleName", "Plain"}},
         {{"CFBundleName", "Kar\xc3\x28ten"}},
         "Plain",
         {"en.lproj/InfoPlist.strings", "CFBundleName", "is not UTF-8 text"}},
        {"display name of InfoPlist.strings too long",
         {{"CFBundleDisplayName", "Short"}},
         {{"CFBundleDisplayName", longest + "x"}},
         "Short",
         {"en.lproj/InfoPlist.strings", "CFBundleDisplayName", "1025 bytes long, more than 1024"}},
        // With no usable name, its shown form is the name (EveryInstalledAppHasAName).
        {"the only name not UTF-8", {{"CFBundleName", "Caf\xe9"}}, {}, "Caf\uFFFD", {"Info.plist", "CFBundleName"}},
        {"a name of 1024 bytes is kept", {{"CFBundleDisplayName", longest}}, {}, longest, {}},
    };
    // Only en.lproj tables are written, so "en" is the language whose tables are read.
    setLanguages({"en"});
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Apps from earlier cases stay installed, so each case gets its own folder and identifier,
        // for example Case3.app and com.example.case3.
        const std::string folder = "Case" + std::to_string(++n) + ".app";
        const std::string identifier = "com.example.case" + std::to_string(n);
        // writeApp makes the folder with a placeholder Info.plist. The hand-built one then
        // replaces it so that names can hold bytes that are not UTF-8, with the identifier added
        // last.
        writeApp(folder, Dictionary{});
        auto info = c.info;
        info.emplace_back("CFBundleIdentifier", identifier);
        writeFile(appPath(folder) + "/Info.plist", handmade::stringDictionary(info));
        if (!c.strings.empty()) {
            ASSERT_TRUE(Foundation::Files::createDirectories(appPath(folder) + "/en.lproj"));
            writeFile(appPath(folder) + "/en.lproj/InfoPlist.strings", handmade::stringDictionary(c.strings));
        }
        zvtest::LogCapture log;
        // The name is looked up twice but exactly one warning is expected, so the second lookup
        // must not warn again.
        EXPECT_EQ(SBSCopyLocalizedApplicationNameForDisplayIdentifier(identifier), c.name);
        EXPECT_EQ(SBSCopyLocalizedApplicationNameForDisplayIdentifier(identifier), c.name);
        std::vector<std::string> warnings;
        // A warning belongs to this case only if it holds "app <identifier>:". The colon keeps one
        // identifier from matching a longer one that begins with it.
        for (const auto& line : log.lines()) {
            if (line.find("app " + identifier + ":") != std::string::npos) warnings.push_back(line);
        }
        // One warning when a name was skipped, none otherwise. The message prints every matching
        // line.
        EXPECT_EQ(warnings.size(), c.logged.empty() ? 0u : 1u) << ::testing::PrintToString(warnings);
        if (warnings.empty()) continue;
        // The single warning must hold every expected part: the file, the key and the reason.
        for (const auto& part : c.logged) EXPECT_NE(warnings[0].find(part), std::string::npos) << warnings[0];
    }
}

// Every installed app has a name in every language, as on a phone: a legacy language
// name and its code find each other's localization, and an app without a usable name
// shows the shown form of its first name (U+FFFD for bytes that are not UTF-8, control
// characters escaped, cut at a character's end within 1,024 bytes), else its
// executable's name, else its folder's. Each fallback is one warning in escaped text.
TEST_F(InstalledApps, EveryInstalledAppHasAName) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string what;
        std::string folder;   // without ".app"
        Entries info;         // besides the identifier
        std::vector<std::pair<std::string, Entries>> strings;   // InfoPlist.strings by localization
        std::vector<std::string> languages;
        std::string name;
        const char* fallback;   // what the warning says the name is; null: no fallback
    };
    // Each straddling case adds a character that crosses 1,024 bytes: 1023 + 3 bytes for 音 and
    // 1022 + 4 bytes for U+1F600 are both 1026. The cut therefore leaves only the x's.
    const std::string x1022(1022, 'x'), x1023(1023, 'x');
    // In "Cut", 1022 + 3 = 1025 does not fit, so the name stops there even though "a" would fit at
    // 1023. In "Escaped", the newline counts as the two bytes of "\n": 1023 + 2 = 1025, so the
    // newline and everything after it are dropped. In "Ctl", 0xe9 becomes U+FFFD and the newline
    // is escaped.
    std::vector<Case> cases = {
        {"region English finds en.lproj", "Diary", {{"CFBundleDevelopmentRegion", "English"}},
         {{"en", {{"CFBundleDisplayName", "Diary"}}}}, {"zh-Hans"}, "Diary", nullptr},
        {"region Japanese finds ja.lproj", "Nikki",
         {{"CFBundleDevelopmentRegion", "Japanese"}, {"CFBundleName", "Info"}},
         {{"ja", {{"CFBundleDisplayName", "日記"}}}}, {"fr"}, "日記", nullptr},
        {"region de finds German.lproj", "Alt", {{"CFBundleDevelopmentRegion", "de"}},
         {{"German", {{"CFBundleDisplayName", "Tagebuch"}}}}, {"zh-Hans"}, "Tagebuch", nullptr},
        {"language en-GB finds English.lproj before the region's", "Old", {{"CFBundleDevelopmentRegion", "French"}},
         {{"English", {{"CFBundleDisplayName", "Old"}}}, {"fr", {{"CFBundleDisplayName", "Vieux"}}}}, {"en-GB"}, "Old",
         nullptr},
        {"every name not UTF-8: the first one's shown form", "WeChat",
         {{"CFBundleDisplayName", "Info\xff"}, {"CFBundleName", "Name\xff"}},
         {{"en", {{"CFBundleDisplayName", "WeCh\xe4t"}, {"CFBundleName", "Name\xfe"}}}}, {"zh-Hans"}, "WeCh\uFFFDt",
         "made from the CFBundleDisplayName of"},
        {"not UTF-8 with a control character", "Ctl", {{"CFBundleName", "a\xe9\nb"}}, {}, {"en"}, "a\uFFFD\\nb",
         "made from the CFBundleName of"},
        {"every name empty: the executable's", "Empty",
         {{"CFBundleDisplayName", ""}, {"CFBundleName", ""}, {"CFBundleExecutable", "EmptyExec"}},
         {{"en", {{"CFBundleDisplayName", ""}, {"CFBundleName", ""}}}}, {"en"}, "EmptyExec",
         "the name of its executable"},
        {"no names at all: the executable's, on one line", "Bin", {{"CFBundleExecutable", "Two\nLines"}}, {}, {"en"},
         "Two\\nLines", "the name of its executable"},
        {"no names, an executable not UTF-8: the folder's", "Caf\xe9\tTab", {{"CFBundleExecutable", "Exec\xff"}}, {},
         {"en"}, "Caf\uFFFD\\tTab", "the name of its folder"},
        {"no names, no executable: the folder's", "Plain", {}, {}, {"en"}, "Plain", "the name of its folder"},
        {"too long: cut at 1,024 bytes", "Long", {{"CFBundleDisplayName", std::string(5000, 'y')}}, {}, {"en"},
         std::string(1024, 'y'), "made from the CFBundleDisplayName of"},
        {"a character straddling the bound", "Wide", {{"CFBundleName", x1023 + "音"}}, {}, {"en"}, x1023,
         "made from the CFBundleName of"},
        {"a four-byte character straddling the bound", "Wider", {{"CFBundleName", x1022 + "\U0001F600"}}, {}, {"en"},
         x1022, "made from the CFBundleName of"},
        {"the name ends at the first character that does not fit, though a shorter one after it would", "Cut",
         {{"CFBundleName", x1022 + "音a"}}, {}, {"en"}, x1022, "made from the CFBundleName of"},
        {"a control character counts in the bound as escaped", "Escaped", {{"CFBundleName", x1023 + "\nyy"}}, {},
         {"en"}, x1023, "made from the CFBundleName of"},
    };
    // Every legacy language name and its code, each finding the other's localization:
    // the legacy name as the development region, the code as the preferred language.
    const std::pair<std::string, std::string> legacyNames[] = {
        {"English", "en"}, {"Japanese", "ja"}, {"French", "fr"}, {"German", "de"},
        {"Italian", "it"}, {"Spanish", "es"},  {"Dutch", "nl"},
    };
    // For each pair, one case sets the legacy name as the development region with a table named by
    // the code. The other sets the code as the preferred language with a table named by the legacy
    // name. zh-Hans on the other side matches no table present, and a failed match would show
    // CFBundleName "Info" instead of the expected name.
    for (const auto& [legacy, code] : legacyNames) {
        cases.push_back({"region " + legacy + " finds " + code + ".lproj", "Region" + legacy,
                         {{"CFBundleDevelopmentRegion", legacy}, {"CFBundleName", "Info"}},
                         {{code, {{"CFBundleDisplayName", code + " name"}}}}, {"zh-Hans"}, code + " name", nullptr});
        cases.push_back({"language " + code + " finds " + legacy + ".lproj", "Language" + legacy,
                         {{"CFBundleDevelopmentRegion", "zh-Hans"}, {"CFBundleName", "Info"}},
                         {{legacy, {{"CFBundleDisplayName", legacy + " name"}}}}, {code}, legacy + " name", nullptr});
    }
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Folder names differ across all cases, because every earlier case's app stays installed
        // next to this one.
        const std::string folder = c.folder + ".app";
        const std::string identifier = "com.example.named" + std::to_string(++n);
        writeApp(folder, Dictionary{});
        auto info = c.info;
        info.emplace_back("CFBundleIdentifier", identifier);
        writeFile(appPath(folder) + "/Info.plist", handmade::stringDictionary(info));
        for (const auto& [localization, entries] : c.strings) {
            const std::string lproj = appPath(folder) + "/" + localization + ".lproj";
            ASSERT_TRUE(Foundation::Files::createDirectories(lproj));
            writeFile(lproj + "/InfoPlist.strings", handmade::stringDictionary(entries));
        }
        // Set for each case, since the previous case's languages would otherwise still apply.
        setLanguages(c.languages);
        zvtest::LogCapture log;
        // Two lookups, yet the count of fallback warnings asked for below is still at most one.
        EXPECT_EQ(SBSCopyLocalizedApplicationNameForDisplayIdentifier(identifier), c.name);
        EXPECT_EQ(SBSCopyLocalizedApplicationNameForDisplayIdentifier(identifier), c.name);
        std::vector<std::string> fallbacks;
        for (const auto& line : log.lines()) {
            // Every log line naming this app must be valid UTF-8 without control characters, so
            // escaped names can never split a line.
            if (line.find(identifier) == std::string::npos) continue;
            EXPECT_TRUE(Foundation::isValidUTF8(line) && !Foundation::holdsControlCharacter(line)) << line;
            // Fallback warnings are the lines holding "app <identifier> has no".
            if (line.find("app " + identifier + " has no") != std::string::npos) fallbacks.push_back(line);
        }
        // An ASSERT, so fallbacks[0] is not read when the count is wrong.
        ASSERT_EQ(fallbacks.size(), c.fallback ? 1u : 0u) << ::testing::PrintToString(fallbacks);
        if (c.fallback) {
            EXPECT_NE(fallbacks[0].find(c.fallback), std::string::npos) << fallbacks[0];
        }
    }
}

// The new root has no Applications directory. The listing gives no list at all, not an empty one,
// and lookups find nothing.
TEST_F(InstalledApps, NoApplicationsFolderGivesNoList) {
    Foundation::Paths::setDeviceRoot(root + "/elsewhere");
    EXPECT_FALSE(SBSCopyApplicationDisplayIdentifiers(false, false));
    EXPECT_FALSE(SBSCopyLocalizedApplicationNameForDisplayIdentifier(kMusic));
}

TEST_F(InstalledApps, NamesFollowThePreferredLanguage) {
    struct Case {
        std::vector<std::string> languages;
        const char* identifier;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {{"en"}, kMusic, "Music"},
        {{"zh-Hans"}, kMusic, "音乐"},
        {{"zh-Hans-CN", "en"}, kMusic, "音乐"},        // trailing subtags dropped
        {{"fr", "zh-Hans"}, kMusic, "音乐"},           // first language the app has
        {{"fr"}, kMusic, "Music"},                     // development region "en"
        {{"zh-Hans"}, kNotes, "Notes"},                // no table: Info.plist
        {{"en"}, kBare, "Bare"},                       // CFBundleName
        {{"en"}, kNameless, "Nameless"},               // installed without names: its folder's
        {{"en"}, "com.example.missing", std::nullopt}, // not installed
        {{"en"}, "", std::nullopt},
    };
    // The first preferred language labels any failure.
    for (const auto& c : cases) {
        setLanguages(c.languages);
        EXPECT_EQ(SBSCopyLocalizedApplicationNameForDisplayIdentifier(c.identifier), c.name)
            << c.identifier << " in " << c.languages.front();
    }
}

// In "de" the table has no display name, and Info.plist has none either, so the table's
// CFBundleName "Karten" wins over Info.plist's "Maps". In "fr", "es" and "it" the table gives no
// usable name, and Info.plist's CFBundleName is used.
TEST_F(InstalledApps, LocalizedTableFallsBackKeyByKey) {
    // A table without a display name, or with a wrongly typed or empty one, gives way
    // to Info.plist.
    writeApp("Maps.app", Dictionary{{"CFBundleIdentifier", Value("com.example.maps")}, {"CFBundleName", Value("Maps")}},
             {{"de", Dictionary{{"CFBundleName", Value("Karten")}}},
              {"fr", Dictionary{{"CFBundleDisplayName", Value(7)}}},
              {"es", Dictionary{{"CFBundleDisplayName", Value("")}}}});
    // writeStrings makes it.lproj with a valid empty table. Its file is then replaced by three
    // bytes that do not parse.
    writeStrings("Maps.app", "it", Dictionary{});
    writeFile(appPath("Maps.app") + "/it.lproj/InfoPlist.strings", Foundation::Data{'b', 'a', 'd'});
    const std::pair<const char*, const char*> cases[] = {
        {"de", "Karten"}, {"fr", "Maps"}, {"es", "Maps"}, {"it", "Maps"}};
    for (const auto& [language, name] : cases) {
        setLanguages({language});
        EXPECT_EQ(SBSCopyLocalizedApplicationNameForDisplayIdentifier("com.example.maps"), name) << language;
    }
}

TEST_F(InstalledApps, IconDataComesFromTheNamedFileElseIconPng) {
    // The extensionless name "AppIcon" finds AppIcon.png.
    EXPECT_EQ(SBSCopyIconImagePNGDataForDisplayIdentifier(kMusic), musicIcon);
    EXPECT_EQ(SBSCopyIconImagePNGDataForDisplayIdentifier(kNotes), notesIcon);
    // Bare names no icon file and has no Icon.png, so there is no data.
    EXPECT_FALSE(SBSCopyIconImagePNGDataForDisplayIdentifier(kBare));
    EXPECT_FALSE(SBSCopyIconImagePNGDataForDisplayIdentifier("com.example.missing"));

    // A name leaving the bundle is ignored; a file that is no PNG gives nothing.
    writeApp("Sly.app", Dictionary{{"CFBundleIdentifier", Value("com.example.sly")},
                                   {"CFBundleIconFile", Value("../Music.app/AppIcon.png")}});
    // The name points outside Sly.app to Music's real icon, yet nothing is returned. No Icon.png
    // exists yet to fall back on.
    EXPECT_FALSE(SBSCopyIconImagePNGDataForDisplayIdentifier("com.example.sly"));
    // Bytes under the PNG name that are not a PNG give nothing.
    writeFile(appPath("Sly.app") + "/Icon.png", Foundation::Data{'G', 'I', 'F', '8'});
    EXPECT_FALSE(SBSCopyIconImagePNGDataForDisplayIdentifier("com.example.sly"));
    // With a real PNG in Icon.png, the ignored outside name no longer hides the default.
    writeFile(appPath("Sly.app") + "/Icon.png", notesIcon);
    EXPECT_EQ(SBSCopyIconImagePNGDataForDisplayIdentifier("com.example.sly"), notesIcon);
    // The bundle path is the app's folder itself, as appPath builds it.
    EXPECT_EQ(SBSCopyBundlePathForDisplayIdentifier("com.example.sly"), appPath("Sly.app"));
}

// Every call must read the disk again. A change made between calls shows up at the very next call.
TEST_F(InstalledApps, ChangesOnDiskAreSeenAtTheNextCall) {
    setLanguages({"en"});
    // These first calls run before any change, so anything they keep must not go stale in the
    // calls after.
    ASSERT_TRUE(SBSCopyApplicationDisplayIdentifiers(false, false));
    ASSERT_EQ(SBSCopyLocalizedApplicationNameForDisplayIdentifier(kMusic), "Music");

    writeApp("Alpha.app", Dictionary{{"CFBundleIdentifier", Value("com.example.alpha")},
                                     {"CFBundleDisplayName", Value("Alpha")}});
    writeStrings("Music.app", "en", Dictionary{{"CFBundleDisplayName", Value("Tunes")}});
    // Alpha.app sorts before every other folder and so leads the listing.
    EXPECT_EQ(SBSCopyApplicationDisplayIdentifiers(false, false)->front(), "com.example.alpha");
    EXPECT_EQ(SBSCopyLocalizedApplicationNameForDisplayIdentifier(kMusic), "Tunes");

    // An app taking over another identifier, and an uninstalled app.
    ASSERT_TRUE(SBSCopyLocalizedApplicationNameForDisplayIdentifier(kBare));
    ASSERT_FALSE(SBSCopyLocalizedApplicationNameForDisplayIdentifier("com.example.renamed"));
    // Rewriting Bare.app's Info.plist moves that app to a new identifier, and the old one is then
    // found no more.
    writeApp("Bare.app", Dictionary{{"CFBundleIdentifier", Value("com.example.renamed")},
                                    {"CFBundleName", Value("Renamed")}});
    EXPECT_EQ(SBSCopyLocalizedApplicationNameForDisplayIdentifier("com.example.renamed"), "Renamed");
    EXPECT_FALSE(SBSCopyLocalizedApplicationNameForDisplayIdentifier(kBare));
    // With Notes.app gone, Zed.app, the later claimant of kNotes, takes it over.
    std::filesystem::remove_all(appPath("Notes.app"));
    EXPECT_EQ(SBSCopyLocalizedApplicationNameForDisplayIdentifier(kNotes), "Zed");
    std::filesystem::remove_all(appPath("Zed.app"));
    EXPECT_FALSE(SBSCopyLocalizedApplicationNameForDisplayIdentifier(kNotes));

    // A new localization, a table edited in place, an app folder renamed.
    writeStrings("Music.app", "de", Dictionary{{"CFBundleDisplayName", Value("Musik")}});
    // The "de" table is written before "de" is chosen, so the new localization has to be found at
    // lookup time.
    setLanguages({"de"});
    EXPECT_EQ(SBSCopyLocalizedApplicationNameForDisplayIdentifier(kMusic), "Musik");
    {
        // The same file is rewritten in place with an XML plist. The change must be seen even
        // though its path is unchanged.
        std::ofstream table(appPath("Music.app") + "/de.lproj/InfoPlist.strings", std::ios::trunc);
        table << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                 "<key>CFBundleDisplayName</key><string>Klang</string></dict></plist>";
    }
    EXPECT_EQ(SBSCopyLocalizedApplicationNameForDisplayIdentifier(kMusic), "Klang");
    // Renaming Music.app to Aa.app puts it ahead of Alpha.app in the listing, and its bundle path
    // follows the new folder.
    std::filesystem::rename(appPath("Music.app"), appPath("Aa.app"));
    EXPECT_EQ(SBSCopyApplicationDisplayIdentifiers(false, false)->front(), kMusic);
    EXPECT_EQ(SBSCopyBundlePathForDisplayIdentifier(kMusic), appPath("Aa.app"));
}

// Four threads each make 50 name lookups and 50 listings at once. Any answer that differs from the
// single-threaded one is counted.
TEST_F(InstalledApps, ConcurrentLookupsAgree) {
    setLanguages({"zh-Hans"});
    std::vector<std::thread> threads;
    // Atomic because all four threads may add to it at the same time.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (SBSCopyLocalizedApplicationNameForDisplayIdentifier(kMusic) != "音乐") ++wrong;
                if (SBSCopyApplicationDisplayIdentifiers(false, false)->size() != 4) ++wrong;
            }
        });
    }
    // Every thread is joined before the count is read.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

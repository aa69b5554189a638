// zenvarin-device as a user runs it: a real process on a temporary device root.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/HandMadeBinaryList.h"
#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UTF8.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Outcome of one shell command. status stays -1 when popen fails or the shell did not exit
// normally. out holds everything the command wrote to the pipe.
struct Result {
    int status = -1;
    std::string out;
};

// Each test gets a fresh temporary device root from SetUp. The helpers run the built tool against
// that root through /bin/sh and read back what it printed.
class DeviceToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // makeTempDir signals failure with an empty path. The assertion stops the test before any
        // command runs with an empty --root.
        root = zvtest::makeTempDir("device");
        ASSERT_FALSE(root.empty());
    }
    void TearDown() override {
        std::error_code ec;
        // A failed test keeps its root on disk so the files can be inspected. Errors while
        // removing the root are swallowed through ec.
        if (!HasFailure()) fs::remove_all(root, ec);
    }

    // Standard error goes to /dev/null, so out holds standard output only. args reaches the shell
    // unquoted, so the tests quote their own words or build bytes with $(printf ...).
    Result run(const std::string& args) { return shell(tool() + " " + args + " 2>/dev/null"); }
    // The same with standard error in the output.
    Result runWithErrors(const std::string& args) { return shell(tool() + " " + args + " 2>&1"); }

    // Puts --root first, before the command. The root is wrapped in single quotes, which holds
    // only while the temporary path contains no single quote.
    std::string tool() const { return std::string(ZV_BINARY_DIR) + "/Device/zenvarin-device --root '" + root + "'"; }

    // popen runs the command through the shell. The loop reads its standard output to end of file
    // before pclose waits for the process, so the command has finished when the Result returns.
    static Result shell(const std::string& command) {
        Result r;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return r;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
        int raw = pclose(pipe);
        // pclose returns a raw wait status. A shell ended by a signal is reported as -1, not as a
        // signal number.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return r;
    }

    // Splits with getline on '\n'. A final line without a newline still counts, and a trailing
    // newline adds no empty line: "a\nb\n" and "a\nb" both give two lines.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    // Reads the whole file as one string. The accounts test uses it to compare the exact bytes
    // before and after a command.
    static std::string fileText(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Compares whole lines, so "LockType = 0" does not match a longer line such as "LockType =
    // 01".
    static bool hasLine(const std::string& text, const std::string& line) {
        for (const auto& l : lines(text)) {
            if (l == line) return true;
        }
        return false;
    }

    std::string root;
};

// The front answers help and usage errors without its commands library; a real command
// without the library fails with the reason, never silently. The front is copied
// alone into the device root's folder, where no library stands beside it.
TEST_F(DeviceToolTest, HelpAndUsageErrorsNeedNoCommandsLibrary) {
    const fs::path alone = fs::path(root) / "zenvarin-device";
    fs::copy_file(fs::path(ZV_BINARY_DIR) / "Device/zenvarin-device", alone);
    struct Case {
        std::string args;
        int status;
        std::string firstLine;
    };
    // Each case compares only the prefix of the first output line. Usage errors exit 2 and still
    // print usage, "help" succeeds although /nowhere does not exist, and the unknown command is
    // reported before init is considered. The one command that needs the library exits 1, and the
    // loader's reason after the colon is not compared.
    const Case cases[] = {
        {"--help", 0, "usage: zenvarin-device [--root DIR] COMMAND [ARGS...]"},
        {"--root /nowhere help", 0, "usage: zenvarin-device [--root DIR] COMMAND [ARGS...]"},
        {"", 2, "usage: zenvarin-device [--root DIR] COMMAND [ARGS...]"},
        {"--root", 2, "zenvarin-device: --root needs a folder"},
        {"--root=/nowhere bogus init", 2, "zenvarin-device: unknown command 'bogus'"},
        {"--root /nowhere settings", 1, "zenvarin-device: cannot load its commands: "},
    };
    for (const auto& c : cases) {
        // 2>&1 merges error messages into out. The copied binary's path is single-quoted for the
        // shell.
        const Result r = shell("'" + alone.string() + "' " + c.args + " 2>&1");
        EXPECT_EQ(r.status, c.status) << c.args;
        const auto all = lines(r.out);
        // An empty output would make all[0] out of range, so this assertion ends the case instead.
        ASSERT_FALSE(all.empty()) << c.args;
        // substr(0, n) with n past the end returns the whole line, so a line shorter than the
        // expected prefix fails the comparison rather than throwing.
        EXPECT_EQ(all[0].substr(0, c.firstLine.size()), c.firstLine) << c.args;
    }
}

// With the library beside it, --root in either form reaches the command, wherever it
// stands among the arguments.
TEST_F(DeviceToolTest, RootReachesTheCommandInEitherForm) {
    const std::string tool = std::string(ZV_BINARY_DIR) + "/Device/zenvarin-device";
    // Here --root comes after the command, unlike tool(), which puts it before. init must still
    // create the layout under the temporary root.
    ASSERT_EQ(shell(tool + " init --root '" + root + "' >/dev/null 2>&1").status, 0);
    EXPECT_TRUE(fs::is_directory(fs::path(root) / "var/mobile"));
    // The --root=DIR form, with the quotes inside the same shell word. The shell removes them
    // before the tool sees the argument.
    const Result r = shell(tool + " --root='" + root + "' defaults write com.halvendor.Zenvarin DelayLockSeconds -int 7 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    // run() uses the leading --root form, so the value written through one form is read back
    // through the other.
    EXPECT_TRUE(hasLine(run("settings").out, "DelayLockSeconds = 7"));
}

TEST_F(DeviceToolTest, InitLaysOutTheDevice) {
    ASSERT_EQ(run("init").status, 0);
    const fs::path r(root);
    EXPECT_TRUE(fs::is_directory(r / "Library/MobileSubstrate/DynamicLibraries"));
    for (const char* file : {"Info.plist", "Configuration.plist", "Icon.png", "en.lproj/Localizable.strings",
                             "zh-Hans.lproj/Localizable.strings"}) {
        EXPECT_TRUE(fs::is_regular_file(r / "Applications/Zenvarin.app" / file)) << file;
    }
    // Only the permission bits are compared. The temporary and run folders must be open to the
    // owner alone.
    struct stat st{};
    ASSERT_EQ(stat((r / "var/mobile/tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((r / "var/run").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::vector<std::string> identifiers;
    bool someChineseOnly = false;
    // Every folder in Applications except the tool's own app counts as a sample app.
    for (const auto& entry : fs::directory_iterator(r / "Applications")) {
        if (entry.path().filename() == "Zenvarin.app") continue;
        auto info = Foundation::PropertyList::readFile((entry.path() / "Info.plist").string());
        ASSERT_TRUE(info) << entry.path();
        identifiers.push_back(*info->find("CFBundleIdentifier")->stringValue());
        EXPECT_TRUE(fs::is_regular_file(entry.path() / "Icon.png"));
        EXPECT_TRUE(fs::is_regular_file(entry.path() / "zh-Hans.lproj/InfoPlist.strings"));
        const std::string name = *info->find("CFBundleDisplayName")->stringValue();
        // A display name whose last byte is 0x80 or above ends in a multibyte UTF-8 character. At
        // least one sample app must have such a name, which the test calls Chinese-only.
        if (static_cast<unsigned char>(name.back()) >= 0x80) someChineseOnly = true;
    }
    // init installs exactly six sample apps, and the photo library's identifier must be among
    // them.
    EXPECT_EQ(identifiers.size(), 6u);
    EXPECT_NE(std::find(identifiers.begin(), identifiers.end(), "com.apple.mobileslideshow"), identifiers.end());
    EXPECT_TRUE(someChineseOnly);
}

TEST_F(DeviceToolTest, SettingsPrintsEveryKeyWithItsDefault) {
    ASSERT_EQ(run("init").status, 0);
    Result r = run("settings");
    ASSERT_EQ(r.status, 0);
    // settings prints one line per known key, 28 in all. Keys with no default show "(none)".
    EXPECT_EQ(lines(r.out).size(), 28u) << r.out;
    for (const char* line : {"LockStatus = NO", "StatusBarIcon = YES", "DelayLockSeconds = 60", "LockType = 0",
                             "PreferLanguage = auto", "Passcode = (none)", "SafeWifiList = (none)",
                             "UserTrackId = (none)", "InstallTime = (none)", "LastBundleVersion = 0"}) {
        EXPECT_TRUE(hasLine(r.out, line)) << line << "\n" << r.out;
    }
}

TEST_F(DeviceToolTest, DefaultsWritesAreWhatTheSettingsStoreReads) {
    ASSERT_EQ(run("init").status, 0);
    const std::string d = "defaults write com.halvendor.Zenvarin ";
    ASSERT_EQ(run(d + "LockStatus -bool YES").status, 0);
    ASSERT_EQ(run(d + "DelayLockSeconds -int 120").status, 0);
    ASSERT_EQ(run(d + "AuthEmail -string me@example.com").status, 0);
    ASSERT_EQ(run(d + "SafeWifiList -array Home Office").status, 0);
    // defaults stores a value of the wrong type without complaint. The settings reader ignores it
    // and keeps the default YES, as checked below.
    ASSERT_EQ(run(d + "StatusBarIcon -string oops").status, 0);   // wrong type
    // An -int value that does not parse is refused, so nothing is stored and LockType stays at its
    // default 0.
    EXPECT_NE(run(d + "LockType -int many").status, 0);

    Result r = run("settings");
    for (const char* line : {"LockStatus = YES", "DelayLockSeconds = 120", "AuthEmail = me@example.com",
                             "SafeWifiList = [Home, Office]", "StatusBarIcon = YES", "LockType = 0"}) {
        EXPECT_TRUE(hasLine(r.out, line)) << line << "\n" << r.out;
    }

    // A single value prints on its own line, and the stored boolean prints as 1.
    EXPECT_EQ(run("defaults read com.halvendor.Zenvarin LockStatus").out, "1\n");
    EXPECT_EQ(run("defaults read com.halvendor.Zenvarin DelayLockSeconds").out, "120\n");
    Result all = run("defaults read com.halvendor.Zenvarin");
    // Reading the whole domain prints each entry indented as key = value;, with strings quoted.
    EXPECT_NE(all.out.find("    AuthEmail = \"me@example.com\";"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("    LockStatus = 1;"), std::string::npos) << all.out;

    ASSERT_EQ(run("defaults delete com.halvendor.Zenvarin DelayLockSeconds").status, 0);
    EXPECT_TRUE(hasLine(run("settings").out, "DelayLockSeconds = 60"));
    // Once the key is deleted, settings falls back to the default 60, and reading the key alone
    // fails with status 1.
    EXPECT_EQ(run("defaults read com.halvendor.Zenvarin DelayLockSeconds").status, 1);
    EXPECT_TRUE(hasLine(run("settings").out, "LockStatus = YES"));   // other keys kept

    // Re-running init keeps the user's settings.
    ASSERT_EQ(run("init").status, 0);
    EXPECT_TRUE(hasLine(run("settings").out, "LockStatus = YES"));

    // Deleting the whole domain returns every key to its default, so LockStatus reads NO again.
    ASSERT_EQ(run("defaults delete com.halvendor.Zenvarin").status, 0);
    EXPECT_TRUE(hasLine(run("settings").out, "LockStatus = NO"));
}

TEST_F(DeviceToolTest, LockedAppsChangeWhatThePickerOffers) {
    ASSERT_EQ(run("init").status, 0);
    Result apps = run("apps");
    ASSERT_EQ(apps.status, 0);
    // Each row is tab-separated: identifier, display name, a lower-case spelled form, and an index
    // letter. The tool's own app never appears in the list.
    EXPECT_EQ(lines(apps.out).size(), 6u) << apps.out;
    EXPECT_TRUE(hasLine(apps.out, "com.tencent.xin\tWeChat\twechat\tW")) << apps.out;
    EXPECT_TRUE(hasLine(apps.out, "com.alipay.iphoneclient\t支付宝\tzhi fu bao\tZ")) << apps.out;
    EXPECT_EQ(apps.out.find("com.halvendor.Zenvarin"), std::string::npos);

    // "(no list)" means no locked-apps file exists yet. reset brings this state back at the end of
    // the test.
    EXPECT_EQ(run("locked-apps list").out, "(no list)\n");
    ASSERT_EQ(run("locked-apps add com.tencent.xin com.apple.Maps").status, 0);
    // An identifier of an app that is not installed is refused with a nonzero status.
    EXPECT_NE(run("locked-apps add com.example.missing").status, 0);
    // list keeps the order in which apps were added and shows each identifier with its display
    // name.
    EXPECT_EQ(run("locked-apps list").out, "com.tencent.xin\tWeChat\ncom.apple.Maps\tMaps\n");
    EXPECT_TRUE(fs::is_regular_file(fs::path(root) / "var/mobile/Library/Preferences/com.halvendor.Zenvarin.LockedApps2.plist"));
    // Locked apps leave the picker: six sample apps minus the two locked gives four rows.
    EXPECT_EQ(lines(run("apps").out).size(), 4u);

    ASSERT_EQ(run("locked-apps remove com.apple.Maps").status, 0);
    EXPECT_EQ(run("locked-apps list").out, "com.tencent.xin\tWeChat\n");
    ASSERT_EQ(run("locked-apps reset").status, 0);
    EXPECT_EQ(run("locked-apps list").out, "(no list)\n");
}

// An app folder with this Info.plist under the device's Applications folder.
void installApp(const std::string& root, const std::string& folder, const std::string& identifier,
                const std::string& name) {
    // Writes a minimal Info.plist holding only the identifier and display name, with no icon or
    // localisations. ASSERT_TRUE in a void helper returns from this helper only, and the calling
    // test goes on.
    const fs::path app = fs::path(root) / "Applications" / (folder + ".app");
    fs::create_directories(app);
    const Foundation::Dictionary info{{"CFBundleIdentifier", Foundation::Value(identifier)},
                                      {"CFBundleDisplayName", Foundation::Value(name)}};
    ASSERT_TRUE(Foundation::PropertyList::writeFile((app / "Info.plist").string(), Foundation::Value(info)));
}

TEST_F(DeviceToolTest, ParallelAddsLoseNoApp) {
    ASSERT_EQ(run("init").status, 0);
    // 5 workers x 10 apps = 50 installed extras. Each extra gets a distinct identifier but the
    // same display name.
    constexpr int kWorkers = 5, kAppsEach = 10;
    for (int i = 0; i < kWorkers * kAppsEach; ++i) {
        installApp(root, "Extra" + std::to_string(i), "com.example.extra" + std::to_string(i), "Extra");
    }
    // Five processes at a time, each worker adding its ten apps one command at a time.
    std::string script;
    for (int w = 0; w < kWorkers; ++w) {
        script += "(for i in";
        for (int i = 0; i < kAppsEach; ++i) script += " " + std::to_string(w * kAppsEach + i);
        // The outer string leaves $i for each subshell to expand. Standard error is discarded, so
        // only the "failed N" echoes reach out; the test therefore also requires add to print
        // nothing on standard output when it succeeds.
        script += "; do " + tool() + " locked-apps add com.example.extra$i 2>/dev/null || echo \"failed $i\"; done) & ";
    }
    // wait lets popen's reader reach end of file only after all five background loops have
    // finished.
    script += "wait";
    Result added = shell(script);
    EXPECT_EQ(added.out, "");

    const auto stored = lines(run("locked-apps list").out);
    // Exactly 50 rows, with each identifier counted once. A lost concurrent update would drop a
    // row, and a repeated one would count 2.
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(kWorkers * kAppsEach));
    for (int i = 0; i < kWorkers * kAppsEach; ++i) {
        const std::string line = "com.example.extra" + std::to_string(i) + "\tExtra";
        EXPECT_EQ(std::count(stored.begin(), stored.end(), line), 1) << line;
    }
}

TEST_F(DeviceToolTest, AChangeThatCannotBeWrittenFails) {
    ASSERT_EQ(run("init").status, 0);
    const fs::path preferences = fs::path(root) / "var/mobile/Library/Preferences";
    const fs::path list = preferences / "com.halvendor.Zenvarin.LockedApps2.plist";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> undo;
        // Marks cases where only permission bits block the write. These are skipped when running
        // as euid 0, because root ignores those bits.
        bool rootIgnores;
    };
    const std::vector<Case> cases = {
        {"read-only folder", [&] { fs::permissions(preferences, fs::perms(0555)); },
         [&] { fs::permissions(preferences, fs::perms(0755)); }, true},
        {"a folder in the list's place", [&] { fs::create_directories(list); }, [&] { fs::remove(list); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootIgnores && ::geteuid() == 0) continue;
        c.arrange();
        Result added = runWithErrors("locked-apps add com.tencent.xin");
        // undo runs before the checks, so a failing EXPECT still leaves the folder usable for the
        // next case and for TearDown.
        c.undo();
        EXPECT_NE(added.status, 0);
        EXPECT_NE(added.out.find("could not be written"), std::string::npos) << added.out;
        EXPECT_NE(added.out.find("Cannot "), std::string::npos) << added.out;   // the store's own error line
        // A failed write leaves no list behind, not even an empty or partial one.
        EXPECT_EQ(run("locked-apps list").out, "(no list)\n");
    }

    // Nothing can be locked where the folder is a file: reset fails too.
    fs::remove_all(preferences);
    { std::ofstream(preferences) << "x"; }
    // Preferences is now a regular file, so the list's folder cannot exist. add fails, and reset
    // must fail with its delete message rather than succeed.
    EXPECT_NE(run("locked-apps add com.tencent.xin").status, 0);
    Result reset = runWithErrors("locked-apps reset");
    EXPECT_NE(reset.status, 0);
    EXPECT_NE(reset.out.find("could not be deleted"), std::string::npos) << reset.out;
}

TEST_F(DeviceToolTest, ControlCharactersCannotPrintFalseRows) {
    ASSERT_EQ(run("init").status, 0);
    // The identifier holds a newline and a tab and would print as an extra row if written raw.
    // Such an app is left out of apps altogether.
    installApp(root, "Forged", "com.example.forged\ncom.fake.row\tFake", "Forged");
    // A display name holding a tab and a newline is shown escaped as \t and \n, which keeps this
    // app on one row.
    installApp(root, "Tabby", "com.example.tabby", "Tab\tby\nZ");
    const std::string apps = run("apps").out;
    // Seven rows: the six sample apps plus Tabby, with the forged app absent.
    EXPECT_EQ(lines(apps).size(), 7u) << apps;   // the six sample apps and Tabby
    EXPECT_EQ(apps.find("com.fake.row"), std::string::npos) << apps;
    EXPECT_NE(apps.find("com.example.tabby\tTab\\tby\\nZ\t"), std::string::npos) << apps;

    // The argument itself holds a tab and a newline. add refuses it and repeats it escaped, on one
    // line.
    Result forged = runWithErrors("locked-apps add \"$(printf 'com.tencent.xin\\tWeChat\\ncom.fake.row')\"");
    EXPECT_NE(forged.status, 0);
    EXPECT_NE(forged.out.find("com.tencent.xin\\tWeChat\\ncom.fake.row"), std::string::npos) << forged.out;
    ASSERT_EQ(run("locked-apps add com.example.tabby").status, 0);
    // Locking the app with the odd name lists that name escaped in the same way.
    EXPECT_EQ(run("locked-apps list").out, "com.example.tabby\tTab\\tby\\nZ\n");
}

// An identifier that is not UTF-8 text is no identifier: add and remove refuse it
// before looking for the app, and the message tells that fault from a control
// character.
TEST_F(DeviceToolTest, IdentifiersThatAreNotUTF8AreRefusedWithTheReason) {
    ASSERT_EQ(run("init").status, 0);
    // The first three arguments end in bytes that do not form UTF-8. The fourth is valid text
    // ending in a tab and must get the control-character reason instead.
    const std::pair<std::string, std::string> cases[] = {
        {"locked-apps add \"$(printf 'com.tencent.xin\\351')\"", "is no app identifier: it is not UTF-8 text"},
        {"locked-apps add com.apple.Maps \"$(printf 'com.\\303\\050')\"", "is no app identifier: it is not UTF-8 text"},
        {"locked-apps remove \"$(printf 'com.tencent.xin\\351')\"", "is no app identifier: it is not UTF-8 text"},
        {"locked-apps add \"$(printf 'com.tencent.xin\\t')\"", "is no app identifier: it holds a control character"},
    };
    for (const auto& [command, reason] : cases) {
        const Result refused = runWithErrors(command);
        // Status 1, with no "not installed" in the output, shows the text check runs before the
        // app lookup.
        EXPECT_EQ(refused.status, 1) << command;
        EXPECT_NE(refused.out.find(reason), std::string::npos) << command << "\n" << refused.out;
        EXPECT_EQ(refused.out.find("not installed"), std::string::npos) << refused.out;
    }
    // The valid identifier beside the refused one is added.
    EXPECT_EQ(run("locked-apps list").out, "com.apple.Maps\tMaps\n");
}

TEST_F(DeviceToolTest, DomainNamesCannotLeaveThePreferencesFolder) {
    // No init runs first; these refusals need no device layout. A domain containing ".." or "/" is
    // refused, so ../../evil cannot create var/evil.plist.
    EXPECT_NE(run("defaults write ../../evil Key -string x").status, 0);
    EXPECT_NE(run("defaults write a/b Key -string x").status, 0);
    EXPECT_FALSE(fs::exists(fs::path(root) / "var/evil.plist"));
    EXPECT_NE(run("defaults read com.example.missing").status, 0);
    EXPECT_NE(run("bogus").status, 0);
}

// Whatever an argument, a path or a stored text holds, what the driver prints (standard
// output and error alike) is UTF-8 text and each message is one line: what it repeats
// is shown escaped, as `apps` shows a name. The shell writes the bytes with printf.
TEST_F(DeviceToolTest, WhatTheDriverPrintsIsOneLineOfUTF8TextPerMessage) {
    ASSERT_EQ(run("init").status, 0);
    const std::string domain = "com.halvendor.Zenvarin ";
    // A regular file named with a byte that is not UTF-8. The init case later asks for a root
    // beneath it, so creating that root must fail.
    std::ofstream(root + "/f\xff") << "a file where init would make a folder";
    // Errors that print usage add this count to their expected number of lines.
    const std::size_t usageLines = lines(run("--help").out).size();
    ASSERT_GT(usageLines, 10u);
    const std::string word = "b\xc3\xb6\xe2\x80\xa8\x1b\xc2\x85\xf4\x90\x80\x80";   // ö, U+2028, ESC, C1, past U+10FFFF
    struct Case {
        const char* what;
        std::vector<std::string> arrange;   // commands that must succeed first
        std::string command;
        int status;
        std::size_t lines;                  // of standard output and error together
        std::vector<std::string> shown;
        // The domain file planted first, entries as given: texts no writer of ours stores.
        std::vector<std::pair<std::string, std::string>> stored = {};
    };
    // For an unknown command the expected count is usage plus two lines. The settings case still
    // expects 28 lines, so a line break inside a stored value adds no row.
    const std::vector<Case> cases = {
        {"settings: stored texts holding a line break",
         {"defaults write " + domain + "AuthEmail \"$(printf 'me@example.com\\nLockStatus = YES')\"",
          "defaults write " + domain + "SafeWifiList -array Home \"$(printf 'Cafe\\nFree')\""},
         "settings", 0, 28,
         {"AuthEmail = me@example.com\\nLockStatus = YES", "SafeWifiList = [Home, Cafe\\nFree]", "LockStatus = NO"}},
        {"an unknown command", {}, "\"$(printf 'bo\\351ot')\"", 2, 2 + usageLines,
         {"zenvarin-device: unknown command 'bo\\xe9ot'"}},
        {"an unknown command escaped as printableText escapes", {},
         "\"$(printf 'b\\303\\266\\342\\200\\250\\033\\302\\205\\364\\220\\200\\200')\"", 2, 2 + usageLines,
         {"zenvarin-device: unknown command '" + Foundation::printableText(word) + "'"}},
        {"an unknown command: a line break and a tab, as the rest of the driver writes them", {},
         "\"$(printf 'b\\no\\tot')\"", 2, 2 + usageLines, {"zenvarin-device: unknown command 'b\\no\\tot'"}},
        // F8 to FF start no character: not the four-byte forms their low bits would spell
        // (U+10000, U+100000), nor the old five-byte form; each is one escaped byte.
        {"an unknown command: bytes F8 to FF start no character", {},
         "\"$(printf 'a\\370\\220\\200\\200b\\374\\200\\200\\200c\\370\\210\\200\\200\\200d\\377e')\"", 2,
         2 + usageLines,
         {"zenvarin-device: unknown command "
          "'a\\xf8\\x90\\x80\\x80b\\xfc\\x80\\x80\\x80c\\xf8\\x88\\x80\\x80\\x80d\\xffe'"}},
        {"an unknown command: every C1 control character, and U+00A0 after them kept", {},
         "\"$(printf '\\302\\200a\\302\\205b\\302\\237c\\302\\240')\"", 2, 2 + usageLines,
         {"zenvarin-device: unknown command '\\xc2\\x80a\\xc2\\x85b\\xc2\\x9fc\xc2\xa0'"}},
        {"defaults write: not an integer", {},
         "defaults write " + domain + "DelayLockSeconds -int \"$(printf 'x\\351')\"", 1, 1,
         {"zenvarin-device: 'x\\xe9' is not a valid int value"}},
        {"remote-config: a key that cannot be written (and the store's two log lines)", {},
         "remote-config set \"$(printf 'k\\351')\" -int 3", 1, 3, {"zenvarin-device: remote-config: cannot write k\\xe9"}},
        {"photo add: a folder that is not UTF-8", {}, "photo add \"" + root + "/$(printf 'dir\\377')/a.png\"", 1, 1,
         {"zenvarin-device: photo add: cannot read " + Foundation::printableText(root) + "/dir\\xff/a.png: "}},
        {"defaults read: a missing key holding a line break", {},
         "defaults read " + domain + "\"$(printf 'a\\nb')\"", 1, 1,
         {"The domain/default pair of (com.halvendor.Zenvarin, a\\nb) does not exist"}},
        {"defaults read: a key and its text holding line breaks",
         {"defaults write " + domain + "\"$(printf 'a\\nb')\" \"$(printf 'v\\nw\\t\"')\""},
         "defaults read " + domain + "\"$(printf 'a\\nb')\"", 0, 1, {"\"v\\nw\\t\\\"\"\n"}},
        {"defaults read: the domain with that key (its text holding U+2028)",
         {"defaults write " + domain + "\"$(printf 'a\\nb')\" \"$(printf 'caf\\303\\251\\342\\200\\250x')\""},
         "defaults read " + domain, 0, 3, {"    \"a\\nb\" = \"caf\xc3\xa9\\xe2\\x80\\xa8x\";"}},
        {"defaults read: a key whose text is not UTF-8 and holds no control character", {},
         "defaults read " + domain + "Latin", 0, 1, {"\"caf\\xe9\"\n"}, {{"Latin", "caf\xe9"}}},
        {"defaults read: the domain with that text", {}, "defaults read " + domain, 0, 3,
         {"    Latin = \"caf\\xe9\";\n"}, {{"Latin", "caf\xe9"}}},
        {"init: a device root that cannot be made (and the platform's log line)", {},
         "--root \"" + root + "/$(printf 'f\\377')/sub\" init", 1, 2,
         {"zenvarin-device: cannot create " + Foundation::printableText(root) + "/f\\xff/sub\n"}},
        {"boot: an option's value", {}, "boot --ios \"$(printf '9\\351')\"", 2, 2,
         {"zenvarin-device: unknown system version '9\\xe9' (choose 6, 7 or 8)"}},
        {"passcode set: a line break among the digits", {}, "passcode set \"$(printf '12\\n3')\"", 2, 1,
         {"zenvarin-device: a passcode holds digits only, not '12\\n3'"}},
        {"pattern set: a character that is no dot", {}, "pattern set \"$(printf '01\\n\\303\\251')\"", 2, 1,
         {"zenvarin-device: a pattern is made of the dots 0 to 8, not '\\n'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The domain file is removed before every case, so writes or planted entries of one case
        // never reach the next. fs::remove on a missing file just returns false.
        const fs::path domainFile = fs::path(root) / "var/mobile/Library/Preferences/com.halvendor.Zenvarin.plist";
        fs::remove(domainFile);
        if (!c.stored.empty()) {
            // Builds the binary property list by hand, storing a text such as the non-UTF-8 Latin
            // value that the tool's own writer would not produce.
            const Foundation::Data planted = handmade::stringDictionary(c.stored);
            std::ofstream(domainFile, std::ios::binary)
                .write(reinterpret_cast<const char*>(planted.data()), static_cast<std::streamsize>(planted.size()));
        }
        // A failed arrange command ends the whole test, since the case's checks would then test
        // the wrong state.
        for (const auto& command : c.arrange) ASSERT_EQ(run(command).status, 0) << command;
        const Result r = runWithErrors(c.command);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_TRUE(Foundation::isValidUTF8(r.out)) << r.out;
        // Every newline in the combined output is counted, so one line break printed raw inside a
        // message raises the count above c.lines.
        EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), c.lines) << r.out;
        for (const auto& shown : c.shown) EXPECT_NE(r.out.find(shown), std::string::npos) << shown << "\n" << r.out;
    }
}

// The accounts are entries of the device facts: a change writes only them, keeps the
// file's other entries, and a refused command or an unreadable file changes nothing.
TEST_F(DeviceToolTest, AccountsChangeOnlyTheirFactsAndRefuseWhatTheyCannotRead) {
    ASSERT_EQ(run("init").status, 0);
    const std::string facts = root + "/System/Library/DeviceFacts.plist";
    // Gives an empty Dictionary when the file cannot be read or is not a dictionary. A later
    // comparison then fails instead of dereferencing nothing.
    auto read = [&facts] {
        auto value = Foundation::PropertyList::readFile(facts);
        return value && value->dictionaryValue() ? *value->dictionaryValue() : Foundation::Dictionary{};
    };
    Foundation::Dictionary planted = read();
    ASSERT_FALSE(planted.empty());
    planted["Platform"] = Foundation::Value("iPhone6,1");
    planted["Extra"] = Foundation::Value("kept");
    // The two extra entries are written back as XML. The account commands must keep them
    // untouched.
    ASSERT_TRUE(Foundation::PropertyList::writeFile(facts, Foundation::Value(planted), Foundation::PropertyList::Format::Xml));

    EXPECT_EQ(run("accounts").out, "mail: on\n");
    ASSERT_EQ(run("accounts mail off").status, 0);
    // The first identifier is given twice, yet list shows it once.
    ASSERT_EQ(run("accounts social add com.apple.social.twitter com.apple.social.facebook com.apple.social.twitter").status, 0);
    ASSERT_EQ(run("accounts social remove com.apple.social.facebook").status, 0);
    EXPECT_EQ(run("accounts list").out, "mail: off\nsocial: com.apple.social.twitter\n");
    Foundation::Dictionary after = read();
    EXPECT_EQ(after["Platform"], Foundation::Value("iPhone6,1"));
    EXPECT_EQ(after["Extra"], Foundation::Value("kept"));
    // "mail off" is stored as the boolean MailAccountConfigured set to false.
    EXPECT_EQ(after["MailAccountConfigured"], Foundation::Value(false));

    // Exact file bytes, compared after each refused command to show that none of them rewrote the
    // file.
    const std::string before = fileText(facts);
    const struct {
        const char* args;
        int status;
    } refused[] = {
        {"accounts social add com.example.chat", 2}, {"accounts social add", 2},
        {"accounts mail maybe", 2},                  {"accounts calendar on", 2},
        {"accounts social remove com.apple.social.facebook", 1},
    };
    // Usage errors exit 2: an unknown identifier, a missing one, an unknown on/off word, or an
    // unknown account kind. Removing an identifier that is not present exits 1.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.args);
        EXPECT_EQ(run(r.args).status, r.status);
        EXPECT_EQ(fileText(facts), before);
    }

    { std::ofstream(facts) << "not a property list"; }
    const Result unreadable = runWithErrors("accounts mail on");
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.out.find("cannot read the device facts"), std::string::npos) << unreadable.out;
    // The unparsable file is left as it was, not replaced with a fresh property list.
    EXPECT_EQ(fileText(facts), "not a property list");
}

TEST_F(DeviceToolTest, PhotoAddCopiesAPNGIntoTheLibraryAndRefusesTheRest) {
    ASSERT_EQ(run("init").status, 0);
    const fs::path dcim = fs::path(root) / "var/mobile/Media/DCIM";
    const std::string picture = root + "/beach.png";
    // An 8x6 PNG filled with one colour. The copy's pixel (4, 3) must read back as the packed
    // value of that fill.
    ASSERT_TRUE(CoreGraphics::Image::filled(8, 6, {0, 0, 1, 1})->writePNG(picture));
    auto added = run("photo add '" + picture + "'");
    ASSERT_EQ(added.status, 0);
    // On success, add prints the file name it stored under DCIM.
    EXPECT_EQ(added.out, "beach.png\n");
    EXPECT_EQ(fs::status(dcim / "beach.png").permissions(), fs::perms(0600)) << "the user's pictures are private";
    auto copied = CoreGraphics::Image::fromPNGFile((dcim / "beach.png").string());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->width(), 8);
    EXPECT_EQ(copied->pixel(4, 3), 0xFF0000FFu);

    // Not a PNG, not named .png, missing: refused, with the reason.
    std::ofstream(root + "/fake.png") << "not a picture";
    // The file is named .png but its content is no PNG. add refuses it and copies nothing into
    // DCIM.
    auto fake = runWithErrors("photo add '" + root + "/fake.png'");
    EXPECT_NE(fake.status, 0);
    EXPECT_NE(fake.out.find("not a readable PNG"), std::string::npos) << fake.out;
    EXPECT_FALSE(fs::exists(dcim / "fake.png"));
    fs::copy_file(picture, root + "/beach.jpg");
    EXPECT_NE(run("photo add '" + root + "/beach.jpg'").status, 0);
    EXPECT_NE(run("photo add '" + root + "/missing.png'").status, 0);
    // Refused: a PNG under a .jpg name, a missing file, and no path at all.
    EXPECT_NE(run("photo add").status, 0);
    // A name that is not UTF-8 text, which the picker could not show.
    const std::string latin = root + "/caf\xe9.png";
    fs::copy_file(picture, latin);
    // The name's last byte does not form UTF-8. add refuses it with status 1 and leaves no copy.
    auto named = runWithErrors("photo add '" + latin + "'");
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.out.find("is not UTF-8 text"), std::string::npos) << named.out;
    EXPECT_FALSE(fs::exists(dcim / "caf\xe9.png"));

    // A link planted at the destination is replaced, never written through.
    const std::string victim = root + "/victim.txt";
    std::ofstream(victim) << "keep";
    // A symlink to victim.txt is planted under the destination name. add must put a regular file
    // there, and victim.txt must still read "keep".
    fs::create_symlink(victim, dcim / "sunset.png");
    fs::copy_file(picture, root + "/sunset.png");
    ASSERT_EQ(run("photo add '" + root + "/sunset.png'").status, 0);
    EXPECT_FALSE(fs::is_symlink(dcim / "sunset.png"));
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");

    // A link in the library folder's own place is refused.
    fs::remove_all(dcim);
    fs::create_directories(root + "/elsewhere");
    // DCIM itself becomes a link to another folder. add must fail and write nothing through that
    // link.
    fs::create_directory_symlink(root + "/elsewhere", dcim);
    EXPECT_NE(run("photo add '" + picture + "'").status, 0);
    EXPECT_FALSE(fs::exists(fs::path(root) / "elsewhere/beach.png"));
}

}  // namespace

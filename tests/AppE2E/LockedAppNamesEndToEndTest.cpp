// A locked app keeps its lock whatever its name files hold and whatever the device's
// language, on the real device: the settings app's start (its protect screen loads
// behind its own lock and clears uninstalled apps from the list) removes only an app
// whose bundle is gone, and the lock window then shows each app under the name the
// home-screen services give. While a bundle's Info.plist cannot be read (as while the
// app is being updated), that start removes nothing, whether the app was started by a
// background fetch or by its icon.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/HandMadeBinaryList.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/DeviceSession.h"
#include "support/FileModes.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kApp = "com.halvendor.Zenvarin";
constexpr const char* kPasscode = "1234";

// One cause for which the services once gave no name for an installed app.
struct Row {
    const char* cause;
    std::string identifier;
    std::string folder;   // under Applications, without ".app"
    Entries info;         // Info.plist, besides the identifier
    Entries strings;      // en.lproj/InfoPlist.strings
    std::string title;    // the name the services give; empty: the bundle is removed
};

class LockedAppNamesEndToEndTest : public zvtest::DriverRootTest<::testing::Test> {
protected:
    std::string tempPrefix() const override { return "locked-app-names-e2e"; }

    static void writePlist(const std::string& path, const Entries& entries) {
        ASSERT_TRUE(Foundation::Files::writeAtomically(path, handmade::stringDictionary(entries)));
    }

    // Installs the row's app under a plain name, as it was when it was locked.
    void install(const Row& row) {
        const std::string bundle = bundlePath(row);
        ASSERT_TRUE(fs::create_directories(bundle + "/en.lproj"));
        writePlist(bundle + "/Info.plist", {{"CFBundleIdentifier", row.identifier}, {"CFBundleDisplayName", "Plain"}});
        fs::copy_file(root + "/Applications/WeChat.app/Icon.png", bundle + "/Icon.png");
    }

    // The row's app takes its name files (as an update of the app would bring them).
    void rename(const Row& row) {
        Entries info = row.info;
        info.emplace_back("CFBundleIdentifier", row.identifier);
        writePlist(bundlePath(row) + "/Info.plist", info);
        writePlist(bundlePath(row) + "/en.lproj/InfoPlist.strings", row.strings);
    }

    std::string bundlePath(const Row& row) const { return root + "/Applications/" + row.folder + ".app"; }

    // The device's languages become `languages` only (the facts file's PreferredLanguages).
    void setLanguages(const std::vector<std::string>& languages) {
        const std::string path = root + "/System/Library/DeviceFacts.plist";
        auto facts = Foundation::PropertyList::readFile(path);
        ASSERT_TRUE(facts && facts->dictionaryValue());
        Foundation::Dictionary changed = *facts->dictionaryValue();
        changed["PreferredLanguages"] = Foundation::stringArrayValue(languages);
        ASSERT_TRUE(Foundation::PropertyList::writeFile(path, Foundation::Value(changed),
                                                        Foundation::PropertyList::Format::Xml));
    }

    // The `locked-apps list` rows: identifier, then the name or "(not installed)".
    std::vector<std::pair<std::string, std::string>> lockedApps() {
        std::vector<std::pair<std::string, std::string>> rows;
        const std::string out = driverOutput("locked-apps list");
        std::size_t start = 0;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = out.substr(start, end - start);
            const auto tab = line.find('\t');
            rows.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
        }
        return rows;
    }

    static bool holds(const std::vector<std::pair<std::string, std::string>>& list, const std::string& identifier) {
        for (const auto& [id, name] : list) {
            if (id == identifier) return true;
        }
        return false;
    }
};

TEST_F(LockedAppNamesEndToEndTest, ALockedAppKeepsItsLockUnderTheNameTheServicesGive) {
    const std::string tooLong(1500, 'L');
    const std::vector<Row> rows = {
        {"legacy region English, device language zh-Hans", "com.example.diary", "DiaryApp",
         {{"CFBundleDevelopmentRegion", "English"}}, {{"CFBundleDisplayName", "Diary"}}, "Diary"},
        {"every name not UTF-8", "com.example.wechat", "Latin",
         {{"CFBundleDisplayName", "WeCh\xe4t"}, {"CFBundleName", "WeCh\xe4t"}},
         {{"CFBundleDisplayName", "WeCh\xe4t"}, {"CFBundleName", "WeCh\xe4t"}}, "WeCh\uFFFDt"},
        {"every name empty", "com.example.blank", "BlankApp",
         {{"CFBundleDisplayName", ""}, {"CFBundleName", ""}, {"CFBundleExecutable", "Blank"}},
         {{"CFBundleDisplayName", ""}, {"CFBundleName", ""}}, "Blank"},
        {"every name longer than 1,024 bytes", "com.example.long", "LongApp",
         {{"CFBundleDisplayName", tooLong}, {"CFBundleName", tooLong}},
         {{"CFBundleDisplayName", tooLong}, {"CFBundleName", tooLong}}, std::string(1024, 'L')},
        // Its leaving the list tells that the clean-up has run.
        {"the bundle really removed", "com.example.removed", "Removed", {{"CFBundleDisplayName", "Removed"}}, {}, ""},
    };
    ASSERT_EQ(driver(std::string("passcode set ") + kPasscode), 0);
    ASSERT_EQ(driver("defaults write com.halvendor.Zenvarin LockStatus -bool true"), 0);
    for (const auto& row : rows) {
        install(row);
        ASSERT_EQ(driver("locked-apps add " + row.identifier), 0) << row.cause;
        if (row.title.empty()) {
            fs::remove_all(bundlePath(row));
        } else {
            rename(row);
        }
    }
    setLanguages({"zh-Hans"});

    {
        SCOPED_TRACE("the settings app starts: its protect screen loads behind its lock");
        zvtest::DeviceSession device;
        ASSERT_TRUE(device.start(root, {"--ios", "8", "--idiom", "phone"}, dir + "/start.err"));
        device.run(std::string("tap-icon ") + kApp);
        ASSERT_EQ(device.screen().selfLock, "passcode") << device.errors();
        // The clean-up runs off the app's main thread; this bound only guards a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (holds(lockedApps(), "com.example.removed") && std::chrono::steady_clock::now() < deadline) {
            ::usleep(50 * 1000);
        }
        EXPECT_EQ(device.quit(), 0) << device.errors();
    }
    const auto list = lockedApps();
    ASSERT_FALSE(holds(list, "com.example.removed")) << "the clean-up did not run; the logs are in " << dir;

    zvtest::DeviceSession device;
    ASSERT_TRUE(device.start(root, {"--ios", "8", "--idiom", "phone"}, dir + "/check.err"));
    for (const auto& row : rows) {
        if (row.title.empty()) continue;
        SCOPED_TRACE(row.cause);
        EXPECT_TRUE(holds(list, row.identifier)) << "the app lost its lock; the logs are in " << dir;
        for (const auto& [id, name] : list) {
            if (id == row.identifier) {
                EXPECT_EQ(name, row.title);
            }
        }
        device.run("tap-icon " + row.identifier);
        const auto locked = device.screen();
        EXPECT_EQ(locked.front, "home") << locked.text;
        EXPECT_EQ(locked.lock.rfind(zvtest::quoted(row.title) + " passcode level ", 0), 0u) << locked.text;
        device.run(std::string("type ") + kPasscode);
        const auto open = device.screen();
        EXPECT_EQ(open.front, row.identifier) << open.text;
        device.run("home");
    }
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

TEST_F(LockedAppNamesEndToEndTest, ALockedAppKeepsItsLockWhileItsBundleCannotBeRead) {
    struct State {
        Row app;
        std::function<void(const std::string& info)> make;   // given the Info.plist's path
    };
    const std::vector<State> states = {
        {{"Info.plist missing", "com.example.missing", "Missing", {}, {}, "Missing"},
         [](const std::string& info) { fs::remove(info); }},
        {{"Info.plist cut short", "com.example.cut", "Cut", {}, {}, "Cut"},
         [](const std::string& info) { fs::resize_file(info, fs::file_size(info) / 2); }},
        {{"Info.plist not readable by the user", "com.example.unreadable", "Unreadable", {}, {}, "Unreadable"},
         [](const std::string& info) { fs::permissions(info, fs::perms::none); }},
    };
    const Row removed = {"the bundle really removed", "com.example.removed", "Removed", {}, {}, ""};
    ASSERT_EQ(driver(std::string("passcode set ") + kPasscode), 0);
    ASSERT_EQ(driver("defaults write com.halvendor.Zenvarin LockStatus -bool true"), 0);
    for (const auto& state : states) {
        install(state.app);
        writePlist(bundlePath(state.app) + "/Info.plist",
                   {{"CFBundleIdentifier", state.app.identifier}, {"CFBundleDisplayName", state.app.title}});
        ASSERT_EQ(driver("locked-apps add " + state.app.identifier), 0) << state.app.cause;
    }
    install(removed);
    ASSERT_EQ(driver("locked-apps add " + removed.identifier), 0);
    fs::remove_all(bundlePath(removed));
    const std::string aside = dir + "/aside";
    fs::create_directories(aside);
    for (const auto& state : states) {
        const std::string info = bundlePath(state.app) + "/Info.plist";
        fs::copy_file(info, aside + "/" + state.app.folder + ".plist");
        state.make(info);
    }
    // The identifiers of the locked-apps list.
    auto lockedIdentifiers = [&] {
        std::vector<std::string> identifiers;
        for (const auto& [id, name] : lockedApps()) identifiers.push_back(id);
        return identifiers;
    };
    const std::vector<std::string> everyApp = {"com.example.missing", "com.example.cut", "com.example.unreadable",
                                               "com.example.removed"};
    ASSERT_EQ(lockedIdentifiers(), everyApp);

    // The settings app starts twice while the files cannot be read (their modes binding
    // the driver and all it starts, as they bind any user but root): each start's
    // clean-up says so, and keeps the whole list.
    const std::pair<const char*, std::string> starts[] = {{"a background fetch", "fetch"},
                                                          {"its icon", std::string("tap-icon ") + kApp}};
    for (const auto& [how, command] : starts) {
        SCOPED_TRACE(std::string("the settings app is started by ") + how);
        const std::string errors = dir + "/" + how + ".err";
        zvtest::DeviceSession device;
        ASSERT_TRUE(device.start(root, {"--ios", "8", "--idiom", "phone"}, errors, zvtest::fileModesBindCommand()));
        device.run(command);
        // The clean-up runs off the app's main thread; this bound only guards a hang.
        const std::string kept = "Keeping every app in the locked app list";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (zvtest::readFileText(errors).find(kept) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            ::usleep(50 * 1000);
        }
        EXPECT_NE(zvtest::readFileText(errors).find(kept), std::string::npos) << device.errors();
        EXPECT_EQ(device.quit(), 0) << device.errors();
        EXPECT_EQ(lockedIdentifiers(), everyApp) << "the logs are in " << dir;
    }

    // The files are back (the update is over): each app still locks, and the next start
    // of the settings app removes the app whose bundle is gone, and only that one.
    for (const auto& state : states) {
        const std::string info = bundlePath(state.app) + "/Info.plist";
        fs::remove(info);
        fs::copy_file(aside + "/" + state.app.folder + ".plist", info);
    }
    zvtest::DeviceSession device;
    ASSERT_TRUE(device.start(root, {"--ios", "8", "--idiom", "phone"}, dir + "/check.err"));
    for (const auto& state : states) {
        SCOPED_TRACE(state.app.cause);
        device.run("tap-icon " + state.app.identifier);
        const auto locked = device.screen();
        EXPECT_EQ(locked.front, "home") << locked.text;
        EXPECT_EQ(locked.lock.rfind(zvtest::quoted(state.app.title) + " passcode level ", 0), 0u) << locked.text;
        device.run(std::string("type ") + kPasscode);
        EXPECT_EQ(device.screen().front, state.app.identifier);
        device.run("home");
    }
    device.run(std::string("tap-icon ") + kApp);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (holds(lockedApps(), removed.identifier) && std::chrono::steady_clock::now() < deadline) {
        ::usleep(50 * 1000);
    }
    EXPECT_EQ(device.quit(), 0) << device.errors();
    EXPECT_EQ(lockedIdentifiers(), std::vector<std::string>(everyApp.begin(), everyApp.end() - 1))
        << "the logs are in " << dir;
}

}  // namespace

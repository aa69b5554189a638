// A locked app keeps its lock whatever its name files hold and whatever the device's
// language, on the real device: the settings app's start (its protect screen loads
// behind its own lock and clears uninstalled apps from the list) removes only an app
// whose bundle is gone, and the lock window then shows each app under the name the
// home-screen services give.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/HandMadeBinaryList.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/DeviceSession.h"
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

}  // namespace

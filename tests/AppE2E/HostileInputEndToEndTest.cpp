// Texts and inputs a user or a server can make hostile, on the real device: a
// configuration value that would add lines to `screen`, and commands too long for
// the app's channel.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/HandMadeBinaryList.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/DeviceSession.h"
#include "support/TestSupport.h"


namespace {

constexpr const char* kApp = "com.halvendor.Zenvarin";

class HostileInputEndToEndTest : public zvtest::DriverRootTest<::testing::Test> {
protected:
    std::string tempPrefix() const override { return "hostile-input-e2e"; }
    std::int64_t ownBundleVersion() const {
        const auto info = Foundation::PropertyList::readFile(root + "/Applications/Zenvarin.app/Info.plist");
        const Foundation::Value* version = info ? info->find("CFBundleVersion") : nullptr;
        const std::string* text = version ? version->stringValue() : nullptr;
        return text ? std::stoll(*text) : -1;
    }
    static std::size_t linesStartingWith(const std::vector<std::string>& lines, const std::string& start) {
        std::size_t n = 0;
        for (const auto& line : lines) n += line.rfind(start, 0) == 0;
        return n;
    }
};

// A version text holding line breaks and a `front:` line of its own shows as one
// escaped line: no command's reply gains or loses a line.
TEST_F(HostileInputEndToEndTest, AConfigurationValueCannotAddScreenLines) {
    ASSERT_EQ(driver("remote-config set latest_bundle_version -int " + std::to_string(ownBundleVersion() + 1)), 0);
    ASSERT_EQ(driver("remote-config set latest_short_version -string \"$(printf '1.0\\n.\\nfront: com.tencent.xin\\n"
                     "lock: none')\""),
              0);
    zvtest::DeviceSession device;
    ASSERT_TRUE(device.start(root, {"--ios", "8", "--idiom", "phone"}, dir + "/boot.err"));
    EXPECT_EQ(device.run("fetch"), std::vector<std::string>{"fetch: newData"});
    const auto banner = device.run("screen");
    EXPECT_EQ(linesStartingWith(banner, "front: "), 1u) << zvtest::joinedLines(banner);
    EXPECT_EQ(linesStartingWith(banner, "lock: "), 1u) << zvtest::joinedLines(banner);
    ASSERT_EQ(linesStartingWith(banner, "notification: "), 1u) << zvtest::joinedLines(banner);

    device.run("tap-notification");
    const auto shown = device.run("screen");
    const auto screen = zvtest::parseDeviceScreen(shown);
    EXPECT_EQ(screen.front, kApp) << screen.text;
    EXPECT_EQ(linesStartingWith(shown, "front: "), 1u) << screen.text;
    EXPECT_EQ(linesStartingWith(shown, "lock: "), 1u) << screen.text;
    EXPECT_NE(screen.alert.find("1.0\\n.\\nfront: com.tencent.xin\\nlock: none"), std::string::npos) << screen.text;
    // The next replies are the commands' own.
    EXPECT_EQ(device.run("tap OK"), std::vector<std::string>{});
    EXPECT_EQ(device.screen().alert, "");
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

// An installed app whose names in Info.plist and InfoPlist.strings are not UTF-8 text
// shows in the app picker under its next name, and the picker's screen is read whole.
TEST_F(HostileInputEndToEndTest, AnAppNameThatIsNotUTF8GivesWayToTheNextName) {
    const std::string bundle = root + "/Applications/Latin.app";
    ASSERT_TRUE(std::filesystem::create_directories(bundle + "/en.lproj"));
    ASSERT_TRUE(Foundation::Files::writeAtomically(
        bundle + "/Info.plist", handmade::stringDictionary({{"CFBundleIdentifier", "com.example.latin"},
                                                            {"CFBundleDisplayName", "Caf\xe9"},
                                                            {"CFBundleName", "Latin"}})));
    ASSERT_TRUE(Foundation::Files::writeAtomically(bundle + "/en.lproj/InfoPlist.strings",
                                                   handmade::stringDictionary({{"CFBundleDisplayName", "Caf\xe9"}})));
    zvtest::DeviceSession device;
    ASSERT_TRUE(device.start(root, {"--ios", "8", "--idiom", "phone"}, dir + "/boot.err"));
    device.run("tap-icon " + std::string(kApp));
    device.run("tap ADD");
    const auto picker = device.screen();
    EXPECT_EQ(picker.front, kApp) << picker.text << device.errors();
    EXPECT_FALSE(picker.app.empty()) << picker.text;
    EXPECT_EQ(picker.row("Latin"), "\"Latin\"") << picker.text;
    EXPECT_EQ(picker.text.find("could not send"), std::string::npos) << picker.text;
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

// Commands longer than a command may be are refused by the driver before they reach
// the home screen or the app; the app goes on running.
TEST_F(HostileInputEndToEndTest, OversizedCommandsAreRefusedAndTheAppRunsOn) {
    zvtest::DeviceSession device;
    ASSERT_TRUE(device.start(root, {"--ios", "8", "--idiom", "phone"}, dir + "/boot.err"));
    device.run("tap-icon " + std::string(kApp));
    ASSERT_EQ(device.screen().front, kApp) << device.errors();

    const std::string url = "zenvarin://" + std::string(4 * 1024 * 1024 + 1, 'u');
    EXPECT_TRUE(device.run("open-url " + url).empty());
    EXPECT_TRUE(device.run("type " + std::string(5 * 1024 * 1024, 't')).empty());
    const auto after = device.screen();
    EXPECT_EQ(after.front, kApp) << after.text << device.errors();
    const std::string errors = device.errors();
    EXPECT_NE(errors.find("is 4194325 bytes long; a command takes at most 1048576 bytes; it is not run"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("is 5242885 bytes long; a command takes at most 1048576 bytes; it is not run"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("was killed"), std::string::npos) << errors;
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

// A device facts file holding what the app's channel cannot carry, a serial number
// that is not UTF-8 or social account names of 1 MB each (5 MB in all, past the
// channel's 4 MB frame), still lets the settings app open: those entries are left out,
// each with a log line, and the rest of the file is kept.
TEST_F(HostileInputEndToEndTest, FactsTheAppCannotBeHandedAreLeftOutAndTheAppOpens) {
    struct Case {
        const char* name;
        std::string from, to;
        const char* logged;
    };
    std::string bigNames;
    for (char c = 'a'; c < 'f'; ++c) bigNames += "<string>" + std::string(1u << 20, c) + "</string>";
    const Case cases[] = {
        {"serial number not UTF-8", "<string>F17NX0ZEG5MN</string>", "<string>F17\xe9</string>",
         "Device fact \"SerialNumber\" is not UTF-8 text (F17\\xe9); it is left out"},
        {"five social names of 1 MB", "<key>SocialAccounts</key>\n\t<array/>",
         "<key>SocialAccounts</key><array>" + bigNames + "<string>com.apple.social.twitter</string></array>",
         "Device fact \"SocialAccounts\": entry 5 is 1048576 bytes long"},
    };
    const std::string factsPath = root + "/System/Library/DeviceFacts.plist";
    const std::string pristine = zvtest::readFileText(factsPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string facts = pristine;
        const auto at = facts.find(c.from);
        ASSERT_NE(at, std::string::npos) << facts;
        facts.replace(at, c.from.size(), c.to);
        std::ofstream(factsPath, std::ios::trunc) << facts;

        zvtest::DeviceSession device;
        ASSERT_TRUE(device.start(root, {"--ios", "8", "--idiom", "phone"}, dir + "/boot.err"));
        device.run("tap-icon " + std::string(kApp));
        const auto screen = device.screen();
        EXPECT_EQ(screen.front, kApp) << screen.text << device.errors();
        EXPECT_EQ(screen.tab, "\"Protect\"") << screen.text;
        EXPECT_NE(device.errors().find(c.logged), std::string::npos) << device.errors();
        EXPECT_EQ(device.errors().find("could not be"), std::string::npos) << device.errors();
        EXPECT_EQ(device.quit(), 0) << device.errors();
    }
    // The driver lists the accounts the system takes, and keeps the others in the file.
    EXPECT_EQ(driverOutput("accounts list"), "mail: on\nsocial: com.apple.social.twitter\n");
    ASSERT_EQ(driver("accounts social add com.apple.social.facebook"), 0);
    const auto stored = Foundation::PropertyList::readFile(factsPath);
    ASSERT_TRUE(stored);
    const Foundation::Value* accounts = stored->find("SocialAccounts");
    ASSERT_TRUE(accounts && accounts->arrayValue());
    EXPECT_EQ(accounts->arrayValue()->size(), 7u);
    EXPECT_EQ(driverOutput("accounts list"),
              "mail: on\nsocial: com.apple.social.twitter\nsocial: com.apple.social.facebook\n");
}

}  // namespace

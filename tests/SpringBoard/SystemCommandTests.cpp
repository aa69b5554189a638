// The system's own commands (back, fetch, tap-notification, open-url) and the screen's
// `opened:` line on a home screen without an app process (tests/AppProcess runs one),
// and an app process that cannot be started.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Foundation/Device.h"

#include "Platform/SpringBoard/SBCommandInterpreter.h"
#include "SpringBoardFixture.h"

namespace {

using SpringBoard::SBCommandInterpreter;
using SpringBoard::SBProfile;
using namespace sbtest;

class SystemCommands : public SpringBoardTest {};

TEST_F(SystemCommands, FailWithoutWhatTheyActOnAndRecordURLsNoAppOpens) {
    // The settings app installed without its executable: a placeholder like any app.
    writeApp("Zenvarin.app", SpringBoard::SBDevice::kProcessAppId, "Zenvarin", false);
    boot(SBProfile::iOS8);
    SBCommandInterpreter interpreter(device);
    struct Case {
        const char* line;
        const char* firstLine;  // nullptr: no output
    };
    const Case cases[] = {
        {"back now", "error: usage: back"},
        {"back", "error: no back button on the screen"},
        {"fetch", "error: no app fetches in the background here"},
        {"tap-notification", "error: no notification banner to tap"},
        {"open-url", "error: usage: open-url URL"},
        {"open-url a b", "error: usage: open-url URL"},
        {"open-url nowhere", "error: open-url needs a URL with a scheme (scheme:...)"},
        {"open-url :nothing", "error: open-url needs a URL with a scheme (scheme:...)"},
        {"open-url https://example.com/a", nullptr},
        {"tap-icon com.halvendor.Zenvarin", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto reply = interpreter.execute(c.line);
        if (c.firstLine) {
            ASSERT_EQ(reply.lines.size(), 1u);
            EXPECT_EQ(reply.lines[0], c.firstLine);
            EXPECT_TRUE(reply.failed);
        } else {
            EXPECT_TRUE(reply.lines.empty()) << reply.text();
            EXPECT_FALSE(reply.failed);
        }
    }
    EXPECT_EQ(device->frontApp(), std::optional<std::string>(SpringBoard::SBDevice::kProcessAppId));
    EXPECT_EQ(device->appProcess(), nullptr);
    const auto screen = interpreter.execute("screen").lines;
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(screen.back(), "opened: https://example.com/a");
    EXPECT_EQ(std::count(screen.begin(), screen.end(), "front: com.halvendor.Zenvarin"), 1);
}

// When the settings app's process cannot be started, every command that opens it says
// why, whether it was not running or had ended in the background (unnoticed until the
// home screen brings it back) and has to be started again: here the device facts hold
// text the channel cannot carry (set directly, past the reader that leaves such text
// out), so the home screen cannot send its welcome.
TEST_F(SystemCommands, AnAppThatCannotBeStartedIsNotOpenedAndTheErrorSaysWhy) {
    const std::string id = SpringBoard::SBDevice::kProcessAppId;
    const std::string bundle = Foundation::Paths::applicationsDirectory() + "/Zenvarin.app";
    writeApp("Zenvarin.app", id, "Zenvarin", false);
    // Its URL scheme, so that open-url opens it.
    Foundation::Dictionary info{
        {"CFBundleIdentifier", Foundation::Value(id)},
        {"CFBundleDisplayName", Foundation::Value("Zenvarin")},
        {"CFBundleURLTypes",
         Foundation::Value(Foundation::Array{Foundation::Value(Foundation::Dictionary{
             {"CFBundleURLSchemes", Foundation::Value(Foundation::Array{Foundation::Value("zenvarin")})}})})},
    };
    ASSERT_TRUE(Foundation::PropertyList::writeFile(bundle + "/Info.plist", Foundation::Value(info)));
    std::filesystem::copy_file(ZV_TEST_CHANNEL_APP, bundle + "/Zenvarin");
    boot(SBProfile::iOS8);
    SBCommandInterpreter interpreter(device);
    const Foundation::DeviceFacts good = Foundation::Device::current();
    Foundation::DeviceFacts bad = good;
    bad.serialNumber = "F17\xe9";
    const std::string why = "error: " + id +
                            " could not be started: the home screen could not send its welcome: a string that "
                            "is not valid UTF-8";
    const std::string ended = "note: The app " + id + " exited with status 0; the home screen is back";

    const struct {
        std::string line;
        bool wasRunning;  // in the background, until it ends as it is brought back
    } cases[] = {
        {"tap-icon " + id, false},
        {"activate " + id, false},
        {"open-url zenvarin://settings", false},
        {"tap-icon " + id, true},
        {"activate " + id, true},
        {"switch-to " + id, true},
        {"open-url zenvarin://settings", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + (c.wasRunning ? " (was running)" : ""));
        if (c.wasRunning) {
            Foundation::Device::setCurrent(good);
            for (const std::string& line : {"tap-icon " + id, std::string("tap end at activate"), std::string("home")}) {
                const auto reply = interpreter.execute(line);
                ASSERT_FALSE(reply.failed) << line << ": " << reply.text();
            }
            ASSERT_TRUE(device->appProcess() && device->appProcess()->isRunning());
            ASSERT_EQ(device->frontApp(), std::nullopt);
        }
        Foundation::Device::setCurrent(bad);
        zvtest::LogCapture log;
        const auto reply = interpreter.execute(c.line);
        EXPECT_TRUE(reply.failed);
        const std::vector<std::string> expected =
            c.wasRunning ? std::vector<std::string>{why, ended} : std::vector<std::string>{why};
        EXPECT_EQ(reply.lines, expected);
        // The row took the road it names: a start afresh of an app found ended.
        EXPECT_EQ(log.contains("had ended; starting it again"), c.wasRunning);
        EXPECT_EQ(device->frontApp(), std::nullopt);
        EXPECT_TRUE(!device->appProcess() || !device->appProcess()->isRunning());
    }

    // Once the welcome can be sent, the next tap opens it, with no former reason.
    Foundation::Device::setCurrent(good);
    const auto reply = interpreter.execute("tap-icon " + id);
    EXPECT_FALSE(reply.failed) << reply.text();
    EXPECT_EQ(device->frontApp(), std::optional<std::string>(id));
    ASSERT_TRUE(device->appProcess());
    EXPECT_TRUE(device->appProcess()->isRunning());
}

}  // namespace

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

// When the settings app's process cannot be started, the open says why: here the
// device facts hold text the channel cannot carry (set directly, past the reader that
// leaves such text out), so the home screen cannot send its welcome.
TEST_F(SystemCommands, AnAppThatCannotBeStartedIsNotOpenedAndTheErrorSaysWhy) {
    writeApp("Zenvarin.app", SpringBoard::SBDevice::kProcessAppId, "Zenvarin", false);
    const std::string executable = Foundation::Paths::applicationsDirectory() + "/Zenvarin.app/Zenvarin";
    std::filesystem::copy_file(ZV_TEST_CHANNEL_APP, executable);
    boot(SBProfile::iOS8);
    SBCommandInterpreter interpreter(device);
    const Foundation::DeviceFacts good = Foundation::Device::current();
    Foundation::DeviceFacts bad = good;
    bad.serialNumber = "F17\xe9";
    Foundation::Device::setCurrent(bad);

    for (const char* line : {"tap-icon com.halvendor.Zenvarin", "activate com.halvendor.Zenvarin"}) {
        SCOPED_TRACE(line);
        const auto reply = interpreter.execute(line);
        EXPECT_TRUE(reply.failed);
        EXPECT_EQ(reply.lines, std::vector<std::string>{
                                   "error: com.halvendor.Zenvarin could not be started: the home screen could not send "
                                   "its welcome: a string that is not valid UTF-8"});
        EXPECT_EQ(device->frontApp(), std::nullopt);
        EXPECT_TRUE(!device->appProcess() || !device->appProcess()->isRunning());
    }

    // Once the welcome can be sent, the next tap opens it, with no former reason.
    Foundation::Device::setCurrent(good);
    const auto reply = interpreter.execute("tap-icon com.halvendor.Zenvarin");
    EXPECT_FALSE(reply.failed) << reply.text();
    EXPECT_EQ(device->frontApp(), std::optional<std::string>(SpringBoard::SBDevice::kProcessAppId));
    ASSERT_TRUE(device->appProcess());
    EXPECT_TRUE(device->appProcess()->isRunning());
}

}  // namespace

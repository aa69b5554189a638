// The settings app as its own process: a small test app (test-app/TestApp.cpp) sits in
// the settings app's place on a temporary device, and zenvarin-device boots the device
// on the virtual clock; the tests drive it through the driver's standard input and
// read what the driver prints, the app's own record of what it heard from the system
// (Documents/app-events.log) and the pictures it rendered.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Services/RemoteConfigStore.h"
#include "ProductCommon/QVRemoteConfigContainer.h"
#include "support/DeviceSession.h"
#include "support/TestSupport.h"


namespace fs = std::filesystem;

namespace {

constexpr const char* kApp = "com.halvendor.Zenvarin";
constexpr const char* kScheme = "zvtest";
// The test app's first screen is this colour (0.8, 0.2, 0.2).
constexpr std::uint32_t kBackground = 0xFFCC3333;

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

using BootedDevice = zvtest::DeviceSession;

class AppProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zvtest::makeTempDir("app-process");
        ASSERT_FALSE(dir.empty());
        root = dir + "/root";
        const std::string init = std::string(ZV_BINARY_DIR) + "/Device/zenvarin-device --root '" + root +
                                 "' init >'" + dir + "/init.log' 2>&1";
        ASSERT_EQ(std::system(init.c_str()), 0) << readAll(dir + "/init.log");
        const fs::path bundle = fs::path(root) / "Applications/Zenvarin.app";
        std::error_code ec;
        fs::copy_file(ZV_TEST_APP, bundle / "Zenvarin", fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        Foundation::Dictionary urlType{{"CFBundleURLSchemes", Foundation::Value(Foundation::Array{kScheme})}};
        Foundation::Dictionary info{
            {"CFBundleIdentifier", Foundation::Value(kApp)},
            {"CFBundleDisplayName", Foundation::Value("Zenvarin")},
            {"CFBundleExecutable", Foundation::Value("Zenvarin")},
            {"CFBundleVersion", Foundation::Value("1")},
            {"CFBundleShortVersionString", Foundation::Value("1.0")},
            {"CFBundleURLTypes", Foundation::Value(Foundation::Array{Foundation::Value(urlType)})},
        };
        ASSERT_TRUE(Foundation::PropertyList::writeFile((bundle / "Info.plist").string(), Foundation::Value(info)));
        ASSERT_TRUE(device.start(root, {}, dir + "/boot.err"));
    }

    void TearDown() override {
        std::error_code ec;
        if (!HasFailure()) fs::remove_all(dir, ec);
    }

    // What the app heard from the system so far.
    std::vector<std::string> events() const {
        return linesOf(readAll(fs::path(root) / "var/mobile/Documents/app-events.log"));
    }
    // The events after the first `skip`.
    std::vector<std::string> eventsAfter(std::size_t skip) const {
        auto all = events();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(skip, all.size())), all.end());
    }

    std::vector<std::string> screen() { return device.run("screen"); }

    std::string dir, root;
    BootedDevice device;
};

using Lines = std::vector<std::string>;

TEST_F(AppProcessTest, LifeFollowsTheHomeScreenFromIconTapToQuit) {
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_EQ(events(), (Lines{"launch", "didBecomeActive"}));
    auto shown = screen();
    EXPECT_TRUE(has(shown, std::string("front: ") + kApp)) << joined(shown);
    EXPECT_TRUE(has(shown, "app: \"Home\"")) << joined(shown);

    // Home: resign, background; the app's window as it went is the switcher's picture,
    // and the banner it posted on the way shows.
    device.run("home");
    EXPECT_EQ(eventsAfter(2), (Lines{"willResignActive", "didEnterBackground"}));
    shown = screen();
    EXPECT_TRUE(has(shown, "front: home")) << joined(shown);
    EXPECT_TRUE(has(shown, "notification: \"Come back\"")) << joined(shown);
    EXPECT_FALSE(has(shown, "app: \"Home\"")) << joined(shown);
    auto snapshot = CoreGraphics::Image::fromPNGFile(root + "/var/mobile/tmp/UIApplicationSnapshot.png");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->pixel(snapshot->width() * 10 / 375, snapshot->height() * 620 / 667), kBackground);

    // Back through the switcher: foreground, active.
    device.run(std::string("switch-to ") + kApp);
    EXPECT_EQ(eventsAfter(4), (Lines{"willEnterForeground", "didBecomeActive"}));

    // The device lock makes it resign; unlocking makes it active again.
    device.run("lock");
    device.run("unlock");
    EXPECT_EQ(eventsAfter(6), (Lines{"willResignActive", "didBecomeActive"}));

    // The banner, tapped, opens the app with its notification; it leaves the screen.
    device.run("home");
    device.run("tap-notification");
    EXPECT_EQ(eventsAfter(10), (Lines{"willEnterForeground", "notification Come back", "didBecomeActive"}));
    shown = screen();
    EXPECT_TRUE(has(shown, std::string("front: ") + kApp)) << joined(shown);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& l) { return l.rfind("notification:", 0) == 0; }),
              1)  // the second Home's banner is still there
        << joined(shown);
    device.run("tap-notification");
    shown = screen();
    EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](const auto& l) { return l.rfind("notification:", 0) == 0; }))
        << joined(shown);

    // quit terminates the app, and the session ends cleanly.
    EXPECT_EQ(device.quit(), 0) << device.errors();
    auto all = events();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "willTerminate");
}

TEST_F(AppProcessTest, DeviceInputReachesTheAppsTopScreen) {
    device.run(std::string("tap-icon ") + kApp);
    auto shown = screen();
    EXPECT_TRUE(has(shown, "row: \"Alpha\"")) << joined(shown);
    EXPECT_TRUE(has(shown, "row: \"Beta\" on")) << joined(shown);

    device.run("tap Push");
    EXPECT_TRUE(has(screen(), "app: \"Detail\""));
    device.run("back");
    EXPECT_TRUE(has(screen(), "app: \"Home\""));

    device.run("tap Alert");
    shown = screen();
    EXPECT_TRUE(has(shown, "alert: \"Hello\" \"World\" \"Cancel\" \"OK\"")) << joined(shown);
    device.run("tap OK");
    shown = screen();
    EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](const auto& l) { return l.rfind("alert:", 0) == 0; }))
        << joined(shown);

    // The app's own lock screen: its kind and prompt; digits go to its dial pad.
    device.run("tap Lock");
    shown = screen();
    EXPECT_TRUE(has(shown, "app: \"PasscodeController\"")) << joined(shown);
    EXPECT_TRUE(has(shown, "self-lock: passcode")) << joined(shown);
    EXPECT_TRUE(has(shown, "prompt: Enter passcode")) << joined(shown);
    device.run("type 1234");
    shown = screen();
    EXPECT_TRUE(has(shown, "app: \"Home\"")) << joined(shown);
    EXPECT_FALSE(has(shown, "self-lock: passcode")) << joined(shown);

    // An ambiguous text: the first in reading order, and a note on standard error.
    device.run("tap Twice");
    EXPECT_TRUE(has(events(), "tapped left Twice"));
    EXPECT_NE(device.errors().find("\"Twice\" shows 2 times"), std::string::npos) << device.errors();

    // Typing goes into the field being edited, spaces and all.
    device.run("tap Name");
    device.run("type Ann Lee");
    device.run("tap Ann Lee");
    EXPECT_EQ(device.errors().find("nothing on the screen shows \"Ann Lee\""), std::string::npos) << device.errors();

    // What the app shows outside itself: a badge, a URL it asked the system to open.
    device.run("tap Badge");
    device.run("tap Open");
    shown = screen();
    EXPECT_TRUE(has(shown, std::string("badge: ") + kApp + " 3")) << joined(shown);
    EXPECT_TRUE(has(shown, "opened: https://example.com/page")) << joined(shown);

    // Nothing showing the text: the command fails and says why.
    device.run("tap Nowhere");
    EXPECT_NE(device.errors().find("nothing on the screen shows \"Nowhere\""), std::string::npos);

    // The screenshot shows the app's screen.
    const std::string picture = dir + "/shot.png";
    device.run("screenshot " + picture);
    auto image = CoreGraphics::Image::fromPNGFile(picture);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(image->width() * 10 / 375, image->height() * 620 / 667), kBackground);
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

TEST_F(AppProcessTest, SystemOpensURLsAndRunsTheFetch) {
    // Not running: the URL launches the app with it.
    device.run(std::string("open-url ") + kScheme + "://start");
    EXPECT_EQ(events(), (Lines{std::string("launch url=") + kScheme + "://start", "didBecomeActive"}));
    device.run("home");
    // A scheme matches whatever its case, as the system's does.
    device.run("open-url ZvTest://again");
    EXPECT_EQ(eventsAfter(4), (Lines{"willEnterForeground", "openURL ZvTest://again", "didBecomeActive"}));
    // Another scheme is only recorded.
    device.run("open-url mailto:someone@example.com");
    EXPECT_TRUE(has(screen(), "opened: mailto:someone@example.com"));

    device.run("home");
    EXPECT_EQ(device.run("fetch"), (Lines{"fetch: newData"}));
    EXPECT_EQ(events().back(), "fetch");
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

TEST_F(AppProcessTest, VirtualWaitRunsTheAppsTimersOnTime) {
    device.run(std::string("tap-icon ") + kApp);
    device.run("tap Timer");
    device.run("wait 9.5");
    EXPECT_FALSE(has(events(), "timer fired"));
    device.run("wait 0.5");
    EXPECT_TRUE(has(events(), "timer fired"));

    // Suspended in the background, the app runs nothing until it comes back.
    device.run("tap Timer");
    device.run("home");
    device.run("wait 20");
    auto fired = [this] {
        auto all = events();
        return std::count(all.begin(), all.end(), std::string("timer fired"));
    };
    EXPECT_EQ(fired(), 1);
    device.run(std::string("switch-to ") + kApp);
    EXPECT_EQ(fired(), 2);
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

TEST_F(AppProcessTest, CrashBringsTheHomeScreenBackAndIsLogged) {
    device.run(std::string("tap-icon ") + kApp);
    device.run("tap Crash");
    auto shown = screen();
    EXPECT_TRUE(has(shown, "front: home")) << joined(shown);
    EXPECT_NE(device.errors().find(std::string("The app ") + kApp + " was killed by signal 6"), std::string::npos)
        << device.errors();
    // A tap on the icon starts it afresh.
    device.run(std::string("tap-icon ") + kApp);
    auto all = events();
    EXPECT_EQ(std::count(all.begin(), all.end(), std::string("launch")), 2);
    EXPECT_TRUE(has(screen(), std::string("front: ") + kApp));
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

// remote-config writes the app's container key by key, as its server would.
TEST(RemoteConfigCommandTest, WritesAndDeletesKeysOfTheAppsContainer) {
    const std::string dir = zvtest::makeTempDir("remote-config");
    ASSERT_FALSE(dir.empty());
    const std::string root = dir + "/root";
    auto driver = [&](const std::string& args) {
        const std::string command = std::string(ZV_BINARY_DIR) + "/Device/zenvarin-device --root '" + root + "' " +
                                    args + " >>'" + dir + "/driver.log' 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(driver("remote-config set Greeting -string 'Hello there'"), 0);
    EXPECT_EQ(driver("remote-config set Count -int 5"), 0);
    EXPECT_EQ(driver("remote-config set Count -int 5x"), 2);
    EXPECT_EQ(driver("remote-config set Count -bool yes"), 2);
    EXPECT_EQ(driver("remote-config set Limit -int -3"), 0);
    EXPECT_EQ(driver("remote-config delete Limit"), 0);

    const std::string former = Foundation::Paths::deviceRoot();
    Foundation::Paths::setDeviceRoot(root);
    const auto contents = Services::RemoteConfigStore::read(QVRemoteConfig::kContainerId);
    Foundation::Paths::setDeviceRoot(former);
    ASSERT_EQ(contents.status, Services::RemoteConfigStore::Status::Read) << readAll(dir + "/driver.log");
    EXPECT_EQ(contents.values, (Foundation::Dictionary{{"Count", Foundation::Value(5)},
                                                       {"Greeting", Foundation::Value("Hello there")}}));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace

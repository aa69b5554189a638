// The device for real: zenvarin-device prepares a temporary device root and boots the
// home-screen process with the lock agent injected (on the virtual clock), and the
// tests drive it through the driver's standard input, one command at a time, reading
// what it prints. Each test boots once and walks through several steps, for each of
// the three system profiles. The messages the agent accepts come from the real
// settings app, driven on the device as a user drives it.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/DeviceSession.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kApp = "com.tencent.xin";
constexpr const char* kSettingsApp = "com.halvendor.Zenvarin";
constexpr const char* kAppName = "WeChat";
constexpr const char* kPasscode = "1234";
constexpr const char* kPattern = "03678";
constexpr const char* kDomain = "com.halvendor.Zenvarin";
// The lock window of an icon tap sits just below the status bar; one for an app that
// is already up (switcher, activation) just below alerts.
constexpr const char* kLevelIconTap = "990";
constexpr const char* kLevelOverApp = "1999";

std::string driverPath() { return std::string(ZV_BINARY_DIR) + "/Device/zenvarin-device"; }

// What `screen` printed, and a booted device driven one command at a time.
using Screen = zvtest::DeviceScreen;
using BootedDevice = zvtest::DeviceSession;

std::string lockLine(const char* kind, const char* level) {
    return std::string("\"") + kAppName + "\" " + kind + " level " + level;
}

// One system profile: the value of boot's --ios.
class EndToEndTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        dir = zvtest::makeTempDir(std::string("e2e-ios") + GetParam());
        ASSERT_FALSE(dir.empty());
        root = dir + "/root";
        ASSERT_EQ(driver("init"), 0);
        ASSERT_EQ(driver(std::string("locked-apps add ") + kApp), 0);
        ASSERT_EQ(driver(std::string("defaults write ") + kDomain + " LockStatus -bool true"), 0);
    }

    void TearDown() override {
        std::error_code ec;
        if (!HasFailure()) fs::remove_all(dir, ec);
    }

    // Runs zenvarin-device on the device root; its exit status.
    int driver(const std::string& args) {
        const std::string command = driverPath() + " --root '" + root + "' " + args + " >>'" + dir +
                                    "/prepare.log' 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // In the settings app (it locks itself with the passcode), the app's grid cell and
    // its Open: the app sends "OpenApp" and has the system open the app.
    void openFromTheSettingsApp(BootedDevice& device) {
        device.run(std::string("tap-icon ") + kSettingsApp);
        const Screen selfLock = device.screen();
        EXPECT_EQ(selfLock.selfLock, "passcode") << selfLock.text;
        device.run(std::string("type ") + kPasscode);
        device.run(std::string("tap ") + kAppName);
        const Screen sheet = device.screen();
        EXPECT_NE(sheet.sheet.find("\"Open\""), std::string::npos) << sheet.text;
        device.run("tap Open");
        // The system took the launch at once (the app logs a launch it was refused).
        EXPECT_EQ(device.errors().find("launch status"), std::string::npos) << device.errors();
    }

    void boot(BootedDevice& device, std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"--ios", GetParam()});
        ASSERT_TRUE(device.start(root, options, dir + "/boot.err"));
    }

    // Quits and checks the whole session ended well; keeps the transcript beside it.
    void finish(BootedDevice& device) {
        EXPECT_EQ(device.quit(), 0) << device.errors();
        std::ofstream(dir + "/transcript.txt") << device.transcript();
    }

    std::string dir, root;
};

#define EXPECT_SCREEN(screen, frontValue, lockValue)                         \
    do {                                                                      \
        const Screen& s_ = (screen);                                          \
        EXPECT_EQ(s_.front, frontValue) << s_.text;                           \
        EXPECT_EQ(s_.lock, lockValue) << s_.text;                             \
    } while (0)

TEST_P(EndToEndTest, PasscodeOpensTheAppOnceAndEveryOtherWayOutKeepsItShut) {
    ASSERT_EQ(driver(std::string("passcode set ") + kPasscode), 0);
    BootedDevice device;
    boot(device);
    const std::string locked = lockLine("passcode", kLevelIconTap);

    Screen home = device.screen();
    EXPECT_SCREEN(home, "home", "none");
    bool lockIconOn = false;
    for (const auto& item : home.status) lockIconOn |= item.find("ZenvarinOn") != std::string::npos;
    EXPECT_TRUE(lockIconOn) << home.text;

    // An icon tap asks first; a wrong code keeps the app shut.
    device.run(std::string("tap-icon ") + kApp);
    Screen asked = device.screen();
    EXPECT_SCREEN(asked, "home", locked);
    EXPECT_FALSE(asked.prompt.empty()) << asked.text;
    device.run("type 0000");
    EXPECT_SCREEN(device.screen(), "home", locked);

    // The right code opens it, once: back home, the next tap asks again.
    device.run(std::string("type ") + kPasscode);
    EXPECT_SCREEN(device.screen(), kApp, "none");
    device.run("home");
    device.run("finger match");  // a late fingerprint opens nothing
    EXPECT_SCREEN(device.screen(), "home", "none");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), "home", locked);

    // Home inside the lock window cancels it (after its fade).
    device.run("home");
    device.run("wait 1");
    EXPECT_SCREEN(device.screen(), "home", "none");

    // The app switcher asks too, over the app's picture.
    device.run(std::string("switch-to ") + kApp);
    EXPECT_EQ(device.screen().lock, lockLine("passcode", kLevelOverApp));
    device.run("home");
    device.run("wait 1");
    EXPECT_EQ(device.screen().lock, "none");

    // "OpenApp" from the settings app lets exactly its next launch through (the app
    // opens it through the home screen's services: the activation path).
    const std::string overApp = lockLine("passcode", kLevelOverApp);
    openFromTheSettingsApp(device);
    EXPECT_SCREEN(device.screen(), kApp, "none");
    device.run("home");
    device.run(std::string("activate ") + kApp);
    EXPECT_SCREEN(device.screen(), kApp, overApp);
    device.run("home");  // cancels, and sends the user home
    device.run("wait 1");
    EXPECT_SCREEN(device.screen(), "home", "none");

    // The same message from another program changes nothing.
    device.run(std::string("send OpenApp BundleId ") + kApp);
    device.run("wait 1");
    device.run(std::string("activate ") + kApp);
    EXPECT_SCREEN(device.screen(), kApp, overApp);
    device.run("home");
    device.run("wait 1");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), "home", locked);

    // Locking the device while the window shows cancels it; the app stays shut.
    device.run("lock");
    device.run("wait 1");
    EXPECT_EQ(device.screen().lock, "none");
    device.run("unlock");
    device.run("wait 2");
    Screen afterUnlock = device.screen();
    EXPECT_SCREEN(afterUnlock, "home", "none");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), "home", locked);
    finish(device);
}

TEST_P(EndToEndTest, SafeWifiAndDelayLockLetTheAppThrough) {
    ASSERT_EQ(driver(std::string("passcode set ") + kPasscode), 0);
    const std::string d = std::string("defaults write ") + kDomain + " ";
    ASSERT_EQ(driver(d + "DislockInSafeWifi -bool true"), 0);
    ASSERT_EQ(driver(d + "SafeWifiList -array Home"), 0);
    ASSERT_EQ(driver(d + "DelayLockStatus -bool true"), 0);
    ASSERT_EQ(driver(d + "DelayLockSeconds -int 30"), 0);
    BootedDevice device;
    boot(device);
    const std::string locked = lockLine("passcode", kLevelIconTap);

    // On a safe network nothing is locked; on another one it is.
    device.run("wifi join Home");
    device.run("wait 1");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), kApp, "none");
    device.run("home");
    device.run("wifi leave");
    device.run("wait 1");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), "home", locked);

    // After an unlock no new lock is asked for 30 seconds.
    device.run(std::string("type ") + kPasscode);
    EXPECT_SCREEN(device.screen(), kApp, "none");
    device.run("home");
    device.run("wait 10");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), kApp, "none");
    device.run("home");
    device.run("wait 31");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), "home", locked);
    finish(device);
}

INSTANTIATE_TEST_SUITE_P(Profiles, EndToEndTest, ::testing::Values("6", "7", "8"),
                         [](const auto& info) { return std::string("iOS") + info.param; });

using PatternEndToEndTest = EndToEndTest;

TEST_P(PatternEndToEndTest, PatternOpensTheAppAndCoversAnAppBroughtUpOtherwise) {
    ASSERT_EQ(driver(std::string("pattern set ") + kPattern), 0);
    BootedDevice device;
    boot(device);

    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), "home", lockLine("pattern", kLevelIconTap));
    device.run("draw 0124");
    EXPECT_SCREEN(device.screen(), "home", lockLine("pattern", kLevelIconTap));
    device.run(std::string("draw ") + kPattern);
    EXPECT_SCREEN(device.screen(), kApp, "none");
    device.run("home");

    // Brought to the front by a notification: the window covers the running app, and
    // cancelling sends the user home.
    device.run(std::string("activate ") + kApp);
    EXPECT_SCREEN(device.screen(), kApp, lockLine("pattern", kLevelOverApp));
    const std::string shot = dir + "/lock-window-over-app.png";
    device.run("screenshot " + shot);
    EXPECT_TRUE(fs::is_regular_file(shot)) << device.errors();
    // Keep the picture for a person to look at.
    std::error_code ec;
    fs::copy_file(shot, fs::path(dir).parent_path() / "e2e-lock-window-over-app.png",
                  fs::copy_options::overwrite_existing, ec);
    device.run("home");
    device.run("wait 1");
    EXPECT_SCREEN(device.screen(), "home", "none");
    finish(device);
}

INSTANTIATE_TEST_SUITE_P(Profiles, PatternEndToEndTest, ::testing::Values("8"),
                         [](const auto& info) { return std::string("iOS") + info.param; });

}  // namespace

// The real settings app on the simulated device: zenvarin-device installs it, boots the
// home screen on the virtual clock, and the tests tap its icon and drive it as a user
// would, reading `screen`, screenshots and the picture the app switcher shows
// (var/mobile/tmp/UIApplicationSnapshot.png), for each system profile.

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/DeviceSession.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kApp = "com.halvendor.Zenvarin";
constexpr const char* kPasscode = "1234";

struct Profile {
    const char* ios;
    const char* idiom;
};

std::string profileName(const Profile& p) { return std::string("iOS") + p.ios + "_" + p.idiom; }

// Brightness 0..255 of a pixel.
int luminance(std::uint32_t argb) {
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return (r * 299 + g * 587 + b * 114) / 1000;
}

// The largest brightness step between vertically neighbouring pixels down three
// columns: a sharp picture has hairlines and text edges (steps of 40 and more); a
// blurred one changes little from one pixel to the next.
int sharpestStep(const CoreGraphics::Image& image) {
    int best = 0;
    for (int x : {image.width() / 4, image.width() / 2, image.width() * 3 / 4}) {
        for (int y = 0; y + 1 < image.height(); ++y) {
            best = std::max(best, std::abs(luminance(image.pixel(x, y)) - luminance(image.pixel(x, y + 1))));
        }
    }
    return best;
}

// The lock screen's dial pad has dark digits and rings down the middle of the screen,
// row after row: at least four separate dark runs down the centre column. The shell's
// content there is at most the empty grid's one line of grey text.
bool showsDialPad(const CoreGraphics::Image& image) {
    int runs = 0;
    bool inRun = false;
    for (int y = image.height() * 3 / 10; y < image.height() * 85 / 100; ++y) {
        const bool dark = luminance(image.pixel(image.width() / 2, y)) < 150;
        if (dark && !inRun) ++runs;
        inRun = dark;
    }
    return runs >= 4;
}

class AppEndToEndTest : public ::testing::TestWithParam<Profile> {
protected:
    void SetUp() override {
        dir = zvtest::makeTempDir("app-e2e-" + profileName(GetParam()));
        ASSERT_FALSE(dir.empty());
        root = dir + "/root";
        ASSERT_EQ(driver("init"), 0) << zvtest::readFileText(dir + "/driver.log");
    }

    void TearDown() override {
        std::error_code ec;
        if (!HasFailure()) fs::remove_all(dir, ec);
    }

    // Runs zenvarin-device on the device root (beside a booted device too); its exit status.
    int driver(const std::string& args) {
        const std::string command = zvtest::deviceDriverPath() + " --root '" + root + "' " + args + " >>'" + dir +
                                    "/driver.log' 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    void boot(zvtest::DeviceSession& device) {
        ASSERT_TRUE(device.start(root, {"--ios", GetParam().ios, "--idiom", GetParam().idiom}, dir + "/boot.err"));
    }

    void finish(zvtest::DeviceSession& device) {
        EXPECT_EQ(device.quit(), 0) << device.errors();
        std::ofstream(dir + "/transcript.txt") << device.transcript();
    }

    std::shared_ptr<CoreGraphics::Image> switcherPicture() const {
        return CoreGraphics::Image::fromPNGFile(root + "/var/mobile/tmp/UIApplicationSnapshot.png");
    }

    std::shared_ptr<CoreGraphics::Image> screenshot(zvtest::DeviceSession& device, const std::string& name) {
        const std::string file = dir + "/" + name + ".png";
        device.run("screenshot " + file);
        return CoreGraphics::Image::fromPNGFile(file);
    }

    // The app's own bundle version, as installed.
    std::int64_t ownBundleVersion() const {
        const auto info = Foundation::PropertyList::readFile(root + "/Applications/Zenvarin.app/Info.plist");
        const Foundation::Value* version = info ? info->find("CFBundleVersion") : nullptr;
        const std::string* text = version ? version->stringValue() : nullptr;
        return text ? std::stoll(*text) : -1;
    }

    bool coversWithBlur() const { return std::string(GetParam().ios) != "6"; }

    std::string dir, root;
};

#define EXPECT_SHELL(screen)                                \
    do {                                                    \
        const zvtest::DeviceScreen& s_ = (screen);          \
        EXPECT_EQ(s_.front, kApp) << s_.text;               \
        EXPECT_FALSE(s_.app.empty()) << s_.text;            \
        EXPECT_EQ(s_.tab, "\"Protect\"") << s_.text;        \
        EXPECT_EQ(s_.selfLock, "") << s_.text;              \
    } while (0)

#define EXPECT_SELF_LOCK(screen)                            \
    do {                                                    \
        const zvtest::DeviceScreen& s_ = (screen);          \
        EXPECT_EQ(s_.front, kApp) << s_.text;               \
        EXPECT_EQ(s_.selfLock, "passcode") << s_.text;      \
        EXPECT_FALSE(s_.prompt.empty()) << s_.text;         \
        EXPECT_EQ(s_.tab, "") << s_.text;                   \
    } while (0)

TEST_P(AppEndToEndTest, FreshDeviceOpensTheShellAndTheSwitcherShowsItCoveredOrAsItWas) {
    zvtest::DeviceSession device;
    boot(device);
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SHELL(device.screen());
    auto shell = screenshot(device, "shell");
    ASSERT_TRUE(shell);
    EXPECT_GE(sharpestStep(*shell), 40);

    // In the background the switcher's picture is the cover (iOS 7 and later) or the
    // shell as it was (iOS 6); with no code stored no lock is drawn.
    device.run("home");
    EXPECT_EQ(device.screen().front, "home");
    auto picture = switcherPicture();
    ASSERT_TRUE(picture);
    EXPECT_FALSE(showsDialPad(*picture));
    if (coversWithBlur()) {
        EXPECT_LE(sharpestStep(*picture), 12);
    } else {
        EXPECT_GE(sharpestStep(*picture), 40);
    }

    device.run(std::string("switch-to ") + kApp);
    EXPECT_SHELL(device.screen());
    finish(device);
}

TEST_P(AppEndToEndTest, StoredPasscodeLocksTheAppUntilTheRightCode) {
    ASSERT_EQ(driver(std::string("passcode set ") + kPasscode), 0);
    zvtest::DeviceSession device;
    boot(device);

    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SELF_LOCK(device.screen());
    device.run("type 0000");
    EXPECT_SELF_LOCK(device.screen());

    // Cancel sends the user home; the app stays locked for the next tap.
    device.run("tap Cancel");
    const auto home = device.screen();
    EXPECT_EQ(home.front, "home") << home.text;
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SELF_LOCK(device.screen());

    device.run(std::string("type ") + kPasscode);
    EXPECT_SHELL(device.screen());

    // Home: the switcher shows the blurred cover over the shell (iOS 7 and later) or
    // the lock itself (iOS 6); choosing the app asks for the code again.
    device.run("home");
    auto picture = switcherPicture();
    ASSERT_TRUE(picture);
    if (coversWithBlur()) {
        EXPECT_FALSE(showsDialPad(*picture));
        EXPECT_LE(sharpestStep(*picture), 12);
    } else {
        EXPECT_TRUE(showsDialPad(*picture));
        EXPECT_GE(sharpestStep(*picture), 40);
    }
    device.run(std::string("switch-to ") + kApp);
    EXPECT_SELF_LOCK(device.screen());
    device.run(std::string("type ") + kPasscode);
    EXPECT_SHELL(device.screen());
    finish(device);
}

TEST_P(AppEndToEndTest, FetchOfANewerVersionNotifiesAndItsAlertOpensThePackageManager) {
    const std::int64_t own = ownBundleVersion();
    ASSERT_GT(own, 0);
    zvtest::DeviceSession device;
    boot(device);

    // Background fetch came with iOS 7: before it the system never asks the app.
    if (std::string(GetParam().ios) == "6") {
        ASSERT_EQ(driver("remote-config set latest_bundle_version -int " + std::to_string(own + 1)), 0);
        EXPECT_TRUE(device.run("fetch").empty());
        EXPECT_TRUE(device.screen().notifications.empty());
        EXPECT_NE(device.errors().find("the app does not fetch in the background"), std::string::npos);
        finish(device);
        return;
    }

    // The app's own version is nothing new (the fetch starts the app in the background).
    ASSERT_EQ(driver("remote-config set latest_bundle_version -int " + std::to_string(own)), 0);
    EXPECT_EQ(device.run("fetch"), std::vector<std::string>{"fetch: noData"});
    EXPECT_TRUE(device.screen().notifications.empty());

    ASSERT_EQ(driver("remote-config set latest_bundle_version -int " + std::to_string(own + 1)), 0);
    ASSERT_EQ(driver("remote-config set latest_short_version -string 9.9.1"), 0);
    EXPECT_EQ(device.run("fetch"), std::vector<std::string>{"fetch: newData"});
    auto banner = device.screen();
    EXPECT_EQ(banner.front, "home") << banner.text;
    ASSERT_EQ(banner.notifications.size(), 1u) << banner.text;
    EXPECT_NE(banner.notifications[0].find("9.9.1"), std::string::npos) << banner.text;

    // The same version is announced once.
    EXPECT_EQ(device.run("fetch"), std::vector<std::string>{"fetch: noData"});
    EXPECT_EQ(device.screen().notifications.size(), 1u);

    device.run("tap-notification");
    auto alert = device.screen();
    EXPECT_EQ(alert.front, kApp) << alert.text;
    EXPECT_NE(alert.alert.find("9.9.1"), std::string::npos) << alert.text;
    EXPECT_NE(alert.alert.find("\"OK\""), std::string::npos) << alert.text;
    EXPECT_TRUE(alert.notifications.empty()) << alert.text;

    device.run("tap OK");
    auto opened = device.screen();
    EXPECT_EQ(opened.alert, "") << opened.text;
    EXPECT_EQ(opened.opened, std::string("cydia://package/") + kApp) << opened.text;
    finish(device);
}

INSTANTIATE_TEST_SUITE_P(Profiles, AppEndToEndTest,
                         ::testing::Values(Profile{"6", "phone"}, Profile{"7", "phone"}, Profile{"8", "phone"},
                                           Profile{"6", "pad"}, Profile{"8", "pad"}),
                         [](const auto& info) { return profileName(info.param); });

}  // namespace

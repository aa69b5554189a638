// The real settings app on the simulated device: zenvarin-device installs it, boots the
// home screen on the virtual clock, and the tests tap its icon and drive it as a user
// would, reading `screen`, screenshots and the picture the app switcher shows
// (var/mobile/tmp/UIApplicationSnapshot.png), for each system profile.

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <cairo.h>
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
// row after row: at least four separate dark runs down the centre column, over a
// third of the screen's height. The shell's content there is at most the empty grid's
// lines of grey text.
bool showsDialPad(const CoreGraphics::Image& image) {
    int runs = 0, first = -1, last = -1;
    bool inRun = false;
    for (int y = image.height() * 3 / 10; y < image.height() * 85 / 100; ++y) {
        const bool dark = luminance(image.pixel(image.width() / 2, y)) < 150;
        if (dark && !inRun) ++runs;
        if (dark) {
            if (first < 0) first = y;
            last = y;
        }
        inRun = dark;
    }
    return runs >= 4 && last - first >= image.height() / 3;
}

class AppEndToEndTest : public zvtest::DriverRootTest<::testing::TestWithParam<Profile>> {
protected:
    std::string tempPrefix() const override { return "app-e2e-" + profileName(GetParam()); }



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

constexpr const char* kWeChat = "com.tencent.xin";
constexpr const char* kNotes = "com.apple.mobilenotes";
// The lock window of an icon tap, over the home screen.
constexpr const char* kWeChatLocked = "\"WeChat\" passcode level 990";
constexpr const char* kPictureFile = "zv-own-picture.png";

// A picture of the screen's proportions: red on the left half, blue on the right.
bool writeTwoColourPicture(const std::string& path) {
    auto image = CoreGraphics::Image::create(360, 640);
    if (!image) return false;
    cairo_t* cr = cairo_create(image->surface());
    cairo_set_source_rgb(cr, 0.9, 0.15, 0.1);
    cairo_rectangle(cr, 0, 0, 180, 640);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.95);
    cairo_rectangle(cr, 180, 0, 180, 640);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image->surface());
    return image->writePNG(path);
}

enum class Hue { Red, Blue };

// The share of the region's pixels (its corners as fractions of the picture's size)
// that clearly have the hue: that channel well above the other two.
double hueShare(const CoreGraphics::Image& image, Hue hue, double left, double top, double right, double bottom) {
    int matching = 0, all = 0;
    for (int y = static_cast<int>(top * image.height()); y < static_cast<int>(bottom * image.height()); ++y) {
        for (int x = static_cast<int>(left * image.width()); x < static_cast<int>(right * image.width()); ++x) {
            const std::uint32_t argb = image.pixel(x, y);
            const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
            matching += hue == Hue::Red ? (r > g + 25 && r > b + 25) : (b > r + 25 && b > g + 25);
            ++all;
        }
    }
    return all ? static_cast<double>(matching) / all : 0;
}

// The user's whole road through the app on a fresh device (`init` only): lock two apps
// from the picker, set the first passcode, open a locked app from its icon and from the
// grid, unprotect one, turn on delay lock and a safe network, and put an own picture
// behind the lock window. Every message the lock agent hears comes from the app.
TEST_P(AppEndToEndTest, MainRoadFromAFreshDeviceThroughTheAppItself) {
    const bool givesEmail = std::string(GetParam().ios) == "7";
    const std::string picture = dir + "/" + kPictureFile;
    ASSERT_TRUE(writeTwoColourPicture(picture));
    ASSERT_EQ(driver("photo add " + picture), 0);
    zvtest::DeviceSession device;
    boot(device);
    auto run = [&device](const std::string& command) { device.run(command); };
    auto openTheApp = [&] {
        run(std::string("tap-icon ") + kApp);
        EXPECT_SELF_LOCK(device.screen());
        run(std::string("type ") + kPasscode);
        EXPECT_EQ(device.screen().selfLock, "");
    };

    // Nothing is locked and the app does not lock itself: the grid is empty.
    run(std::string("tap-icon ") + kApp);
    auto empty = device.screen();
    EXPECT_SHELL(empty);
    EXPECT_TRUE(empty.cells.empty()) << empty.text;

    // ADD opens the picker; the picked rows carry a checkmark.
    run("tap ADD");
    run("tap WeChat");
    run("tap Notes");
    auto picked = device.screen();
    EXPECT_EQ(picked.row("WeChat"), "\"WeChat\" checked") << picked.text;
    EXPECT_EQ(picked.row("Notes"), "\"Notes\" checked") << picked.text;
    EXPECT_EQ(picked.row("Maps"), "\"Maps\"") << picked.text;

    // Save: the first apps with no passcode ask for one, twice; the lock goes on.
    run("tap Save");
    auto setPasscode = device.screen();
    EXPECT_EQ(setPasscode.app, "\"Set Passcode\"") << setPasscode.text;
    run(std::string("type ") + kPasscode);
    run(std::string("type ") + kPasscode);
    auto enabled = device.screen();
    EXPECT_EQ(enabled.alert.rfind("\"Lock Enabled\" ", 0), 0u) << enabled.text;
    EXPECT_NE(std::find(enabled.status.begin(), enabled.status.end(), "com.halvendor.Zenvarin.lockstatus ZenvarinOn"),
              enabled.status.end())
        << enabled.text;

    // OK: the recovery e-mail screen, given an address or left with the back button.
    run("tap OK");
    EXPECT_EQ(device.screen().app, "\"Recovery E-mail\"");
    if (givesEmail) {
        run("type me@example.com");
        run("tap Save");
    } else {
        run("back");
    }
    auto grid = device.screen();
    EXPECT_SHELL(grid);
    ASSERT_EQ(grid.cells.size(), 3u) << grid.text;
    EXPECT_TRUE(grid.hasCell("WeChat") && grid.hasCell("Notes")) << grid.text;
    EXPECT_EQ(grid.cells.back(), "\"ADD\"") << grid.text;
    EXPECT_EQ(driverOutput("defaults read com.halvendor.Zenvarin AuthEmail"),
              givesEmail ? "me@example.com\n" : "");

    // The icon asks for the passcode; the right one opens WeChat.
    run("home");
    run(std::string("tap-icon ") + kWeChat);
    auto asked = device.screen();
    EXPECT_EQ(asked.front, "home") << asked.text;
    EXPECT_EQ(asked.lock, kWeChatLocked) << asked.text;
    run(std::string("type ") + kPasscode);
    auto opened = device.screen();
    EXPECT_EQ(opened.front, kWeChat) << opened.text;
    EXPECT_EQ(opened.lock, "none") << opened.text;

    // Open from the grid's sheet lets WeChat through once; its icon asks again.
    run("home");
    openTheApp();
    run("tap WeChat");
    auto sheet = device.screen();
    EXPECT_EQ(sheet.sheet.rfind("\"WeChat\" \"Unprotect\" \"Open\"", 0), 0u) << sheet.text;
    run("tap Open");
    auto fromSheet = device.screen();
    EXPECT_EQ(fromSheet.front, kWeChat) << fromSheet.text;
    EXPECT_EQ(fromSheet.lock, "none") << fromSheet.text;
    run("home");
    run(std::string("tap-icon ") + kWeChat);
    EXPECT_EQ(device.screen().lock, kWeChatLocked);
    run("home");
    run("wait 1");

    // Unprotect Notes: its cell goes, and its icon opens at once.
    openTheApp();
    run("tap Notes");
    run("tap Unprotect");
    auto unprotected = device.screen();
    EXPECT_FALSE(unprotected.hasCell("Notes")) << unprotected.text;
    EXPECT_TRUE(unprotected.hasCell("WeChat")) << unprotected.text;
    run("home");
    run(std::string("tap-icon ") + kNotes);
    auto notes = device.screen();
    EXPECT_EQ(notes.front, kNotes) << notes.text;
    EXPECT_EQ(notes.lock, "none") << notes.text;
    run("home");

    // Delay lock and the joined network as safe, from the settings sub-screens.
    run("wifi join Home");
    openTheApp();
    run("tap Settings");
    run("tap Delay Lock");
    run("tap Delay Lock");
    auto delay = device.screen();
    EXPECT_EQ(delay.row("Delay Lock"), "\"Delay Lock\" on") << delay.text;
    EXPECT_EQ(delay.row("1 minute"), "\"1 minute\" checked") << delay.text;
    run("back");
    run("tap Safe Wi-Fi");
    run("tap No Lock on Safe Wi-Fi");
    run("tap Add Current Wi-Fi");
    auto safe = device.screen();
    EXPECT_EQ(safe.row("No Lock on Safe Wi-Fi"), "\"No Lock on Safe Wi-Fi\" on") << safe.text;
    EXPECT_EQ(safe.row("Home"), "\"Home\"") << safe.text;

    // The agent follows at once: on the safe network WeChat opens without the window.
    run("home");
    run(std::string("tap-icon ") + kWeChat);
    auto onSafe = device.screen();
    EXPECT_EQ(onSafe.front, kWeChat) << onSafe.text;
    EXPECT_EQ(onSafe.lock, "none") << onSafe.text;

    // Off it, an unlock holds for the minute of the delay, then the window is back.
    run("home");
    run("wifi leave");
    run(std::string("tap-icon ") + kWeChat);
    EXPECT_EQ(device.screen().lock, kWeChatLocked);
    run(std::string("type ") + kPasscode);
    run("home");
    run("wait 30");
    run(std::string("tap-icon ") + kWeChat);
    auto delayed = device.screen();
    EXPECT_EQ(delayed.front, kWeChat) << delayed.text;
    EXPECT_EQ(delayed.lock, "none") << delayed.text;
    run("home");
    run("wait 61");
    run(std::string("tap-icon ") + kWeChat);
    EXPECT_EQ(device.screen().lock, kWeChatLocked);
    auto plain = screenshot(device, "lock-window-plain");
    ASSERT_TRUE(plain);
    run("home");
    run("wait 1");

    // An own picture from the photo library goes behind the lock window.
    openTheApp();
    run("back");
    run("tap Lock Screen Picture");
    run("tap Own Picture");
    auto photos = device.screen();
    EXPECT_EQ(photos.row(kPictureFile), zvtest::quoted(kPictureFile)) << photos.text;
    run(std::string("tap ") + kPictureFile);
    auto own = device.screen();
    EXPECT_EQ(own.row("Own Picture"), "\"Own Picture\" on") << own.text;
    run("home");
    run(std::string("tap-icon ") + kWeChat);
    EXPECT_EQ(device.screen().lock, kWeChatLocked);
    auto withPicture = screenshot(device, "lock-screen-picture");
    ASSERT_TRUE(withPicture);
    // Below the prompt, left and right: the picture's two halves, darkened, where the
    // plain window has neither colour.
    for (const auto& [hue, left, right] : {std::tuple{Hue::Red, 0.08, 0.3}, std::tuple{Hue::Blue, 0.7, 0.92}}) {
        EXPECT_LT(hueShare(*plain, hue, left, 0.25, right, 0.3), 0.05);
        EXPECT_GT(hueShare(*withPicture, hue, left, 0.25, right, 0.3), 0.9);
    }
    // Keep the picture for a person to look at.
    std::error_code ec;
    fs::copy_file(dir + "/lock-screen-picture.png",
                  fs::path(dir).parent_path() / ("app-e2e-lock-screen-picture-" + profileName(GetParam()) + ".png"),
                  fs::copy_options::overwrite_existing, ec);
    finish(device);
}

// The demo's script (scripts/demo) on a fresh device: every command does what it says
// (a command that fails says why on standard error), and WeChat ends up locked.
TEST(LockAnAppExampleTest, RunsThroughOnAFreshDevice) {
    const std::string dir = zvtest::makeTempDir("lock-an-app-example");
    ASSERT_FALSE(dir.empty());
    const std::string script = std::string(ZV_RESOURCES_DIR) + "/../../Device/examples/lock-an-app.zvs";
    const std::string device = zvtest::deviceDriverPath() + " --root '" + dir + "/root' ";
    const std::string command = "cd '" + dir + "' && " + device + "init >init.log 2>&1 && " + device +
                                "boot --virtual-clock '" + script + "' >out.txt 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << zvtest::readFileText(dir + "/err.txt");
    const std::string out = zvtest::readFileText(dir + "/out.txt");
    for (const std::string line : {"row: \"WeChat\" checked", "alert: \"Lock Enabled\"",
                                   "lock: \"WeChat\" passcode level 990", "front: com.tencent.xin",
                                   "self-lock: passcode"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    std::istringstream errors(zvtest::readFileText(dir + "/err.txt"));
    for (std::string line; std::getline(errors, line);) {
        if (line.rfind("zenvarin-device: ", 0) == 0) {
            EXPECT_EQ(line.rfind("zenvarin-device: note: ", 0), 0u) << line;
        }
    }
    auto shot = CoreGraphics::Image::fromPNGFile(dir + "/lock-window-over-app.png");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(showsDialPad(*shot));
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Profiles, AppEndToEndTest,
                         ::testing::Values(Profile{"6", "phone"}, Profile{"7", "phone"}, Profile{"8", "phone"},
                                           Profile{"6", "pad"}, Profile{"7", "pad"}, Profile{"8", "pad"}),
                         [](const auto& info) { return profileName(info.param); });

}  // namespace

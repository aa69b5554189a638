// The settings app's settings and developer screens on the simulated device, for each
// system profile: what the user changes there (the lock switch, the lock type, the
// shuffled dial pad, a respring) reaches the lock agent in the home screen, which
// locks WeChat accordingly. One boot walks through all of it, reading `screen` after
// each step.

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/DeviceSession.h"
#include "support/TestSupport.h"


namespace {

constexpr const char* kApp = "com.halvendor.Zenvarin";
constexpr const char* kWeChat = "com.tencent.xin";
constexpr const char* kPasscode = "1234";
constexpr const char* kPattern = "03678";
// The developer door's text, and the digest the app's configuration keeps of it (SHA-1
// of the text written twice).
constexpr const char* kDoorText = "let me in";
constexpr const char* kDoorDigest = "38f05dc50f6c544a486e6e567cb3c80ee916adb4";

struct Profile {
    const char* ios;
    const char* idiom;
};

std::string profileName(const Profile& p) { return std::string("iOS") + p.ios + "_" + p.idiom; }

bool shows(const zvtest::DeviceScreen& screen, const std::string& line) {
    return screen.text.find(line + "\n") != std::string::npos;
}

// ---- reading the dial pad's keys from a screenshot ----

struct Span {
    int begin = 0, end = 0;
    int size() const { return end - begin; }
};

struct KeyRect {
    Span x, y;
};

bool isInk(std::uint32_t argb) {
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return (r * 299 + g * 587 + b * 114) / 1000 < 200;
}

int luminance(std::uint32_t argb) {
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return (r * 299 + g * 587 + b * 114) / 1000;
}

// The runs of [from, to) where `inked(i)` holds.
template <class Inked>
std::vector<Span> runs(int from, int to, Inked inked) {
    std::vector<Span> out;
    for (int i = from; i < to; ++i) {
        if (!inked(i)) continue;
        if (!out.empty() && out.back().end == i) {
            out.back().end = i + 1;
        } else {
            out.push_back({i, i + 1});
        }
    }
    return out;
}

// The ten keys of a lock window's dial pad in a screenshot, in reading order: three
// rows of three round keys and one key under the middle column. Below the bars at
// the top, the keys' rows are the four tallest bands of rows that hold ink (the
// prompt, the dots and Cancel are thin lines of text), and the first row's three
// runs of ink across are the columns.
std::optional<std::vector<KeyRect>> dialPadKeys(const CoreGraphics::Image& image) {
    auto bands = runs(0, image.height(), [&](int y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isInk(image.pixel(x, y))) return true;
        }
        return false;
    });
    if (!bands.empty() && bands.front().begin == 0) bands.erase(bands.begin());  // the bars
    if (bands.size() < 4) return std::nullopt;
    std::stable_sort(bands.begin(), bands.end(), [](const Span& a, const Span& b) { return a.size() > b.size(); });
    bands.resize(4);
    std::sort(bands.begin(), bands.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    const auto columns = runs(0, image.width(), [&](int x) {
        for (int y = bands[0].begin; y < bands[0].end; ++y) {
            if (isInk(image.pixel(x, y))) return true;
        }
        return false;
    });
    if (columns.size() != 3) return std::nullopt;
    std::vector<KeyRect> keys;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) keys.push_back({columns[column], bands[row]});
    }
    keys.push_back({columns[1], bands[3]});
    return keys;
}

// The digits of `shuffled`'s dial pad in reading order, each key recognised as the key
// of the same look on `plain`, a pad in the base order (1 to 9, then 0); empty when
// the two pads do not lie alike.
std::string keyOrder(const CoreGraphics::Image& plain, const CoreGraphics::Image& shuffled) {
    constexpr const char* kBaseOrder = "1234567890";
    const auto keys = dialPadKeys(plain);
    const auto shuffledKeys = dialPadKeys(shuffled);
    if (!keys || !shuffledKeys || plain.width() != shuffled.width() || plain.height() != shuffled.height()) return {};
    std::string order;
    for (std::size_t slot = 0; slot < keys->size(); ++slot) {
        const KeyRect& at = (*keys)[slot];
        const KeyRect& there = (*shuffledKeys)[slot];
        if (at.x.begin != there.x.begin || at.y.begin != there.y.begin || at.x.end != there.x.end ||
            at.y.end != there.y.end) {
            return {};
        }
        // The key drawn here on the shuffled pad is the plain pad's key that looks the
        // same when moved to this place: compared over the keys' middles (the digit and
        // its letters), allowing for a shift of a pixel or two between the bands found.
        std::size_t best = 0;
        long bestDifference = -1;
        for (std::size_t candidate = 0; candidate < keys->size(); ++candidate) {
            const KeyRect& from = (*keys)[candidate];
            const int side = std::min({from.x.size(), from.y.size(), at.x.size(), at.y.size()}) * 6 / 10;
            const int fromX = (from.x.begin + from.x.end - side) / 2, fromY = (from.y.begin + from.y.end - side) / 2;
            const int atX = (at.x.begin + at.x.end - side) / 2, atY = (at.y.begin + at.y.end - side) / 2;
            for (int shiftY = -2; shiftY <= 2; ++shiftY) {
                for (int shiftX = -2; shiftX <= 2; ++shiftX) {
                    long sum = 0;
                    for (int dy = 0; dy < side; ++dy) {
                        for (int dx = 0; dx < side; ++dx) {
                            sum += std::abs(luminance(plain.pixel(fromX + dx + shiftX, fromY + dy + shiftY)) -
                                            luminance(shuffled.pixel(atX + dx, atY + dy)));
                        }
                    }
                    if (bestDifference < 0 || sum < bestDifference) {
                        bestDifference = sum;
                        best = candidate;
                    }
                }
            }
        }
        if (bestDifference < 0) return {};
        order += kBaseOrder[best];
    }
    return order;
}

class SettingsEndToEndTest : public zvtest::DriverRootTest<::testing::TestWithParam<Profile>> {
protected:
    std::string tempPrefix() const override { return "settings-e2e-" + profileName(GetParam()); }


    // The installed app's configuration keeps the digest of kDoorText.
    void setDoorDigest() {
        const std::string path = root + "/Applications/Zenvarin.app/Configuration.plist";
        auto config = Foundation::PropertyList::readFile(path);
        ASSERT_TRUE(config && config->dictionaryValue());
        Foundation::Dictionary values = *config->dictionaryValue();
        values["DeveloperDoorDigest"] = Foundation::Value(kDoorDigest);
        ASSERT_TRUE(Foundation::PropertyList::writeFile(path, Foundation::Value(values)));
    }

    void boot() {
        ASSERT_TRUE(device.start(root, {"--ios", GetParam().ios, "--idiom", GetParam().idiom}, dir + "/boot.err"));
    }

    void finish() {
        EXPECT_EQ(device.quit(), 0) << device.errors();
        std::ofstream(dir + "/transcript.txt") << device.transcript();
    }

    std::shared_ptr<CoreGraphics::Image> screenshot(const std::string& name) {
        const std::string file = dir + "/" + name + ".png";
        device.run("screenshot " + file);
        return CoreGraphics::Image::fromPNGFile(file);
    }

    // Runs a command that prints nothing on success.
    void act(const std::string& command) {
        const auto out = device.run(command);
        EXPECT_TRUE(out.empty()) << command << ":\n" << zvtest::joinedLines(out);
    }

    // Taps the app's icon and types the passcode into its own lock: the app in front.
    void openTheAppWithPasscode() {
        act(std::string("tap-icon ") + kApp);
        const auto locked = device.screen();
        ASSERT_EQ(locked.selfLock, "passcode") << locked.text;
        act(std::string("type ") + kPasscode);
        const auto open = device.screen();
        ASSERT_EQ(open.front, kApp) << open.text;
        ASSERT_EQ(open.selfLock, "") << open.text;
    }

    void openTheSettingsTab() {
        act("tap Settings");
        const auto settings = device.screen();
        ASSERT_EQ(settings.tab, "\"Settings\"") << settings.text;
    }

    // Taps WeChat's icon: the screen that shows (a lock window or WeChat itself).
    zvtest::DeviceScreen tapWeChat() {
        act("home");
        act(std::string("tap-icon ") + kWeChat);
        return device.screen();
    }

    // The iPhone 5s and 6 have a fingerprint sensor; the iPhone 5 and the iPad do not.
    bool hasTouchId() const { return std::string(GetParam().ios) != "6" && std::string(GetParam().idiom) == "phone"; }

    zvtest::DeviceSession device;
};

#define EXPECT_WECHAT_OPEN(screen)                     \
    do {                                               \
        const zvtest::DeviceScreen& s_ = (screen);     \
        EXPECT_EQ(s_.front, kWeChat) << s_.text;       \
        EXPECT_EQ(s_.lock, "none") << s_.text;         \
    } while (0)

TEST_P(SettingsEndToEndTest, SettingsChangeHowWeChatIsLockedAndTheDeveloperScreenResprings) {
    ASSERT_EQ(driver(std::string("passcode set ") + kPasscode), 0);
    ASSERT_EQ(driver(std::string("locked-apps add ") + kWeChat), 0);
    ASSERT_EQ(driver(std::string("defaults write ") + kApp + " LockStatus -bool true"), 0);
    setDoorDigest();
    boot();
    const std::string passcodeLock = "lock: \"WeChat\" passcode level ";

    {
        SCOPED_TRACE("the lock switch");
        openTheAppWithPasscode();
        openTheSettingsTab();
        EXPECT_TRUE(shows(device.screen(), "row: \"App Lock\" on"));
        act("tap App Lock");
        const auto off = device.screen();
        EXPECT_TRUE(shows(off, "row: \"App Lock\" off")) << off.text;
        auto open = tapWeChat();
        EXPECT_EQ(open.front, kWeChat) << open.text;
        EXPECT_EQ(open.text.find("lock: \"WeChat\""), std::string::npos) << open.text;

        act("home");
        openTheAppWithPasscode();
        const auto still = device.screen();
        EXPECT_EQ(still.tab, "\"Settings\"") << still.text;
        act("tap App Lock");
        EXPECT_TRUE(shows(device.screen(), "row: \"App Lock\" on"));
        const auto locked = tapWeChat();
        EXPECT_EQ(locked.front, "home") << locked.text;
        EXPECT_NE(locked.text.find(passcodeLock), std::string::npos) << locked.text;
        EXPECT_EQ(locked.prompt, hasTouchId() ? "Enter Passcode or Use Touch ID" : "Enter Passcode") << locked.text;
    }
    // The pad in its base order, for the shuffled one below.
    const auto plainPad = screenshot("plain-pad");
    ASSERT_TRUE(plainPad);
    act(std::string("type ") + kPasscode);
    EXPECT_WECHAT_OPEN(device.screen());

    {
        SCOPED_TRACE("the lock type: pattern");
        act("home");
        openTheAppWithPasscode();
        act("tap Lock Type");
        const auto verify = device.screen();
        EXPECT_EQ(verify.app, "\"Enter Passcode\"") << verify.text;
        act(std::string("type ") + kPasscode);
        const auto types = device.screen();
        EXPECT_EQ(types.app, "\"Lock Type\"") << types.text;
        EXPECT_TRUE(shows(types, "row: \"Passcode\" checked")) << types.text;
        act("tap Pattern");
        EXPECT_EQ(device.screen().app, "\"Set Pattern\"");
        act(std::string("draw ") + kPattern);
        act(std::string("draw ") + kPattern);
        act("wait 1");  // the new pattern's confirmation stays a moment
        const auto changed = device.screen();
        EXPECT_EQ(changed.app, "\"Lock Type\"") << changed.text;
        EXPECT_TRUE(shows(changed, "row: \"Pattern\" checked")) << changed.text;
        act("back");
        const auto settings = device.screen();
        EXPECT_TRUE(shows(settings, "row: \"Change Pattern\"")) << settings.text;
        EXPECT_FALSE(shows(settings, "row: \"Change Passcode\"")) << settings.text;

        const auto locked = tapWeChat();
        EXPECT_EQ(locked.front, "home") << locked.text;
        EXPECT_NE(locked.text.find("lock: \"WeChat\" pattern level "), std::string::npos) << locked.text;
        act(std::string("draw ") + kPattern);
        EXPECT_WECHAT_OPEN(device.screen());
    }

    {
        SCOPED_TRACE("back to the passcode, with the dial pad shuffled");
        act("home");
        act(std::string("tap-icon ") + kApp);
        const auto selfLock = device.screen();
        ASSERT_EQ(selfLock.selfLock, "pattern") << selfLock.text;
        act(std::string("draw ") + kPattern);
        act("tap Lock Type");
        EXPECT_EQ(device.screen().app, "\"Verify Pattern\"");
        act(std::string("draw ") + kPattern);
        EXPECT_EQ(device.screen().app, "\"Lock Type\"");
        act("tap Passcode");
        act(std::string("type ") + kPasscode);
        act(std::string("type ") + kPasscode);
        act("wait 1");
        const auto changed = device.screen();
        EXPECT_TRUE(shows(changed, "row: \"Passcode\" checked")) << changed.text;
        act("back");
        // The switch row lies at the table's foot: the tap scrolls it into reach.
        act("tap Shuffle Dial Pad");
        const auto shuffleOn = device.screen();
        EXPECT_TRUE(shows(shuffleOn, "row: \"Shuffle Dial Pad\" on")) << shuffleOn.text;
        EXPECT_EQ(shuffleOn.tab, "\"Settings\"") << shuffleOn.text;

        const auto locked = tapWeChat();
        EXPECT_NE(locked.text.find(passcodeLock), std::string::npos) << locked.text;
        const auto shuffledPad = screenshot("shuffled-pad");
        ASSERT_TRUE(shuffledPad);
        const std::string order = keyOrder(*plainPad, *shuffledPad);
        std::string digits = order;
        std::sort(digits.begin(), digits.end());
        EXPECT_EQ(digits, "0123456789") << "keys in reading order: " << order;
        EXPECT_NE(order, "1234567890");
        act(std::string("type ") + kPasscode);
        EXPECT_WECHAT_OPEN(device.screen());
    }

    {
        SCOPED_TRACE("respring from the developer screen");
        act("home");
        openTheAppWithPasscode();
        act("tap More");
        act("tap About Zenvarin");
        act("tap-logo 5");
        const auto door = device.screen();
        EXPECT_EQ(door.alert, "\"Developer\" \"Should I open the door for you?\" \"Cancel\" \"Open\"") << door.text;
        act(std::string("type ") + kDoorText);
        act("tap Open");
        const auto developer = device.screen();
        EXPECT_EQ(developer.app, "\"Developer\"") << developer.text;
        act("tap Respring");
        const auto ask = device.screen();
        EXPECT_EQ(ask.alert, "\"Respring\" \"Are you sure to Respring?\" \"Yes\" \"NO\"") << ask.text;
        act("tap Yes");
        const auto home = device.screen();
        EXPECT_EQ(home.front, "home") << home.text;
        EXPECT_EQ(home.app, "") << home.text;
        EXPECT_NE(device.errors().find("respring: the home screen restarts"), std::string::npos) << device.errors();

        // The new home screen still locks WeChat.
        act(std::string("tap-icon ") + kWeChat);
        const auto locked = device.screen();
        EXPECT_EQ(locked.front, "home") << locked.text;
        EXPECT_NE(locked.text.find(passcodeLock), std::string::npos) << locked.text;
        act(std::string("type ") + kPasscode);
        EXPECT_WECHAT_OPEN(device.screen());

        // The settings app's process ended: it starts afresh, on its first tab.
        act("home");
        openTheAppWithPasscode();
        EXPECT_EQ(device.screen().tab, "\"Protect\"");
    }
    EXPECT_EQ(device.errors().find("was killed by signal"), std::string::npos) << device.errors();
    finish();
}

INSTANTIATE_TEST_SUITE_P(Profiles, SettingsEndToEndTest,
                         ::testing::Values(Profile{"6", "phone"}, Profile{"7", "phone"}, Profile{"8", "phone"},
                                           Profile{"6", "pad"}, Profile{"7", "pad"}, Profile{"8", "pad"}),
                         [](const auto& info) { return profileName(info.param); });

}  // namespace

/*
 * Checks the NWUtil helpers against expected results: string digests, e-mail and blank-text
 * checks, the theme color, platform-model parsing and its cache, device facts, URL opening,
 * guarded selector calls and image darkening. NWUtilTest builds on the device-root fixture. It
 * changes the faked device by copying Device::current(), editing the copy and writing it back with
 * Device::setCurrent, so fields a test leaves alone keep their values. A test sets the facts first
 * and then calls the helper it checks. Tests that need no device state use plain TEST.
 */
#include <any>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Foundation/Runtime.h"
#include "ProductCommon/NWUtil.h"
#include "support/TestSupport.h"

namespace {

using Foundation::Device;
using Foundation::DeviceFacts;

class NWUtilTest : public zvtest::DeviceRootTest {
protected:
    // Installed URL schemes are global to NWUtil. Clearing them before the base tear-down keeps
    // the scheme added by the follow-us test from changing canOpenURL or followUsInTwitter in
    // later tests.
    void TearDown() override {
        NWUtil::setInstalledURLSchemes({});
        zvtest::DeviceRootTest::TearDown();
    }

    // Takes a plain function pointer, so only capture-free lambdas fit. It starts from the current
    // facts, so every field the callback does not touch is kept.
    static void setFacts(void (*change)(DeviceFacts&)) {
        DeviceFacts facts = Device::current();
        change(facts);
        Device::setCurrent(facts);
    }
    static void setPlatform(const std::string& platform) {
        DeviceFacts facts = Device::current();
        facts.platform = platform;
        Device::setCurrent(facts);
    }
};

// Each case pins sha1WithString to an expected hex digest. It also checks that advSha1WithString
// equals the plain digest of the text written twice; for the empty text both columns match because
// empty twice is still empty.
TEST(NWUtilDigest, KnownVectors) {
    struct Case {
        const char* text;
        const char* sha1;
        const char* advSha1;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", nullptr},
        {"8629", "88c156edb57fa88118c1d095ee96afaacf72bdc0", "0e0a499ab86e5f2b33c01970dcf3fa0b11496122"},
        {"你好世界", "dabaa5fe7c47fb21be902480a13013f16a1ab6eb", "a228f8ec2dbed8d65550108764c585308049fda3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NWUtil::sha1WithString(c.text), c.sha1);
        std::string twice = std::string(c.text) + c.text;
        EXPECT_EQ(NWUtil::advSha1WithString(c.text), NWUtil::sha1WithString(twice));
        // A null advSha1 skips only the pinned value; the doubled-text rule above still covers
        // that case.
        if (c.advSha1) {
            EXPECT_EQ(NWUtil::advSha1WithString(c.text), c.advSha1);
        }
    }
    // Shows that for non-empty text the doubled digest really differs from the single one.
    EXPECT_NE(NWUtil::advSha1WithString("8629"), NWUtil::sha1WithString("8629"));
    // Embedded NUL bytes are part of the digest.
    EXPECT_NE(NWUtil::sha1WithString(std::string("a\0b", 3)), NWUtil::sha1WithString("a"));
}

// Valid addresses need a domain whose last dot-separated part is letters only and at least two
// long: co, museum and photography pass, while c, c0m and a bare host fail. Whitespace anywhere,
// including a leading or trailing newline, rejects the address.
TEST(NWUtilEmail, Table) {
    struct Case {
        const char* address;
        bool valid;
    };
    const Case cases[] = {
        {"user@example.com", true},
        {"USER@EXAMPLE.COM", true},
        {"Mixed.Case+tag@Sub.Example.Org", true},
        {"a_b%c-d@x-y.io", true},
        {"a@b.co", true},
        {"someone@example.museum", true},
        {"someone@example.photography", true},
        {"a@b.c", false},
        {"someone@localhost", false},
        {"some one@example.com", false},
        {"someone@exa mple.com", false},
        {"someone@example.com\n", false},
        {"someone@example.com ", false},
        {" someone@example.com", false},
        {"\nsomeone@example.com", false},
        {"someone@example.com\nother@example.com", false},
        {"someone.example.com", false},
        {"@example.com", false},
        {"someone@example.c0m", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // Quoting the address in the failure message makes leading or trailing whitespace visible.
        EXPECT_EQ(NWUtil::validateEmail(c.address), c.valid) << '"' << c.address << '"';
    }
}

TEST(NWUtilStrings, IsStringEmpty) {
    // An absent optional counts as empty, and so does text made only of whitespace; any other
    // character, even a single dot, makes it non-empty.
    EXPECT_TRUE(NWUtil::isStringEmpty(std::nullopt));
    EXPECT_TRUE(NWUtil::isStringEmpty(""));
    EXPECT_TRUE(NWUtil::isStringEmpty("  \n\t \r\n "));
    EXPECT_TRUE(NWUtil::isStringEmpty("\xc2\xa0\xe2\x80\xa8\xe3\x80\x80"));  // no-break, line sep., ideographic
    EXPECT_FALSE(NWUtil::isStringEmpty(" a "));
    EXPECT_FALSE(NWUtil::isStringEmpty("\n.\n"));
    EXPECT_FALSE(NWUtil::isStringEmpty("\xff"));  // ill-formed UTF-8 is not blank
    std::optional<std::string> held = std::string("x");
    EXPECT_FALSE(NWUtil::isStringEmpty(held));
}

TEST(NWUtilStrings, ThemeColor) {
    // Each component is a quotient over 255 with full alpha, so 72 becomes about 0.282. EXPECT_EQ
    // compares exactly, so themeColor must produce these same quotients.
    CoreGraphics::RGBA expected{72.0 / 255.0, 173.0 / 255.0, 236.0 / 255.0, 1.0};
    EXPECT_EQ(NWUtil::themeColor(), expected);
    // The constant equals the float 0.7f widened to double, so comparing it with the double
    // literal 0.7 would fail.
    EXPECT_EQ(NWUtil::kDefaultDarkness, 0.699999988079071);
}

// Only iPhone or iPad, then digits, a comma and digits, with nothing after, yields a model. The
// table rejects other prefixes, lower case, signs, a missing or empty part, trailing text and a
// major number too large for a 64-bit integer.
TEST_F(NWUtilTest, PlatformModelTable) {
    struct Case {
        const char* platform;
        const char* name;  // nullptr: no model
        std::int64_t mainVersion, minorVersion;
    };
    const Case cases[] = {
        {"iPhone6,1", "iPhone", 6, 1},   {"iPhone7,1", "iPhone", 7, 1},   {"iPad4,7", "iPad", 4, 7},
        {"iPad5,3", "iPad", 5, 3},       {"iPhone10,1", "iPhone", 10, 1}, {"iPad13,16", "iPad", 13, 16},
        {"iPhone", nullptr, 0, 0},       {"iPhone7", nullptr, 0, 0},      {"iPhone7,", nullptr, 0, 0},
        {"iPhoneX,1", nullptr, 0, 0},    {"iPod5,1", nullptr, 0, 0},      {"iPad,1", nullptr, 0, 0},
        {"iPhone7,1x", nullptr, 0, 0},   {"iPhone7,1,2", nullptr, 0, 0},  {"iPhone-7,1", nullptr, 0, 0},
        {"iPhone+7,1", nullptr, 0, 0},   {"iphone7,1", nullptr, 0, 0},    {"x86_64", nullptr, 0, 0},
        {"", nullptr, 0, 0},             {"iPhone99999999999999999999,1", nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        // Each row installs its own platform string, and systemPlatform must echo it unchanged
        // before the parse is checked.
        setPlatform(c.platform);
        EXPECT_EQ(NWUtil::systemPlatform(), c.platform);
        auto model = NWUtil::systemPlatormModel();
        // A rejected platform must also leave no cached model behind.
        if (c.name == nullptr) {
            EXPECT_EQ(model, nullptr);
            EXPECT_EQ(NWUtil::cachedPlatformModel(), nullptr);
            continue;
        }
        // ASSERT ends the row before a null model would be dereferenced.
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->modelName(), c.name);
        EXPECT_EQ(model->mainVersionCode(), c.mainVersion);
        EXPECT_EQ(model->minerVersionCode(), c.minorVersion);
    }
}

// A successful parse is stored and handed back as the same object on later calls. A platform that
// fails to parse clears the stored model instead of keeping the earlier one.
TEST_F(NWUtilTest, PlatformModelIsCachedButAnUnknownPlatformIsNot) {
    setPlatform("iPhone7");
    EXPECT_EQ(NWUtil::systemPlatormModel(), nullptr);
    EXPECT_EQ(NWUtil::cachedPlatformModel(), nullptr);

    setPlatform("iPhone7,2");
    auto model = NWUtil::systemPlatormModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->mainVersionCode(), 7);
    EXPECT_EQ(NWUtil::systemPlatormModel(), model);  // the same cached object
    EXPECT_EQ(NWUtil::cachedPlatformModel(), model);

    // After a cached iPhone model, the unparsable iPod platform returns null and empties the
    // cache.
    setPlatform("iPod5,1");
    EXPECT_EQ(NWUtil::systemPlatormModel(), nullptr);
    EXPECT_EQ(NWUtil::cachedPlatformModel(), nullptr);
}

TEST_F(NWUtilTest, DeviceFacts) {
    // With a serial number, deviceId is an expected 40-character hex value. The language is the
    // first preferred one, and a 480-point height counts as the 3.5-inch screen.
    setFacts([](DeviceFacts& f) {
        f.serialNumber = "F17NX0ZEG5MN";
        f.wifiSSID = "Home Net";
        f.preferredLanguages = {"zh-Hans", "en"};
        f.screenHeight = 480;
    });
    EXPECT_EQ(NWUtil::serialNumber(), "F17NX0ZEG5MN");
    EXPECT_EQ(NWUtil::deviceId(), "a93d8394bc60b51edafedeb67d2aab4a1770f7cd");
    EXPECT_EQ(NWUtil::currentWiFiSSID(), "Home Net");
    EXPECT_EQ(NWUtil::preferedLanugage(), "zh-Hans");
    EXPECT_TRUE(NWUtil::is3Point5InchScreen());

    setFacts([](DeviceFacts& f) {
        f.serialNumber.reset();
        f.wifiSSID.reset();
        f.preferredLanguages.clear();
        f.screenHeight = 568;
    });
    // Without a serial number deviceId is the empty string. A missing SSID stays absent, and an
    // empty language list gives an empty string.
    EXPECT_EQ(NWUtil::deviceId(), "");
    EXPECT_EQ(NWUtil::currentWiFiSSID(), std::nullopt);
    EXPECT_EQ(NWUtil::preferedLanugage(), "");
    // A 568-point height is not the 3.5-inch screen.
    EXPECT_FALSE(NWUtil::is3Point5InchScreen());
}

// With no schemes installed the call opens the web profile. After the Twitter scheme is
// registered, the same call opens the app URL, and the recorder returns both in call order.
TEST_F(NWUtilTest, FollowUsOpensTheWebPageUnlessTheTwitterAppIsInstalled) {
    NWUtil::followUsInTwitter();
    NWUtil::setInstalledURLSchemes({"Twitter"});
    NWUtil::followUsInTwitter();
    auto opened = Foundation::Recorder::records("openURL");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].detail, "https://twitter.com/ZenvarinApp");
    EXPECT_EQ(opened[1].detail, "twitter://user?screen_name=ZenvarinApp");
    // A scheme that was not registered, and text with no scheme, both report that they cannot be
    // opened.
    EXPECT_FALSE(NWUtil::canOpenURL("fb://profile"));
    EXPECT_FALSE(NWUtil::canOpenURL("no scheme"));
}

TEST(NWUtilSafePerform, CallsOnlyWhatTheObjectAnswers) {
    Foundation::Class* cls = Foundation::Class::registerClass("NWUtilTestTarget");
    ASSERT_NE(cls, nullptr);
    // registerClass returns the existing class and addMethod refuses a duplicate, so in a repeated
    // run the first lambdas stay installed. A static counter is the one they all touch, and
    // resetting it here keeps the counts for this run.
    static int calls = 0;
    calls = 0;
    cls->addMethod("ping", [](Foundation::Object&, const Foundation::Args& args) {
        ++calls;
        return std::any(std::string(args.empty() ? "pong" : "pong with argument"));
    });
    cls->addMethod("echo:", [](Foundation::Object&, const Foundation::Args& args) {
        ++calls;
        return args.empty() ? std::any() : args[0];
    });
    auto target = std::make_shared<Foundation::Object>(cls);

    // A null target or an unanswered selector gives an empty any without running any method, which
    // the zero count below confirms.
    EXPECT_FALSE(NWUtil::safePerformSelector("ping", nullptr).has_value());
    EXPECT_FALSE(NWUtil::safePerformSelector("echo:", nullptr, std::any(1)).has_value());
    EXPECT_FALSE(NWUtil::safePerformSelector("missing", target).has_value());
    EXPECT_FALSE(NWUtil::safePerformSelector("missing:", target, std::any(1)).has_value());
    EXPECT_EQ(calls, 0);

    // ping receives no arguments, so it gives the plain reply; echo: returns its single argument
    // unchanged, and the count shows both ran once.
    EXPECT_EQ(std::any_cast<std::string>(NWUtil::safePerformSelector("ping", target)), "pong");
    EXPECT_EQ(std::any_cast<int>(NWUtil::safePerformSelector("echo:", target, std::any(42))), 42);
    EXPECT_EQ(calls, 2);
}

TEST(NWUtilImages, ShortFormsDarkenKeepSizeAndHandleNull) {
    auto white = CoreGraphics::Image::filled(40, 30, CoreGraphics::RGBA{1, 1, 1, 1});
    ASSERT_NE(white, nullptr);

    auto darkened = NWUtil::darkenedImage(white);
    ASSERT_NE(darkened, nullptr);
    EXPECT_EQ(darkened->width(), 40);
    EXPECT_EQ(darkened->height(), 30);
    // Pixels are packed with alpha in the top byte and red in the next, so shifting by 16 and
    // masking takes red. White darkened by 0.7 gives 255 × 0.3 = 76.5, allowed within one step.
    std::uint32_t pixel = darkened->pixel(20, 15);
    int red = static_cast<int>((pixel >> 16) & 0xFF);
    EXPECT_NEAR(red, 255 * (1 - 0.7), 1.0);
    // Darkening must leave alpha fully opaque.
    EXPECT_EQ(pixel >> 24, 0xFFu);

    auto blurred = NWUtil::darkenedAndBlurredImage(white);
    ASSERT_NE(blurred, nullptr);
    EXPECT_EQ(blurred->width(), 40);
    EXPECT_EQ(blurred->height(), 30);
    // The blurred form gets one more step of tolerance; the center pixel of a uniform image should
    // keep the darkened value.
    EXPECT_NEAR(static_cast<int>((blurred->pixel(20, 15) >> 16) & 0xFF), 255 * (1 - 0.7), 2.0);

    // A null image gives a null result in both the short and the full form.
    EXPECT_EQ(NWUtil::darkenedImage(nullptr), nullptr);
    EXPECT_EQ(NWUtil::darkenedAndBlurredToImage(0.5, 2.0, nullptr), nullptr);
}

}  // namespace

// Text that is not UTF-8 on the booted device, with the stand-in app (test-app) in the
// settings app's place: a command holding such text is refused by the driver, says
// why, and the app runs on, on the same screen; an answer of the app's holding such
// text cannot go over the channel, and the app answers with an error instead.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "support/DeviceSession.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kApp = "com.halvendor.Zenvarin";

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class AppTextTest : public zvtest::DriverRootTest<::testing::Test> {
protected:
    std::string tempPrefix() const override { return "app-text"; }

    void SetUp() override {
        DriverRootTest::SetUp();
        const fs::path bundle = fs::path(root) / "Applications/Zenvarin.app";
        std::error_code ec;
        fs::copy_file(ZV_TEST_APP, bundle / "Zenvarin", fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        Foundation::Dictionary urlType{{"CFBundleURLSchemes", Foundation::Value(Foundation::Array{"zvtest"})}};
        Foundation::Dictionary info{
            {"CFBundleIdentifier", Foundation::Value(kApp)},
            {"CFBundleDisplayName", Foundation::Value("Zenvarin")},
            {"CFBundleExecutable", Foundation::Value("Zenvarin")},
            {"CFBundleVersion", Foundation::Value("1")},
            {"CFBundleURLTypes", Foundation::Value(Foundation::Array{Foundation::Value(urlType)})},
        };
        ASSERT_TRUE(Foundation::PropertyList::writeFile((bundle / "Info.plist").string(), Foundation::Value(info)));
        ASSERT_TRUE(device.start(root, {}, dir + "/boot.err"));
        device.run(std::string("tap-icon ") + kApp);
    }

    std::string events() const { return zvtest::readFileText(root + "/var/mobile/Documents/app-events.log"); }

    zvtest::DeviceSession device;
};

TEST_F(AppTextTest, ACommandThatIsNotUTF8IsRefusedAndTheAppRunsOnOnTheSameScreen) {
    device.run("tap Push");
    ASSERT_EQ(device.screen().app, "\"Detail\"");
    // The last one is whole letters up to its 76th byte: the driver reads the whole
    // line, and refuses it itself by its number (the script's 15th line: each command
    // here goes with a `wait 0`, the app's tap-icon and the screen before included).
    const std::string farIn = "type " + std::string(70, 'x') + "\xe9";
    for (const std::string& command : std::vector<std::string>{"tap \xc3\x28", "type \xff", "open-url zvtest://\xc3\x28",
                                                               "wifi join Caf\xe9", farIn}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(device.run(command).empty());
    }
    EXPECT_EQ(countOf(device.errors(), " is not valid UTF-8 text; it is not run\n"), 5u) << device.errors();
    EXPECT_EQ(countOf(device.errors(), "zenvarin-device: line 15 is not valid UTF-8 text; it is not run\n"), 1u)
        << device.errors();
    EXPECT_EQ(countOf(device.errors(), "the command is not valid UTF-8 text"), 0u)
        << "no such line reaches the home screen" << device.errors();
    const auto screen = device.screen();
    EXPECT_EQ(screen.front, kApp) << screen.text;
    EXPECT_EQ(screen.app, "\"Detail\"") << screen.text;
    EXPECT_EQ(events(), "launch\ndidBecomeActive\n") << "started once, and nothing reached it";
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

// A title that is not UTF-8 is shown with that byte escaped; one too long for the
// channel cannot be sent, and `screen` says why; the app runs on.
TEST_F(AppTextTest, TextThatIsNotUTF8ShowsEscapedAndAnAnswerTheAppCannotSendIsAnError) {
    device.run("tap Garble");
    auto screen = device.screen();
    EXPECT_EQ(screen.front, kApp) << screen.text;
    EXPECT_EQ(screen.app, "\"Caf\\xe9\"") << screen.text << device.errors();

    device.run("tap Swell");
    screen = device.screen();
    EXPECT_EQ(screen.front, kApp) << screen.text;
    EXPECT_EQ(screen.app, "") << screen.text;
    EXPECT_NE(device.errors().find("note: the app could not send its answer: "), std::string::npos) << device.errors();
    EXPECT_NE(device.errors().find("over the limit of 4194304"), std::string::npos) << device.errors();
    device.run("tap Push");
    screen = device.screen();
    EXPECT_EQ(screen.app, "\"Detail\"") << screen.text << device.errors();
    EXPECT_EQ(events(), "launch\ndidBecomeActive\ngarbled\nswelled\n");
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

}  // namespace

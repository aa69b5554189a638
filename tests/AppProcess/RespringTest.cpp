// A respring on the booted device: the settings app's process (here the stand-in
// app in its place) asks the home-screen services from its main thread while the
// home screen waits for its answer to the tap; the home screen ends the app and
// itself, the boot session starts it again with the lock agent injected anew, and
// the script goes on with the locked apps still locked. A program that is not the
// settings app is refused.

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "support/DeviceSession.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kApp = "com.halvendor.Zenvarin";
constexpr const char* kLocked = "com.tencent.xin";

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class RespringTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zvtest::makeTempDir("respring");
        ASSERT_FALSE(dir.empty());
        root = dir + "/root";
        for (const std::string& args : std::vector<std::string>{"init", "passcode set 1234",
                                                                 "defaults write com.halvendor.Zenvarin LockStatus -bool true",
                                       std::string("locked-apps add ") + kLocked}) {
            ASSERT_EQ(driver(args), 0) << zvtest::readFileText(dir + "/driver.log");
        }
        const fs::path bundle = fs::path(root) / "Applications/Zenvarin.app";
        std::error_code ec;
        fs::copy_file(ZV_TEST_APP, bundle / "Zenvarin", fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        Foundation::Dictionary info{
            {"CFBundleIdentifier", Foundation::Value(kApp)},
            {"CFBundleDisplayName", Foundation::Value("Zenvarin")},
            {"CFBundleExecutable", Foundation::Value("Zenvarin")},
            {"CFBundleVersion", Foundation::Value("1")},
        };
        ASSERT_TRUE(Foundation::PropertyList::writeFile((bundle / "Info.plist").string(), Foundation::Value(info)));
    }
    void TearDown() override {
        std::error_code ec;
        if (!HasFailure()) fs::remove_all(dir, ec);
    }
    int driver(const std::string& args) { return zvtest::runDriver(root, args, dir + "/driver.log"); }
    std::string events() const { return zvtest::readFileText(root + "/var/mobile/Documents/app-events.log"); }

    std::string dir, root;
};

TEST_F(RespringTest, TheHomeScreenRestartsAndTheLockedAppStaysLocked) {
    zvtest::DeviceSession device;
    ASSERT_TRUE(device.start(root, {}, dir + "/boot.err"));
    device.run(std::string("tap-icon ") + kLocked);
    EXPECT_NE(device.screen().lock, "none");
    device.run("home");
    device.run("wait 60");

    device.run(std::string("tap-icon ") + kApp);
    ASSERT_EQ(device.screen().front, kApp);
    device.run("tap Respring");
    const std::string errors = zvtest::readFileText(dir + "/boot.err");
    EXPECT_NE(errors.find("respring: the home screen restarts"), std::string::npos) << errors;
    EXPECT_NE(events().find("respring asked"), std::string::npos);
    EXPECT_NE(events().find("willTerminate"), std::string::npos) << "the app ended with the old home screen\n" << events();

    // The new home screen: nothing in front, the agent injected again, the app locked.
    auto screen = device.screen();
    EXPECT_EQ(screen.front, "home") << screen.text;
    EXPECT_EQ(screen.lock, "none") << screen.text;
    device.run(std::string("tap-icon ") + kLocked);
    screen = device.screen();
    EXPECT_NE(screen.lock, "none") << screen.text;
    EXPECT_EQ(countOf(zvtest::readFileText(dir + "/boot.err"), "respring: the home screen restarts"), 1u);
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

TEST_F(RespringTest, AnotherProgramCannotRespring) {
    zvtest::DeviceSession device;
    ASSERT_TRUE(device.start(root, {}, dir + "/boot.err"));
    device.run("tap-icon com.apple.Maps");
    ASSERT_EQ(device.screen().front, "com.apple.Maps");
    Foundation::Paths::setDeviceRoot(root);
    EXPECT_EQ(SpringBoardServices::SBSRequestRespring(), SpringBoardServices::kSBSLaunchSucceeded);
    EXPECT_EQ(SpringBoardServices::SBSRebuildIconCache(), SpringBoardServices::kSBSLaunchErrorRefused);
    // The same home screen goes on: its front app is still there.
    EXPECT_EQ(device.screen().front, "com.apple.Maps");
    const std::string errors = zvtest::readFileText(dir + "/boot.err");
    EXPECT_EQ(errors.find("respring: the home screen restarts"), std::string::npos) << errors;
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

}  // namespace

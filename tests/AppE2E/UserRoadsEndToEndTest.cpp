// Roads a user takes through the settings app on the device, from the driver: the
// app's own lock over a screen left open (a mail being written), opened by the code and
// by the finger, and the More screen's ways out (the heart's post, the feedback mail
// without a mail account, Follow Us) on a device whose accounts the driver set.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/DeviceSession.h"
#include "support/TestSupport.h"


namespace {

constexpr const char* kApp = "com.halvendor.Zenvarin";
constexpr const char* kPasscode = "1234";
constexpr const char* kTwitter = "com.apple.social.twitter";
// The feedback mail's address (the app's configuration) and the start of its subject.
constexpr const char* kFeedbackMailLine = "mail: support@zenvarin.example \"[Zenvarin_";

class UserRoadsTest : public zvtest::DriverRootTest<::testing::Test> {
protected:
    std::string tempPrefix() const override { return "user-roads"; }



    // The iPhone 6 profile: it has a fingerprint sensor.
    void boot() { ASSERT_TRUE(device.start(root, {"--ios", "8", "--idiom", "phone"}, dir + "/boot.err")); }

    void finish() {
        EXPECT_EQ(device.quit(), 0) << device.errors();
        std::ofstream(dir + "/transcript.txt") << device.transcript();
    }

    // Runs a command that prints nothing on success.
    void act(const std::string& command) {
        const auto out = device.run(command);
        EXPECT_TRUE(out.empty()) << command << ":\n" << zvtest::joinedLines(out);
    }

    static bool writingFeedback(const zvtest::DeviceScreen& screen) {
        return screen.text.find(kFeedbackMailLine) != std::string::npos &&
               screen.text.find("\" sent\n") == std::string::npos;
    }

    zvtest::DeviceSession device;
};

TEST_F(UserRoadsTest, TheSelfLockOpensByCodeOrFingerAndKeepsTheMailBeingWritten) {
    ASSERT_EQ(driver(std::string("passcode set ") + kPasscode), 0);
    boot();
    act(std::string("tap-icon ") + kApp);
    act(std::string("type ") + kPasscode);
    act("tap More");
    act("tap Send Feedback");
    ASSERT_TRUE(writingFeedback(device.screen())) << device.screen().text;

    // Back in the app, the lock covers the mail; the right finger opens it, the mail is still there.
    act("home");
    act(std::string("switch-to ") + kApp);
    auto locked = device.screen();
    ASSERT_EQ(locked.selfLock, "passcode") << locked.text;
    EXPECT_EQ(locked.prompt, "Enter Passcode or Use Touch ID") << locked.text;
    act("finger other");
    EXPECT_EQ(device.screen().selfLock, "passcode");
    act("finger match");
    auto open = device.screen();
    EXPECT_EQ(open.selfLock, "") << open.text;
    EXPECT_TRUE(writingFeedback(open)) << open.text;

    // And the same with the code.
    act("home");
    act(std::string("switch-to ") + kApp);
    ASSERT_EQ(device.screen().selfLock, "passcode");
    act(std::string("type ") + kPasscode);
    open = device.screen();
    EXPECT_EQ(open.selfLock, "") << open.text;
    EXPECT_TRUE(writingFeedback(open)) << open.text;
    finish();
}

TEST_F(UserRoadsTest, TheAccountsTheDriverSetsDecideTheHeartAndTheFeedbackMail) {
    EXPECT_EQ(driverOutput("accounts"), "mail: on\n") << "the device as init made it";
    ASSERT_EQ(driver("accounts mail off"), 0);
    ASSERT_EQ(driver(std::string("accounts social add ") + kTwitter), 0);
    EXPECT_EQ(driverOutput("accounts list"), std::string("mail: off\nsocial: ") + kTwitter + "\n");
    boot();
    act(std::string("tap-icon ") + kApp);
    act("tap More");

    act("tap Like");
    act("tap Post");
    EXPECT_NE(device.screen().text.find(std::string("posted: ") + kTwitter +
                                        " \"I keep my apps private with Zenvarin, and I love it!\"\n"),
              std::string::npos)
        << device.screen().text;

    // No mail account: the feedback goes to the system as a mailto: address.
    act("tap Send Feedback");
    auto screen = device.screen();
    EXPECT_EQ(screen.opened.rfind("mailto:support@zenvarin.example?subject=", 0), 0u) << screen.text;
    EXPECT_FALSE(writingFeedback(screen)) << screen.text;

    act("tap About Zenvarin");
    act("tap Follow Us");
    screen = device.screen();
    EXPECT_EQ(screen.opened, "https://twitter.com/ZenvarinApp") << screen.text;
    finish();
}

}  // namespace

// The push-notification client: each step is kept and recorded; the tag call answers
// later on the main queue with result code 0.

#include <gtest/gtest.h>

#include "Platform/Foundation/Recorder.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Services/PushClient.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "support/TestSupport.h"

namespace zvtest {
namespace {

using Services::PushClient;

// Each test starts and ends with the shared client reset, after the base set-up and before the
// base tear-down, so the registration, tags and launch options of one test never reach the next.
class PushClientTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        PushClient::sharedInstance().reset();
    }
    void TearDown() override {
        PushClient::sharedInstance().reset();
        DeviceRootTest::TearDown();
    }
    static std::string recorded(const char* kind) {
        auto r = Foundation::Recorder::records(kind);
        return r.empty() ? "<none>" : r.back().detail;
    }
};

TEST_F(PushClientTest, TheStartUpStepsAreKeptAndTheTagCallbackComesLaterOnTheMainQueue) {
    auto& push = PushClient::sharedInstance();
    push.registerForRemoteNotificationTypes(UIKit::UIRemoteNotificationTypeBadge | UIKit::UIRemoteNotificationTypeSound |
                                            UIKit::UIRemoteNotificationTypeAlert);
    EXPECT_TRUE(push.isRegistered());
    // The badge, sound and alert types combined are expected to give 7, both on the client and on
    // the application.
    EXPECT_EQ(push.registeredTypes(), 7u);
    EXPECT_EQ(UIKit::UIApplication::sharedApplication().enabledRemoteNotificationTypes(), 7u);
    EXPECT_EQ(recorded(PushClient::kRecordRegister), "7");

    EXPECT_FALSE(push.hasLaunchOptions());
    UIKit::UIApplicationLaunchOptions options;
    options.url = "zenvarin://x";
    options.localNotification = std::make_shared<UIKit::UILocalNotification>();
    push.setupWithOptions(options);
    EXPECT_TRUE(push.hasLaunchOptions());
    // The record lists the keys of the options that were set, URL before local notification,
    // joined by commas.
    EXPECT_EQ(recorded(PushClient::kRecordLaunchOptions),
              "UIApplicationLaunchOptionsURLKey,UIApplicationLaunchOptionsLocalNotificationKey");

    int calls = 0;
    push.setTags({"TestDevices"}, [&](int code, const std::set<std::string>& tags, const std::string& alias) {
        ++calls;
        EXPECT_EQ(code, PushClient::kResultSuccess);
        EXPECT_EQ(tags, std::set<std::string>{"TestDevices"});
        EXPECT_EQ(alias, "");
        EXPECT_TRUE(Foundation::RunLoop::main().isCurrentThread());
    });
    // The tags are already kept, but the callback waits on the main queue until it is drained.
    EXPECT_EQ(calls, 0);  // not while the caller still runs
    EXPECT_EQ(push.tags(), std::set<std::string>{"TestDevices"});
    Foundation::RunLoop::main().drain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(recorded(PushClient::kRecordTags), "TestDevices");

    push.registerDeviceToken({0x0a, 0xff, 0x00});
    EXPECT_EQ(push.deviceToken(), (Foundation::Data{0x0a, 0xff, 0x00}));
    // The three bytes are recorded as lowercase hex, two digits each: 0x0a becomes "0a", 0xff
    // becomes "ff" and 0x00 becomes "00", giving "0aff00".
    EXPECT_EQ(recorded(PushClient::kRecordDeviceToken), "0aff00");
    // A payload whose aps dictionary holds a badge of 1 is kept as exactly one handled
    // notification.
    push.handleRemoteNotification({{"aps", Foundation::Dictionary{{"badge", 1}}}});
    ASSERT_EQ(push.handledNotifications().size(), 1u);
    EXPECT_NE(recorded(PushClient::kRecordNotification), "<none>");
}

}  // namespace
}  // namespace zvtest

// The home screen's end of an app's channel (SBAppProcess), against a stand-in app
// (channel-app/ChannelApp.cpp) that misbehaves on request: what cannot be sent or read
// fails one request and the app runs on; what another process writes into the
// channel is dropped.

#include <sys/types.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/SpringBoard/SBAppProcess.h"
#include "Platform/UIKit/AppControlChannel.h"
#include "support/TestSupport.h"

namespace {

namespace C = UIKit::AppChannel;
using SpringBoard::SBAppProcess;

constexpr const char* kStandIn = "com.example.stand-in";

Foundation::Dictionary tap(const std::string& text) {
    auto command = C::makeMessage(C::kTap);
    command[C::kKeyText] = Foundation::Value(text);
    return command;
}

class AppChannelTest : public zvtest::DeviceRootTest {};

TEST_F(AppChannelTest, WhatCannotBeSentOrReadFailsOneRequestAndWhatOthersWriteIsDropped) {
    zvtest::LogCapture log;
    std::vector<long> badges;
    std::string ended;
    SBAppProcess::Events events;
    events.badge = [&badges](long number) { badges.push_back(number); };
    events.ended = [&ended](const std::string& how) { ended = how; };
    SBAppProcess app(kStandIn, ZV_TEST_CHANNEL_APP, events);
    ASSERT_TRUE(app.launch({}));
    const pid_t pid = app.pid();

    // Text that is not UTF-8 cannot be encoded: nothing is sent, the request says why.
    auto reply = app.request(tap("\xc3\x28"));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, std::string("tap could not be sent to ") + kStandIn + ": a string that is not valid UTF-8");
    EXPECT_TRUE(app.isRunning());

    // A reply that is no property list fails its request, logged.
    reply = app.request(tap("unreadable"));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, std::string(kStandIn) + " answered tap with a reply the home screen cannot read");
    EXPECT_TRUE(log.contains("that is no dictionary")) << "logged";
    EXPECT_TRUE(app.isRunning());

    // Another process writes an event into the app's channel: dropped, logged with
    // its pid; the app's own event and reply arrive.
    reply = app.request(tap("from another process"));
    EXPECT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(badges, (std::vector<long>{4}));
    EXPECT_TRUE(log.contains("not by the channel's peer (pid " + std::to_string(pid) + ")"));

    // The channel goes on as before.
    reply = app.request(tap("hello"));
    EXPECT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.note, "hello");
    EXPECT_EQ(app.pid(), pid);
    EXPECT_EQ(ended, "") << "the app never ended on its own";
    app.terminate();
    EXPECT_FALSE(app.isRunning());
}

}  // namespace

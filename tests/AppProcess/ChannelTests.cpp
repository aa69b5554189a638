// The control channel's framing between the home screen and an app (AppControlChannel.h),
// on a socket pair: frames arriving in pieces or together, a peer that goes, and frames
// that no program of ours would send. And which input the app takes over it, whoever
// sends it (UIApplicationHostChannel::inputRefusal).

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/SpringBoard/DeviceControl.h"
#include "Platform/UIKit/AppControlChannel.h"
#include "Platform/UIKit/UIApplicationHostChannel.h"
#include "UIKit/UIKitTestFixture.h"
#include "support/TestSupport.h"

namespace {

namespace C = UIKit::AppChannel;
using Status = C::AppChannelConnection::Status;

std::string frameOf(const Foundation::Value& value) {
    auto body = Foundation::PropertyList::serialize(value, Foundation::PropertyList::Format::Binary);
    std::string frame;
    const auto length = static_cast<std::uint32_t>(body->size());
    for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((length >> shift) & 0xff);
    frame.append(body->begin(), body->end());
    return frame;
}

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        channel = C::AppChannelConnection(Foundation::ScopedFD(pair[0]));
        peer.reset(pair[1]);
    }
    void write(const std::string& bytes) { ASSERT_EQ(::write(peer.get(), bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    C::AppChannelConnection channel;
    Foundation::ScopedFD peer;
};

TEST_F(ChannelTest, FramesArriveWholeWhetherSplitOrTogether) {
    auto tap = C::makeMessage(C::kTap);
    tap[C::kKeyText] = Foundation::Value("Übernehmen \"now\"");
    const std::string first = frameOf(Foundation::Value(tap));
    const std::string second = frameOf(Foundation::Value(C::makeMessage(C::kBack)));

    Foundation::Dictionary message;
    write(first.substr(0, 3));  // not even the whole length
    EXPECT_EQ(channel.receive(&message, 0), Status::TimedOut);
    write(first.substr(3) + second);
    ASSERT_EQ(channel.receive(&message, 1), Status::Message);
    EXPECT_EQ(C::stringEntry(message, C::kKeyText), "Übernehmen \"now\"");
    ASSERT_EQ(channel.receive(&message, 0), Status::Message);
    EXPECT_EQ(C::messageName(message), C::kBack);

    // What the peer wrote before it went still arrives; then the channel is closed.
    write(first);
    peer.reset();
    ASSERT_EQ(channel.receive(&message, 1), Status::Message);
    EXPECT_EQ(channel.receive(&message, 1), Status::Closed);
    EXPECT_FALSE(channel.send(C::makeMessage(C::kScreen)));
}

TEST_F(ChannelTest, SentFramesReachThePeer) {
    auto event = C::makeMessage(C::kEventBadge);
    event[C::kKeyNumber] = Foundation::Value(7);
    ASSERT_TRUE(channel.send(event));
    C::AppChannelConnection other(std::move(peer));
    Foundation::Dictionary message;
    ASSERT_EQ(other.receive(&message, 1), Status::Message);
    EXPECT_EQ(message, event);
}

// A frame that is no dictionary is dropped, logged, and the frames after it arrive: the
// receiver can answer it. One over the limit ends the channel: the stream cannot be
// followed past it.
TEST_F(ChannelTest, AFrameNoProgramOfOursSendsIsDroppedAndOneOverTheLimitClosesTheChannel) {
    struct Case {
        const char* name;
        std::string bytes;
        Status status;
        const char* logged;
    };
    const Case cases[] = {
        {"not a dictionary", frameOf(Foundation::Value(Foundation::Array{Foundation::Value(1)})), Status::Unreadable,
         "dropped a frame of"},
        {"not a property list", std::string("\0\0\0\5hello", 9), Status::Unreadable, "dropped a frame of 5 bytes"},
        {"oversized", std::string("\x7f\xff\xff\xff", 4) + "x", Status::Closed, "over the limit"},
    };
    const std::string next = frameOf(Foundation::Value(C::makeMessage(C::kBack)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        zvtest::LogCapture log;
        write(c.bytes + next);
        Foundation::Dictionary message;
        EXPECT_EQ(channel.receive(&message, 1), c.status);
        EXPECT_TRUE(log.contains(c.logged));
        if (c.status == Status::Closed) {
            EXPECT_FALSE(channel.isOpen());
            continue;
        }
        EXPECT_TRUE(channel.isOpen());
        ASSERT_EQ(channel.receive(&message, 1), Status::Message);
        EXPECT_EQ(C::messageName(message), C::kBack);
        EXPECT_TRUE(channel.send(C::makeMessage(C::kReply)));
    }
}

// A message that cannot be encoded is not sent, says why, and the channel goes on.
TEST_F(ChannelTest, AMessageThatCannotBeEncodedIsNotSentAndTheChannelGoesOn) {
    zvtest::LogCapture log;
    auto tap = C::makeMessage(C::kTap);
    tap[C::kKeyText] = Foundation::Value("\xc3\x28");
    std::string why;
    EXPECT_EQ(channel.sendMessage(tap, 1, &why), C::AppChannelConnection::SendStatus::NotEncodable);
    EXPECT_EQ(why, "a string that is not valid UTF-8");
    EXPECT_TRUE(log.containsAll({"cannot encode the message tap", "not valid UTF-8"}));
    EXPECT_TRUE(channel.isOpen());
    ASSERT_TRUE(channel.send(C::makeMessage(C::kBack)));
    C::AppChannelConnection other(std::move(peer));
    Foundation::Dictionary message;
    ASSERT_EQ(other.receive(&message, 1), Status::Message);
    EXPECT_EQ(C::messageName(message), C::kBack) << "nothing of the message went before it";
}

using InputGateTest = zvtest::UIKitTest;

// Input is for an app in front, and while its lock is up, for the lock alone: a
// program that drives the app from the background, or past its lock, gets nowhere.
TEST_F(InputGateTest, TheAppTakesInputOnlyWhileActiveAndUnderItsLockOnlyOnTheLock) {
    using Host = UIKit::UIApplicationHostChannel;
    auto& app = UIKit::UIApplication::sharedApplication();
    auto home = std::make_shared<UIKit::UIViewController>();
    auto window = showWindow(home);
    auto beneath = UIKit::UIButton::buttonWithType(UIKit::UIButtonType::System);
    beneath->setFrame(UIKit::CGRectMake(20, 100, 150, 34));
    beneath->setTitle("Beneath", UIKit::UIControlStateNormal);
    home->view()->addSubview(beneath);
    auto field = std::make_shared<UIKit::UITextField>(UIKit::CGRectMake(20, 150, 300, 34));
    home->view()->addSubview(field);
    ASSERT_TRUE(app.finishLaunching({}));

    // Every state but active refuses: in the background, and inactive (resigned, as
    // when the device locks over the app, or back in front but not yet active).
    using Event = UIKit::UIApplicationSystemEvent;
    const struct {
        const char* state;
        std::vector<Event> steps;
        UIKit::UIApplicationState expected;
    } notActive[] = {
        {"background", {Event::EnterBackground}, UIKit::UIApplicationState::Background},
        {"in front, not yet active", {Event::EnterForeground}, UIKit::UIApplicationState::Inactive},
        {"resigned active", {Event::BecomeActive, Event::ResignActive}, UIKit::UIApplicationState::Inactive},
    };
    const std::optional<std::string> refused = "the app is not active: it takes no input";
    for (const auto& c : notActive) {
        SCOPED_TRACE(c.state);
        for (Event step : c.steps) app.handleSystemEvent(step);
        ASSERT_EQ(app.applicationState(), c.expected);
        for (const char* command : {C::kTap, C::kType, C::kDraw, C::kBack, C::kTapLogo}) {
            EXPECT_EQ(Host::inputRefusal(command, "Beneath"), refused) << command;
        }
    }
    app.handleSystemEvent(Event::BecomeActive);
    ASSERT_EQ(app.applicationState(), UIKit::UIApplicationState::Active);
    EXPECT_EQ(Host::inputRefusal(C::kTap, "Beneath"), std::nullopt);
    EXPECT_EQ(Host::inputRefusal(C::kBack, ""), std::nullopt);

    // The app's lock, presented over the screen; a field under it is being edited (as
    // the app's own code may start editing behind the lock).
    auto lock = std::make_shared<UIKit::UIViewController>();
    auto prompt = std::make_shared<UIKit::UILabel>(UIKit::CGRectMake(20, 80, 300, 30));
    prompt->setText("Enter passcode");
    prompt->setAccessibilityIdentifier(DeviceControl::kPasscodePromptId);
    lock->view()->addSubview(prompt);
    auto key = UIKit::UIButton::buttonWithType(UIKit::UIButtonType::System);
    key->setFrame(UIKit::CGRectMake(20, 140, 60, 40));
    key->setTitle("7", UIKit::UIControlStateNormal);
    lock->view()->addSubview(key);
    home->presentViewController(lock, false);
    drain();
    ASSERT_TRUE(field->becomeFirstResponder());

    struct Case {
        const char* command;
        const char* text;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {C::kTap, "7", std::nullopt},
        {C::kType, "1234", std::nullopt},  // onto the lock's pad, not into the field
        {C::kTap, "Beneath", "the app's lock is up: nothing on it shows \"Beneath\""},
        {C::kType, "abc", "the app's lock is up: it takes digits only"},
        {C::kDraw, "0124", "the app's lock is up: it has no pattern pad"},
        {C::kBack, "", "the app's lock is up: only the lock takes input"},
        {C::kTapLogo, "", "the app's lock is up: only the lock takes input"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Host::inputRefusal(c.command, c.text), c.refusal) << c.command << " " << c.text;
    }
}

}  // namespace

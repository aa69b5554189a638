// The control channel's framing between the home screen and an app (AppControlChannel.h),
// on a socket pair: frames arriving in pieces or together, a peer that goes, and frames
// that no program of ours would send.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/UIKit/AppControlChannel.h"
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

TEST_F(ChannelTest, AFrameNoProgramOfOursSendsClosesTheChannel) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"oversized", std::string("\x7f\xff\xff\xff", 4) + "x", "over the limit"},
        {"not a dictionary", frameOf(Foundation::Value(Foundation::Array{Foundation::Value(1)})), "no dictionary"},
        {"not a property list", std::string("\0\0\0\5hello", 9), "no dictionary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        zvtest::LogCapture log;
        write(c.bytes);
        Foundation::Dictionary message;
        EXPECT_EQ(channel.receive(&message, 1), Status::Closed);
        EXPECT_FALSE(channel.isOpen());
        EXPECT_TRUE(log.contains(c.logged));
    }
}

}  // namespace

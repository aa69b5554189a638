// A stand-in app for the home screen's end of the app channel (SBAppProcess): it says
// hello, takes the welcome and the launch without checking them, and answers every
// command. A `tap` answers as its text asks:
//   "unreadable"            a frame that is no property list
//   "from another process"  a child process of its writes a badge event {number: 9}
//                           into the channel first; then it sends badge {number: 4}
//                           itself and answers ok
//   "end at activate"       ok, the text as the note; then it ends, unanswered, at the
//                           next activate (an app killed in the background, found dead
//                           only as the home screen brings it back)
//   anything else           ok, the text as the note
// It ends at terminate or when the channel ends.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/UIKit/AppControlChannel.h"

namespace {

namespace C = UIKit::AppChannel;
using Foundation::Value;

constexpr double kWaitSeconds = 120;
constexpr char kUnreadableFrame[] = "\0\0\0\5hello";

std::string frameOf(const Foundation::Dictionary& message) {
    auto body = Foundation::PropertyList::serialize(Value(message), Foundation::PropertyList::Format::Binary);
    std::string frame;
    const auto length = static_cast<std::uint32_t>(body->size());
    for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((length >> shift) & 0xff);
    frame.append(body->begin(), body->end());
    return frame;
}

Foundation::Dictionary reply(bool ok, const std::string& note = {}) {
    auto message = C::makeMessage(C::kReply);
    message[C::kKeyOK] = Value(ok);
    if (!note.empty()) message[C::kKeyNote] = Value(note);
    return message;
}

Foundation::Dictionary badge(std::int64_t number) {
    auto message = C::makeMessage(C::kEventBadge);
    message[C::kKeyNumber] = Value(number);
    return message;
}

// Another process (a child of this one) writes `bytes` into the channel.
void writeFromChild(int fd, const std::string& bytes) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::_exit(whole ? 0 : 1);
    }
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
}

}  // namespace

int main() {
    C::AppChannelConnection channel{Foundation::ScopedFD(C::kChannelDescriptor)};
    auto hello = C::makeMessage(C::kHello);
    hello[C::kKeyPid] = Value(static_cast<std::int64_t>(::getpid()));
    if (!channel.send(hello)) return 1;
    Foundation::Dictionary message;
    for (const char* expected : {C::kWelcome, C::kLaunch}) {
        if (channel.receive(&message, kWaitSeconds) != C::AppChannelConnection::Status::Message ||
            C::messageName(message) != expected) {
            return 1;
        }
    }
    channel.send(reply(true));
    bool endAtActivate = false;
    for (;;) {
        const auto status = channel.receive(&message, kWaitSeconds);
        if (status == C::AppChannelConnection::Status::Closed || status == C::AppChannelConnection::Status::TimedOut) {
            return 0;
        }
        if (status == C::AppChannelConnection::Status::Unreadable) {
            channel.send(reply(false));
            continue;
        }
        const std::string name = C::messageName(message);
        const std::string text = C::stringEntry(message, C::kKeyText).value_or("");
        if (name == C::kTerminate) {
            channel.send(reply(true));
            return 0;
        }
        if (name == C::kActivate && endAtActivate) return 0;
        if (name == C::kTap && text == "end at activate") endAtActivate = true;
        if (name == C::kTap && text == "unreadable") {
            if (::write(channel.fd(), kUnreadableFrame, sizeof kUnreadableFrame - 1) < 0) return 1;
            continue;
        }
        if (name == C::kTap && text == "from another process") {
            writeFromChild(channel.fd(), frameOf(badge(9)));
            channel.send(badge(4));
        }
        channel.send(reply(true, text));
    }
}

// A sender for the messaging centre's tests, run as a separate process.
//
//   zv-message-sender --root DIR --centre NAME send MESSAGE [KEY VALUE]
//       sends one message and returns from main at once (the process's end waits for
//       the server's acknowledgement); exit status 1 when it could not be sent.
//   zv-message-sender --root DIR --centre NAME send-then-exec JUNK PROGRAM MESSAGE KEY VALUE
//       sends JUNK datagrams of garbage, then the message, then at once runs PROGRAM
//       with the single argument "10" (as /bin/sleep takes it).
//   zv-message-sender --root DIR --centre NAME send-then-exec-resend PROGRAM MESSAGE
//       sends the message and waits until the server has taken it, then runs PROGRAM
//       (a sender program) with "resend-with-token" and this image's exec token.
//   zv-message-sender --root DIR --centre NAME resend-with-token T0 T1 T2 T3 MESSAGE
//       sends the message as an image with that token would, then waits to be killed.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/AppSupport/MessageWire.h"
#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/Foundation/UnixSocketAddress.h"

namespace {

constexpr char kUsage[] =
    "usage: zv-message-sender --root DIR --centre NAME send MESSAGE [KEY VALUE]\n"
    "       zv-message-sender --root DIR --centre NAME send-then-exec JUNK PROGRAM MESSAGE KEY VALUE\n"
    "       zv-message-sender --root DIR --centre NAME send-then-exec-resend PROGRAM MESSAGE\n"
    "       zv-message-sender --root DIR --centre NAME resend-with-token T0 T1 T2 T3 MESSAGE\n";
constexpr unsigned kLingerSeconds = 10;
constexpr char kProgramArgument[] = "10";

// A plain datagram socket connected to the centre's socket.
Foundation::ScopedFD connectRaw(const std::string& centre) {
    std::string path = AppSupport::MessagingCenter::socketPathForName(centre);
    std::string folder = path.substr(0, path.rfind('/'));
    Foundation::UnixSocketAddress address;
    if (!address.set(folder, path.substr(folder.size() + 1), nullptr)) return {};
    Foundation::ScopedFD fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd && ::connect(fd.get(), address.get(), address.length()) != 0) fd.reset();
    return fd;
}

bool sendJunk(const std::string& centre, int count) {
    Foundation::ScopedFD fd = connectRaw(centre);
    if (!fd) return false;
    std::vector<unsigned char> junk(200);
    for (int i = 0; i < count; ++i) {
        for (std::size_t b = 0; b < junk.size(); ++b) junk[b] = static_cast<unsigned char>(i * 31 + b * 7);
        if (::send(fd.get(), junk.data(), junk.size(), MSG_NOSIGNAL) < 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 6 || args[0] != "--root" || args[2] != "--centre") {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Foundation::Paths::setDeviceRoot(args[1]);
    auto center = AppSupport::MessagingCenter::centerNamed(args[3]);
    const std::string& command = args[4];
    if (command == "send" && (args.size() == 6 || args.size() == 8)) {
        Foundation::Dictionary userInfo;
        if (args.size() == 8) userInfo.emplace(args[6], Foundation::Value(args[7]));
        return center->sendMessageName(args[5], args.size() == 8 ? &userInfo : nullptr) ? 0 : 1;
    }
    if (command == "send-then-exec" && args.size() == 10) {
        if (!sendJunk(args[3], std::atoi(args[5].c_str()))) return 1;
        Foundation::Dictionary userInfo{{args[8], Foundation::Value(args[9])}};
        if (!center->sendMessageName(args[7], &userInfo)) return 1;
        ::execl(args[6].c_str(), args[6].c_str(), kProgramArgument, static_cast<char*>(nullptr));
        return 3;
    }
    if (command == "send-then-exec-resend" && args.size() == 7) {
        if (!center->sendMessageName(args[6]) || !center->flushPendingMessages()) return 1;
        const auto& token = AppSupport::wire::currentExecToken();
        std::vector<std::string> next{args[5], "--root", args[1], "--centre", args[3], "resend-with-token"};
        for (auto value : token.values) next.push_back(std::to_string(value));
        next.push_back(args[6]);
        std::vector<char*> argv;
        for (auto& a : next) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        return 3;
    }
    if (command == "resend-with-token" && args.size() == 10) {
        AppSupport::wire::Header header;
        for (std::size_t i = 0; i < header.token.values.size(); ++i) {
            header.token.values[i] = std::strtoull(args[5 + i].c_str(), nullptr, 10);
        }
        std::string why;
        auto datagram = AppSupport::wire::encodeMessage(header, args[9], nullptr, &why);
        Foundation::ScopedFD fd = connectRaw(args[3]);
        if (!datagram || !fd || ::send(fd.get(), datagram->data(), datagram->size(), MSG_NOSIGNAL) < 0) return 1;
        ::sleep(kLingerSeconds);
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}

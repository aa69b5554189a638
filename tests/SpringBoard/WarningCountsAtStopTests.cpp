// A home screen that stops within the minute of a flood of junk still says how many
// warnings it left out: the services' and the messaging centres' counts are written
// when the device stops, and the program writes them before it ends.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "SpringBoardFixture.h"
#include "support/DeviceSession.h"

extern char** environ;

namespace {

using namespace sbtest;

constexpr char kServicesCount[] = "Home-screen services: 5 more warning(s) not logged (at most 50 warnings in 60 s)";

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof(address.sun_path) - 1));
    return address;
}

// A junk datagram or request ("junk") on a fresh socket of `type` to `path`; the
// socket, or -1.
int sendJunk(const std::string& path, int type) {
    const sockaddr_un address = addressOf(path);
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::send(fd, "junk", 4, MSG_NOSIGNAL) != 4) {
        ADD_FAILURE() << path << ": " << std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// `count` junk things to `path`, a few at a time (the queues hold only so many),
// served by this process's run loop.
void floodHere(const std::string& path, int type, int count) {
    for (int sent = 0; sent < count;) {
        std::vector<int> batch;
        for (; sent < count && batch.size() < 5; ++sent) batch.push_back(sendJunk(path, type));
        Foundation::RunLoop::main().drain();
        for (int fd : batch) ::close(fd);
    }
}

class WarningCountsAtStop : public SpringBoardTest {};

TEST_F(WarningCountsAtStop, TheDeviceStoppingWritesEveryCountLeftOut) {
    boot(SpringBoard::SBProfile::iOS7);
    zvtest::LogCapture log;
    // A centre an injected library serves in the home screen.
    const std::string centerName = "com.example.junk." + std::to_string(::getpid());
    auto center = AppSupport::MessagingCenter::centerNamed(centerName);
    ASSERT_TRUE(center->runServerOnCurrentThread());

    floodHere(SpringBoardServices::servicesSocketPath(), SOCK_SEQPACKET, 55);
    floodHere(AppSupport::MessagingCenter::socketPathForName(centerName), SOCK_DGRAM, 55);
    ASSERT_FALSE(log.contains("not logged")) << "the counts wait for the minute to end";
    device->stop();
    EXPECT_EQ(log.count(kServicesCount), 1u);
    EXPECT_EQ(log.count("Messaging centre " + centerName +
                        ": 5 more dropped message(s) not logged (at most 50 warnings in 60 s)"),
              1u);
    center->stopServer();
}

// The program quits within the minute of a flood: the count reaches its log (standard
// error here, with no library loaded) before it ends.
TEST_F(WarningCountsAtStop, TheProgramQuittingWritesTheCountBeforeItEnds) {
    const std::string binary = ZV_BINARY_DIR "/Platform/SpringBoard/SpringBoard";
    const std::string errFile = root + "/springboard.err";
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {binary, "--root", root, "--virtual-clock"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    ASSERT_EQ(spawned, 0) << binary;

    // What it writes, read until it has written `wanted`, or to its end when `wanted`
    // is empty.
    std::string output;
    auto readUntil = [&](const std::string& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (wanted.empty() || output.find(wanted) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fromChild[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(fromChild[0], buffer, sizeof buffer);
            if (n <= 0) return wanted.empty();
            output.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    };
    ASSERT_TRUE(readUntil("ready\n.\n")) << output;

    // 55 junk requests, each dropped (the server closes the connection without a
    // reply) before the next is sent.
    for (int i = 0; i < 55; ++i) {
        const int fd = sendJunk(SpringBoardServices::servicesSocketPath(), SOCK_SEQPACKET);
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 60 * 1000), 1);
        char byte;
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "closed without a reply";
        ::close(fd);
    }
    EXPECT_EQ(::write(toChild[1], "quit\n", 5), 5);
    ::close(toChild[1]);
    EXPECT_TRUE(readUntil(""));
    EXPECT_EQ(output, "ready\n.\n.\n");
    int status = -1;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(fromChild[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::string err = zvtest::readFileText(errFile);
    EXPECT_NE(err.find(kServicesCount), std::string::npos) << err;
}

}  // namespace

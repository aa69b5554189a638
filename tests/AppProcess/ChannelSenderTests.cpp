// Who may talk to the app over its channel. The kernel names the writer of every read,
// and each end takes only what its peer wrote (AppControlChannel.h): here the app's
// end, on a socket pair and then in the app itself, against the two ways another
// program could hold its channel while the real home-screen program runs: as a sibling
// that made the socket pair, and as a process beside the parent that made it. (The
// home screen's end: tests/SpringBoard/AppChannelTests.cpp.)

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/AppSupport/MessageWire.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/UIKit/AppControlChannel.h"
#include "support/DeviceSession.h"
#include "support/TestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

namespace C = UIKit::AppChannel;
using Foundation::ScopedFD;
using Status = C::AppChannelConnection::Status;

std::string frameOf(const Foundation::Dictionary& message) {
    auto body = Foundation::PropertyList::serialize(Foundation::Value(message), Foundation::PropertyList::Format::Binary);
    std::string frame;
    const auto length = static_cast<std::uint32_t>(body->size());
    for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((length >> shift) & 0xff);
    frame.append(body->begin(), body->end());
    return frame;
}

Foundation::Dictionary tap(const std::string& text) {
    auto message = C::makeMessage(C::kTap);
    message[C::kKeyText] = Foundation::Value(text);
    return message;
}

void writeAll(int fd, const std::string& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Another process (a child of this one, ended before this returns) writes `bytes` to
// `fd`; its pid.
pid_t writeFromAnotherProcess(int fd, const std::string& bytes) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return child;
}

// A frame is taken only when the process named writes it. Another process's bytes are
// dropped even in the middle of a frame (a read never holds two writers' bytes), and
// so are bytes that carry no writer (written before the credentials were asked for);
// a flood of them is logged a few lines only.
TEST(ChannelSenderTest, OnlyWhatThePeerProcessWritesIsTaken) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ScopedFD end(pair[1]);
    writeAll(end.get(), frameOf(tap("early")));
    C::AppChannelConnection channel(ScopedFD(pair[0]), ::getpid());
    zvtest::LogCapture log;

    const std::string mine = frameOf(tap("mine")), theirs = frameOf(tap("theirs"));
    writeAll(end.get(), mine.substr(0, 7));
    const pid_t other = writeFromAnotherProcess(end.get(), theirs);
    writeAll(end.get(), mine.substr(7));
    Foundation::Dictionary message;
    ASSERT_EQ(channel.receive(&message, 5), Status::Message);
    EXPECT_EQ(C::stringEntry(message, C::kKeyText), "mine");
    EXPECT_EQ(channel.receive(&message, 0), Status::TimedOut) << C::stringEntry(message, C::kKeyText).value_or("");
    EXPECT_TRUE(log.contains("that carry no writer's credentials"));
    EXPECT_TRUE(log.contains("written by pid " + std::to_string(other) + ", not by the channel's peer (pid " +
                             std::to_string(::getpid()) + ")"));

    for (int i = 0; i < 8; ++i) writeFromAnotherProcess(end.get(), theirs);
    writeAll(end.get(), mine);
    ASSERT_EQ(channel.receive(&message, 5), Status::Message);
    EXPECT_EQ(C::stringEntry(message, C::kKeyText), "mine");
    std::size_t dropLines = 0;
    for (const auto& line : log.lines()) dropLines += line.find("App channel: dropped") != std::string::npos;
    EXPECT_EQ(dropLines, C::AppChannelConnection::kDropWarningBurst);
}

// The drops left out of the log are told, with their count, at the first drop after
// the window has rolled over: the new window does not lose them, a single one either.
// (The channel's clock is the test's own here.)
TEST(ChannelSenderTest, DropsLeftOutOfTheLogAreCountedAfterTheWindowRollsOver) {
    for (const int leftOut : {3, 1}) {
        SCOPED_TRACE(leftOut);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        ScopedFD end(pair[1]);
        C::AppChannelConnection channel(ScopedFD(pair[0]), ::getpid());
        double now = 1000;
        channel.setDropWarningClock([&now] { return now; });
        zvtest::LogCapture log;
        auto count = [&log](const std::string& part) {
            std::size_t n = 0;
            for (const auto& line : log.lines()) n += line.find(part) != std::string::npos;
            return n;
        };
        const std::string mine = frameOf(tap("mine")), theirs = frameOf(tap("theirs"));
        // Drops from another process at each time given, then a frame of the peer's, taken.
        auto dropAt = [&](const std::vector<double>& times) {
            for (double time : times) {
                now = time;
                writeFromAnotherProcess(end.get(), theirs);
                Foundation::Dictionary message;
                ASSERT_EQ(channel.receive(&message, 0), Status::TimedOut);
            }
            writeAll(end.get(), mine);
            Foundation::Dictionary message;
            ASSERT_EQ(channel.receive(&message, 5), Status::Message);
            EXPECT_EQ(C::stringEntry(message, C::kKeyText), "mine");
        };

        // Five drops logged in the window from 1000 (to 1010), then `leftOut` counted.
        std::vector<double> times{1000, 1001, 1002, 1003, 1004};
        for (int i = 0; i < leftOut; ++i) times.push_back(1005 + 4.5 * i / leftOut);
        dropAt(times);
        EXPECT_EQ(count("App channel: dropped"), 5u);
        EXPECT_EQ(count("not logged"), 0u);

        dropAt({1010});
        EXPECT_EQ(log.count("App channel: " + std::to_string(leftOut) +
                            " more dropped read(s) not logged (at most 5 warnings in 10 s)"),
                  1u);
        EXPECT_EQ(count("not logged"), 1u);
        EXPECT_EQ(count("App channel: dropped"), 6u);
    }
}

// ---- the app's own end ----

std::string springBoardPath() { return std::string(ZV_BINARY_DIR) + "/Platform/SpringBoard/SpringBoard"; }

// Waits (bounded) until `predicate` holds; whether it did.
template <class Predicate>
bool eventually(Predicate predicate, double seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A process of the test's that makes a channel's socket pair itself (so that the
// kernel names it as either end's peer), starts the app with one end when asked (and
// so is the app's parent), hands the test both ends and the app's pid, and then
// becomes the real home-screen program, idle on a pipe.
class PlantedHomeScreen {
public:
    ~PlantedHomeScreen() {
        if (app > 0) ::kill(app, SIGKILL);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // `appProgram` empty: no app is started.
    void start(const std::string& root, const std::string& appProgram, const std::string& appErrors,
               const std::string& ownErrors) {
        // Everything the new process needs is made now: after fork it only makes calls.
        std::string program = springBoardPath(), rootOption = "--root", clockOption = "--virtual-clock";
        std::string rootCopy = root;
        char* homeArgv[] = {program.data(), rootOption.data(), rootCopy.data(), clockOption.data(), nullptr};
        std::string appPath = appProgram;
        char* appArgv[] = {appPath.data(), nullptr};
        std::vector<std::string> environment = appEnvironment(root);
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        int control[2], input[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control), 0);
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        ScopedFD ours(control[0]), theirs(control[1]), idle(input[0]);
        input_.reset(input[1]);
        ScopedFD appOutput(::open(appErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ScopedFD ownOutput(::open(ownErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_TRUE(appOutput && ownOutput);
        union {
            cmsghdr header;
            char bytes[CMSG_SPACE(2 * sizeof(int))];
        } controlData{};

        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) ::_exit(120);
            pid_t started = -1;
            if (!appPath.empty()) {
                started = ::fork();
                if (started == 0) {
                    if (pair[1] == C::kChannelDescriptor) {
                        ::fcntl(pair[1], F_SETFD, 0);
                    } else {
                        ::dup2(pair[1], C::kChannelDescriptor);
                    }
                    ::dup2(appOutput.get(), STDOUT_FILENO);
                    ::dup2(appOutput.get(), STDERR_FILENO);
                    ::execve(appPath.c_str(), appArgv, envp.data());
                    ::_exit(127);
                }
            }
            iovec io{&started, sizeof started};
            msghdr message{};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = controlData.bytes;
            message.msg_controllen = sizeof controlData.bytes;
            cmsghdr* rights = CMSG_FIRSTHDR(&message);
            rights->cmsg_level = SOL_SOCKET;
            rights->cmsg_type = SCM_RIGHTS;
            rights->cmsg_len = CMSG_LEN(2 * sizeof(int));
            std::memcpy(CMSG_DATA(rights), pair, sizeof pair);
            if (::sendmsg(theirs.get(), &message, 0) != static_cast<ssize_t>(sizeof started)) ::_exit(121);
            ::dup2(idle.get(), STDIN_FILENO);
            ::dup2(ownOutput.get(), STDOUT_FILENO);
            ::dup2(ownOutput.get(), STDERR_FILENO);
            ::execve(program.c_str(), homeArgv, envp.data());
            ::_exit(127);
        }

        // Its ends and the app's pid.
        pid_t started = -1;
        iovec io{&started, sizeof started};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = controlData.bytes;
        message.msg_controllen = sizeof controlData.bytes;
        ASSERT_EQ(::recvmsg(ours.get(), &message, MSG_CMSG_CLOEXEC), static_cast<ssize_t>(sizeof started));
        cmsghdr* rights = CMSG_FIRSTHDR(&message);
        ASSERT_TRUE(rights && rights->cmsg_type == SCM_RIGHTS && rights->cmsg_len == CMSG_LEN(2 * sizeof(int)));
        int ends[2];
        std::memcpy(ends, CMSG_DATA(rights), sizeof ends);
        homeEnd.reset(ends[0]);
        appEnd.reset(ends[1]);
        app = started;
        // It runs the home screen's program now.
        ASSERT_TRUE(eventually([this] {
            std::error_code ec;
            return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == fs::path(springBoardPath());
        }));
    }

    // The exec token of the home-screen program it runs, as a welcome carries it.
    Foundation::Value token() const {
        ScopedFD folder(::open(("/proc/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ScopedFD auxv;
        const auto read = AppSupport::wire::execTokenOfProcess(folder.get(), &auxv);
        EXPECT_TRUE(read);
        Foundation::Array values;
        if (read) {
            for (auto value : read->values) values.emplace_back(static_cast<std::int64_t>(value));
        }
        return Foundation::Value(values);
    }

    // This environment with the channel's descriptor and the device root named.
    static std::vector<std::string> appEnvironment(const std::string& root) {
        std::vector<std::string> environment = {std::string(C::kChannelVariable) + "=" +
                                                    std::to_string(C::kChannelDescriptor),
                                                "ZENVARIN_ROOT=" + root};
        for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
        return environment;
    }

    pid_t pid = -1;
    pid_t app = -1;  // when it started the app
    ScopedFD homeEnd, appEnd;

private:
    ScopedFD input_;  // its standard input, held open: it waits for commands
};

class AppChannelSenderTest : public zvtest::DriverRootTest<::testing::Test> {
protected:
    std::string tempPrefix() const override { return "channel-sender"; }

    // Plays the home screen on `channel`: hello, welcome with `token`, a launch in the
    // background; whether the app answered the launch, waiting until it does, ends, or
    // `refused` holds.
    template <class Refused>
    bool playHomeScreen(C::AppChannelConnection& channel, const Foundation::Value& token, Refused refused) {
        Foundation::Dictionary message;
        if (channel.receive(&message, 60) != Status::Message || C::messageName(message) != C::kHello) return false;
        auto welcome = C::makeMessage(C::kWelcome);
        welcome[C::kKeyFacts] = Foundation::Value(Foundation::Dictionary{});
        welcome[C::kKeyToken] = token;
        auto launch = C::makeMessage(C::kLaunch);
        launch[C::kKeyBackground] = Foundation::Value(true);
        if (!channel.send(welcome) || !channel.send(launch)) return false;
        bool answered = false;
        EXPECT_TRUE(eventually([&] {
            const auto status = channel.receive(&message, 0.05);
            answered = status == Status::Message && C::messageName(message) == C::kReply;
            return answered || status == Status::Closed || refused();
        })) << "the app neither answered nor ended nor refused";
        return answered;
    }

    std::string appEvents() const { return zvtest::readFileText(root + "/var/mobile/Documents/app-events.log"); }
};

// A sibling of the app made the socket pair and runs the home screen's program; the
// app's parent hands the app one end and plays the home screen on the other with the
// sibling's exec token. The app refuses the channel, says why, and ends.
TEST_F(AppChannelSenderTest, AnAppWhoseChannelsPeerIsNotItsParentRefusesItAndEnds) {
    const std::string errors = dir + "/app.err";
    PlantedHomeScreen sibling;
    sibling.start(root, "", dir + "/unused.err", dir + "/sibling.err");
    ASSERT_TRUE(sibling.appEnd && sibling.homeEnd);

    auto environment = PlantedHomeScreen::appEnvironment(root);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = ZV_TEST_APP;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sibling.appEnd.get(), C::kChannelDescriptor);
    pid_t app = -1;
    ASSERT_EQ(::posix_spawn(&app, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    sibling.appEnd.reset();

    C::AppChannelConnection channel(std::move(sibling.homeEnd));
    const bool launched = playHomeScreen(channel, sibling.token(), [] { return false; });
    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(app, &status, WNOHANG) == app; });
    if (!ended) {
        ::kill(app, SIGKILL);
        ::waitpid(app, &status, 0);
    }
    EXPECT_FALSE(launched);
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_NE(zvtest::readFileText(errors).find("The app refuses its channel: pid " + std::to_string(sibling.pid) +
                                                " is not the process that started the app (pid " +
                                                std::to_string(::getpid()) + ")"),
              std::string::npos)
        << zvtest::readFileText(errors);
    EXPECT_EQ(appEvents(), "");
}

// The parent made the socket pair, started the app with one end and became the real
// home-screen program; the other end is in another process, which reads the token
// the parent's image has now and plays the home screen. Its welcome is dropped,
// logged: the app never launches.
TEST_F(AppChannelSenderTest, WhatAProcessOtherThanTheAppsParentWritesIsDropped) {
    const std::string errors = dir + "/app.err";
    PlantedHomeScreen parent;
    parent.start(root, ZV_TEST_APP, errors, dir + "/parent.err");
    ASSERT_TRUE(parent.homeEnd);
    ASSERT_GT(parent.app, 0);
    parent.appEnd.reset();

    C::AppChannelConnection channel(std::move(parent.homeEnd));
    const std::string dropped = "written by pid " + std::to_string(::getpid()) +
                                ", not by the channel's peer (pid " + std::to_string(parent.pid) + ")";
    const bool launched = playHomeScreen(channel, parent.token(), [&] {
        return zvtest::readFileText(errors).find(dropped) != std::string::npos;
    });
    EXPECT_FALSE(launched);
    EXPECT_NE(zvtest::readFileText(errors).find(dropped), std::string::npos) << zvtest::readFileText(errors);
    EXPECT_EQ(appEvents(), "");
}

}  // namespace

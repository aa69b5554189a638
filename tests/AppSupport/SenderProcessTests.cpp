// Who sent a message, with real processes: the settings app sending right before it
// ends, a program that turns into the settings app right after sending, and senders
// the server cannot trust to be the image that sent.

#include "tests/AppSupport/MessagingCenterFixture.h"

#include <signal.h>
#include <sys/personality.h>
#include <sys/wait.h>

#include <algorithm>
#include <iostream>
#include <limits>

namespace {

using namespace centertest;
namespace fs = std::filesystem;

constexpr char kSenderProgram[] = ZV_MESSAGE_SENDER;
constexpr char kSleepProgram[] = "/bin/sleep";
constexpr char kOpenApp[] = "OpenApp";
constexpr char kBundleIdKey[] = "BundleId";
constexpr double kProcessTimeoutSeconds = 30;
constexpr char kAsanOptions[] = "ASAN_OPTIONS=";
constexpr char kNoLeakCheck[] = ":detect_leaks=0";

class SenderProcessTest : public MessagingCenterTest {
protected:
    void SetUp() override {
        MessagingCenterTest::SetUp();
        registerRecorder(kOpenApp);
    }

    // Installs a copy of `program` (a file of its own) as the settings app's program,
    // the only executable trusted, and serves. The sender program itself is not trusted.
    void installSettingsAppAndServe(const std::string& program) {
        settingsApp = MessagingCenter::settingsAppExecutablePath();
        fs::create_directories(fs::path(settingsApp).parent_path());
        fs::copy_file(program, settingsApp);
        serve(false);
    }

    void TearDown() override {
        for (pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        MessagingCenterTest::TearDown();
    }

    std::vector<std::string> senderArgs(std::vector<std::string> rest) const {
        std::vector<std::string> args{"--root", root, "--centre", centerName_};
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    }

    // Starts `program`. The senders skip the leak check at their end (half a second
    // each under the sanitizers, and there are hundreds); the client code they run is
    // checked for leaks in this process.
    pid_t spawn(const std::string& program, const std::vector<std::string>& args, bool noRandomisation = false) {
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        bool sanitizerOptions = false;
        for (char** e = environ; *e != nullptr; ++e) {
            environment.emplace_back(*e);
            if (environment.back().starts_with(kAsanOptions)) {
                environment.back() += kNoLeakCheck;
                sanitizerOptions = true;
            }
        }
        if (!sanitizerOptions) environment.push_back(std::string(kAsanOptions) + (kNoLeakCheck + 1));
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            if (noRandomisation && ::personality(ADDR_NO_RANDOMIZE) < 0) ::_exit(126);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        if (pid > 0) children_.push_back(pid);
        return pid;
    }

    // The exit status of `pid`, serving messages meanwhile when `serving` (-1 when it
    // did not end in time).
    int waitFor(pid_t pid, bool serving = true) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kProcessTimeoutSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(children_, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (serving) {
                Foundation::RunLoop::main().runOnce(0.002);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return -1;
    }

    void kill(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        std::erase(children_, pid);
    }

    std::string settingsApp;

private:
    std::vector<pid_t> children_;
};

TEST_F(SenderProcessTest, EveryMessageOfASettingsAppThatEndsRightAfterSendingIsHandled) {
    // As the reset flow does: send, then end the process at once. Ten run at a time.
    installSettingsAppAndServe(kSenderProgram);
    constexpr int kSenders = 100, kAtOnce = 10;
    for (int batch = 0; batch < kSenders / kAtOnce; ++batch) {
        std::vector<pid_t> pids;
        for (int i = 0; i < kAtOnce; ++i) {
            int index = batch * kAtOnce + i;
            pids.push_back(spawn(settingsApp, senderArgs({"send", kMessagePing, kIndexKey, std::to_string(index)})));
        }
        for (pid_t pid : pids) ASSERT_EQ(waitFor(pid), 0);
    }
    drain();
    auto indexes = receivedIndexes();
    std::sort(indexes.begin(), indexes.end());
    std::vector<std::int64_t> expected(kSenders);
    for (int i = 0; i < kSenders; ++i) expected[i] = i;
    EXPECT_EQ(indexes, expected);
    EXPECT_TRUE(dropLines().empty()) << dropLines().front();
}

TEST_F(SenderProcessTest, AProgramThatBecomesTheSettingsAppAfterSendingIsNeverHeard) {
    // An untrusted program sends "OpenApp" and at once execs the settings app's
    // program (here a copy of sleep), with and without a burst of junk first that
    // keeps the server busy. Ten run at a time.
    installSettingsAppAndServe(kSleepProgram);
    // Every refusal is counted from its warning.
    center->setDropWarningLimit(std::numeric_limits<std::size_t>::max(), MessagingCenter::kDropWarningIntervalSeconds);
    const std::string app = realPathOf(settingsApp);
    constexpr int kRuns = 50, kAtOnce = 10;
    std::size_t drops = 0;
    for (int junk : {0, 50}) {
        for (int batch = 0; batch < kRuns / kAtOnce; ++batch) {
            SCOPED_TRACE(::testing::Message() << "junk " << junk << ", batch " << batch);
            std::vector<pid_t> pids;
            for (int i = 0; i < kAtOnce; ++i) {
                pids.push_back(spawn(kSenderProgram, senderArgs({"send-then-exec", std::to_string(junk), settingsApp,
                                                                 kOpenApp, kBundleIdKey, "com.example.locked"})));
                drops += static_cast<std::size_t>(junk) + 1;
            }
            auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kProcessTimeoutSeconds);
            std::size_t seen = 0;
            while (seen < drops && std::chrono::steady_clock::now() < deadline) {
                // Counted only while idle: the senders' queue must not wait on the count.
                if (!Foundation::RunLoop::main().runOnce(0.002)) seen = dropLines(0).size();
            }
            ASSERT_EQ(seen, drops);
            // Each child does become the settings app's program.
            for (pid_t pid : pids) {
                const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
                while (realPathOf(exe) != app && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                EXPECT_EQ(realPathOf(exe), app);
                kill(pid);
            }
            drain();
            ASSERT_TRUE(received.empty()) << "a locked app would open without its passcode";
        }
    }
    std::size_t judgedAfterTheExec = 0;
    for (const auto& line : dropLines()) judgedAfterTheExec += line.find("runs another program") != std::string::npos;
    std::cout << "[ info ] " << judgedAfterTheExec << " of " << 2 * kRuns
              << " messages were judged after their sender had become the settings app\n";
}

TEST_F(SenderProcessTest, ATrustedSenderThatExecsIsJudgedAnewWithTheTokenItHadBefore) {
    // The settings app sends once (and is known to the server from then on), then
    // execs a program that sends with the settings app's old token: the server sees
    // that the image it knew is gone and checks in full.
    installSettingsAppAndServe(kSenderProgram);
    struct Case {
        const char* what;
        std::string program;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"an untrusted program", kSenderProgram, "runs the untrusted executable"},
        {"the settings app again", settingsApp, "runs another program than the one that sent it"},
    };
    std::size_t drops = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        pid_t pid = spawn(settingsApp, senderArgs({"send-then-exec-resend", c.program, kMessagePing}));
        ++drops;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kProcessTimeoutSeconds);
        std::size_t seen = 0;
        while (seen < drops && std::chrono::steady_clock::now() < deadline) {
            if (!Foundation::RunLoop::main().runOnce(0.002)) seen = dropLines(0).size();
        }
        auto lines = dropLines(drops);
        ASSERT_EQ(lines.size(), drops);
        EXPECT_TRUE(mentions(lines, c.refusal)) << lines.back();
        EXPECT_EQ(received.size(), 1u) << "only the message sent before the exec";
        kill(pid);
    }
}

TEST_F(SenderProcessTest, ASenderWithoutAddressRandomisationIsRefused) {
    // Its token could be foretold before an exec: the settings app run that way is
    // not trusted either.
    installSettingsAppAndServe(kSenderProgram);
    pid_t pid = spawn(settingsApp, senderArgs({"send", kMessagePing}), /*noRandomisation=*/true);
    EXPECT_EQ(waitFor(pid), 0);
    drain();
    EXPECT_TRUE(received.empty());
    auto lines = dropLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(mentions(lines, "without address-space randomisation")) << lines.back();
}

TEST_F(SenderProcessTest, AnEndingSenderWaitsOnlyBrieflyForAServerThatDoesNotAnswer) {
    // The server is bound but its run loop does not run: the sender still ends (after
    // its short wait), and its message, read only afterwards, is lost.
    installSettingsAppAndServe(kSenderProgram);
    pid_t pid = spawn(settingsApp, senderArgs({"send", kMessagePing}));
    EXPECT_EQ(waitFor(pid, /*serving=*/false), 0);
    drain();
    EXPECT_TRUE(received.empty());
    auto lines = dropLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(mentions(lines, "has exited")) << lines.back();

    // No server at all: the send fails at once and nothing is waited for.
    center->stopServer();
    EXPECT_EQ(waitFor(spawn(settingsApp, senderArgs({"send", kMessagePing})), false), 1);
}

}  // namespace

// The device for real: zenvarin-device prepares a temporary device root and boots the
// home-screen process with the lock agent injected (on the virtual clock), and the
// tests drive it through the driver's standard input, one command at a time, reading
// what it prints. Each test boots once and walks through several steps, for each of
// the three system profiles.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kApp = "com.tencent.xin";
constexpr const char* kAppName = "WeChat";
constexpr const char* kPasscode = "1234";
constexpr const char* kPattern = "03678";
constexpr const char* kDomain = "com.halvendor.Zenvarin";
// The lock window of an icon tap sits just below the status bar; one for an app that
// is already up (switcher, activation) just below alerts.
constexpr const char* kLevelIconTap = "990";
constexpr const char* kLevelOverApp = "1999";
constexpr double kReplyTimeoutSeconds = 120;

std::string driverPath() { return std::string(ZV_BINARY_DIR) + "/Device/zenvarin-device"; }

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// What `screen` printed.
struct Screen {
    std::string front;
    std::string lock;
    std::string prompt;
    std::vector<std::string> status;
    std::string text;
};

Screen parseScreen(const std::vector<std::string>& lines) {
    Screen s;
    s.text = joined(lines);
    for (const auto& line : lines) {
        auto take = [&line](const char* key, std::string* out) {
            const std::string prefix = std::string(key) + ": ";
            if (line.compare(0, prefix.size(), prefix) != 0) return false;
            *out = line.substr(prefix.size());
            return true;
        };
        std::string item;
        if (take("front", &s.front) || take("lock", &s.lock) || take("prompt", &s.prompt)) continue;
        if (take("status", &item)) s.status.push_back(item);
    }
    return s;
}

std::string lockLine(const char* kind, const char* level) {
    return std::string("\"") + kAppName + "\" " + kind + " level " + level;
}

// A booted device: `zenvarin-device boot` with pipes on its standard input and
// output; its standard error (and the home screen's log) goes to a file.
class BootedDevice {
public:
    ~BootedDevice() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool start(const std::string& root, const std::vector<std::string>& bootOptions, const std::string& errFile) {
        errFile_ = errFile;
        int toDriver[2], fromDriver[2];
        if (::pipe2(toDriver, O_CLOEXEC) != 0 || ::pipe2(fromDriver, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toDriver[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromDriver[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args = {driverPath(), "--root", root, "boot", "--virtual-clock"};
        args.insert(args.end(), bootOptions.begin(), bootOptions.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toDriver[0]);
        ::close(fromDriver[1]);
        input_ = toDriver[1];
        output_ = fromDriver[0];
        if (error != 0) pid_ = -1;
        return error == 0;
    }

    // Runs one command and returns what it printed on standard output. A `wait 0`
    // follows each command: its echo marks the end of the command's output.
    std::vector<std::string> run(const std::string& command) {
        std::vector<std::string> out;
        if (!write(command + "\n" + kSync + "\n")) {
            ADD_FAILURE() << "the driver is gone before: " << command;
            return out;
        }
        bool inside = false;
        for (std::string line; readLine(&line);) {
            if (line == "> " + command) {
                inside = true;
            } else if (line == std::string("> ") + kSync) {
                transcript_ += "> " + command + "\n" + joined(out);
                return out;
            } else if (inside) {
                out.push_back(line);
            }
        }
        ADD_FAILURE() << "no complete answer to: " << command << "\n" << joined(out) << errors();
        return out;
    }

    Screen screen() { return parseScreen(run("screen")); }

    // Ends the session with quit; the driver's exit status.
    int quit() {
        write("quit\n");
        ::close(input_);
        input_ = -1;
        for (std::string line; readLine(&line);) {
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            ::usleep(20 * 1000);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string errors() const { return "--- standard error:\n" + readAll(errFile_); }
    const std::string& transcript() const { return transcript_; }

private:
    static constexpr const char* kSync = "wait 0";

    bool write(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool readLine(std::string* line) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kReplyTimeoutSeconds);
        for (;;) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                *line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (output_ < 0 || left.count() <= 0) return false;
            pollfd pfd{output_, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0) {
                ::close(output_);
                output_ = -1;
                return false;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::string errFile_;
    std::string transcript_;
};

// One system profile: the value of boot's --ios.
class EndToEndTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        dir = zvtest::makeTempDir(std::string("e2e-ios") + GetParam());
        ASSERT_FALSE(dir.empty());
        root = dir + "/root";
        ASSERT_EQ(driver("init"), 0);
        ASSERT_EQ(driver(std::string("locked-apps add ") + kApp), 0);
        ASSERT_EQ(driver(std::string("defaults write ") + kDomain + " LockStatus -bool true"), 0);
        // The settings app's program: the only sender the agent listens to.
        std::error_code ec;
        fs::copy_file(ZV_SETTINGS_APP_STANDIN, settingsAppProgram(), fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
    }

    void TearDown() override {
        std::error_code ec;
        if (!HasFailure()) fs::remove_all(dir, ec);
    }

    // Runs zenvarin-device on the device root; its exit status.
    int driver(const std::string& args) {
        const std::string command = driverPath() + " --root '" + root + "' " + args + " >>'" + dir +
                                    "/prepare.log' 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::string settingsAppProgram() const { return root + "/Applications/Zenvarin.app/Zenvarin"; }

    // The settings app sends a message while the device runs.
    void settingsAppSends(const std::string& message) {
        const std::string command = settingsAppProgram() + " --root '" + root + "' " + message;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    void boot(BootedDevice& device, std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"--ios", GetParam()});
        ASSERT_TRUE(device.start(root, options, dir + "/boot.err"));
    }

    // Quits and checks the whole session ended well; keeps the transcript beside it.
    void finish(BootedDevice& device) {
        EXPECT_EQ(device.quit(), 0) << device.errors();
        std::ofstream(dir + "/transcript.txt") << device.transcript();
    }

    std::string dir, root;
};

#define EXPECT_SCREEN(screen, frontValue, lockValue)                         \
    do {                                                                      \
        const Screen& s_ = (screen);                                          \
        EXPECT_EQ(s_.front, frontValue) << s_.text;                           \
        EXPECT_EQ(s_.lock, lockValue) << s_.text;                             \
    } while (0)

TEST_P(EndToEndTest, PasscodeOpensTheAppOnceAndEveryOtherWayOutKeepsItShut) {
    ASSERT_EQ(driver(std::string("passcode set ") + kPasscode), 0);
    BootedDevice device;
    boot(device);
    const std::string locked = lockLine("passcode", kLevelIconTap);

    Screen home = device.screen();
    EXPECT_SCREEN(home, "home", "none");
    bool lockIconOn = false;
    for (const auto& item : home.status) lockIconOn |= item.find("ZenvarinOn") != std::string::npos;
    EXPECT_TRUE(lockIconOn) << home.text;

    // An icon tap asks first; a wrong code keeps the app shut.
    device.run(std::string("tap-icon ") + kApp);
    Screen asked = device.screen();
    EXPECT_SCREEN(asked, "home", locked);
    EXPECT_FALSE(asked.prompt.empty()) << asked.text;
    device.run("type 0000");
    EXPECT_SCREEN(device.screen(), "home", locked);

    // The right code opens it, once: back home, the next tap asks again.
    device.run(std::string("type ") + kPasscode);
    EXPECT_SCREEN(device.screen(), kApp, "none");
    device.run("home");
    device.run("finger match");  // a late fingerprint opens nothing
    EXPECT_SCREEN(device.screen(), "home", "none");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), "home", locked);

    // Home inside the lock window cancels it (after its fade).
    device.run("home");
    device.run("wait 1");
    EXPECT_SCREEN(device.screen(), "home", "none");

    // The app switcher asks too, over the app's picture.
    device.run(std::string("switch-to ") + kApp);
    EXPECT_EQ(device.screen().lock, lockLine("passcode", kLevelOverApp));
    device.run("home");
    device.run("wait 1");
    EXPECT_EQ(device.screen().lock, "none");

    // "OpenApp" from the settings app lets exactly its next launch through (the app
    // opens it through the home screen's services: the activation path).
    const std::string overApp = lockLine("passcode", kLevelOverApp);
    settingsAppSends(std::string("OpenApp BundleId ") + kApp);
    device.run("wait 1");
    device.run(std::string("activate ") + kApp);
    EXPECT_SCREEN(device.screen(), kApp, "none");
    device.run("home");
    device.run(std::string("activate ") + kApp);
    EXPECT_SCREEN(device.screen(), kApp, overApp);
    device.run("home");  // cancels, and sends the user home
    device.run("wait 1");
    EXPECT_SCREEN(device.screen(), "home", "none");

    // The same message from another program changes nothing.
    device.run(std::string("send OpenApp BundleId ") + kApp);
    device.run("wait 1");
    device.run(std::string("activate ") + kApp);
    EXPECT_SCREEN(device.screen(), kApp, overApp);
    device.run("home");
    device.run("wait 1");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), "home", locked);

    // Locking the device while the window shows cancels it; the app stays shut.
    device.run("lock");
    device.run("wait 1");
    EXPECT_EQ(device.screen().lock, "none");
    device.run("unlock");
    device.run("wait 2");
    Screen afterUnlock = device.screen();
    EXPECT_SCREEN(afterUnlock, "home", "none");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), "home", locked);
    finish(device);
}

TEST_P(EndToEndTest, SafeWifiAndDelayLockLetTheAppThrough) {
    ASSERT_EQ(driver(std::string("passcode set ") + kPasscode), 0);
    const std::string d = std::string("defaults write ") + kDomain + " ";
    ASSERT_EQ(driver(d + "DislockInSafeWifi -bool true"), 0);
    ASSERT_EQ(driver(d + "SafeWifiList -array Home"), 0);
    ASSERT_EQ(driver(d + "DelayLockStatus -bool true"), 0);
    ASSERT_EQ(driver(d + "DelayLockSeconds -int 30"), 0);
    BootedDevice device;
    boot(device);
    const std::string locked = lockLine("passcode", kLevelIconTap);

    // On a safe network nothing is locked; on another one it is.
    device.run("wifi join Home");
    device.run("wait 1");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), kApp, "none");
    device.run("home");
    device.run("wifi leave");
    device.run("wait 1");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), "home", locked);

    // After an unlock no new lock is asked for 30 seconds.
    device.run(std::string("type ") + kPasscode);
    EXPECT_SCREEN(device.screen(), kApp, "none");
    device.run("home");
    device.run("wait 10");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), kApp, "none");
    device.run("home");
    device.run("wait 31");
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), "home", locked);
    finish(device);
}

INSTANTIATE_TEST_SUITE_P(Profiles, EndToEndTest, ::testing::Values("6", "7", "8"),
                         [](const auto& info) { return std::string("iOS") + info.param; });

using PatternEndToEndTest = EndToEndTest;

TEST_P(PatternEndToEndTest, PatternOpensTheAppAndCoversAnAppBroughtUpOtherwise) {
    ASSERT_EQ(driver(std::string("pattern set ") + kPattern), 0);
    BootedDevice device;
    boot(device);

    device.run(std::string("tap-icon ") + kApp);
    EXPECT_SCREEN(device.screen(), "home", lockLine("pattern", kLevelIconTap));
    device.run("draw 0124");
    EXPECT_SCREEN(device.screen(), "home", lockLine("pattern", kLevelIconTap));
    device.run(std::string("draw ") + kPattern);
    EXPECT_SCREEN(device.screen(), kApp, "none");
    device.run("home");

    // Brought to the front by a notification: the window covers the running app, and
    // cancelling sends the user home.
    device.run(std::string("activate ") + kApp);
    EXPECT_SCREEN(device.screen(), kApp, lockLine("pattern", kLevelOverApp));
    const std::string shot = dir + "/lock-window-over-app.png";
    device.run("screenshot " + shot);
    EXPECT_TRUE(fs::is_regular_file(shot)) << device.errors();
    // Keep the picture for a person to look at.
    std::error_code ec;
    fs::copy_file(shot, fs::path(dir).parent_path() / "e2e-lock-window-over-app.png",
                  fs::copy_options::overwrite_existing, ec);
    device.run("home");
    device.run("wait 1");
    EXPECT_SCREEN(device.screen(), "home", "none");
    finish(device);
}

INSTANTIATE_TEST_SUITE_P(Profiles, PatternEndToEndTest, ::testing::Values("8"),
                         [](const auto& info) { return std::string("iOS") + info.param; });

}  // namespace

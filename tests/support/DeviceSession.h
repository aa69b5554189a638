#pragma once
// A booted simulated device for tests that run the real processes: `zenvarin-device
// boot --virtual-clock` with pipes on its standard input and output (its standard
// error, with the home screen's and the app's logs, goes to a file), driven one
// command at a time; and the parsed lines of its `screen` command.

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

namespace zvtest {

inline std::string deviceDriverPath() { return std::string(ZV_BINARY_DIR) + "/Device/zenvarin-device"; }

// Runs zenvarin-device on the device root `root` with `args` (beside a booted device
// too), its output appended to the file `log`; its exit status.
inline int runDriver(const std::string& root, const std::string& args, const std::string& log) {
    const std::string command = deviceDriverPath() + " --root '" + root + "' " + args + " >>'" + log + "' 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// What zenvarin-device printed on its standard output; its standard error is appended
// to the file `log`.
inline std::string driverOutput(const std::string& root, const std::string& args, const std::string& log) {
    const std::string command = deviceDriverPath() + " --root '" + root + "' " + args + " 2>>'" + log + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[512];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::string readFileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fixture over a fresh device root: `zenvarin-device init` in a temporary folder of
// its own, named after `tempPrefix()` and kept when the test failed; the driver's
// output goes to driver.log in that folder.
template <class Base>
class DriverRootTest : public Base {
protected:
    virtual std::string tempPrefix() const = 0;

    void SetUp() override {
        dir = makeTempDir(tempPrefix());
        ASSERT_FALSE(dir.empty());
        root = dir + "/root";
        ASSERT_EQ(driver("init"), 0) << readFileText(dir + "/driver.log");
    }

    void TearDown() override {
        std::error_code ec;
        if (!Base::HasFailure()) std::filesystem::remove_all(dir, ec);
    }

    // Runs zenvarin-device on the device root (beside a booted device too); its exit status.
    int driver(const std::string& args) { return runDriver(root, args, dir + "/driver.log"); }
    // What zenvarin-device printed on its standard output.
    std::string driverOutput(const std::string& args) { return zvtest::driverOutput(root, args, dir + "/driver.log"); }

    std::string dir, root;
};

inline std::string joinedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// A text as `screen` quotes it: `"TEXT"`, a quote or backslash inside with a backslash before it.
inline std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// What `screen` printed: the home screen's lines and, with the settings app in front,
// the app's own. Values are as printed (texts quoted).
struct DeviceScreen {
    std::string front, lock, prompt, app, tab, selfLock, alert, sheet, opened;
    std::vector<std::string> notifications;
    std::vector<std::string> status;  // "ITEM IMAGE" of each visible status-bar item
    std::vector<std::string> rows;    // `"TEXT"`, with ` on`/` off` (a switch) or ` checked` after it
    std::vector<std::string> cells;   // `"NAME"` of each grid cell, the ADD cell too
    std::string text;

    // The row showing `text`, as printed (`"Notes" checked`); empty when none shows it.
    std::string row(const std::string& text) const {
        const std::string q = quoted(text);
        for (const auto& r : rows) {
            if (r == q || r.rfind(q + " ", 0) == 0) return r;
        }
        return {};
    }
    bool hasCell(const std::string& name) const {
        for (const auto& c : cells) {
            if (c == quoted(name)) return true;
        }
        return false;
    }
};

inline DeviceScreen parseDeviceScreen(const std::vector<std::string>& lines) {
    DeviceScreen s;
    s.text = joinedLines(lines);
    for (const auto& line : lines) {
        const auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon), value = line.substr(colon + 2);
        if (key == "front") s.front = value;
        else if (key == "lock") s.lock = value;
        else if (key == "prompt") s.prompt = value;
        else if (key == "app") s.app = value;
        else if (key == "tab") s.tab = value;
        else if (key == "self-lock") s.selfLock = value;
        else if (key == "alert") s.alert = value;
        else if (key == "sheet") s.sheet = value;
        else if (key == "row") s.rows.push_back(value);
        else if (key == "cell") s.cells.push_back(value);
        else if (key == "opened") s.opened = value;
        else if (key == "notification") s.notifications.push_back(value);
        else if (key == "status") s.status.push_back(value);
    }
    return s;
}

class DeviceSession {
public:
    DeviceSession() = default;
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;
    ~DeviceSession() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Boots the device at `root` with boot's options (after --virtual-clock); `prefix`,
    // when given, runs the driver through another program (its path and arguments).
    bool start(const std::string& root, const std::vector<std::string>& bootOptions, const std::string& errFile,
               const std::vector<std::string>& prefix = {}) {
        errFile_ = errFile;
        int toDriver[2], fromDriver[2];
        if (::pipe2(toDriver, O_CLOEXEC) != 0) return false;
        if (::pipe2(fromDriver, O_CLOEXEC) != 0) {
            ::close(toDriver[0]);
            ::close(toDriver[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toDriver[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromDriver[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args = prefix;
        args.insert(args.end(), {deviceDriverPath(), "--root", root, "boot", "--virtual-clock"});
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

    // Runs one command (not `wait 0`) and returns what it printed on standard output.
    // A `wait 0` follows each command: its echo marks the end of the command's output.
    // That `wait 0` itself may still run when this returns (it tells a running app the
    // device time): a test that then acts on the app's process passes another line as
    // `sync`, one that does not reach the app (`screen` with the app in the background).
    std::vector<std::string> run(const std::string& command, const std::string& sync = kSync) {
        std::vector<std::string> out;
        if (!write(command + "\n" + sync + "\n")) {
            ADD_FAILURE() << "the driver is gone before: " << command;
            return out;
        }
        bool inside = false;
        for (std::string line; readLine(&line);) {
            if (line == "> " + command) {
                inside = true;
            } else if (line == "> " + sync) {
                transcript_ += "> " + command + "\n" + joinedLines(out);
                return out;
            } else if (inside) {
                out.push_back(line);
            }
        }
        ADD_FAILURE() << "no complete answer to: " << command << "\n" << joinedLines(out) << errors();
        return out;
    }

    DeviceScreen screen() { return parseDeviceScreen(run("screen")); }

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

    std::string errors() const { return "--- standard error:\n" + readFileText(errFile_); }
    const std::string& transcript() const { return transcript_; }

private:
    static constexpr const char* kSync = "wait 0";
    static constexpr double kReplyTimeoutSeconds = 180;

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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kReplyTimeoutSeconds);
        for (;;) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                *line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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

}  // namespace zvtest

// The settings app's start on the simulated device, from the tap on its icon to its
// first screen drawn (goal: under 400 ms), beside a bare start of a process that does
// nothing (posix_spawn of /bin/true and its wait), measured in the same run.
//
// Each iteration boots a fresh device session (not timed: the home screen's own
// start), then times `tap-icon` (the home screen starts the app's process, which
// connects, launches and lays out its first screen) followed by `screenshot` (the app
// renders that screen and the home screen composes it): the app's first picture. The
// counter `launch_ms` is the `tap-icon` part alone. Two first screens: the shell (no
// code stored) and the self-lock (a passcode stored). A third figure splits the start:
// the app's program from its spawn to its first word on the channel (process start,
// dynamic linking, static set-up), with this program in the home screen's place: it
// hands the app one end of a socket pair, as the home screen does, and times the
// app's hello. (The app would refuse to launch for this program, which is not the
// home screen; its hello comes before that check.) Two floors show what any process
// that draws text with cairo and pango pays before it does anything: a program that
// only loads those libraries, and one that also waits for the fonts' set-up.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Platform/Foundation/ScopedFD.h"
#include "Platform/UIKit/AppControlChannel.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kApp = "com.halvendor.Zenvarin";
using UIKit::AppChannel::kChannelDescriptor;
using UIKit::AppChannel::kChannelVariable;
constexpr const char* kSync = "wait 0";
constexpr int kReplyTimeoutMilliseconds = 60 * 1000;

std::string driverPath() { return std::string(ZV_BINARY_DIR) + "/Device/zenvarin-device"; }

// A device root made by the driver's init, removed at the end.
class DeviceRoot {
public:
    explicit DeviceRoot(bool passcode) {
        std::string pattern = (fs::temp_directory_path() / "zv-app-launch-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        dir_ = pattern;
        ok_ = driver("init") && (!passcode || driver("passcode set 1234"));
    }
    ~DeviceRoot() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    bool ok() const { return ok_; }
    std::string root() const { return dir_ + "/root"; }
    std::string dir() const { return dir_; }

private:
    bool driver(const std::string& args) {
        const std::string command = driverPath() + " --root '" + root() + "' " + args + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    std::string dir_;
    bool ok_ = false;
};

// `zenvarin-device boot --virtual-clock` over pipes.
class Session {
public:
    ~Session() {
        input_.reset();
        output_.reset();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool start(const DeviceRoot& device) {
        int toDriver[2], fromDriver[2];
        if (::pipe2(toDriver, O_CLOEXEC) != 0) return false;
        if (::pipe2(fromDriver, O_CLOEXEC) != 0) {
            ::close(toDriver[0]);
            ::close(toDriver[1]);
            return false;
        }
        Foundation::ScopedFD childIn(toDriver[0]), childOut(fromDriver[1]);
        input_.reset(toDriver[1]);
        output_.reset(fromDriver[0]);
        const std::string errFile = device.dir() + "/boot.err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, childIn.get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, childOut.get(), STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args = {driverPath(), "--root", device.root(), "boot", "--virtual-clock"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) pid_ = -1;
        return error == 0;
    }

    bool send(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(input_.get(), text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads until the line `line`.
    bool awaitLine(const std::string& line) {
        for (;;) {
            for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
                const std::string got = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (got == line) return true;
            }
            pollfd pfd{output_.get(), POLLIN, 0};
            if (::poll(&pfd, 1, kReplyTimeoutMilliseconds) <= 0) return false;
            char chunk[4096];
            const ssize_t n = ::read(output_.get(), chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    bool quit() {
        if (!send("quit\n")) return false;
        input_.reset();
        char chunk[4096];
        while (::read(output_.get(), chunk, sizeof chunk) > 0) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    Foundation::ScopedFD input_, output_;
    std::string buffer_;
};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times a program's whole run, from its spawn to its end.
void timeProgram(benchmark::State& state, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        const auto start = Clock::now();
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the program");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed");
            return;
        }
    }
}

void BM_BareProcessStart(benchmark::State& state) { timeProgram(state, {"/bin/true"}); }

// The floor under any process that draws text with our libraries: loading them, and
// loading them and the fonts' configuration.
std::string drawingFloorPath() { return std::string(ZV_BINARY_DIR) + "/bench/drawing_floor"; }
void BM_DrawingLibrariesStart(benchmark::State& state) { timeProgram(state, {drawingFloorPath()}); }
void BM_DrawingLibrariesAndFontsStart(benchmark::State& state) { timeProgram(state, {drawingFloorPath(), "fonts"}); }

void BM_AppProgramToChannel(benchmark::State& state) {
    DeviceRoot device(false);
    if (!device.ok()) {
        state.SkipWithError("cannot make the device root");
        return;
    }
    std::string program = device.root() + "/Applications/Zenvarin.app/Zenvarin";
    std::vector<std::string> environment = {std::string(kChannelVariable) + "=" + std::to_string(kChannelDescriptor),
                                            "ZENVARIN_ROOT=" + device.root()};
    for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {program.data(), nullptr};
    for (auto _ : state) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            state.SkipWithError("cannot make the channel");
            break;
        }
        Foundation::ScopedFD ours(pair[0]), theirs(pair[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, theirs.get(), kChannelDescriptor);
        const auto start = Clock::now();
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        theirs.reset();
        if (spawned != 0) {
            state.SkipWithError("cannot start the app's program");
            break;
        }
        pollfd pfd{ours.get(), POLLIN, 0};
        char byte = 0;
        const bool greeted = ::poll(&pfd, 1, kReplyTimeoutMilliseconds) == 1 && ::recv(ours.get(), &byte, 1, MSG_PEEK) == 1;
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        if (!greeted) {
            state.SkipWithError("the app did not greet");
            break;
        }
    }
}

void appLaunch(benchmark::State& state, bool passcode) {
    DeviceRoot device(passcode);
    if (!device.ok()) {
        state.SkipWithError("cannot make the device root");
        return;
    }
    const std::string picture = device.dir() + "/first-screen.png";
    const std::string tap = std::string("tap-icon ") + kApp;
    const std::string shot = "screenshot " + picture;
    double launchTotal = 0;
    for (auto _ : state) {
        Session session;
        if (!session.start(device) || !session.send(std::string(kSync) + "\n") ||
            !session.awaitLine(std::string("> ") + kSync)) {
            state.SkipWithError("the device did not boot");
            return;
        }
        const auto start = Clock::now();
        session.send(tap + "\n" + shot + "\n" + kSync + "\n");
        // A command's echo comes as it starts: the screenshot's, once the tap is done.
        if (!session.awaitLine("> " + shot)) {
            state.SkipWithError("no answer to the tap");
            return;
        }
        launchTotal += millisecondsSince(start);
        if (!session.awaitLine(std::string("> ") + kSync)) {
            state.SkipWithError("no answer to the screenshot");
            return;
        }
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
        if (!session.quit()) {
            state.SkipWithError("the device did not shut down cleanly");
            return;
        }
    }
    state.counters["launch_ms"] = benchmark::Counter(launchTotal / static_cast<double>(state.iterations()));
}

void BM_AppFirstScreenShell(benchmark::State& state) { appLaunch(state, false); }
void BM_AppFirstScreenSelfLock(benchmark::State& state) { appLaunch(state, true); }

}  // namespace

BENCHMARK(BM_BareProcessStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_DrawingLibrariesStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_DrawingLibrariesAndFontsStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_AppProgramToChannel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_AppFirstScreenShell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AppFirstScreenSelfLock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();

// `boot [--ios 6|7|8] [--idiom phone|pad] [--virtual-clock] [SCRIPT]`: starts the
// home-screen process on the device root with the injected library installed, then
// acts as the user: device commands, one a line, from the script or standard input,
// are handed to the process (Platform/SpringBoard/DeviceControl.h) and its replies
// printed. `send` and, on the real clock, `wait` are done here.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Device/DeviceCommands.h"
#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/SpringBoard/DeviceControl.h"
#include "ProductCommon/QVMessageNames.h"

extern char** environ;

namespace fs = std::filesystem;
namespace DC = DeviceControl;

namespace Device {
namespace {

constexpr const char* kBootUsage =
    "usage: zenvarin-device boot [--ios 6|7|8] [--idiom phone|pad] [--virtual-clock] [SCRIPT]\n";
constexpr const char* kSendUsage = "usage: send NAME [KEY VALUE]";
constexpr const char* kWaitUsage = "usage: wait SECONDS";

// Where the built programs are; the environment can point elsewhere (tests).
constexpr const char* kSpringBoardEnvironmentVariable = "ZENVARIN_SPRINGBOARD";
constexpr const char* kInjectedLibraryEnvironmentVariable = "ZENVARIN_INJECTED_LIBRARY";
constexpr const char* kSpringBoardBuildPath = "Platform/SpringBoard/SpringBoard";
constexpr const char* kInjectedLibraryBuildPath = "ZenvarinTweak/Zenvarin.dylib";
constexpr const char* kInjectedLibraryName = "Zenvarin.dylib";
constexpr const char* kBuildHint = "build it with: cmake --build BUILD --target SpringBoard ZenvarinDylib";

constexpr const char* kIOSVersions[] = {"6", "7", "8"};
constexpr const char* kIdioms[] = {"phone", "pad"};

// How long the process may take to answer: start-up includes loading fonts and the
// injected library (slow under the sanitizers); a command is quick.
constexpr double kReadyTimeoutSeconds = 120;
constexpr double kReplyTimeoutSeconds = 120;
constexpr double kExitTimeoutSeconds = 30;
constexpr double kQuickExitTimeoutSeconds = 5;

constexpr char kCommentMark = '#';
constexpr const char* kWhitespace = " \t\r\n";

void printError(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "zenvarin-device: %s\n", message.c_str());
    std::fflush(stderr);
}

std::string fromEnvironmentOr(const char* variable, const std::string& fallback) {
    const char* value = std::getenv(variable);
    return value && *value ? std::string(value) : fallback;
}

std::string springBoardPath() {
    return fromEnvironmentOr(kSpringBoardEnvironmentVariable,
                             (fs::path(ZV_BINARY_DIR) / kSpringBoardBuildPath).string());
}

std::string builtInjectedLibraryPath() {
    return fromEnvironmentOr(kInjectedLibraryEnvironmentVariable,
                             (fs::path(ZV_BINARY_DIR) / kInjectedLibraryBuildPath).string());
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(kWhitespace);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// The rest of the line after the first `count` words.
std::string restAfterWords(const std::string& line, std::size_t count) {
    std::size_t position = 0;
    for (std::size_t i = 0; i < count; ++i) {
        position = line.find_first_not_of(kWhitespace, position);
        if (position == std::string::npos) return {};
        position = line.find_first_of(kWhitespace, position);
        if (position == std::string::npos) return {};
    }
    return trim(line.substr(position));
}

template <std::size_t N>
bool isOneOf(const std::string& value, const char* const (&choices)[N]) {
    for (const char* choice : choices) {
        if (value == choice) return true;
    }
    return false;
}

struct BootOptions {
    std::string ios;
    std::string idiom;
    bool virtualClock = false;
    std::string script;  // empty: standard input
};

// The options, checked before anything starts; nothing (with the reason printed) when
// they are wrong.
std::optional<BootOptions> parseOptions(const Args& args) {
    BootOptions options;
    auto fail = [](const std::string& message) -> std::optional<BootOptions> {
        printError(message);
        std::fputs(kBootUsage, stderr);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        if (arg == DC::kOptionIOS) {
            if (!value(&options.ios)) return fail("--ios needs a version: 6, 7 or 8");
            if (!isOneOf(options.ios, kIOSVersions)) {
                return fail("unknown system version '" + options.ios + "' (choose 6, 7 or 8)");
            }
        } else if (arg == DC::kOptionIdiom) {
            if (!value(&options.idiom)) return fail("--idiom needs phone or pad");
            if (!isOneOf(options.idiom, kIdioms)) {
                return fail("unknown device idiom '" + options.idiom + "' (choose phone or pad)");
            }
        } else if (arg == DC::kOptionVirtualClock) {
            options.virtualClock = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return fail("unknown option '" + arg + "'");
        } else if (!options.script.empty()) {
            return fail("one script at most ('" + options.script + "' and '" + arg + "')");
        } else {
            options.script = arg;
        }
    }
    if (options.script == "-") options.script.clear();
    if (!options.script.empty()) {
        std::ifstream probe(options.script);
        if (!probe) return fail("cannot read the script " + options.script + ": " + std::strerror(errno));
    }
    return options;
}

// The home-screen process with a pipe on each of its standard input and output.
class HomeScreenProcess {
public:
    ~HomeScreenProcess() {
        closeInput();
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool start(const std::string& program, const std::vector<std::string>& arguments) {
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0) return failStart(program);
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return failStart(program);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int error = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input_ = toChild[1];
        output_ = fromChild[0];
        if (error != 0) {
            pid_ = -1;
            errno = error;
            return failStart(program);
        }
        return true;
    }

    enum class Read { Line, Closed, TimedOut };

    // One line of the process's output, without its line end.
    Read readLine(std::string* line, double timeoutSeconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        for (;;) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                *line = buffer_.substr(0, end);
                if (!line->empty() && line->back() == '\r') line->pop_back();
                buffer_.erase(0, end + 1);
                return Read::Line;
            }
            if (closed_) {
                if (buffer_.empty()) return Read::Closed;
                *line = buffer_;
                buffer_.clear();
                return Read::Line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return Read::TimedOut;
            pollfd pfd{output_, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                closed_ = true;
            } else {
                buffer_.append(chunk, static_cast<std::size_t>(n));
            }
        }
    }

    bool writeLine(const std::string& line) {
        if (input_ < 0) return false;
        const std::string data = line + "\n";
        std::size_t written = 0;
        while (written < data.size()) {
            const ssize_t n = ::write(input_, data.data() + written, data.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            written += static_cast<std::size_t>(n);
        }
        return true;
    }

    void closeInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }

    // True once the process has ended (its status then in `status`).
    bool hasExited(int* status) {
        if (exited_) {
            *status = status_;
            return true;
        }
        if (pid_ <= 0) return false;
        int raw = 0;
        const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            status_ = raw;
            *status = raw;
            return true;
        }
        return false;
    }

    // Waits for the end of the process, killing it after `timeoutSeconds`.
    int waitForExit(double timeoutSeconds, bool* killed) {
        *killed = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        int status = 0;
        while (!hasExited(&status)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                *killed = true;
                ::waitpid(pid_, &status, 0);
                exited_ = true;
                status_ = status;
                break;
            }
            ::usleep(10 * 1000);
        }
        return status;
    }

private:
    bool failStart(const std::string& program) {
        printError("cannot start " + program + ": " + std::strerror(errno));
        return false;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    bool closed_ = false;
    bool exited_ = false;
    int status_ = 0;
};

std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::strsignal(signal);
        return "was killed by signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : "");
    }
    return "ended (status " + std::to_string(status) + ")";
}

class Session {
public:
    Session(HomeScreenProcess& process, const BootOptions& options) : process_(process), options_(options) {}

    // Waits for the process's "ready". False when it failed or ended first.
    bool awaitReady() {
        bool ready = false;
        const Outcome outcome = relayReply(kReadyTimeoutSeconds, &ready);
        if (outcome != Outcome::Complete) return false;
        if (!ready) {
            printError("the home screen did not start");
            return false;
        }
        return true;
    }

    // Runs the commands of `in`; the process's exit status.
    int run(std::istream& in) {
        for (std::string raw; std::getline(in, raw);) {
            const std::string line = trim(raw);
            if (line.empty() || line[0] == kCommentMark) continue;
            std::printf("> %s\n", line.c_str());
            std::fflush(stdout);
            if (!handle(line)) return finishAfterLoss();
            if (quitSent_) break;
        }
        if (!quitSent_) {
            if (!sendQuit()) return finishAfterLoss();
        }
        return finish();
    }

private:
    enum class Outcome { Complete, Gone, TimedOut };

    // False when the process is gone (the session cannot go on).
    bool handle(const std::string& line) {
        int status = 0;
        if (process_.hasExited(&status)) return false;
        const auto parts = words(line);
        const std::string& command = parts[0];
        if (command == DC::kCommandSend) {
            send(parts, line);
            return true;
        }
        if (command == DC::kCommandWait) return wait(parts, line);
        if (command == DC::kCommandQuit) return sendQuit();
        if (!isForwarded(command)) {
            printError("unknown command '" + command + "'");
            return true;
        }
        std::string forwarded = line;
        if (command == DC::kCommandScreenshot && parts.size() >= 2) {
            // The file is the user's, named from where the driver runs.
            const std::string file = restAfterWords(line, 1);
            std::error_code ec;
            const fs::path absolute = fs::absolute(file, ec);
            if (!ec) forwarded = std::string(DC::kCommandScreenshot) + " " + absolute.string();
        }
        return forward(forwarded);
    }

    static bool isForwarded(const std::string& command) {
        static const std::set<std::string> commands = {
            DC::kCommandTapIcon, DC::kCommandSwitchTo, DC::kCommandActivate, DC::kCommandHome,
            DC::kCommandLock,    DC::kCommandUnlock,   DC::kCommandFinger,   DC::kCommandWifi,
            DC::kCommandType,    DC::kCommandDraw,     DC::kCommandTap,      DC::kCommandScreen,
            DC::kCommandScreenshot,
        };
        return commands.count(command) != 0;
    }

    bool forward(const std::string& line) {
        if (!process_.writeLine(line)) return false;
        bool ready = false;
        return relayReply(kReplyTimeoutSeconds, &ready) == Outcome::Complete;
    }

    // Prints one reply: output lines to standard output, error lines to standard error.
    Outcome relayReply(double timeoutSeconds, bool* sawReady) {
        for (std::string line;;) {
            switch (process_.readLine(&line, timeoutSeconds)) {
            case HomeScreenProcess::Read::Closed:
                return Outcome::Gone;
            case HomeScreenProcess::Read::TimedOut:
                printError("the home screen gave no answer within " + std::to_string(int(timeoutSeconds)) +
                           " seconds; stopping it");
                timedOut_ = true;
                return Outcome::TimedOut;
            case HomeScreenProcess::Read::Line:
                break;
            }
            if (line == DC::kReplyEnd) {
                std::fflush(stdout);
                return Outcome::Complete;
            }
            const std::string prefix = DC::kErrorPrefix;
            if (line.compare(0, prefix.size(), prefix) == 0) {
                printError(line.substr(prefix.size()));
            } else if (line == DC::kReady) {
                *sawReady = true;
            } else {
                std::printf("%s\n", line.c_str());
            }
        }
    }

    void send(const std::vector<std::string>& parts, const std::string& line) {
        if (parts.size() != 2 && parts.size() < 4) {
            printError(kSendUsage);
            return;
        }
        const std::string& name = parts[1];
        Foundation::Dictionary userInfo;
        if (parts.size() >= 4) userInfo.emplace(parts[2], Foundation::Value(restAfterWords(line, 3)));
        auto center = AppSupport::MessagingCenter::centerNamed(QVMessages::kCenterName);
        if (!center->sendMessageName(name, parts.size() >= 4 ? &userInfo : nullptr)) {
            printError("send: " + name + " could not be sent to " + QVMessages::kCenterName);
        }
    }

    bool wait(const std::vector<std::string>& parts, const std::string& line) {
        double seconds = -1;
        if (parts.size() == 2) {
            char* end = nullptr;
            seconds = std::strtod(parts[1].c_str(), &end);
            if (!end || *end != '\0' || !std::isfinite(seconds)) seconds = -1;
        }
        if (seconds < 0) {
            printError(kWaitUsage + std::string(" (seconds: a number, 0 or more)"));
            return true;
        }
        if (options_.virtualClock) return forward(line);
        // The real clock: the process runs on by itself meanwhile.
        timespec left{static_cast<time_t>(seconds),
                      static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
        int status = 0;
        return !process_.hasExited(&status);
    }

    bool sendQuit() {
        quitSent_ = true;
        if (!process_.writeLine(DC::kCommandQuit)) return false;
        bool ready = false;
        const Outcome outcome = relayReply(kReplyTimeoutSeconds, &ready);
        // The process ends after its reply; closing its input would end it as well.
        process_.closeInput();
        return outcome != Outcome::TimedOut;
    }

    int finish() {
        process_.closeInput();
        bool killed = false;
        const int status = process_.waitForExit(kExitTimeoutSeconds, &killed);
        if (killed) {
            printError("the home screen did not end after quit; it was stopped");
            return 1;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
        printError("the home screen " + describeStatus(status));
        return 1;
    }

    // The process ended (or stopped answering) in the middle of the session.
    int finishAfterLoss() {
        process_.closeInput();
        bool killed = false;
        const int status = process_.waitForExit(timedOut_ ? 0 : kExitTimeoutSeconds, &killed);
        if (!timedOut_) printError("the home screen " + describeStatus(status) + "; stopping");
        return 1;
    }

    HomeScreenProcess& process_;
    const BootOptions& options_;
    bool quitSent_ = false;
    bool timedOut_ = false;
};

bool copyAtomically(const fs::path& from, const fs::path& to) {
    const fs::path temporary = to.string() + ".tmp-" + std::to_string(::getpid());
    std::error_code ec;
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(temporary, fs::perms(0755), ec);
    if (!ec) fs::rename(temporary, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        printError("cannot install " + from.string() + " as " + to.string() + ": " + ec.message());
        return false;
    }
    return true;
}

}  // namespace

bool installInjectedLibrary(bool required) {
    const fs::path built = builtInjectedLibraryPath();
    std::error_code ec;
    if (!fs::is_regular_file(built, ec)) {
        if (!required) {
            printError("note: the injected library is not built yet; boot installs it once built");
            return true;
        }
        printError("the injected library " + built.string() + " is not built (" + kBuildHint + ")");
        return false;
    }
    const std::string folder = Foundation::Paths::injectionDirectory();
    fs::create_directories(folder, ec);
    if (ec) {
        printError("cannot create " + folder + ": " + ec.message());
        return false;
    }
    return copyAtomically(built, fs::path(folder) / kInjectedLibraryName);
}

int runBoot(const Args& args) {
    const auto options = parseOptions(args);
    if (!options) return 2;

    const std::string program = springBoardPath();
    if (::access(program.c_str(), X_OK) != 0) {
        printError("the home-screen program " + program + " is not built (" + kBuildHint + ")");
        return 1;
    }
    std::error_code ec;
    const fs::path root = fs::absolute(Foundation::Paths::deviceRoot(), ec);
    if (ec || !fs::is_directory(Foundation::Paths::applicationsDirectory(), ec)) {
        printError("no device at " + Foundation::Paths::deviceRoot() + " (run zenvarin-device init first)");
        return 1;
    }
    if (!installInjectedLibrary(true)) return 1;

    std::ifstream scriptFile;
    if (!options->script.empty()) {
        scriptFile.open(options->script);
        if (!scriptFile) {
            printError("cannot read the script " + options->script);
            return 2;
        }
    }

    std::vector<std::string> arguments = {DC::kOptionRoot, root.string()};
    if (!options->ios.empty()) arguments.insert(arguments.end(), {DC::kOptionIOS, options->ios});
    if (!options->idiom.empty()) arguments.insert(arguments.end(), {DC::kOptionIdiom, options->idiom});
    if (options->virtualClock) arguments.push_back(DC::kOptionVirtualClock);

    // A process that goes away must not take the driver with it.
    ::signal(SIGPIPE, SIG_IGN);
    HomeScreenProcess process;
    if (!process.start(program, arguments)) return 1;
    Session session(process, *options);
    if (!session.awaitReady()) {
        process.closeInput();
        bool killed = false;
        const int status = process.waitForExit(kQuickExitTimeoutSeconds, &killed);
        printError("the home screen " + describeStatus(status) + " before it was ready");
        return 1;
    }
    return session.run(options->script.empty() ? std::cin : scriptFile);
}

}  // namespace Device

// `boot [--ios 6|7|8] [--idiom phone|pad] [--virtual-clock] [SCRIPT]`: starts the
// home-screen process on the device root with the injected library installed, then
// acts as the user: device commands, one a line, from the script or standard input,
// are handed to the process (Platform/SpringBoard/DeviceControl.h) and its replies
// printed. `send`, `quit` and, on the real clock, `wait` are done here. Starting,
// talking to and ending the process is Device/ChildProcess.h's. When the process
// ends for a respring (DeviceControl.h), a new one is started and the script goes on.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Device/ChildProcess.h"
#include "Device/DeviceCommands.h"
#include "Device/DriverEntry.h"
#include "Device/DeviceScript.h"
#include "Device/FileInstall.h"
#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/SpringBoard/DeviceControl.h"
#include "ProductCommon/QVMessageNames.h"

namespace fs = std::filesystem;
namespace DC = DeviceControl;

namespace Device {
namespace {

constexpr const char* kBootUsage =
    "usage: zenvarin-device boot [--ios 6|7|8] [--idiom phone|pad] [--virtual-clock] [SCRIPT]\n";

// Where the built programs are; the environment can point elsewhere (tests).
constexpr const char* kSpringBoardEnvironmentVariable = "ZENVARIN_SPRINGBOARD";
constexpr const char* kInjectedLibraryEnvironmentVariable = "ZENVARIN_INJECTED_LIBRARY";
constexpr const char* kSpringBoardBuildPath = "Platform/SpringBoard/SpringBoard";
constexpr const char* kInjectedLibraryBuildPath = "ZenvarinTweak/Zenvarin.dylib";
constexpr const char* kInjectedLibraryName = "Zenvarin.dylib";
constexpr mode_t kInjectedLibraryMode = 0755;
constexpr const char* kBuildHint = "build it with: cmake --build BUILD --target SpringBoard ZenvarinDylib";

constexpr const char* kIOSVersions[] = {"6", "7", "8"};
constexpr const char* kIdioms[] = {"phone", "pad"};

// How long the process may take to answer: start-up includes loading fonts and the
// injected library (slow under the sanitizers); a command is quick.
constexpr double kReadyTimeoutSeconds = 120;
constexpr double kReplyTimeoutSeconds = 120;
constexpr double kExitTimeoutSeconds = 30;
constexpr double kQuickExitTimeoutSeconds = 5;

// How much of a line too long to run its echo shows.
constexpr std::size_t kShownStartBytes = 60;


// One line on standard error. What the message repeats (an option, a path, a command's
// word, the home screen's own error) is shown as Foundation::printableText shows it, so
// that nothing in it splits the line or makes it other than UTF-8 text.
void printError(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "zenvarin-device: %s\n", Foundation::printableText(message).c_str());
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

template <std::size_t N>
bool isOneOf(const std::string& value, const char* const (&choices)[N]) {
    for (const char* choice : choices) {
        if (value == choice) return true;
    }
    return false;
}

// ---- the options ----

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

// ---- the device's processes ----

struct Boot {
    Args args;
    BootOptions options;
    std::string program;
    fs::path root;
    std::ifstream scriptFile;
    // The home-screen process; a new one after each respring.
    std::unique_ptr<ChildProcess> process = std::make_unique<ChildProcess>();
};

// Starts the home-screen process with the boot's options (under the virtual clock,
// from `virtualTime` when given).
Outcome startHomeScreenProcess(Boot& boot, const std::optional<std::string>& virtualTime) {
    std::vector<std::string> arguments = {DC::kOptionRoot, boot.root.string()};
    const auto& options = boot.options;
    if (!options.ios.empty()) arguments.insert(arguments.end(), {DC::kOptionIOS, options.ios});
    if (!options.idiom.empty()) arguments.insert(arguments.end(), {DC::kOptionIdiom, options.idiom});
    if (options.virtualClock) {
        arguments.push_back(DC::kOptionVirtualClock);
        if (virtualTime) arguments.insert(arguments.end(), {DC::kOptionVirtualTime, *virtualTime});
    }
    return boot.process->start(boot.program, arguments);
}

// ---- the session: the script's commands, one at a time ----

class Session {
public:
    explicit Session(Boot& boot) : boot_(boot), options_(boot.options) {}

    // Waits for the process's "ready". False when it failed or ended first.
    bool awaitReady() {
        bool ready = false;
        if (relayReply(kReadyTimeoutSeconds, &ready) != Relay::Complete) return false;
        if (!ready) printError("the home screen did not start");
        return ready;
    }

    // Runs the script's commands; the driver's exit status.
    int run(std::istream& in) {
        DeviceScript script(in);
        while (auto line = script.next()) {
            if (line->tooLong) {
                // Shown by its start only: the refusal says what it was.
                std::printf("> %s...\n", DeviceScript::printable(line->text.substr(0, kShownStartBytes)).c_str());
                std::fflush(stdout);
                printError("line " + std::to_string(line->number) + " is " + std::to_string(line->length) +
                           " bytes long; a command takes at most " + std::to_string(DC::kMaxCommandBytes) +
                           " bytes; it is not run");
                continue;
            }
            std::printf("> %s\n", DeviceScript::printable(line->text).c_str());
            std::fflush(stdout);
            if (line->hasNul) {
                printError("line " + std::to_string(line->number) + " holds a NUL byte; it is not run");
                continue;
            }
            if (!Foundation::isValidUTF8(line->text)) {
                printError("line " + std::to_string(line->number) + " is not valid UTF-8 text; it is not run");
                continue;
            }
            if (!handle(line->text)) return finishAfterLoss();
            if (quitSent_) break;
        }
        if (!quitSent_ && !sendQuit()) return finishAfterLoss();
        return finish();
    }

private:
    enum class Relay { Complete, Gone, TimedOut };

    struct Command {
        std::string line;
        std::vector<std::string> words;  // at least one
    };
    using Handler = bool (Session::*)(const Command&);
    struct Entry {
        const char* name;
        Handler handler;
    };

    // One command line. False when the process is gone (the session cannot go on);
    // a command that fails only says why.
    bool handle(const std::string& line) {
        if (process().exitStatus() && !restartAfterRespring()) return false;
        // Every command the driver knows: its own, then those the process does.
        static constexpr Entry kCommands[] = {
            {DC::kCommandSend, &Session::send},        {DC::kCommandWait, &Session::wait},
            {DC::kCommandQuit, &Session::quit},        {DC::kCommandScreenshot, &Session::screenshot},
            {DC::kCommandTapIcon, &Session::forward},  {DC::kCommandSwitchTo, &Session::forward},
            {DC::kCommandActivate, &Session::forward}, {DC::kCommandHome, &Session::forward},
            {DC::kCommandLock, &Session::forward},     {DC::kCommandUnlock, &Session::forward},
            {DC::kCommandFinger, &Session::forward},   {DC::kCommandWifi, &Session::forward},
            {DC::kCommandType, &Session::forward},     {DC::kCommandDraw, &Session::forward},
            {DC::kCommandTap, &Session::forward},      {DC::kCommandScreen, &Session::forward},
            {DC::kCommandBack, &Session::forward},     {DC::kCommandFetch, &Session::forward},
            {DC::kCommandTapNotification, &Session::forward}, {DC::kCommandOpenURL, &Session::forward},
            {DC::kCommandTapLogo, &Session::forward},
        };
        Command command{line, DeviceScript::words(line)};
        for (const auto& entry : kCommands) {
            if (command.words[0] == entry.name) return (this->*entry.handler)(command);
        }
        printError("unknown command '" + command.words[0] + "'");
        return true;
    }

    // `send NAME [KEY VALUE]`: from this process, as any program but the settings app.
    bool send(const Command& command) {
        const auto& words = command.words;
        if (words.size() != 2 && words.size() < 4) {
            printError("usage: send NAME [KEY VALUE]");
            return true;
        }
        const std::string& name = words[1];
        Foundation::Dictionary userInfo;
        if (words.size() >= 4) {
            userInfo.emplace(words[2], Foundation::Value(DeviceScript::restAfterWords(command.line, 3)));
        }
        auto center = AppSupport::MessagingCenter::centerNamed(QVMessages::kCenterName);
        if (!center->sendMessageName(name, words.size() >= 4 ? &userInfo : nullptr)) {
            printError("send: " + name + " could not be sent to " + QVMessages::kCenterName);
        }
        return true;
    }

    // `wait SECONDS`: the process moves its virtual clock; on the real clock the
    // process runs on by itself meanwhile.
    bool wait(const Command& command) {
        const auto seconds =
            command.words.size() == 2 ? DC::parseWaitSeconds(command.words[1]) : std::optional<double>();
        if (!seconds) {
            printError("usage: wait SECONDS (seconds: a number from 0 to " +
                       std::to_string(static_cast<long>(DC::kMaxWaitSeconds)) + ")");
            return true;
        }
        if (options_.virtualClock) return forward(command);
        std::this_thread::sleep_for(std::chrono::duration<double>(*seconds));
        return !process().exitStatus() || restartAfterRespring();
    }

    bool quit(const Command& command) {
        if (command.words.size() != 1) {
            printError("usage: quit");
            return true;
        }
        return sendQuit();
    }

    // `screenshot FILE`: the file is the user's, named from where the driver runs.
    bool screenshot(const Command& command) {
        const std::string file = DeviceScript::restAfterWords(command.line, 1);
        std::error_code ec;
        const fs::path absolute = fs::absolute(file, ec);
        if (file.empty() || ec) return forward(command);
        return forward({std::string(DC::kCommandScreenshot) + " " + absolute.string(), command.words});
    }

    bool forward(const Command& command) {
        for (bool again = false;; again = true) {
            bool ready = false;
            const Relay outcome =
                process().writeLine(command.line) ? relayReply(kReplyTimeoutSeconds, &ready) : Relay::Gone;
            if (outcome == Relay::Complete) return !respringSeen_ || restartAfterRespring();
            // A process that went away for a respring never ran the command: the new
            // one gets it.
            if (outcome == Relay::TimedOut || again || !restartAfterRespring()) return false;
        }
    }

    // After a respring: the process has ended asking to be started again; a new one
    // starts on the same device (from the device time the old one reached) and the
    // session goes on. False when the process ended otherwise or cannot start again.
    bool restartAfterRespring() {
        const auto end = process().waitForExit(kExitTimeoutSeconds);
        if (end.killed || !WIFEXITED(end.status) || WEXITSTATUS(end.status) != DC::kExitRespring) return false;
        respringSeen_ = false;
        printError(std::string(DC::kNotePrefix) + "respring: the home screen restarts");
        boot_.process = std::make_unique<ChildProcess>();
        if (auto started = startHomeScreenProcess(boot_, std::exchange(respringTime_, std::nullopt)); !started) {
            printError(started.error());
            return false;
        }
        return awaitReady();
    }

    // Prints one reply: output lines to standard output, error lines to standard error.
    Relay relayReply(double timeoutSeconds, bool* sawReady) {
        for (std::string line;;) {
            switch (process().readLine(&line, timeoutSeconds)) {
            case ChildProcess::Read::Closed:
                return Relay::Gone;
            case ChildProcess::Read::TimedOut:
                printError("the home screen gave no answer within " + std::to_string(int(timeoutSeconds)) +
                           " seconds; stopping it");
                timedOut_ = true;
                return Relay::TimedOut;
            case ChildProcess::Read::Line:
                break;
            }
            if (line == DC::kReplyEnd) {
                std::fflush(stdout);
                return Relay::Complete;
            }
            const std::string prefix = DC::kErrorPrefix;
            const std::string notePrefix = DC::kNotePrefix;
            if (line.compare(0, prefix.size(), prefix) == 0) {
                printError(line.substr(prefix.size()));
            } else if (line.compare(0, notePrefix.size(), notePrefix) == 0) {
                printError(line);
            } else if (line == DC::kReady) {
                *sawReady = true;
            } else if (line == DC::kRespring || line.rfind(std::string(DC::kRespring) + " ", 0) == 0) {
                respringSeen_ = true;
                if (line != DC::kRespring) respringTime_ = line.substr(std::strlen(DC::kRespring) + 1);
            } else {
                // The process writes its lines printable; what it sends is not trusted to be.
                std::printf("%s\n", Foundation::printableText(line).c_str());
            }
        }
    }

    bool sendQuit() {
        quitSent_ = true;
        if (!process().writeLine(DC::kCommandQuit)) return false;
        bool ready = false;
        const Relay outcome = relayReply(kReplyTimeoutSeconds, &ready);
        // The process ends after its reply; closing its input would end it as well.
        process().closeInput();
        return outcome != Relay::TimedOut;
    }

    int finish() {
        process().closeInput();
        const auto end = process().waitForExit(kExitTimeoutSeconds);
        if (end.killed) {
            printError("the home screen did not end after quit; it was stopped");
            return kExitFailed;
        }
        if (end.succeeded()) return kExitOK;
        printError("the home screen " + ChildProcess::describeStatus(end.status));
        return kExitFailed;
    }

    // The process ended (or stopped answering) in the middle of the session.
    int finishAfterLoss() {
        process().closeInput();
        const auto end = process().waitForExit(timedOut_ ? 0 : kExitTimeoutSeconds);
        if (!timedOut_) printError("the home screen " + ChildProcess::describeStatus(end.status) + "; stopping");
        return kExitFailed;
    }

    ChildProcess& process() { return *boot_.process; }

    Boot& boot_;
    const BootOptions& options_;
    bool quitSent_ = false;
    bool timedOut_ = false;
    // The process said it ends for a respring (and the device time it reached).
    bool respringSeen_ = false;
    std::optional<std::string> respringTime_;
};

// ---- booting, step by step ----

// A step either lets the boot go on (nothing) or ends it with an exit status; it
// says why itself.
using BootStep = std::optional<int> (*)(Boot&);

std::optional<int> readOptions(Boot& boot) {
    auto options = parseOptions(boot.args);
    if (!options) return kExitUsage;
    boot.options = std::move(*options);
    return std::nullopt;
}

std::optional<int> findHomeScreenProgram(Boot& boot) {
    boot.program = springBoardPath();
    if (::access(boot.program.c_str(), X_OK) == 0) return std::nullopt;
    printError("the home-screen program " + boot.program + " is not built (" + kBuildHint + ")");
    return kExitFailed;
}

std::optional<int> findDevice(Boot& boot) {
    std::error_code ec;
    boot.root = fs::absolute(Foundation::Paths::deviceRoot(), ec);
    if (!ec && fs::is_directory(Foundation::Paths::applicationsDirectory(), ec)) return std::nullopt;
    printError("no device at " + Foundation::Paths::deviceRoot() + " (run zenvarin-device init first)");
    return kExitFailed;
}

std::optional<int> installLibrary(Boot&) {
    if (installInjectedLibrary(true)) return std::nullopt;
    return kExitFailed;
}

std::optional<int> openScript(Boot& boot) {
    if (boot.options.script.empty()) return std::nullopt;
    boot.scriptFile.open(boot.options.script);
    if (boot.scriptFile) return std::nullopt;
    printError("cannot read the script " + boot.options.script);
    return kExitUsage;
}

std::optional<int> startHomeScreen(Boot& boot) {
    if (auto started = startHomeScreenProcess(boot, std::nullopt); !started) {
        printError(started.error());
        return kExitFailed;
    }
    return std::nullopt;
}

constexpr BootStep kBootSteps[] = {
    readOptions, findHomeScreenProgram, findDevice, installLibrary, openScript, startHomeScreen,
};

int runSession(Boot& boot) {
    Session session(boot);
    if (!session.awaitReady()) {
        boot.process->closeInput();
        const auto end = boot.process->waitForExit(kQuickExitTimeoutSeconds);
        printError("the home screen " + ChildProcess::describeStatus(end.status) + " before it was ready");
        return kExitFailed;
    }
    return session.run(boot.options.script.empty() ? std::cin : boot.scriptFile);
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
    const auto installed =
        installFile(built.string(), (fs::path(folder) / kInjectedLibraryName).string(), kInjectedLibraryMode);
    if (!installed) printError(installed.error());
    return installed.ok();
}

int runBoot(const Args& args) {
    Boot boot;
    boot.args = args;
    for (BootStep step : kBootSteps) {
        if (auto status = step(boot)) return *status;
    }
    return runSession(boot);
}

}  // namespace Device

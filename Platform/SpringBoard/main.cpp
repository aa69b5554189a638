// The home-screen process of the simulated device (DeviceControl.h): sets the device
// up from its options, loads the injected libraries, then serves device commands
// read from standard input, one a line, on the main run loop. Replies go to standard
// output, the log to standard error.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/SpringBoard/DeviceControl.h"
#include "Platform/SpringBoard/SBCommandInterpreter.h"
#include "Platform/SpringBoard/SBDevice.h"
#include "Platform/SpringBoard/SBDeviceOptions.h"
#include "Platform/Substrate/Substrate.h"
#include "Platform/UIKit/TextDrawing.h"

namespace {

constexpr int kExitUsage = 2;
constexpr std::size_t kReadChunk = 4096;
constexpr const char* kLogStarted = "SpringBoard started (iOS {}, {}), {} injected libraries";
constexpr const char* kLogStartIncomplete = "SpringBoard started with parts missing";
constexpr const char* kIdiomPad = "iPad";
constexpr const char* kIdiomPhone = "iPhone";
constexpr const char* kLogReadFailed = "Reading the commands failed; quitting";

void writeReply(const SpringBoard::SBCommandInterpreter::Reply& reply) {
    const std::string text = reply.text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The line that tells the driver of a respring (DeviceControl.h).
std::string respringLine() {
    auto clock = Foundation::Clock::shared();
    if (!clock->isVirtual()) return DeviceControl::kRespring;
    return fmt::format("{} {:.17g}", DeviceControl::kRespring, clock->now());
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = SpringBoard::SBDeviceOptions::parse(args, &error);
    if (!options) {
        std::fprintf(stderr, "SpringBoard: %s\n%s\n", error.c_str(), SpringBoard::SBDeviceOptions::usage().c_str());
        return kExitUsage;
    }
    options->apply();
    // The home screen draws from its first command on; the fonts' set-up starts now.
    UIKit::TextDrawing::prepareFonts();

    auto device = SpringBoard::SBDevice::create();
    if (!device->start()) ZLOG_WARN(kLogStartIncomplete);
    const auto report = Substrate::loadInjectedLibraries();
    device->settle();  // the libraries' deferred start-up
    ZLOG_INFO(kLogStarted, SpringBoard::profileNumber(device->profile()), device->isPad() ? kIdiomPad : kIdiomPhone,
              report.count());

    SpringBoard::SBCommandInterpreter interpreter(device);
    writeReply(SpringBoard::SBCommandInterpreter::readyReply());

    // Commands run one at a time: a command drains the run loop, which may find more
    // input ready; that input is only read then, and waits for the command to end.
    auto& loop = Foundation::RunLoop::main();
    // Input read and not run yet; pending[0, scanned) holds no newline, so that a long
    // line arriving in many reads is searched once.
    std::string pending;
    std::size_t scanned = 0;
    bool busy = false, endOfInput = false, quitting = false, respring = false;
    Foundation::RunLoop::SourceId source = 0;
    device->setRespringHandler([&] {
        respring = true;
        if (busy) return;  // the running command's reply says so
        const std::string line = respringLine() + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        loop.stop();
    });
    source = loop.addReadSource(STDIN_FILENO, [&] {
        if (quitting || endOfInput) return;
        char buffer[kReadChunk];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (count > 0) {
            pending.append(buffer, static_cast<std::size_t>(count));
        } else {
            if (count < 0) ZLOG_ERROR(kLogReadFailed);
            endOfInput = true;  // end of input is "quit"
            loop.removeSource(source);
        }
        if (busy) return;
        busy = true;
        // Lines are taken from `start` on and dropped together afterwards (more input
        // may arrive meanwhile, while a command drains the run loop).
        std::size_t start = 0, newline;
        while (!quitting && (newline = pending.find('\n', std::max(start, scanned))) != std::string::npos) {
            const std::string line = pending.substr(start, newline - start);
            start = newline + 1;
            auto reply = interpreter.execute(line);
            if (respring) reply.lines.push_back(respringLine());
            writeReply(reply);
            quitting = reply.quit || respring;
        }
        pending.erase(0, start);
        scanned = pending.size();
        if (!quitting && endOfInput && !respring) {
            // A last line without its newline still counts.
            if (!pending.empty()) writeReply(interpreter.execute(pending));
            quitting = true;
        }
        busy = false;
        if (quitting) {
            if (!endOfInput) loop.removeSource(source);
            loop.stop();
        }
    });
    if (!respring) loop.run();

    device->stop();  // ends the app process; writes the counts of warnings left out
    Log::flush();
    std::fflush(stdout);
    if (respring) std::_Exit(DeviceControl::kExitRespring);
    // The injected libraries stay loaded to the end of the process, as on the device;
    // their objects are not torn down one by one.
    std::_Exit(EXIT_SUCCESS);
}

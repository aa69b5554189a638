/*
 * Runs a child program over two one-way socket pairs and trades newline-ended lines with it. start
 * makes both channels, spawns the program with clean signal state and keeps only this process's
 * ends. readLine gathers output into buffer_, using consumed_ and scanned_ so that each byte is
 * searched for a newline once, and waits with poll against a deadline. reap is where the wait
 * status is collected for exitStatus, waitForExit and the destructor; once status_ is set, no
 * further wait is made. A second start fails while a pid is held.
 */
#include "Device/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "Platform/Foundation/PrintableText.h"

extern char** environ;

namespace Device {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 64 * 1024;
// Read bytes are dropped from the front of the buffer once this many are consumed
// (and at once when all are), so that handing out a line costs its own length.
constexpr std::size_t kCompactAfter = 64 * 1024;
constexpr auto kExitPollInterval = std::chrono::milliseconds(10);

// Fractional seconds are allowed: 0.25 gives a deadline 250 ms after now.
SteadyClock::time_point deadlineAfter(double seconds) {
    return SteadyClock::now() +
           std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

// Whole milliseconds left before `deadline` for poll(), rounded up; 0 once it passed.
int millisecondsUntil(SteadyClock::time_point deadline) {
    const auto left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Caps the wait at 1,000,000 ms so the count fits an int; 2.3 ms left gives 3.
    return ms > 1000 * 1000 ? 1000 * 1000 : static_cast<int>(ms);
}

// One way between this process and the child: a connected pair of stream sockets (a
// socket cannot be opened through /proc, ChildProcess.h), the child's end shut down
// for the way it does not go (SHUT_WR on its input, SHUT_RD on its output).
struct Channel {
    Foundation::ScopedFD ours, theirs;  // both close-on-exec; spawning puts `theirs` in place
};

// On failure errno is kept for the caller; ends already taken are owned by `channel` and close
// with it.
bool makeChannel(Channel* channel, int childShutdown) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    channel->ours.reset(ends[0]);
    channel->theirs.reset(ends[1]);
    return ::shutdown(channel->theirs.get(), childShutdown) == 0;
}

std::string spawnFailure(const std::string& program, int error) {
    return "cannot start " + Foundation::printableText(program) + ": " + std::strerror(error);
}

}  // namespace

// Closing both ends first lets the child see end of input; an unreaped child is then killed and
// waited for with blocking, so none is left as a zombie.
ChildProcess::~ChildProcess() {
    input_.reset();
    output_.reset();
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        reap(0);
    }
}

Outcome ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments) {
    if (pid_ > 0) {
        return Outcome::failure("cannot start " + Foundation::printableText(program) + ": a process is already started");
    }
    // A child that goes away must not take the driver with it.
    ::signal(SIGPIPE, SIG_IGN);

    Channel toChild, fromChild;
    // errno here comes from whichever socketpair or shutdown failed.
    if (!makeChannel(&toChild, SHUT_WR) || !makeChannel(&fromChild, SHUT_RD)) {
        return Outcome::failure(spawnFailure(program, errno));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made on 0 and 1 do not inherit close-on-exec, so they survive the exec while the
    // originals close.
    posix_spawn_file_actions_adddup2(&actions, toChild.theirs.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild.theirs.get(), STDOUT_FILENO);

    // The child starts with every signal at its default and none blocked, whatever
    // this process ignores or blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // These pointers borrow from `program` and `arguments` and are only used during posix_spawn.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // pid_ is still -1 on failure, so start can be called again.
    if (error != 0) return Outcome::failure(spawnFailure(program, error));

    pid_ = pid;
    input_ = std::move(toChild.ours);
    output_ = std::move(fromChild.ours);
    // The child's own ends close here, with toChild.theirs and fromChild.theirs.
    return Outcome::success();
}

ChildProcess::Read ChildProcess::readLine(std::string* line, double timeoutSeconds) {
    const auto deadline = deadlineAfter(timeoutSeconds);
    for (;;) {
        // Starts after bytes already known to hold no newline; with buffer "ab\ncd" and consumed_
        // 0 it finds 2, hands out "ab" and moves consumed_ to 3.
        const auto end = buffer_.find('\n', std::max(consumed_, scanned_));
        if (end != std::string::npos) {
            std::size_t length = end - consumed_;
            if (length > 0 && buffer_[end - 1] == '\r') --length;
            line->assign(buffer_, consumed_, length);
            consumed_ = scanned_ = end + 1;
            // Compacts when everything is consumed or 64 KiB are, so a long run of short lines
            // does not keep shifting the buffer on each call.
            if (consumed_ == buffer_.size() || consumed_ >= kCompactAfter) {
                buffer_.erase(0, consumed_);
                consumed_ = scanned_ = 0;
            }
            return Read::Line;
        }
        // Remembers that nothing up to here holds a newline, so the next search starts after the
        // newly read bytes.
        scanned_ = buffer_.size();
        if (outputClosed_) {
            if (consumed_ == buffer_.size()) return Read::Closed;
            // The last unterminated piece is handed out once; the next call finds the buffer empty
            // and returns Closed.
            line->assign(buffer_, consumed_);
            buffer_.clear();
            consumed_ = scanned_ = 0;
            return Read::Line;
        }
        pollfd request{output_.get(), POLLIN, 0};
        const int ready = ::poll(&request, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            // A poll error is treated as closed output, so the loop ends through the closed branch
            // instead of polling again.
            outputClosed_ = true;
            continue;
        }
        if (ready == 0) {
            // A zero result before the deadline comes from the 1,000,000 ms cap; poll is simply
            // called again.
            if (SteadyClock::now() >= deadline) return Read::TimedOut;
            continue;
        }
        const std::size_t before = buffer_.size();
        // Reads into the grown tail, then shrinks back to the bytes actually read, none on error.
        buffer_.resize(before + kReadChunk);
        const ssize_t n = ::read(output_.get(), buffer_.data() + before, kReadChunk);
        buffer_.resize(before + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero is end of output; any other error also closes it.
        if (n <= 0) outputClosed_ = true;
    }
}

// With SIGPIPE ignored, a gone child makes write fail and this returns false.
bool ChildProcess::writeLine(std::string_view line) {
    if (!input_) return false;
    std::string data;
    data.reserve(line.size() + 1);
    data.append(line);
    data.push_back('\n');
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(input_.get(), data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 also ends with false, so the loop cannot spin.
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void ChildProcess::closeInput() { input_.reset(); }

// options 0 blocks until exit; WNOHANG returns at once and leaves status_ empty while the child
// runs.
void ChildProcess::reap(int options) {
    if (pid_ <= 0 || status_) return;
    int raw = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &raw, options);
    } while (done < 0 && errno == EINTR);
    if (done == pid_) {
        status_ = raw;
    } else if (done < 0) {
        // A status of 0 reads as an exit with status 0.
        status_ = 0;  // not ours to wait for any more (already reaped elsewhere)
    }
}

std::optional<int> ChildProcess::exitStatus() {
    reap(WNOHANG);
    return status_;
}

ChildProcess::Exit ChildProcess::waitForExit(double timeoutSeconds) {
    Exit exit;
    // Without a child the default Exit is returned: status 0, not killed, which succeeded()
    // reports as true.
    if (pid_ <= 0) return exit;
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (!exitStatus()) {
        if (SteadyClock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            exit.killed = true;
            reap(0);
            break;
        }
        const auto left = deadline - SteadyClock::now();
        // Sleeps at most 10 ms, less near the deadline: with 4 ms left it sleeps 4 ms.
        std::this_thread::sleep_for(left < kExitPollInterval ? left : SteadyClock::duration(kExitPollInterval));
    }
    exit.status = status_.value_or(0);
    return exit;
}

bool ChildProcess::Exit::succeeded() const { return !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string ChildProcess::describeStatus(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::strsignal(signal);
        // The signal's name is added only when strsignal gives one.
        return "was killed by signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : "");
    }
    return "ended (status " + std::to_string(status) + ")";
}

}  // namespace Device

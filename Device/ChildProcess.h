#pragma once
// A program the driver starts with a channel on its standard input and one on its
// standard output (its standard error is the driver's): lines go in and come out,
// each read with a time-out, and its end is awaited with a time-out after which it
// is killed. A process still running when the object goes away is killed and
// reaped, so that no child outlives a driver that gave up on it.
//
// The channels are socket pairs, each used one way, not pipes: another program of the
// same user could open a pipe anew through /proc/PID/fd/0 (or 1) and slip lines in or
// take them away; a socket cannot be opened there. To the child they read and write
// like pipes, and the end of its input is the driver closing its end.
//
//   ChildProcess child;
//   if (auto started = child.start("/path/SpringBoard", {"--root", root}); !started) ...
//   child.writeLine("screen");
//   std::string line;
//   while (child.readLine(&line, 120) == ChildProcess::Read::Line) ...
//   child.closeInput();
//   auto end = child.waitForExit(30);

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Device/Outcome.h"
#include "Platform/Foundation/ScopedFD.h"

namespace Device {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `arguments` (argv[0] is the program). The child gets the
    // default dispositions of every signal and an empty signal mask. From here on a
    // write to a child that has gone away fails instead of ending the driver
    // (SIGPIPE is ignored in this process).
    Outcome start(const std::string& program, const std::vector<std::string>& arguments);

    enum class Read { Line, Closed, TimedOut };
    // The next line of the child's output, without its "\n" (or "\r\n"). A last line
    // without its newline counts once the output is closed.
    Read readLine(std::string* line, double timeoutSeconds);

    // Writes the line and a "\n"; false when the child's input is closed or gone.
    bool writeLine(std::string_view line);
    // The child sees the end of its input.
    void closeInput();

    // The child's wait status once it has ended, else nothing (does not block).
    std::optional<int> exitStatus();

    struct Exit {
        int status = 0;       // the wait status
        bool killed = false;  // it did not end in time and was killed
        // It exited by itself with status 0.
        bool succeeded() const;
    };
    // Waits for the end of the child, killing it after `timeoutSeconds`.
    Exit waitForExit(double timeoutSeconds);

    // The child's process id; -1 before it is started.
    pid_t pid() const { return pid_; }

    // "exited with status 3", "was killed by signal 9 (Killed)".
    static std::string describeStatus(int status);

private:
    void reap(int options);

    pid_t pid_ = -1;
    std::optional<int> status_;  // set once reaped
    Foundation::ScopedFD input_;
    Foundation::ScopedFD output_;
    // What was read and not handed out yet: buffer_[consumed_...]. Bytes before
    // scanned_ hold no newline, so a long line is searched once, not once per read.
    std::string buffer_;
    std::size_t consumed_ = 0;
    std::size_t scanned_ = 0;
    bool outputClosed_ = false;
};

}  // namespace Device

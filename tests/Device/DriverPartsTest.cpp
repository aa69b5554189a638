// The driver's parts on their own: the child process it talks to, the script
// reader, and installing a built file into the device root.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Device/ChildProcess.h"
#include "Device/DeviceScript.h"
#include "Device/FileInstall.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using Device::ChildProcess;
using Device::DeviceScript;

// Reads the whole file as text for comparing contents.
std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- the child process ----

TEST(ChildProcess, LinesGoInAndComeOutWhateverTheirLength) {
    ChildProcess echo;
    // cat echoes each line back, so every line written can be read again.
    ASSERT_TRUE(echo.start("/bin/cat", {}));
    // A line's "\r\n" ends it like "\n".
    ASSERT_TRUE(echo.writeLine("first\r"));
    std::string line;
    // The second argument is a timeout given as a number; 0.2 in a later test shows it accepts
    // fractions.
    ASSERT_EQ(echo.readLine(&line, 30), ChildProcess::Read::Line);
    EXPECT_EQ(line, "first");
    echo.closeInput();
    // Once closeInput has run, writeLine reports failure instead of writing.
    EXPECT_FALSE(echo.writeLine("after the end")) << "the input is closed";
    // cat ends when its input closes, so the next read reports Closed, not TimedOut.
    EXPECT_EQ(echo.readLine(&line, 30), ChildProcess::Read::Closed);
    const auto end = echo.waitForExit(30);
    EXPECT_TRUE(end.succeeded()) << ChildProcess::describeStatus(end.status);

    // Far longer than a pipe holds, both ways.
    const std::size_t length = 300 * 1000;
    ChildProcess counter;
    // wc -c counts the 300000 sevens plus the newline writeLine adds, so it prints 300001. head
    // and tr then write 300000 sevens with no final newline.
    ASSERT_TRUE(counter.start("/bin/sh", {"-c", "wc -c; head -c " + std::to_string(length) + " /dev/zero | tr '\\0' 7"}));
    // One line far larger than a pipe's buffer. wc must read all of it before it prints anything.
    ASSERT_TRUE(counter.writeLine(std::string(length, '7')));
    counter.closeInput();
    ASSERT_EQ(counter.readLine(&line, 30), ChildProcess::Read::Line);
    EXPECT_EQ(line, std::to_string(length + 1));
    ASSERT_EQ(counter.readLine(&line, 30), ChildProcess::Read::Line);
    // The unterminated last run of sevens still comes back as a whole line, then Closed.
    EXPECT_EQ(line, std::string(length, '7'));
    EXPECT_EQ(counter.readLine(&line, 30), ChildProcess::Read::Closed);
    EXPECT_TRUE(counter.waitForExit(30).succeeded());
}

TEST(ChildProcess, ALastLineWithoutNewlineCountsAndManyLinesComeOneByOne) {
    ChildProcess child;
    // 2000 numbered lines, then "last" with no newline, then exit status 3.
    ASSERT_TRUE(child.start("/bin/sh", {"-c", "i=0; while [ $i -lt 2000 ]; do echo line$i; i=$((i+1)); done; "
                                              "printf 'last'; exit 3"}));
    std::string line;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(child.readLine(&line, 30), ChildProcess::Read::Line) << i;
        ASSERT_EQ(line, "line" + std::to_string(i));
    }
    ASSERT_EQ(child.readLine(&line, 30), ChildProcess::Read::Line);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(child.readLine(&line, 30), ChildProcess::Read::Closed);
    // A nonzero exit is not success, and not killed; describeStatus names the exit code.
    const auto end = child.waitForExit(30);
    EXPECT_FALSE(end.killed);
    EXPECT_FALSE(end.succeeded());
    EXPECT_EQ(ChildProcess::describeStatus(end.status), "exited with status 3");
}

TEST(ChildProcess, ASilentChildTimesOutAndIsKilledWhenItDoesNotEnd) {
    ChildProcess child;
    ASSERT_TRUE(child.start("/bin/sleep", {"30"}));
    std::string line;
    // sleep prints nothing, so the read gives up after 0.2 with TimedOut, and exitStatus is still
    // empty.
    EXPECT_EQ(child.readLine(&line, 0.2), ChildProcess::Read::TimedOut);
    EXPECT_FALSE(child.exitStatus()) << "still running";
    // The child does not end within the wait, so waitForExit kills it. The result reports killed,
    // and describeStatus begins with signal 9; rfind at position 0 is a prefix test.
    const auto end = child.waitForExit(0.2);
    EXPECT_TRUE(end.killed);
    EXPECT_FALSE(end.succeeded());
    EXPECT_EQ(ChildProcess::describeStatus(end.status).rfind("was killed by signal 9", 0), 0u)
        << ChildProcess::describeStatus(end.status);
    EXPECT_TRUE(child.exitStatus());
}

TEST(ChildProcess, AChildLeftRunningIsKilledAndReapedWithItsOwner) {
    pid_t pid = 0;
    {
        ChildProcess child;
        // The shell prints its own pid, and exec keeps that pid for sleep, so the pid read is the
        // process left running.
        ASSERT_TRUE(child.start("/bin/sh", {"-c", "echo $$; exec sleep 30"}));
        std::string line;
        ASSERT_EQ(child.readLine(&line, 30), ChildProcess::Read::Line);
        pid = static_cast<pid_t>(std::stol(line));
        ASSERT_EQ(::kill(pid, 0), 0);
    }
    // kill(pid, 0) fails with ESRCH only once the process is both killed and reaped. A zombie
    // still answers kill.
    EXPECT_EQ(::kill(pid, 0), -1) << "the child outlived its owner";
    EXPECT_EQ(errno, ESRCH) << "a zombie would still be found";
}

// The child's input and output are the driver's alone: another program of the same
// user cannot open them anew through /proc to slip a command in or take a reply away.
TEST(ChildProcess, NoOtherProgramCanOpenTheChildsInputOrOutput) {
    ChildProcess child;
    ASSERT_TRUE(child.start("/bin/cat", {}));
    ASSERT_GT(child.pid(), 0);
    const std::string fds = "/proc/" + std::to_string(child.pid()) + "/fd/";
    const struct {
        const char* fd;
        int flags;
    } opens[] = {{"0", O_WRONLY}, {"1", O_RDONLY | O_NONBLOCK}, {"0", O_RDWR}, {"1", O_RDWR}};
    for (const auto& o : opens) {
        errno = 0;
        // O_CLOEXEC keeps a descriptor that opens by mistake from leaking into later children
        // before it is closed.
        const int fd = ::open((fds + o.fd).c_str(), o.flags | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        EXPECT_EQ(fd, -1) << "opened " << fds << o.fd;
        EXPECT_EQ(errno, ENXIO) << fds << o.fd;
    }
    // The driver's own lines still go both ways, and the end of its input ends the child.
    ASSERT_TRUE(child.writeLine("screen"));
    std::string line;
    ASSERT_EQ(child.readLine(&line, 30), ChildProcess::Read::Line);
    EXPECT_EQ(line, "screen");
    child.closeInput();
    EXPECT_EQ(child.readLine(&line, 30), ChildProcess::Read::Closed);
    EXPECT_TRUE(child.waitForExit(30).succeeded());
}

TEST(ChildProcess, TheChildStartsWithDefaultSignalsAndAFailedStartSaysWhy) {
    // This process ignores SIGPIPE once a child is started; the child must not. The
    // child reads its own status: grep started directly, which waits for nothing (a
    // shell that waits for its command blocks its signals meanwhile).
    ChildProcess child;
    // /proc/self/status here is the child's own. grep prints the blocked-signal and ignored-signal
    // masks in hexadecimal.
    ASSERT_TRUE(child.start("/bin/grep", {"-E", "^Sig(Ign|Blk):", "/proc/self/status"}));
    std::string line;
    std::vector<std::string> lines;
    while (child.readLine(&line, 30) == ChildProcess::Read::Line) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    // No signal is blocked in the child.
    EXPECT_EQ(lines[0], "SigBlk:\t0000000000000000");
    ASSERT_EQ(lines[1].rfind("SigIgn:\t", 0), 0u);
    // substr(8) skips "SigIgn:\t", which is 8 characters. Bit SIGPIPE - 1 of the mask stands for
    // SIGPIPE; on Linux that is bit 12, for signal 13.
    const unsigned long long ignored = std::stoull(lines[1].substr(8), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << lines[1];
    EXPECT_TRUE(child.waitForExit(30).succeeded());

    ChildProcess missing;
    const auto started = missing.start("/nonexistent/SpringBoard", {});
    EXPECT_FALSE(started);
    // A failed start is false and carries an error naming the path and the system's reason.
    EXPECT_EQ(started.error(), "cannot start /nonexistent/SpringBoard: No such file or directory");
    // A child that never started takes no input.
    EXPECT_FALSE(missing.writeLine("screen"));
}

// ---- the script reader ----

TEST(DeviceScript, ReadsCommandLinesAndFlagsNulBytesWithoutCuttingTheLine) {
    // The lines, counted from 1, are: a comment, an empty line, a whitespace-only line, the padded
    // "screen", an indented comment, the NUL line, and "type 1234" with no newline. The numbers
    // reported keep counting the skipped lines.
    std::string text = "# a comment\n\n   \t\n  screen  \r\n   # an indented comment\n";
    // The length 29 counts the NUL and the newline; without it the char* constructor would stop at
    // the NUL.
    text += std::string("tap-icon com.apple.Maps\0evil\n", 29);
    text += "type 1234";
    std::istringstream in(text);
    DeviceScript script(in);
    struct Expected {
        std::size_t number;
        std::string text;
        bool hasNul;
    };
    const Expected expected[] = {
        {4, "screen", false},
        {6, std::string("tap-icon com.apple.Maps\0evil", 28), true},
        {7, "type 1234", false},
    };
    for (const auto& e : expected) {
        auto line = script.next();
        ASSERT_TRUE(line);
        EXPECT_EQ(line->number, e.number);
        EXPECT_EQ(line->text, e.text);
        EXPECT_EQ(line->hasNul, e.hasNul);
    }
    EXPECT_FALSE(script.next());

    // printable shows NUL as \0 and each byte outside valid UTF-8 as \xHH. A valid multibyte
    // character such as 音 is kept as it is.
    EXPECT_EQ(DeviceScript::printable(std::string("a\0b", 3)), "a\\0b");
    EXPECT_EQ(DeviceScript::printable("type caf\xe9 \x9b 音\xe9\xff"), "type caf\\xe9 \\x9b 音\\xe9\\xff");
    // Words are split on runs of spaces and tabs, and empty words are dropped.
    EXPECT_EQ(DeviceScript::words("  send \t Name  Key  two words "),
              (std::vector<std::string>{"send", "Name", "Key", "two", "words"}));
    // After skipping three words, the rest is trimmed at both ends, but the double space inside it
    // is kept. A line with fewer words than asked gives an empty string.
    EXPECT_EQ(DeviceScript::restAfterWords("send Name Key  two  words ", 3), "two  words");
    EXPECT_EQ(DeviceScript::restAfterWords("send Name", 3), "");
}

// A line over the limit is reported with its length and only its start kept; the
// lines after it are read as ever.
TEST(DeviceScript, FlagsLinesOverTheLimitKeepingOnlyTheirStart) {
    constexpr std::size_t kLimit = 16;
    const std::string huge = "open-url http://" + std::string(5 * 1024 * 1024, 'x');
    // Lines are trimmed before measuring. "type 0123456789ab" is 17 characters, one over the limit
    // of 16. The tab-led line trims to 18 characters.
    std::istringstream in("  type 0123456789ab  \n" + huge + "\n\t" + "type 0123456789abc\nscreen");
    DeviceScript script(in, kLimit);
    struct Expected {
        std::string text;
        std::size_t length;
        bool tooLong;
    };
    // A line that is too long keeps its first limit + 1 characters as text, and length reports the
    // whole trimmed size. For example, 18 characters give a 17-character text with length 18.
    const Expected expected[] = {
        {"type 0123456789ab", 17, true},
        {huge.substr(0, kLimit + 1), huge.size(), true},
        {"type 0123456789ab", 18, true},
        {"screen", 6, false},
    };
    for (const auto& e : expected) {
        auto line = script.next();
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text, e.text);
        EXPECT_EQ(line->length, e.length);
        EXPECT_EQ(line->tooLong, e.tooLong);
    }
    EXPECT_FALSE(script.next());

    std::istringstream exact("type 0123456789a\n");
    auto line = DeviceScript(exact, kLimit).next();
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->tooLong) << "a line of exactly the limit runs";
    EXPECT_EQ(line->text, "type 0123456789a");

    // Unless given, the limit is a command's: 1 MiB.
    const std::string longest = "type " + std::string(1'048'576 - 5, 't');
    std::istringstream commandSized(longest + "\n" + longest + "t\n");
    DeviceScript commands(commandSized);
    line = commands.next();
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->tooLong);
    EXPECT_TRUE(line->text == longest);  // (not printed: a megabyte)
    line = commands.next();
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->tooLong);
    EXPECT_EQ(line->length, 1'048'577u);
}

// ---- installing a built file ----

class FileInstall : public ::testing::Test {
protected:
    // built is the file to install. outside is a file that planted links point at; its mode 0644
    // is checked later to prove it was never changed.
    void SetUp() override {
        dir = zvtest::makeTempDir("file-install");
        ASSERT_FALSE(dir.empty());
        folder = dir + "/DynamicLibraries";
        fs::create_directories(folder);
        built = dir + "/built.dylib";
        outside = dir + "/outside";
        std::ofstream(built) << "the built library";
        std::ofstream(outside) << "not yours";
        fs::permissions(outside, fs::perms(0644));
    }
    void TearDown() override {
        std::error_code ec;
        if (!HasFailure()) fs::remove_all(dir, ec);
    }

    // Sorted so the exact set of entries can be compared, including leftover temporary files.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void expectOutsideUntouched() {
        EXPECT_EQ(readAll(outside), "not yours");
        EXPECT_EQ(fs::status(outside).permissions(), fs::perms(0644));
    }

    std::string dir, folder, built, outside;
};

TEST_F(FileInstall, PlantedLinksAreNeverWrittenThrough) {
    const std::string target = folder + "/Zenvarin.dylib";
    // A link at the destination and at names a temporary file could take.
    fs::create_symlink(outside, target);
    // Links under names a temporary file might take: with and without a number, and hidden with a
    // leading dot.
    for (const char* name : {"Zenvarin.dylib.tmp-1", "Zenvarin.dylib.tmp-", ".Zenvarin.dylib.tmp"}) {
        fs::create_symlink(outside, folder + "/" + name);
    }
    // installFile takes the source, the target and a mode. Its result is true on success and
    // otherwise carries an error text.
    const auto installed = Device::installFile(built, target, 0755);
    ASSERT_TRUE(installed) << installed.error();

    expectOutsideUntouched();
    EXPECT_FALSE(fs::is_symlink(target)) << "the link is replaced, not followed";
    EXPECT_EQ(readAll(target), "the built library");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));
    // The names appear in byte order: the dot name first, and "tmp-" before "tmp-1".
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{".Zenvarin.dylib.tmp", "Zenvarin.dylib", "Zenvarin.dylib.tmp-",
                                                         "Zenvarin.dylib.tmp-1"}))
        << "the planted links stay; no temporary file is left";

    // Installing again replaces the file in one step; a reader keeps what it opened.
    std::ifstream reader(target);
    std::ofstream(built) << "a newer build";
    // The target is replaced by another file rather than rewritten in place. The stream opened
    // before still reads the first content, and the new mode 0644 applies.
    ASSERT_TRUE(Device::installFile(built, target, 0644));
    EXPECT_EQ(readAll(target), "a newer build");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
    std::stringstream kept;
    kept << reader.rdbuf();
    EXPECT_EQ(kept.str(), "the built library");
}

TEST_F(FileInstall, FailuresSayWhyAndLeaveNothingBehind) {
    struct Case {
        std::string from, to, reason;
    };
    fs::create_directories(folder + "/Taken.dylib/inside");
    // The cases are: a missing source, a directory as source, a missing destination folder, and a
    // destination that is a directory with content.
    const Case cases[] = {
        {dir + "/missing.dylib", folder + "/Zenvarin.dylib", "missing.dylib as "},
        {folder, folder + "/Zenvarin.dylib", "is not a regular file"},
        {built, dir + "/NoSuchFolder/Zenvarin.dylib", "NoSuchFolder: No such file or directory"},
        {built, folder + "/Taken.dylib", "cannot install"},
    };
    for (const auto& c : cases) {
        const auto installed = Device::installFile(c.from, c.to, 0755);
        EXPECT_FALSE(installed) << c.to;
        EXPECT_NE(installed.error().find(c.reason), std::string::npos) << installed.error();
    }
    // After all four failures, only the directory that was already there remains; no temporary
    // file is left behind.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"Taken.dylib"}));
}

}  // namespace

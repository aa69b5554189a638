// The command interpreter's parsing and replies, the options, and the executable's
// protocol over pipes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Files.h"
#include "Platform/SpringBoard/DeviceControl.h"
#include "Platform/SpringBoard/SBCommandInterpreter.h"
#include "SpringBoardFixture.h"
#include "support/FileModes.h"

extern char** environ;

namespace {

using SpringBoard::SBCommandInterpreter;
using SpringBoard::SBDeviceOptions;
using SpringBoard::SBProfile;
using namespace sbtest;

class Commands : public SpringBoardTest {};

TEST_F(Commands, RepliesEndWithTheEndLineAndFailuresSayWhy) {
    boot(SBProfile::iOS8);
    SBCommandInterpreter interpreter(device);
    struct Case {
        const char* line;
        const char* firstLine;  // nullptr: no output
    };
    const Case cases[] = {
        {"", nullptr},
        {"   ", nullptr},
        {"frobnicate", "error: unknown command \"frobnicate\""},
        {"tap-icon", "error: usage: tap-icon ID"},
        {"tap-icon a b", "error: usage: tap-icon ID"},
        {"tap-icon com.example.missing", "error: com.example.missing is not installed"},
        {"switch-to com.apple.Maps", "error: com.apple.Maps is not in the app switcher"},
        {"home now", "error: usage: home"},
        {"finger", "error: usage: finger match|other"},
        {"finger maybe", "error: usage: finger match|other"},
        {"wifi join", "error: usage: wifi join NAME | wifi leave"},
        {"wifi leave now", "error: usage: wifi join NAME | wifi leave"},
        {"type 12x4", "error: type takes the digits 0 to 9 only"},
        {"draw 0129", "error: draw takes the dots 0 to 8 only"},
        {"draw 012", "error: no pattern pad on the screen"},
        {"draw 0123456780", "error: a pattern has at most 9 dots, not 10"},
        {"tap", "error: usage: tap TEXT"},
        {"wait", "error: usage: wait SECONDS"},
        {"wait -1", "error: \"-1\" is not a number of seconds from 0 to 86400"},
        {"wait soon", "error: \"soon\" is not a number of seconds from 0 to 86400"},
        {"wait 1e19", "error: \"1e19\" is not a number of seconds from 0 to 86400"},
        {"wait 86400.5", "error: \"86400.5\" is not a number of seconds from 0 to 86400"},
        {"wait nan", "error: \"nan\" is not a number of seconds from 0 to 86400"},
        {"wait inf", "error: \"inf\" is not a number of seconds from 0 to 86400"},
        {"wait 0x10", "error: \"0x10\" is not a number of seconds from 0 to 86400"},
        {"quit now", "error: usage: quit"},
        {"screenshot", "error: usage: screenshot FILE"},
        {"send OpenApp BundleId x", "error: send is the driver's own command"},
        {"screen extra", "error: usage: screen"},
        {"wifi join Cafe Wi-Fi", nullptr},
        {"finger other", nullptr},
        {"  tap-icon   com.apple.mobilenotes  ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto reply = interpreter.execute(c.line);
        EXPECT_FALSE(reply.quit);
        if (c.firstLine) {
            ASSERT_EQ(reply.lines.size(), 1u);
            EXPECT_EQ(reply.lines[0], c.firstLine);
            EXPECT_TRUE(reply.failed);
        } else {
            EXPECT_TRUE(reply.lines.empty());
            EXPECT_FALSE(reply.failed);
        }
        EXPECT_EQ(reply.text().substr(reply.text().size() - 2), ".\n");
    }
    EXPECT_EQ(Foundation::Device::current().wifiSSID, std::optional<std::string>("Cafe Wi-Fi"));
    EXPECT_EQ(device->frontApp(), std::optional<std::string>(kNotes));

    const double before = clock->now();
    EXPECT_FALSE(interpreter.execute("wait 2.5").failed);
    EXPECT_DOUBLE_EQ(clock->now() - before, 2.5) << "wait moves the virtual clock";
    EXPECT_FALSE(interpreter.execute("wait 86400").failed) << "a day is the longest wait";
    EXPECT_DOUBLE_EQ(clock->now() - before, 86402.5);

    // A NUL byte would cut the line short (to a command that is valid): refused whole.
    auto nul = interpreter.execute(std::string("tap-icon com.apple.Maps\0 and more", 33));
    EXPECT_TRUE(nul.failed);
    EXPECT_EQ(nul.lines, (std::vector<std::string>{"error: a command line cannot hold a NUL byte"}));
    EXPECT_EQ(device->frontApp(), std::optional<std::string>(kNotes));

    // A line longer than any command may be is refused whole, before it reaches an app.
    auto huge = interpreter.execute("open-url http://" + std::string(DeviceControl::kMaxCommandBytes, 'x'));
    EXPECT_TRUE(huge.failed);
    EXPECT_EQ(huge.lines, (std::vector<std::string>{
                              "error: the command line is 1048592 bytes long; a command takes at most 1048576 bytes"}));

    auto screen = interpreter.execute("screen");
    EXPECT_EQ(screen.text(), "front: com.apple.mobilenotes\nlock: none\n.\n");

    // No text splits a reply: a line break or another control character in a line is
    // written as an escape, whatever made the line.
    SBCommandInterpreter::Reply injected;
    injected.lines = {"alert: \"1.0\n.\nfront: com.tencent.xin\" \"OK\"", "error: bad\rname\x1b[2J", "row: \"a\u2028b\""};
    EXPECT_EQ(injected.text(),
              "alert: \"1.0\\n.\\nfront: com.tencent.xin\" \"OK\"\nerror: bad\\rname\\x1b[2J\nrow: \"a\\xe2\\x80\\xa8b\"\n.\n");
    EXPECT_TRUE(interpreter.execute("quit").quit);
    EXPECT_EQ(SBCommandInterpreter::readyReply().text(), "ready\n.\n");
}

// `screenshot FILE` replaces a regular file only, through a temporary file renamed over
// it, so that a failed write leaves no half picture; nothing else at FILE is replaced or
// opened (a FIFO is not even opened to be checked). A symbolic link to a regular file is
// written through: the link stays and the file it leads to holds the picture. What is
// refused says why and stays exactly as it was (the same file, the same kind); a write
// that fails says why too. The folder is the user's: the screenshot removes no file it
// did not make, not even one named like a temporary file of FILE.
TEST_F(Commands, ScreenshotReplacesOnlyARegularFileAndWritesThroughALinkToOne) {
    boot(SBProfile::iOS8);
    const std::string dir = zvtest::makeTempDir("screenshot");
    ASSERT_FALSE(dir.empty());
    const std::string target = dir + "/target.png";
    auto isPNG = [](const std::string& path) {
        const auto bytes = Foundation::Files::readFile(path);
        constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        return bytes && bytes->size() > sizeof kSignature &&
               std::equal(std::begin(kSignature), std::end(kSignature), bytes->begin());
    };
    auto makeSocket = [](const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) ::close(fd);
        return bound;
    };
    // Written plainly: an atomic write would clean up beside the file itself.
    auto plant = [](const std::string& path, std::string_view bytes) {
        std::ofstream file(path, std::ios::binary);
        return static_cast<bool>(file << bytes);
    };
    // What the screenshots leave byte for byte: the user's own files that merely look
    // like temporary files of theirs (".NAME." and six letters or digits), beside FILE
    // and beside the file a link leads to, and a file behind a folder that may not be
    // searched.
    const std::map<std::string, std::string> untouched = {
        {dir + "/.shot.png.backup", "the user's backup"},
        {dir + "/.shot.png.old001", "an older shot"},
        {dir + "/notes/.notes.txt.v2copy", "a copy of the notes"},
        {dir + "/locked/hidden.png", "behind a locked folder"},
    };
    ASSERT_EQ(::mkdir((dir + "/notes").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir + "/locked").c_str(), 0700), 0);
    for (const auto& [path, bytes] : untouched) ASSERT_TRUE(plant(path, bytes)) << path;
    ASSERT_EQ(::chmod((dir + "/locked").c_str(), 0), 0);
    // A name of 255 bytes (the longest a file may have) ending in ".png", and one of 256.
    std::string accents;
    for (int k = 0; k < 125; ++k) accents += "\u00e9";
    const std::string longest = "s" + accents + ".png";
    const std::string overlong = "ss" + accents + ".png";
    ASSERT_EQ(longest.size(), 255u);

    struct Case {
        std::string name;                              // the path under the folder
        std::function<bool(const std::string&)> make;  // puts it at the path
        const char* refusal;                           // nullptr: not refused
        std::string written;                           // where the picture goes, when not at the path
        std::string failure = {};                      // why the write fails, when it does
        bool modesBind = false;                        // root's override of file modes left out
    };
    auto nothing = [](const std::string&) { return true; };
    std::vector<Case> cases;
    // A device node of the test's own (/dev/null's numbers), never one of /dev: only
    // root may make one.
    if (::mknod((dir + "/null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        cases.push_back({"null", nothing, "it is a device, not a regular file", {}});
    } else {
        std::printf("no row of a device node: mknod: %s\n", std::strerror(errno));
    }
    cases.insert(cases.end(), {
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         "it is a FIFO, not a regular file", {}},
        {"socket", makeSocket, "it is a socket, not a regular file", {}},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; },
         "it is a folder, not a regular file", {}},
        {"link-to-fifo", [&](const std::string& p) { return ::symlink((dir + "/fifo").c_str(), p.c_str()) == 0; },
         "it is a symbolic link to a FIFO, not to a regular file", {}},
        {"link-to-folder", [&](const std::string& p) { return ::symlink((dir + "/folder").c_str(), p.c_str()) == 0; },
         "it is a symbolic link to a folder, not to a regular file", {}},
        {"dangling-link", [&](const std::string& p) { return ::symlink((dir + "/nothing").c_str(), p.c_str()) == 0; },
         "it is a symbolic link to nothing", {}},
        {"link-loop", [](const std::string& p) { return ::symlink("link-loop", p.c_str()) == 0; },
         "it is a symbolic link that cannot be followed: too many levels of symbolic links", {}},
        {"link-into-locked", [](const std::string& p) { return ::symlink("locked/hidden.png", p.c_str()) == 0; },
         "it is a symbolic link that cannot be followed: permission denied", {}, {}, true},
        {"link-to-file",
         [&](const std::string& p) { return plant(target, "former") && ::symlink("target.png", p.c_str()) == 0; },
         nullptr, target},
        {"file", [&](const std::string& p) { return plant(p, "former"); }, nullptr, {}},
        {"missing", nothing, nullptr, {}},
        {"shot.png", [&](const std::string& p) { return plant(p, "former"); }, nullptr, {}},
        {"notes-link",
         [&](const std::string& p) {
             return plant(dir + "/notes/notes.txt", "notes") && ::symlink("notes/notes.txt", p.c_str()) == 0;
         },
         nullptr, dir + "/notes/notes.txt"},
        {longest, nothing, nullptr, {}},
        {overlong, nothing, nullptr, {}, "the file name is 256 bytes long; a file name takes at most 255 bytes"},
        {"no-folder/shot.png", nothing, nullptr, {}, "the folder " + dir + "/no-folder does not exist"},
        {"read-only/shot.png",
         [](const std::string& p) {
             return ::mkdir(Foundation::Files::deletingLastPathComponent(p).c_str(), 0500) == 0;
         },
         nullptr, {}, "permission denied", true},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(c.make(path)) << std::strerror(errno);
        struct stat before {};
        const bool there = ::lstat(path.c_str(), &before) == 0;
        SpringBoard::SBResult result = SpringBoard::SBResult::success();
        {
            std::optional<zvtest::FileModesBindThisThread> modes;
            if (c.modesBind) modes.emplace();
            result = device->screenshot(path);
        }
        struct stat after {};
        if (c.refusal) {
            ASSERT_TRUE(there);
            EXPECT_FALSE(result.ok());
            EXPECT_EQ(result.error(),
                      "cannot write the screenshot " + path + ": " + c.refusal + "; it is left as it is");
            ASSERT_EQ(::lstat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the very same file";
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_rdev, before.st_rdev);
            continue;
        }
        if (!c.failure.empty()) {
            EXPECT_FALSE(result.ok());
            EXPECT_EQ(result.error(), "cannot write the screenshot " + path + ": " + c.failure);
            EXPECT_FALSE(Foundation::Files::exists(path));
            continue;
        }
        EXPECT_TRUE(result.ok()) << result.error();
        const std::string written = c.written.empty() ? path : c.written;
        EXPECT_TRUE(isPNG(written));
        if (written != path) {
            // The link stays, leading to the file that now holds the picture.
            ASSERT_EQ(::lstat(path.c_str(), &after), 0);
            EXPECT_TRUE(S_ISLNK(after.st_mode));
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_TRUE(isPNG(path));
        }
    }
    for (const auto& [path, bytes] : untouched) {
        const auto kept = Foundation::Files::readFile(path);
        EXPECT_TRUE(kept && std::string(kept->begin(), kept->end()) == bytes) << path << " is the user's own";
    }
    // No temporary file is left behind: the only hidden files are the user's.
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.') hidden.push_back(entry.path().string());
    }
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(hidden, (std::vector<std::string>{dir + "/.shot.png.backup", dir + "/.shot.png.old001",
                                                 dir + "/notes/.notes.txt.v2copy"}));

    // The path is repeated escaped: the message stays one line of UTF-8 text.
    const std::string odd = dir + "/odd\nname\xff";
    ASSERT_EQ(::mkfifo(odd.c_str(), 0600), 0);
    EXPECT_EQ(device->screenshot(odd).error(), "cannot write the screenshot " + dir +
                                                   "/odd\\nname\\xff: it is a FIFO, not a regular file; it is left as it is");
    std::error_code ec;
    if (!HasFailure()) std::filesystem::remove_all(dir, ec);
}

TEST(SpringBoardOptions, ParseAndProfileFacts) {
    std::string error;
    auto options = SBDeviceOptions::parse({"--root", "/r", "--ios", "7", "--idiom", "pad", "--virtual-clock"}, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->root, std::optional<std::string>("/r"));
    EXPECT_EQ(options->profile, SBProfile::iOS7);
    EXPECT_TRUE(options->virtualClock);
    auto facts = options->factsOver(Foundation::DeviceFacts{});
    EXPECT_EQ(facts.foundationVersion, Foundation::Device::kFoundationVersionIOS7);
    EXPECT_EQ(facts.platform, "iPad4,1");
    EXPECT_EQ(facts.screenWidth, 768);

    struct Case {
        std::vector<std::string> args;
        const char* platform;
        double version, width, height;
    };
    const Case profiles[] = {
        {{}, "iPhone7,2", Foundation::Device::kFoundationVersionIOS8, 375, 667},
        {{"--ios", "7"}, "iPhone6,1", Foundation::Device::kFoundationVersionIOS7, 320, 568},
        {{"--ios", "6", "--idiom", "phone"}, "iPhone5,1", Foundation::Device::kFoundationVersionIOS6, 320, 568},
    };
    for (const auto& c : profiles) {
        auto parsed = SBDeviceOptions::parse(c.args, &error);
        ASSERT_TRUE(parsed) << error;
        Foundation::DeviceFacts base;
        base.serialNumber = "KEEP";
        auto f = parsed->factsOver(base);
        EXPECT_EQ(f.platform, c.platform);
        EXPECT_EQ(f.foundationVersion, c.version);
        EXPECT_EQ(f.screenWidth, c.width);
        EXPECT_EQ(f.screenHeight, c.height);
        EXPECT_EQ(f.screenScale, 2);
        EXPECT_EQ(f.serialNumber, std::optional<std::string>("KEEP")) << "the root's other facts stay";
    }
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"--ios", "9"}, {"--ios"}, {"--idiom", "watch"}, {"--root"}, {"--root", ""}, {"--verbose"}}) {
        error.clear();
        EXPECT_FALSE(SBDeviceOptions::parse(bad, &error));
        EXPECT_FALSE(error.empty());
    }
}

// ---- the executable ----

std::string readAll(int fd, double timeoutSeconds) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

struct Run {
    std::string output;
    int status = -1;
};

// Starts the executable with pipes on its standard input and output, writes `input`
// (then closes it), and reads everything it writes until it ends.
Run runExecutable(const std::vector<std::string>& options, const std::string& input) {
    Run run;
    const std::string binary = ZV_BINARY_DIR "/Platform/SpringBoard/SpringBoard";
    EXPECT_TRUE(Foundation::Files::exists(binary)) << "build the SpringBoard target first: " << binary;
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipes";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::vector<std::string> args = {binary};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (spawned == 0) {
        EXPECT_EQ(::write(toChild[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    } else {
        ADD_FAILURE() << "cannot start " << binary;
    }
    ::close(toChild[1]);
    if (spawned == 0) {
        run.output = readAll(fromChild[0], 60);
        EXPECT_EQ(::waitpid(pid, &run.status, 0), pid);
    }
    ::close(fromChild[0]);
    return run;
}

TEST_F(Commands, ExecutableServesCommandsOverPipes) {
    auto run = runExecutable({"--root", root, "--ios", "7", "--virtual-clock"},
                             "screen\ntap-icon com.apple.Maps\nscreen\nbogus\nquit\nscreen\n");
    EXPECT_EQ(run.output,
              "ready\n.\n"
              "front: home\nlock: none\n.\n"
              ".\n"
              "front: com.apple.Maps\nlock: none\n.\n"
              "error: unknown command \"bogus\"\n.\n"
              ".\n")
        << "nothing is served after quit";
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

TEST_F(Commands, ExecutableQuitsAtEndOfInput) {
    // The real clock; the last line has no newline.
    auto run = runExecutable({"--root", root}, "activate com.apple.mobilenotes\nscreen");
    EXPECT_EQ(run.output, "ready\n.\n.\nfront: com.apple.mobilenotes\nlock: none\n.\n");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

}  // namespace

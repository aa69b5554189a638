// `passcode set`, `pattern set` and `boot` as a user runs them. `boot` talks to a
// stand-in home screen (a shell script speaking the device-control protocol), so the
// driver's side of the protocol is checked on its own.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UTF8.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads a whole file into a string. A file that cannot be opened gives an empty string, not an
// error, so a missing capture shows up as a mismatch in the test's own expectation.
std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// True when part occurs anywhere in text. An empty part always matches.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// SHA-1 of "1234" and of "03678".
constexpr const char* kDigest1234 = "7110eda4d09e062aa5e4a390b0a572ac0d2c0220";
constexpr const char* kDigest03678 = "76d1dabed06c7a234de1caab62e84969e34d770e";

// A home screen that speaks the protocol: it logs its arguments and every command it
// reads, answers "screen" with a fixed screen, "tap-icon" with an error, "finger" with a
// line and an error that are not UTF-8, "lock" by exiting with status 3, "quit" by
// ending with $FAKE_QUIT_STATUS, and anything else by echoing it.
constexpr const char* kFakeHomeScreen = R"(#!/bin/sh
echo "args: $*" >> "$FAKE_LOG"
echo ready
echo .
while IFS= read -r line; do
  echo "read: $line" >> "$FAKE_LOG"
  case "$line" in
    quit) echo .; exit "${FAKE_QUIT_STATUS:-0}";;
    screen) echo "front: home"; echo "lock: none"; echo .;;
    lock) exit 3;;
    tap-icon*) echo "error: no such app"; echo .;;
    finger*) printf 'finger: caf\351\nerror: no finger caf\351\n.\n';;
    *) echo "did: $line"; echo .;;
  esac
done
echo "eof" >> "$FAKE_LOG"
)";

// Each test gets its own temporary directory. It holds the device root, the fake home screen, a
// placeholder injected library and the fake's log, and the driver is pointed at them through
// environment variables. The root itself is not created here; `init` makes it, and one test relies
// on its absence before that.
class DeviceCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zvtest::makeTempDir("device-boot");
        ASSERT_FALSE(dir.empty());
        root = dir + "/root";
        fake = dir + "/fake-springboard";
        library = dir + "/Zenvarin.dylib";
        log = dir + "/fake.log";
        // The fake is made executable (0755) so the driver can start it. The library is plain
        // text, because the tests only check that its bytes are copied into the device.
        std::ofstream(fake) << kFakeHomeScreen;
        fs::permissions(fake, fs::perms(0755));
        std::ofstream(library) << "not really a library";
    }
    void TearDown() override {
        std::error_code ec;
        // The directory is kept when a test failed, so its log, captures and device root can be
        // examined afterwards.
        if (!HasFailure()) fs::remove_all(dir, ec);
    }

    // Runs the driver with `input` on its standard input. `prelude` runs first in the
    // shell whose process (pid $$) then becomes the driver.
    Result run(const std::string& args, const std::string& input = "", const std::string& environment = "",
               const std::string& prelude = "") {
        // Every call reuses the same three files, so each run overwrites the input and captures of
        // the run before it.
        const std::string inputFile = dir + "/input", outFile = dir + "/out", errFile = dir + "/err";
        std::ofstream(inputFile) << input;
        // `environment` comes after the fixed assignments in the env command, and env applies them
        // in order, so a test can override ZENVARIN_SPRINGBOARD or add FAKE_QUIT_STATUS. Because
        // of `exec`, the shell's pid becomes the driver's, which the link test uses.
        const std::string command = prelude + " exec env ZENVARIN_SPRINGBOARD='" + fake +
                                    "' ZENVARIN_INJECTED_LIBRARY='" + library + "' FAKE_LOG='" + log + "' " +
                                    environment + " " + std::string(ZV_BINARY_DIR) + "/Device/zenvarin-device --root '" +
                                    root + "' " + args + " <'" + inputFile + "' >'" + outFile + "' 2>'" + errFile + "'";
        Result r;
        // std::system returns a wait status. A driver ended by a signal is mapped to -1, which
        // never equals an expected 0, 1 or 2.
        const int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readAll(outFile);
        r.err = readAll(errFile);
        return r;
    }

    // Runs the driver as if the device root were on a full disk: no file of it can grow
    // (RLIMIT_FSIZE 0; SIGXFSZ ignored, so a write fails with EFBIG). Its standard
    // output and error go to pipes, which the limit does not touch.
    Result runOnFullDisk(const std::vector<std::string>& args, const std::string& input = "") {
        const std::string inputFile = dir + "/input";
        std::ofstream(inputFile) << input;
        // argv is built by hand and handed to execve, so no shell sits in between and the
        // file-size limit falls on the driver itself.
        std::vector<std::string> words = {std::string(ZV_BINARY_DIR) + "/Device/zenvarin-device", "--root", root};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // word.data() yields mutable pointers into the strings of `words`, which stay alive until
        // execve has used them.
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        // The test's own environment is appended after the three fixed entries, so the driver
        // still sees the rest of it. The fake's log goes to /dev/null, so nothing of it lands in
        // the test directory.
        std::vector<std::string> environment = {"ZENVARIN_SPRINGBOARD=" + fake, "ZENVARIN_INJECTED_LIBRARY=" + library,
                                                "FAKE_LOG=/dev/null"};
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        int out[2], err[2];
        // When a pipe cannot be made, the default Result is returned, and its status of -1 fails
        // the caller's status check.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
        // Every descriptor is close-on-exec. The driver and anything it starts keep only the dup2
        // copies at 0, 1 and 2, so each pipe reaches end of file once they have all exited.
        const int in = ::open(inputFile.c_str(), O_RDONLY | O_CLOEXEC);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The limit and the ignored signal are set only in the child, between fork and execve,
            // so the test process can still write its own files. _exit(127) keeps a failed execve
            // from returning into the test.
            const struct rlimit none = {0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
            ::signal(SIGXFSZ, SIG_IGN);
            ::dup2(in, 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(in);
        ::close(out[1]);
        ::close(err[1]);
        // The parent's write ends were closed just above; otherwise read would never see end of
        // file.
        Result r;
        struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* sinks[2] = {&r.out, &r.err};
        int openPipes = 2;
        // Both pipes are drained together, so the driver cannot block on a full error pipe while
        // the test waits on its output. The loop ends when both pipes are closed or when poll
        // fails.
        while (openPipes > 0 && ::poll(fds, 2, -1) > 0) {
            for (int i = 0; i < 2; ++i) {
                // A finished pipe gets fd -1, which poll skips; revents of 0 means nothing is
                // ready on that pipe.
                if (fds[i].fd < 0 || !fds[i].revents) continue;
                char chunk[4096];
                const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
                if (n > 0) {
                    sinks[i]->append(chunk, static_cast<std::size_t>(n));
                } else {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --openPipes;
                }
            }
        }
        // The driver is reaped only after both pipes have ended, and its status is mapped the same
        // way run() maps it.
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return r;
    }

    // Reads the device's preferences file directly and turns the key's value into plain text for
    // comparison. A string is returned as it stands and an integer as decimal text (LockType 1
    // gives "1"). The markers "(no domain)", "(none)" and "(other)" stand for a missing file, a
    // missing key and any other type.
    std::string setting(const std::string& key) {
        auto domain = Foundation::PropertyList::readFile(root + "/var/mobile/Library/Preferences/com.halvendor.Zenvarin.plist");
        if (!domain) return "(no domain)";
        const Foundation::Value* value = domain->find(key);
        if (!value) return "(none)";
        if (auto s = value->stringValue()) return *s;
        if (auto i = value->integerValue()) return std::to_string(*i);
        return "(other)";
    }

    // dir is the per-test temporary directory; the other four paths lie inside it.
    std::string dir, root, fake, library, log;
};

// LockType follows the code set last (1 after a pattern, 0 after a passcode), while each code
// keeps its own key holding its digest.
TEST_F(DeviceCommandTest, CodesAreStoredAsDigestsWithTheirLockType) {
    ASSERT_EQ(run("init").status, 0);
    // init installs the built injected library too.
    EXPECT_EQ(readAll(root + "/Library/MobileSubstrate/DynamicLibraries/Zenvarin.dylib"), "not really a library");
    ASSERT_EQ(run("pattern set 03678").status, 0);
    EXPECT_EQ(setting("PatternCode"), kDigest03678);
    EXPECT_EQ(setting("LockType"), "1");

    ASSERT_EQ(run("passcode set 1234").status, 0);
    EXPECT_EQ(setting("Passcode"), kDigest1234);
    EXPECT_EQ(setting("LockType"), "0");
    EXPECT_EQ(setting("PatternCode"), kDigest03678);  // the other code is kept

    // A pattern may cross a dot already drawn (1, 0, then 0 to 2 over 1).
    ASSERT_EQ(run("pattern set 10245").status, 0);
    EXPECT_EQ(setting("LockType"), "1");
}

// Every bad input must exit with status 2 and name its reason on standard error. Afterwards the
// stored state is still exactly what "passcode set 1234" left: that digest, no PatternCode and
// LockType 0.
TEST_F(DeviceCommandTest, BadCodesAreRefusedAndChangeNothing) {
    ASSERT_EQ(run("init").status, 0);
    ASSERT_EQ(run("passcode set 1234").status, 0);
    struct Case {
        const char* args;
        const char* reason;
    };
    // The two crossing cases are the counterparts of the accepted 10245: here 0 to 2 passes over
    // dot 1 before it has been drawn, and 0 to 8 passes over dot 4.
    const Case cases[] = {
        {"passcode set 123", "exactly 4 digits"},
        {"passcode set 12345", "exactly 4 digits"},
        {"passcode set 12a4", "digits only"},
        {"passcode 1234", "usage"},
        {"passcode set", "usage"},
        {"pattern set 012", "at least 4 dots"},
        {"pattern set 0129", "dots 0 to 8"},
        {"pattern set 0110", "used twice"},
        {"pattern set 0246", "passes over dot 1"},
        {"pattern set 0812", "passes over dot 4"},
        {"pattern clear", "usage"},
    };
    for (const auto& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_TRUE(contains(r.err, c.reason)) << c.args << ": " << r.err;
    }
    EXPECT_EQ(setting("Passcode"), kDigest1234);
    EXPECT_EQ(setting("PatternCode"), "(none)");
    EXPECT_EQ(setting("LockType"), "0");
}

// A code that cannot be written is no success: the former code and lock type stay, and
// the driver says so. `boot` writes nothing for a library already installed, so it
// starts on a full disk.
TEST_F(DeviceCommandTest, OnAFullDiskCodesFailLoudlyAndBootStillStarts) {
    ASSERT_EQ(run("init").status, 0);
    ASSERT_EQ(run("passcode set 1234").status, 0);
    ASSERT_EQ(run("pattern set 03678").status, 0);
    // The passcode is set again after the pattern so that LockType is 0 while both codes are
    // stored. A pattern write that slipped through would then show as LockType 1.
    ASSERT_EQ(run("passcode set 1234").status, 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"passcode", "set", "5678"},
                                                std::vector<std::string>{"pattern", "set", "01258"}}) {
        SCOPED_TRACE(args[0]);
        Result r = runOnFullDisk(args);
        // Status 1, not 2: the arguments are valid, and only storing them failed.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "zenvarin-device: the " + args[0] + " could not be stored")) << r.err;
    }
    EXPECT_EQ(setting("Passcode"), kDigest1234);
    EXPECT_EQ(setting("PatternCode"), kDigest03678);
    EXPECT_EQ(setting("LockType"), "0");
    const auto preferences = fs::path(root) / "var/mobile/Library/Preferences";
    for (const auto& entry : fs::directory_iterator(preferences)) {
        // rfind(prefix, 0) == 0 is a starts-with test. No dot-prefixed temporary copy of the
        // preferences file may remain after the failed writes.
        EXPECT_NE(entry.path().filename().string().rfind(".com.halvendor.Zenvarin.plist.", 0), 0u)
            << "a temporary file is left: " << entry.path();
    }

    // init already installed the library, so boot has nothing to write and can run under the zero
    // file-size limit.
    Result booted = runOnFullDisk({"boot"}, "screen\n");
    EXPECT_EQ(booted.status, 0) << booted.err;
    // Each command is echoed with "> ", followed by the fake's reply lines up to its "."
    // terminator. The fake's opening "ready" exchange is not printed.
    EXPECT_EQ(booted.out, "> screen\nfront: home\nlock: none\n");
}

TEST_F(DeviceCommandTest, BootChecksItsArgumentsBeforeStarting) {
    const struct {
        const char* args;
        const char* reason;
    } cases[] = {
        {"boot --ios 5", "unknown system version '5'"},
        {"boot --ios", "--ios needs"},
        {"boot --idiom watch", "unknown device idiom 'watch'"},
        {"boot --fast", "unknown option '--fast'"},
        {"boot a.zvs b.zvs", "one script at most"},
        {"boot missing.zvs", "cannot read the script missing.zvs"},
    };
    for (const auto& c : cases) {
        Result r = run(c.args, "screen\n");
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_TRUE(contains(r.err, c.reason)) << c.args << ": " << r.err;
    }
    // The fake logs its arguments as soon as it starts, so no log file means it was never started
    // for any of the bad argument lists.
    EXPECT_FALSE(fs::exists(log)) << "started for bad arguments:\n" << readAll(log);
}

TEST_F(DeviceCommandTest, BootNeedsTheBuiltProgramsAndADevice) {
    Result noDevice = run("boot", "");
    EXPECT_EQ(noDevice.status, 1);
    EXPECT_TRUE(contains(noDevice.err, "run zenvarin-device init first")) << noDevice.err;

    ASSERT_EQ(run("init").status, 0);
    // This later assignment of ZENVARIN_SPRINGBOARD replaces the fixture's, pointing at a path
    // that does not exist.
    Result noProgram = run("boot", "", "ZENVARIN_SPRINGBOARD='" + dir + "/nothing'");
    EXPECT_EQ(noProgram.status, 1);
    EXPECT_TRUE(contains(noProgram.err, "is not built")) << noProgram.err;

    Result noLibrary = run("boot", "", "ZENVARIN_INJECTED_LIBRARY='" + dir + "/nothing.dylib'");
    EXPECT_EQ(noLibrary.status, 1);
    EXPECT_TRUE(contains(noLibrary.err, "nothing.dylib is not built")) << noLibrary.err;
    EXPECT_FALSE(fs::exists(log));
}

// The expected output shows how the driver treats each line. Comment and blank lines are dropped,
// and "  screen  " is echoed trimmed. The fake's error is moved to standard error without its
// "error: " prefix. Unknown and malformed lines are refused, and no send line reaches the fake.
// With --virtual-clock, "wait 0.5" is relayed. The "screen" after "quit" never runs.
TEST_F(DeviceCommandTest, BootRelaysCommandsAndRepliesAndEndsWithQuit) {
    ASSERT_EQ(run("init").status, 0);
    const std::string script = dir + "/steps.zvs";
    std::ofstream(script) << "# a comment\n\n  screen  \ntap-icon com.example.none\nbogus 1\nwait 0.5\n"
                             "send OpenApp BundleId com.tencent.xin\nsend\nwait soon\nhome\nquit\nscreen\n";
    Result r = run("boot --ios 8 --idiom pad --virtual-clock '" + script + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "> screen\nfront: home\nlock: none\n"
              "> tap-icon com.example.none\n"
              "> bogus 1\n"
              "> wait 0.5\ndid: wait 0.5\n"
              "> send OpenApp BundleId com.tencent.xin\n"
              "> send\n"
              "> wait soon\n"
              "> home\ndid: home\n"
              "> quit\n");
    EXPECT_TRUE(contains(r.err, "no such app")) << r.err;
    EXPECT_FALSE(contains(r.err, "error: ")) << r.err;
    EXPECT_TRUE(contains(r.err, "unknown command 'bogus'")) << r.err;
    EXPECT_TRUE(contains(r.err, "usage: send NAME [KEY VALUE]")) << r.err;
    EXPECT_TRUE(contains(r.err, "usage: wait SECONDS")) << r.err;

    const std::string seen = readAll(log);
    // The fake receives the root as an absolute path and the boot options, but not the script
    // path.
    EXPECT_TRUE(contains(seen, "args: --root " + fs::absolute(root).string() + " --ios 8 --idiom pad --virtual-clock"))
        << seen;
    // The first "read:" in the log must begin this exact sequence, so exactly the valid commands
    // arrive, in order, and nothing before them.
    EXPECT_EQ(seen.find("read: screen\nread: tap-icon com.example.none\nread: wait 0.5\nread: home\nread: quit\n"),
              seen.find("read: ")) << seen;
    EXPECT_FALSE(contains(seen, "bogus"));
    EXPECT_FALSE(contains(seen, "send"));
    // The built library was installed for the process.
    EXPECT_EQ(readAll(root + "/Library/MobileSubstrate/DynamicLibraries/Zenvarin.dylib"), "not really a library");
}

// What a boot prints is UTF-8 text, one line a message, whatever the script's lines
// and the home screen's replies hold: the echo, the replies and the errors show a
// control character or a byte that is not UTF-8 escaped.
TEST_F(DeviceCommandTest, BootPrintsWhatItEchoesAndRelaysAsOneLineOfUTF8Text) {
    ASSERT_EQ(run("init").status, 0);
    // ESC and every byte of the multi-byte sequence appear escaped as \xNN in both the echo and
    // the relayed reply. The fake's octal \351 comes back as \xe9.
    Result r = run("boot", "tap a\x1b" "b\xe2\x80\xa8" "c\nbo\x1bgus\nfinger match\nquit\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "> tap a\\x1bb\\xe2\\x80\\xa8" "c\ndid: tap a\\x1bb\\xe2\\x80\\xa8" "c\n"
              "> bo\\x1bgus\n"
              "> finger match\nfinger: caf\\xe9\n"
              "> quit\n");
    // Errors take the "zenvarin-device: " prefix in place of the fake's "error: ".
    EXPECT_EQ(r.err,
              "zenvarin-device: unknown command 'bo\\x1bgus'\n"
              "zenvarin-device: no finger caf\\xe9\n");
    EXPECT_TRUE(Foundation::isValidUTF8(r.out + r.err));
}

TEST_F(DeviceCommandTest, BootOnTheRealClockWaitsItselfAndQuitsAtEndOfInput) {
    ASSERT_EQ(run("init").status, 0);
    // Without --virtual-clock the driver waits itself, so "wait" is never relayed. End of input
    // makes the driver send quit.
    Result r = run("boot", "wait 0\nscreenshot shot.png\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string seen = readAll(log);
    EXPECT_FALSE(contains(seen, "read: wait")) << seen;
    // A relative file is named from where the driver runs.
    EXPECT_TRUE(contains(seen, "read: screenshot " + (fs::current_path() / "shot.png").string())) << seen;
    EXPECT_TRUE(contains(seen, "read: quit")) << seen;
}

TEST_F(DeviceCommandTest, BootReportsAHomeScreenThatEndsBadly) {
    ASSERT_EQ(run("init").status, 0);
    // "lock" makes the fake exit with status 3 without replying, so the second "screen" is never
    // echoed.
    Result died = run("boot", "screen\nlock\nscreen\n");
    EXPECT_EQ(died.status, 1);
    EXPECT_TRUE(contains(died.err, "the home screen exited with status 3")) << died.err;
    EXPECT_EQ(died.out, "> screen\nfront: home\nlock: none\n> lock\n");

    // A non-zero exit after quit fails the boot as well.
    Result badQuit = run("boot", "quit\n", "FAKE_QUIT_STATUS=4");
    EXPECT_EQ(badQuit.status, 1);
    EXPECT_TRUE(contains(badQuit.err, "exited with status 4")) << badQuit.err;
}

TEST_F(DeviceCommandTest, ALinkPlantedWhereTheLibraryIsInstalledIsNotFollowed) {
    ASSERT_EQ(run("init").status, 0);
    const std::string folder = root + "/Library/MobileSubstrate/DynamicLibraries";
    const std::string outside = dir + "/outside";
    // Each pass re-plants both links, first for init and then for boot. The outside file's content
    // and its mode 0600 must survive, and the installed file must be a regular file with mode
    // 0755.
    for (const char* command : {"init", "boot"}) {
        SCOPED_TRACE(command);
        std::ofstream(outside) << "not the device's";
        fs::permissions(outside, fs::perms(0600));
        // Links at the installed name and at a temporary name made of the driver's
        // process id (the shell's, which becomes the driver).
        fs::remove(folder + "/Zenvarin.dylib");
        fs::create_symlink(outside, folder + "/Zenvarin.dylib");
        // $$ stands outside the single quotes, so the shell expands it to its own pid, which exec
        // hands on to the driver.
        Result r = run(command, "", "", "ln -s '" + outside + "' '" + folder + "/Zenvarin.dylib.tmp-'$$ &&");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readAll(outside), "not the device's");
        EXPECT_EQ(fs::status(outside).permissions(), fs::perms(0600)) << "made executable";
        EXPECT_FALSE(fs::is_symlink(folder + "/Zenvarin.dylib"));
        EXPECT_EQ(readAll(folder + "/Zenvarin.dylib"), "not really a library");
        EXPECT_EQ(fs::status(folder + "/Zenvarin.dylib").permissions(), fs::perms(0755));
    }
}

TEST_F(DeviceCommandTest, ScriptLinesThatCannotBeValidAreRefusedAndTheScriptGoesOn) {
    ASSERT_EQ(run("init").status, 0);
    const std::string manyDigits(100 * 1000, '7');
    // Six of the waits are refused: 1e19, nan, inf, -1, 0x10 and 86401. 86400 is accepted, so the
    // largest allowed wait here is 86400 seconds, inclusive. "quit" with an argument is refused
    // too.
    std::string script = "quit now\nwait 1e19\nwait nan\nwait inf\nwait -1\nwait 0x10\nwait 86401\nwait 86400\n";
    // The length 30 keeps the embedded NUL, which the C-string constructor would cut off. This
    // line is the script's ninth.
    script += std::string("tap-icon com.apple.Maps\0 evil\n", 30);
    // A 100,000-digit argument is still relayed whole.
    script += "type " + manyDigits + "\nscreen\n";
    Result r = run("boot --virtual-clock", script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "> quit now\n"
              "> wait 1e19\n> wait nan\n> wait inf\n> wait -1\n> wait 0x10\n> wait 86401\n"
              "> wait 86400\ndid: wait 86400\n"
              "> tap-icon com.apple.Maps\\0 evil\n"
              "> type " + manyDigits + "\ndid: type " + manyDigits + "\n"
              "> screen\nfront: home\nlock: none\n");
    EXPECT_TRUE(contains(r.err, "usage: quit\n")) << r.err;
    std::size_t waits = 0;
    // Each search resumes one character past the last match. Six refused waits give six usage
    // lines.
    for (auto at = r.err.find("usage: wait SECONDS"); at != std::string::npos; at = r.err.find("usage: wait", at + 1)) {
        ++waits;
    }
    EXPECT_EQ(waits, 6u) << r.err;
    EXPECT_TRUE(contains(r.err, "line 9 holds a NUL byte; it is not run")) << r.err;

    const std::string seen = readAll(log);
    const std::size_t firstRead = seen.find("read: ");
    // Everything from the first "read:" on is compared, so the quit sent at end of input must also
    // arrive, last.
    EXPECT_EQ(seen.substr(firstRead), "read: wait 86400\nread: type " + manyDigits + "\nread: screen\nread: quit\n")
        << "only the valid lines reach the home screen, whole";
}

}  // namespace

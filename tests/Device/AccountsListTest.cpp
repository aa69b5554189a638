// `accounts` on a device facts file that another program wrote or that other processes
// change at the same time: whatever the stored names hold, each fact stays on one line
// of its own; a stored name the system leaves out stays in the file; an account the
// system would never read is refused; changes made at once, `init`'s defaults among
// them, are all kept; and a lock file that cannot serve is named, with the reason.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/DeviceSession.h"

namespace {

constexpr const char* kTwitter = "com.apple.social.twitter";
constexpr const char* kFacebook = "com.apple.social.facebook";
constexpr const char* kSinaWeibo = "com.apple.social.sinaweibo";
constexpr const char* kTencentWeibo = "com.apple.social.tencentweibo";

class AccountsList : public zvtest::DriverRootTest<::testing::Test> {
protected:
    std::string tempPrefix() const override { return "accounts"; }

    std::string factsPath() const { return root + "/System/Library/DeviceFacts.plist"; }
    std::string log() const { return dir + "/driver.log"; }

    Foundation::Dictionary facts() const {
        auto stored = Foundation::PropertyList::readFile(factsPath());
        return stored && stored->dictionaryValue() ? *stored->dictionaryValue() : Foundation::Dictionary{};
    }
    void writeFacts(const Foundation::Dictionary& facts) const {
        ASSERT_TRUE(Foundation::PropertyList::writeFile(factsPath(), Foundation::Value(facts),
                                                        Foundation::PropertyList::Format::Xml));
    }
    // The facts as init wrote them, with `accounts` as the stored social accounts and
    // the mail account set up.
    void storeAccounts(const Foundation::Array& accounts) const {
        Foundation::Dictionary planted = facts();
        ASSERT_FALSE(planted.empty());
        planted["MailAccountConfigured"] = Foundation::Value(true);
        planted["SocialAccounts"] = Foundation::Value(accounts);
        writeFacts(planted);
    }
    Foundation::Array storedAccounts() const {
        const auto stored = facts();
        const auto it = stored.find("SocialAccounts");
        return it != stored.end() && it->second.arrayValue() ? *it->second.arrayValue() : Foundation::Array{};
    }
};

// A name holding a newline, a carriage return or ESC is printed escaped: it adds no
// line (no second "mail: on") and no raw control byte reaches the terminal. A name the
// user typed is quoted the same way in an error.
TEST_F(AccountsList, StoredNamesArePrintedEscapedOneALine) {
    const std::string facts = root + "/System/Library/DeviceFacts.plist";
    auto stored = Foundation::PropertyList::readFile(facts);
    ASSERT_TRUE(stored && stored->dictionaryValue());
    Foundation::Dictionary planted = *stored->dictionaryValue();
    planted["MailAccountConfigured"] = Foundation::Value(false);
    planted["SocialAccounts"] = Foundation::Value(Foundation::Array{
        Foundation::Value("com.apple.social.twitter\nmail: on"), Foundation::Value("com.apple.social.facebook\rx"),
        Foundation::Value("\x1b[2Jcom.apple.social.sinaweibo")});
    ASSERT_TRUE(Foundation::PropertyList::writeFile(facts, Foundation::Value(planted),
                                                    Foundation::PropertyList::Format::Binary));

    EXPECT_EQ(driverOutput("accounts list"),
              "mail: off\n"
              "social: com.apple.social.twitter\\nmail: on\n"
              "social: com.apple.social.facebook\\rx\n"
              "social: \\x1b[2Jcom.apple.social.sinaweibo\n");

    const std::string log = dir + "/driver.log";
    EXPECT_EQ(driver("accounts social remove \"$(printf 'com.apple.social.twitter\\nmail: on\\033')\""), 1);
    EXPECT_NE(zvtest::readFileText(log).find(
                  "zenvarin-device: accounts: no com.apple.social.twitter\\nmail: on\\x1b account on the device\n"),
              std::string::npos)
        << zvtest::readFileText(log);
    EXPECT_EQ(driver("accounts social add \"$(printf 'chat\\r')\""), 2);
    EXPECT_NE(zvtest::readFileText(log).find("unknown social service 'chat\\r'\n"), std::string::npos)
        << zvtest::readFileText(log);
}

// The system reads the first 64 entries of the stored list (a name it leaves out takes
// its place too), so an account that would lie past them is refused with the reason,
// and nothing is written; an account already among them is added again as before.
TEST_F(AccountsList, AnAccountPastTheEntriesTheSystemReadsIsRefused) {
    auto fillers = [](std::size_t count) {
        Foundation::Array names;
        for (std::size_t i = 0; i < count; ++i) {
            names.push_back(Foundation::Value("com.example.social" + std::to_string(i)));
        }
        return names;
    };
    auto with = [](Foundation::Array names, std::initializer_list<Foundation::Value> more) {
        names.insert(names.end(), more);
        return names;
    };
    const Foundation::Value twitter(kTwitter), sinaWeibo(kSinaWeibo);
    const Foundation::Value longName(std::string(2000, 'x'));
    struct Case {
        const char* name;
        Foundation::Array stored;
        std::string args;
        const char* refusal;  // nullptr: added
        Foundation::Array after;
    };
    const Case cases[] = {
        {"the 64th", fillers(63), "social add com.apple.social.twitter", nullptr, with(fillers(63), {twitter})},
        {"the 65th", fillers(64), "social add com.apple.social.twitter",
         "cannot add com.apple.social.twitter: it would be social account 65, and the system reads the first 64 only; "
         "nothing was changed",
         {}},
        {"the 65th after a name the system leaves out", with(fillers(63), {longName}),
         "social add com.apple.social.facebook",
         "cannot add com.apple.social.facebook: it would be social account 65", {}},
        {"one of two past the bound", with(fillers(62), {twitter}),
         "social add com.apple.social.sinaweibo com.apple.social.facebook",
         "cannot add com.apple.social.facebook: it would be social account 65", {}},
        {"already among the 64", with(fillers(63), {twitter}), "social add com.apple.social.twitter", nullptr,
         with(fillers(63), {twitter})},
        {"stored only past the 64", with(fillers(64), {sinaWeibo}), "social add com.apple.social.sinaweibo",
         "cannot add com.apple.social.sinaweibo: it is stored as social account 65, and the system reads the first 64 "
         "only",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeAccounts(c.stored);
        const std::string before = zvtest::readFileText(factsPath());
        const std::size_t logged = zvtest::readFileText(log()).size();
        const int status = driver("accounts " + c.args);
        const std::string said = zvtest::readFileText(log()).substr(logged);
        if (c.refusal) {
            EXPECT_EQ(status, 1);
            EXPECT_NE(said.find(std::string("zenvarin-device: accounts: ") + c.refusal), std::string::npos) << said;
            EXPECT_EQ(zvtest::readFileText(factsPath()), before);
        } else {
            EXPECT_EQ(status, 0) << said;
            EXPECT_EQ(storedAccounts(), c.after);
        }
    }
    // The account added as the 64th is one the system reads.
    storeAccounts(fillers(63));
    ASSERT_EQ(driver("accounts social add com.apple.social.twitter"), 0);
    const std::string listed = driverOutput("accounts list");
    EXPECT_NE(listed.find("social: com.example.social62\nsocial: com.apple.social.twitter\n"), std::string::npos)
        << listed;
}

// A change of the social accounts keeps the names the system leaves out: a name of
// 2,000 bytes stays in the file through a `social remove`. A name that is not UTF-8
// cannot be written back, so every change (which would have to write it) is refused,
// saying so and which name, and the file stays as it was, that name in it.
TEST_F(AccountsList, ChangesKeepStoredNamesTheSystemLeavesOut) {
    const std::string longName(2000, 'x');
    storeAccounts({Foundation::Value(kTwitter), Foundation::Value(longName), Foundation::Value(kFacebook)});
    ASSERT_EQ(driver("accounts social remove com.apple.social.twitter"), 0) << zvtest::readFileText(log());
    EXPECT_EQ(storedAccounts(), (Foundation::Array{Foundation::Value(longName), Foundation::Value(kFacebook)}));
    EXPECT_EQ(driverOutput("accounts list"), "mail: on\nsocial: com.apple.social.facebook\n");

    // The file as another program wrote it: the name's bytes as they are.
    constexpr const char* kStandIn = "STAND-IN";
    storeAccounts({Foundation::Value(kTwitter), Foundation::Value(kStandIn), Foundation::Value(kFacebook)});
    std::string text = zvtest::readFileText(factsPath());
    const auto at = text.find(kStandIn);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, std::string(kStandIn).size(), "caf\xe9");
    std::ofstream(factsPath(), std::ios::trunc | std::ios::binary) << text;
    ASSERT_EQ(driverOutput("accounts list"),
              "mail: on\nsocial: com.apple.social.twitter\nsocial: com.apple.social.facebook\n");

    const std::string path = root + "/System/Library/DeviceFacts.plist";
    const std::string notWritten = "cannot write " + factsPath() + ": the stored social account \"caf\\xe9\" is a "
                                   "string that is not valid UTF-8; nothing was changed";
    const struct {
        const char* args;
        std::string reason;
    } changes[] = {
        {"social remove com.apple.social.twitter", notWritten},
        {"social add com.apple.social.sinaweibo", notWritten},
        {"mail off", "cannot write " + factsPath() + ": its entry \"SocialAccounts\" holds a string that is not valid "
                     "UTF-8; nothing was changed"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.args);
        const std::size_t logged = zvtest::readFileText(log()).size();
        EXPECT_EQ(driver(std::string("accounts ") + change.args), 1);
        const std::string said = zvtest::readFileText(log()).substr(logged);
        EXPECT_NE(said.find("zenvarin-device: accounts: " + change.reason + "\n"), std::string::npos) << said;
        EXPECT_EQ(zvtest::readFileText(factsPath()), text);
    }
}

// Four `social add` and a `mail off` started together, each in a process of its own
// (all held at a barrier until every one is forked), round after round: every process
// exits 0, and every round ends with all five changes in the file. Each change reads,
// changes and writes the whole file: without the lock beside it, one that read before
// another wrote writes that one's change away.
TEST_F(AccountsList, ChangesFromSeveralProcessesAtOnceAreAllKept) {
    constexpr int kRounds = 10;
    const std::vector<std::vector<std::string>> changes = {
        {"social", "add", kTwitter},      {"social", "add", kFacebook}, {"social", "add", kSinaWeibo},
        {"social", "add", kTencentWeibo}, {"mail", "off"},
    };
    // Everything the children need is made before they are forked: after fork a child
    // only waits, points its output at the log and execs.
    std::vector<std::vector<std::string>> words;
    for (const auto& change : changes) {
        std::vector<std::string> command = {zvtest::deviceDriverPath(), "--root", root, "accounts"};
        command.insert(command.end(), change.begin(), change.end());
        words.push_back(std::move(command));
    }
    std::vector<std::vector<char*>> argvs;
    for (auto& command : words) {
        std::vector<char*> argv;
        for (auto& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        argvs.push_back(std::move(argv));
    }
    const int output = ::open(log().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(output, 0);

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        storeAccounts({});
        int barrier[2];
        ASSERT_EQ(::pipe2(barrier, O_CLOEXEC), 0);
        std::vector<pid_t> children;
        for (auto& argv : argvs) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(barrier[1]);
                char go;
                while (::read(barrier[0], &go, 1) < 0 && errno == EINTR) {
                }
                ::dup2(output, STDOUT_FILENO);
                ::dup2(output, STDERR_FILENO);
                ::execv(argv[0], argv.data());
                ::_exit(127);
            }
            EXPECT_GT(pid, 0);
            if (pid > 0) children.push_back(pid);
        }
        ::close(barrier[0]);
        ::close(barrier[1]);  // all of them go
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << zvtest::readFileText(log());
        }
        const Foundation::Array accounts = storedAccounts();
        for (const char* service : {kTwitter, kFacebook, kSinaWeibo, kTencentWeibo}) {
            EXPECT_EQ(std::count(accounts.begin(), accounts.end(), Foundation::Value(service)), 1) << service;
        }
        EXPECT_EQ(accounts.size(), 4u);
        EXPECT_EQ(facts()["MailAccountConfigured"], Foundation::Value(false));
        if (HasFailure()) break;
    }
    ::close(output);
}

// Whether a process waits for the flock on the file `path` (a "->" line of /proc/locks
// on its device and inode).
bool someoneWaitsForLock(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        bool waiting = false, onFile = false;
        for (std::string word; words >> word;) {
            waiting = waiting || word == "->";
            onFile = onFile || word == file;
        }
        if (waiting && onFile) return true;
    }
    return false;
}

// `init` on a root without device facts while an `accounts` change holds the lock: it
// waits for the lock before it looks for the file, and so keeps the change that is
// written meanwhile rather than writing the defaults over it. The test waits for one
// of two known states, init ended (it did not wait) or init waiting for the lock; the
// deadline only keeps a fault from hanging the test.
TEST_F(AccountsList, InitWaitsForTheLockOfAChangeAndKeepsIt) {
    Foundation::Dictionary changed = facts();
    ASSERT_FALSE(changed.empty());
    changed["MailAccountConfigured"] = Foundation::Value(false);
    changed["SocialAccounts"] = Foundation::Value(Foundation::Array{Foundation::Value(kTwitter)});
    ASSERT_TRUE(Foundation::Files::removeItem(factsPath()));

    const std::string lockPath = factsPath() + ".lock";
    std::optional<Foundation::Files::FileLock> lock(std::in_place, lockPath, LOCK_EX);
    ASSERT_TRUE(lock->locked()) << lock->error();
    std::string program = zvtest::deviceDriverPath(), rootOption = "--root", rootPath = root, command = "init";
    char* argv[] = {program.data(), rootOption.data(), rootPath.data(), command.data(), nullptr};
    const int output = ::open(log().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(output, 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(output);
    ASSERT_GT(pid, 0);

    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && !someoneWaitsForLock(lockPath) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(ended) << "init ended while the lock was held: " << zvtest::readFileText(log());
    if (!ended) {
        EXPECT_TRUE(someoneWaitsForLock(lockPath)) << "init is not waiting for the lock";
        writeFacts(changed);  // the change, as `accounts` writes it
        const std::string written = zvtest::readFileText(factsPath());
        lock.reset();
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << zvtest::readFileText(log());
        EXPECT_EQ(zvtest::readFileText(factsPath()), written);
    }
    EXPECT_EQ(facts(), changed);
}

// A folder, a symbolic link or a FIFO where the lock file belongs: an `accounts` change
// and `init` (which take the same lock) exit non-zero, naming the lock file and saying
// why; the facts file stays byte for byte (`init`, on a root without one, writes none),
// and the thing in the lock file's place stays as it is (the link is not followed: the
// file it leads to keeps its mode).
TEST_F(AccountsList, ALockFileThatCannotServeIsNamedWithTheReason) {
    namespace fs = std::filesystem;
    const std::string lockPath = factsPath() + ".lock";
    const std::string elsewhere = dir + "/elsewhere";
    std::ofstream(elsewhere) << "kept";
    ::chmod(elsewhere.c_str(), 0644);
    struct Thing {
        const char* name;
        void (*plant)(const std::string& at, const std::string& elsewhere);
        fs::file_type type;
        const char* reason;
    };
    const Thing things[] = {
        {"a folder", [](const std::string& at, const std::string&) { fs::create_directory(at); },
         fs::file_type::directory, "it is a folder, not a regular file"},
        {"a symbolic link", [](const std::string& at, const std::string& to) { fs::create_symlink(to, at); },
         fs::file_type::symlink, "it is a symbolic link, not a regular file"},
        {"a FIFO", [](const std::string& at, const std::string&) { ::mkfifo(at.c_str(), 0600); },
         fs::file_type::fifo, "it is a FIFO, not a regular file"},
    };
    const struct {
        const char* args;
        const char* prefix;
        bool withoutFacts;  // run where no facts file is yet, which the command would write
    } commands[] = {
        {"accounts mail off", "zenvarin-device: accounts: ", false},
        {"init", "zenvarin-device: ", true},
    };
    const std::string before = zvtest::readFileText(factsPath());
    ASSERT_FALSE(before.empty());
    for (const auto& thing : things) {
        fs::remove_all(lockPath);
        thing.plant(lockPath, elsewhere);
        ASSERT_EQ(fs::symlink_status(lockPath).type(), thing.type) << thing.name;
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(command.args) + ", the lock file " + thing.name);
            if (command.withoutFacts) {
                ASSERT_TRUE(Foundation::Files::removeItem(factsPath()));
            }
            const std::size_t logged = zvtest::readFileText(log()).size();
            EXPECT_EQ(driver(command.args), 1);
            const std::string said = zvtest::readFileText(log()).substr(logged);
            EXPECT_NE(said.find(std::string(command.prefix) + "cannot lock " + lockPath + ": " + thing.reason + "\n"),
                      std::string::npos)
                << said;
            if (command.withoutFacts) {
                EXPECT_FALSE(Foundation::Files::exists(factsPath())) << "written without the lock";
                std::ofstream(factsPath(), std::ios::binary) << before;
            }
            EXPECT_EQ(zvtest::readFileText(factsPath()), before);
            EXPECT_EQ(fs::symlink_status(lockPath).type(), thing.type);
        }
        if (thing.type == fs::file_type::symlink) {
            EXPECT_EQ(fs::read_symlink(lockPath).string(), elsewhere);
            EXPECT_EQ(fs::status(elsewhere).permissions(), fs::perms(0644));
            EXPECT_EQ(zvtest::readFileText(elsewhere), "kept");
        }
    }
}

}  // namespace

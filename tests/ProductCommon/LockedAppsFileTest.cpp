/*
 * Tests for the locked-apps list: where its files live, where its password comes from, and how it
 * is saved to and read back from disk. The fixture copies the bundled configuration into a fresh
 * device root and clears the cached configuration and password. It then records the password and
 * the v1 and v2 paths, so each test starts with no list on disk. Reading prefers the encrypted v2
 * keyed archive and falls back to the v1 property list. Other tests cover the process-wide cache,
 * keeping unreadable files aside before they are replaced, the change lock, file modes and what
 * reaches the log.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVEncryptedContainer.h"
#include "ProductCommon/QVLockedAppsFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace L = QVLockedAppsFile;
using Foundation::Data;
using Foundation::Value;
using Apps = std::vector<std::string>;

// Copies the string's bytes into a Data, with no terminator, for comparing file contents with
// plain text.
Data fromText(const std::string& text) { return Data(text.begin(), text.end()); }

// A missing or unreadable file comes back as empty Data, so comparisons fail rather than throw.
Data bytesOf(const std::string& path) {
    auto bytes = Foundation::Files::readFile(path);
    return bytes ? *bytes : Data{};
}

// Every log line written while it lives.
class LogLines {
public:
    // Sends all log output to a ring buffer of 1024 formatted lines while this object lives. The
    // "%v" pattern keeps only the message text, so searches match what the code logged and not a
    // prefix.
    explicit LogLines(int mask) : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1024)) {
        previousMask_ = Log::mask();
        Log::setMask(mask);
        Log::configure({sink_}, std::make_unique<spdlog::pattern_formatter>("%v"));
    }
    // Restores the default sinks first and then the mask saved in the constructor, so later tests
    // log as before.
    ~LogLines() {
        Log::resetToDefault();
        Log::setMask(previousMask_);
    }
    // Flushes before reading, so lines still buffered by the logger are included.
    std::string all() {
        Log::flush();
        std::string text;
        for (const auto& line : sink_->last_formatted()) text += line + "\n";
        return text;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    int previousMask_ = 0;
};

// Builds on the device-root fixture, whose root and clock members are used below; every path here
// lies under that root.
class LockedAppsFileTest : public zvtest::DeviceRootTest {
protected:
    // The configuration file must sit in the bundle before the configuration and password caches
    // are cleared, because lockedAppsPassword reads it again after the reset. The test stops if no
    // password can be built.
    void SetUp() override {
        DeviceRootTest::SetUp();
        const fs::path bundle = Foundation::Paths::settingsAppBundlePath();
        fs::create_directories(bundle);
        // The configuration resource is copied from the source tree into the bundle folder under
        // the device root.
        fs::copy_file(fs::path(ZV_RESOURCES_DIR) / QVConfiguration::kFileName, bundle / QVConfiguration::kFileName);
        fs::create_directories(Foundation::Paths::preferencesDirectory());
        QVConfiguration::reset();
        L::resetLockedAppsPassword();
        auto configured = L::lockedAppsPassword();
        ASSERT_TRUE(configured);
        password = *configured;
        v1 = L::lockedAppsConfigFilePath_v1();
        v2 = L::lockedAppsConfigFilePath_v2();
    }
    // Clears the cached password and configuration so that no value leaks into the next test.
    void TearDown() override {
        L::resetLockedAppsPassword();
        QVConfiguration::reset();
        DeviceRootTest::TearDown();
    }

    void writeV1(const Value& content) {
        ASSERT_TRUE(Foundation::PropertyList::writeFile(v1, content, Foundation::PropertyList::Format::Xml));
    }
    // A v2 container of an archive of any root object.
    void writeV2Root(const Value& root, const std::string& withPassword) {
        auto archive = Foundation::KeyedArchiver::archivedDataWithRootObject(root);
        ASSERT_TRUE(archive);
        auto file = QVEncryptedContainer::encrypt(*archive, withPassword);
        ASSERT_TRUE(file);
        ASSERT_TRUE(Foundation::Files::writeAtomically(v2, *file));
    }
    void writeRaw(const std::string& path, const Data& bytes) {
        ASSERT_TRUE(Foundation::Files::writeAtomically(path, bytes));
    }
    // Lists the files in the preferences folder whose names contain the unreadable suffix. They
    // are sorted so that tests can compare them in a fixed order.
    std::vector<std::string> keptAside() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Foundation::Paths::preferencesDirectory())) {
            const std::string name = entry.path().filename().string();
            if (name.find(L::kUnreadableSuffix) != std::string::npos) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string password, v1, v2;
};

TEST_F(LockedAppsFileTest, PathsAndPassword) {
    EXPECT_EQ(v1, root + "/var/mobile/Library/Preferences/com.halvendor.Zenvarin.LockedApps.plist");
    EXPECT_EQ(v2, root + "/var/mobile/Library/Preferences/com.halvendor.Zenvarin.LockedApps2.plist");

    // The bundle's entry, nine characters, kept for the process even when the file changes.
    auto config = Foundation::PropertyList::readFile(fs::path(ZV_RESOURCES_DIR) / QVConfiguration::kFileName);
    // The stored password must equal the bundle's entry for the password key, and that entry is
    // nine characters long.
    ASSERT_TRUE(config && config->find(L::kPasswordKey));
    EXPECT_EQ(Value(password), *config->find(L::kPasswordKey));
    EXPECT_EQ(password.size(), 9u);

    const std::string configPath = Foundation::Paths::settingsAppBundlePath() + "/" + QVConfiguration::kFileName;
    // Replacing the configuration with an empty dictionary and resetting the configuration still
    // leaves the password that was already built.
    ASSERT_TRUE(Foundation::PropertyList::writeFile(configPath, Value(Foundation::Dictionary{})));
    QVConfiguration::reset();
    EXPECT_EQ(L::lockedAppsPassword(), password);

    // Without the entry there is no password, and the failure is not kept.
    L::resetLockedAppsPassword();
    EXPECT_EQ(L::lockedAppsPassword(), std::nullopt);
    ASSERT_TRUE(Foundation::PropertyList::writeFile(
        configPath, Value(Foundation::Dictionary{{L::kPasswordKey, Value("Other9chr")}})));
    QVConfiguration::reset();
    EXPECT_EQ(L::lockedAppsPassword(), std::string("Other9chr"));
}

TEST_F(LockedAppsFileTest, SavedListReadsBackInOrderAndHasTheArchiveLayout) {
    // The list is out of order and repeats an entry, to show that saving keeps order and
    // duplicates as they are.
    const Apps apps = {"com.b", "com.a", "com.b", "com.\xe4\xb8\xad"};
    ASSERT_TRUE(L::saveLockedAppsArrayToFile(apps, password));
    // Saving writes v2 only; no v1 file is created.
    EXPECT_FALSE(fs::exists(v1));
    EXPECT_EQ(L::lockedAppsArray(password), apps);

    const Data file = bytesOf(v2);
    auto plaintext = QVEncryptedContainer::decrypt(file, password);
    ASSERT_TRUE(plaintext);
    // The file size must match the container's formula for this plaintext size, and the plaintext
    // must equal archivedLockedAppsArray's output byte for byte.
    EXPECT_EQ(file.size(), QVEncryptedContainer::fileSizeForPlaintextSize(plaintext->size()));
    EXPECT_EQ(*plaintext, *L::archivedLockedAppsArray(apps));
    auto root = Foundation::KeyedUnarchiver::unarchiveObjectWithData(*plaintext);
    ASSERT_TRUE(root);
    // The archive root is a dictionary holding the apps array and version 2.
    EXPECT_EQ(*root, Value(Foundation::Dictionary{{"apps", Foundation::stringArrayValue(apps)}, {"version", Value(2)}}));

    // Saving the same list again writes a different file; an empty list is a list.
    ASSERT_TRUE(L::saveLockedAppsArrayToFile(apps, password));
    // A second save of the same list gives other bytes, so equal lists cannot be found by
    // comparing files.
    EXPECT_NE(bytesOf(v2), file);
    ASSERT_TRUE(L::saveLockedAppsArrayToFile({}, password));
    EXPECT_EQ(L::lockedAppsArray(password), Apps{});
    // Replacing a readable list keeps nothing aside.
    EXPECT_TRUE(keptAside().empty());
}

TEST_F(LockedAppsFileTest, AnotherProcessReadsTheSavedList) {
    const Apps apps = {"com.example.mail", "com.example.photos"};
    ASSERT_TRUE(L::saveLockedAppsArrayToFile(apps, password));
    // Flushing before fork means pending log output is written once, and not a second time from
    // the child's copy.
    Log::flush();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child drops both caches and reads from disk only. It reports its result through the exit
    // code, because gtest assertions in a forked child would not reach the parent.
    if (child == 0) {
        // A fresh reader: the password is built again from the bundle, as the agent does.
        L::resetLockedAppsPassword();
        QVConfiguration::reset();
        auto childPassword = L::lockedAppsPassword();
        int code = 3;
        if (childPassword) {
            auto read = L::readLockedApps(*childPassword);
            // Exit code 2 means the read did not come from v2, 1 means another list came back and
            // 0 means success.
            code = read.source != L::ReadSource::V2 ? 2 : (read.apps == apps ? 0 : 1);
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: other list, 2: not read from v2, 3: no password";
}

// The process caches the last list it read or wrote. Each case below changes the file and expects
// the next read to reflect the change, never the cached list.
TEST_F(LockedAppsFileTest, AKeptListNeverHidesAChangedFile) {
    // The process keeps the last list it read or wrote; every change on disk is seen.
    ASSERT_TRUE(L::saveLockedAppsArrayToFile({"com.first"}, password));
    const Data first = bytesOf(v2);
    ASSERT_TRUE(L::saveLockedAppsArrayToFile({"com.second"}, password));
    EXPECT_EQ(L::lockedAppsArray(password), Apps{"com.second"});

    struct Case {
        const char* what;
        std::function<void()> change;
        std::optional<Apps> read;
    };
    // The cases run in order and each builds on the file left by the one before. The bit flip, for
    // example, damages the file written by the "another process" case.
    const std::vector<Case> cases = {
        // As another process would leave it: same size, other bytes.
        {"an older file put back", [&] { writeRaw(v2, first); }, Apps{"com.first"}},
        {"a file of another process's list",
         [&] {
             writeV2Root(Value(Foundation::Dictionary{{"apps", Foundation::stringArrayValue({"com.third"})}}), password);
         },
         Apps{"com.third"}},
        {"one byte changed in place",
         [&] {
             Data bytes = bytesOf(v2);
             // Flips one bit at offset 40, leaving the size unchanged so only the content differs.
             bytes[40] ^= 1;
             writeRaw(v2, bytes);
         },
         std::nullopt},
        {"the list again", [&] { writeRaw(v2, first); }, Apps{"com.first"}},
        {"the file removed", [&] { fs::remove(v2); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(L::lockedAppsArray(password), c.read);
        // A second read must give the same answer, whether it comes from the cache or from disk.
        EXPECT_EQ(L::lockedAppsArray(password), c.read) << "read again";
    }
    // The same bytes under another password are not the kept list.
    writeRaw(v2, first);
    EXPECT_EQ(L::lockedAppsArray(password), Apps{"com.first"});
    // Bytes that match the cached file still fail under another password, so the cache is also
    // bound to the password.
    EXPECT_FALSE(L::lockedAppsArray(password + "x"));
}

TEST_F(LockedAppsFileTest, WhichFileDecides) {
    const Value v1Apps = Foundation::stringArrayValue({"com.old"});
    const Value v2Root(Foundation::Dictionary{{"apps", Foundation::stringArrayValue({"com.new", "com.new2"})},
                                              {"version", Value(2)}});
    struct Case {
        const char* name;
        std::function<void()> arrange;
        L::ReadSource source;
        std::optional<Apps> apps;
    };
    // Expected source and list for each layout on disk. An unreadable v2 file decides the result
    // even when a valid v1 exists, while a folder at the v2 path is skipped in favour of v1.
    const std::vector<Case> cases = {
        {"no file", [] {}, L::ReadSource::None, std::nullopt},
        {"v1 only", [&] { writeV1(v1Apps); }, L::ReadSource::V1, Apps{"com.old"}},
        {"v2 only", [&] { writeV2Root(v2Root, password); }, L::ReadSource::V2, Apps{"com.new", "com.new2"}},
        {"v2 and v1",
         [&] {
             writeV1(v1Apps);
             writeV2Root(v2Root, password);
         },
         L::ReadSource::V2, Apps{"com.new", "com.new2"}},
        {"damaged v2 hides v1",
         [&] {
             writeV1(v1Apps);
             writeV2Root(v2Root, password);
             Data bytes = bytesOf(v2);
             bytes[40] ^= 1;
             writeRaw(v2, bytes);
         },
         L::ReadSource::V2Unreadable, std::nullopt},
        {"empty v2 hides v1",
         [&] {
             writeV1(v1Apps);
             // A zero-length v2 file counts as unreadable, not as absent.
             writeRaw(v2, {});
         },
         L::ReadSource::V2Unreadable, std::nullopt},
        {"v2 of another password", [&] { writeV2Root(v2Root, "Different"); }, L::ReadSource::V2Unreadable,
         std::nullopt},
        {"v2 plaintext is no archive",
         [&] {
             // Valid encryption around two bytes that are not an archive.
             auto file = QVEncryptedContainer::encrypt(Data{'n', 'o'}, password);
             writeRaw(v2, *file);
         },
         L::ReadSource::V2Unreadable, std::nullopt},
        {"v2 root is an array",
         [&] { writeV2Root(Foundation::stringArrayValue({"com.a"}), password); }, L::ReadSource::V2Unreadable,
         std::nullopt},
        {"v2 without apps", [&] { writeV2Root(Value(Foundation::Dictionary{{"version", Value(2)}}), password); },
         L::ReadSource::V2Unreadable, std::nullopt},
        {"v2 apps not an array",
         [&] { writeV2Root(Value(Foundation::Dictionary{{"apps", Value("com.a")}}), password); },
         L::ReadSource::V2Unreadable, std::nullopt},
        {"v2 apps with a number",
         [&] {
             writeV2Root(Value(Foundation::Dictionary{{"apps", Value(Foundation::Array{Value("com.a"), Value(3)})}}),
                         password);
         },
         L::ReadSource::V2Unreadable, std::nullopt},
        {"v2 is a folder",
         [&] {
             // A directory in v2's place is not a file, so reading falls back to v1.
             writeV1(v1Apps);
             fs::create_directory(v2);
         },
         L::ReadSource::V1, Apps{"com.old"}},
        {"v1 not an array", [&] { writeV1(Value(Foundation::Dictionary{{"apps", v1Apps}})); },
         L::ReadSource::V1Unreadable, std::nullopt},
        {"v1 with a number", [&] { writeV1(Value(Foundation::Array{Value("com.a"), Value(1)})); },
         L::ReadSource::V1Unreadable, std::nullopt},
        {"v1 garbage", [&] { writeRaw(v1, Data{'x', 'y'}); }, L::ReadSource::V1Unreadable, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all is used because the "v2 is a folder" case leaves a directory behind.
        fs::remove_all(v1);
        fs::remove_all(v2);
        c.arrange();
        auto read = L::readLockedApps(password);
        EXPECT_EQ(read.source, c.source);
        EXPECT_EQ(read.apps, c.apps);
    }
}

TEST_F(LockedAppsFileTest, UnreadableListIsKeptAsideBeforeItIsReplaced) {
    // The first copy kept aside is named after the v2 file plus the unreadable suffix, with
    // nothing more.
    const std::string kept = L::kFileNameV2 + std::string(L::kUnreadableSuffix);
    // A readable list is simply replaced.
    ASSERT_TRUE(L::saveLockedAppsArrayToFile({"com.a"}, password));
    ASSERT_TRUE(L::saveLockedAppsArrayToFile({"com.b"}, password));
    EXPECT_TRUE(keptAside().empty());

    // Damaged (here: written with another password) - kept under ".unreadable".
    writeV2Root(Value(Foundation::Dictionary{{"apps", Foundation::stringArrayValue({"com.user"})}}), "OldSecret");
    const Data first = bytesOf(v2);
    ASSERT_TRUE(L::saveLockedAppsArrayToFile({"com.c"}, password));
    EXPECT_EQ(L::lockedAppsArray(password), Apps{"com.c"});
    ASSERT_EQ(keptAside(), std::vector<std::string>{kept});
    // The kept copy holds the exact bytes of the replaced file.
    EXPECT_EQ(bytesOf(Foundation::Paths::preferencesDirectory() + "/" + kept), first);

    // Two more unreadable files in the same second: neither clobbers an older one.
    const Data second = {1, 2, 3};
    // A three-byte v2 file cannot be a valid container. The next two saves each keep another
    // unreadable file aside while the plain kept name is taken.
    writeRaw(v2, second);
    ASSERT_TRUE(L::saveLockedAppsArrayToFile({"com.d"}, password));
    const Data third = {4, 5, 6, 7};
    writeRaw(v2, third);
    ASSERT_TRUE(L::saveLockedAppsArrayToFile({"com.e"}, password));
    EXPECT_EQ(L::lockedAppsArray(password), Apps{"com.e"});

    const auto names = keptAside();
    // Three copies: the first and the two later ones, all starting with the kept name and each
    // holding its own bytes.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(bytesOf(Foundation::Paths::preferencesDirectory() + "/" + kept), first);
    std::vector<Data> contents;
    for (const auto& name : names) contents.push_back(bytesOf(Foundation::Paths::preferencesDirectory() + "/" + name));
    EXPECT_NE(std::find(contents.begin(), contents.end(), second), contents.end());
    EXPECT_NE(std::find(contents.begin(), contents.end(), third), contents.end());
    // rfind with position 0 only matches at the start, so this checks that every kept name begins
    // with the plain kept name.
    for (const auto& name : names) EXPECT_EQ(name.rfind(kept, 0), 0u) << name;
}

TEST_F(LockedAppsFileTest, UnreadableListThatCannotBeKeptIsNotReplaced) {
    // Root ignores directory permissions, so the read-only folder would not block the write.
    if (::geteuid() == 0) GTEST_SKIP() << "the folder's permissions do not bind root";
    const Data damaged = {9, 9, 9};
    writeRaw(v2, damaged);
    const std::string folder = Foundation::Paths::preferencesDirectory();
    // Mode 0500 denies writes to the folder, so the damaged file can be neither renamed nor copied
    // aside. The save must then fail and leave it in place.
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    EXPECT_FALSE(L::saveLockedAppsArrayToFile({"com.a"}, password));
    // Permissions are restored before the checks, so teardown can remove the folder even when an
    // expectation fails.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(bytesOf(v2), damaged);
    EXPECT_TRUE(keptAside().empty());
}

TEST_F(LockedAppsFileTest, UnreadableListIsNotReplacedWhenEveryKeptNameIsTaken) {
    const Data damaged = {9, 9, 9};
    writeRaw(v2, damaged);
    // The fixture clock gives the time used for the stamped name, formatted in UTC as
    // year-month-day, a dash, then hour-minute-second.
    const std::time_t now = static_cast<std::time_t>(clock->now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    const std::string kept = v2 + L::kUnreadableSuffix;
    const std::string stamped = kept + "-" + stamp;
    // Fills every name the kept copy might take: the plain name, the stamped name, and the stamped
    // name followed by -2 up to -1000, 1001 files in all.
    std::vector<std::string> taken = {kept, stamped};
    for (int n = 2; n <= 1000; ++n) taken.push_back(stamped + "-" + std::to_string(n));
    for (const auto& name : taken) std::ofstream(name) << "older";

    // With no free name the save fails, and the damaged file and every older copy stay untouched.
    EXPECT_FALSE(L::saveLockedAppsArrayToFile({"com.a"}, password));
    EXPECT_EQ(bytesOf(v2), damaged);
    for (const auto& name : {kept, stamped, taken.back()}) EXPECT_EQ(bytesOf(name), fromText("older")) << name;

    // One name freed: the save goes ahead.
    fs::remove(taken[500]);
    ASSERT_TRUE(L::saveLockedAppsArrayToFile({"com.a"}, password));
    EXPECT_EQ(bytesOf(taken[500]), damaged);
    EXPECT_EQ(L::lockedAppsArray(password), Apps{"com.a"});
}

TEST_F(LockedAppsFileTest, SaveCreatesThePreferencesFolder) {
    // With the folder removed, the save has to create it again before writing.
    fs::remove_all(Foundation::Paths::preferencesDirectory());
    ASSERT_TRUE(L::saveLockedAppsArrayToFile({"com.a"}, password));
    EXPECT_EQ(L::lockedAppsArray(password), Apps{"com.a"});
}

// lstat reads a link's own mode and does not follow it. The mask 07777 keeps only the permission,
// setuid, setgid and sticky bits and drops the file type.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST_F(LockedAppsFileTest, TheListItsLockAndItsKeptCopiesAreOwnerOnly) {
    // With umask 0 nothing is masked off, so 0600 can only come from the code's own choice of
    // mode.
    const mode_t previousMask = ::umask(0);
    { L::ChangeLock lock(true); }
    ASSERT_TRUE(L::saveLockedAppsArrayToFile({"com.a"}, password));
    // An older unreadable file that others could read is kept, but not for them.
    writeRaw(v2, Data{1, 2, 3});
    // The damaged file is made readable by others before the save, to show that its kept copy ends
    // up owner-only.
    ASSERT_EQ(::chmod(v2.c_str(), 0644), 0);
    ASSERT_TRUE(L::saveLockedAppsArrayToFile({"com.b"}, password));
    ::umask(previousMask);

    EXPECT_EQ(modeOf(v2), 0600u);
    EXPECT_EQ(modeOf(L::lockFilePath()), 0600u);
    ASSERT_EQ(keptAside().size(), 1u);
    EXPECT_EQ(modeOf(Foundation::Paths::preferencesDirectory() + "/" + keptAside()[0]), 0600u);
}

// Each change reads, appends and saves under the lock. Four threads with five changes each must
// leave 20 entries, and a lost read-modify-write would leave fewer.
TEST_F(LockedAppsFileTest, ChangesUnderTheChangeLockLoseNothing) {
    // Each thread opens the lock file on its own, as separate processes do.
    constexpr int kThreads = 4, kChanges = 5;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kChanges; ++i) {
                L::ChangeLock lock(true);
                EXPECT_EQ(lock.state(), L::ChangeLock::State::Locked);
                Apps apps = L::lockedAppsArray(password).value_or(Apps{});
                apps.push_back("com.t" + std::to_string(t) + ".app" + std::to_string(i));
                EXPECT_TRUE(L::saveLockedAppsArrayToFile(apps, password));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    auto apps = L::lockedAppsArray(password);
    ASSERT_TRUE(apps);
    EXPECT_EQ(apps->size(), static_cast<std::size_t>(kThreads * kChanges));
    for (int t = 0; t < kThreads; ++t) {
        // The last entry of each thread must be present, so no thread's final save was
        // overwritten.
        const std::string last = "com.t" + std::to_string(t) + ".app" + std::to_string(kChanges - 1);
        EXPECT_NE(std::find(apps->begin(), apps->end(), last), apps->end()) << last;
    }
}

TEST_F(LockedAppsFileTest, ChangeLockWithoutAFolderOrOverASymbolicLink) {
    fs::remove_all(Foundation::Paths::preferencesDirectory());
    // Without permission to create it, the lock reports NoFolder and must not create the folder.
    // With permission it creates the folder and locks.
    EXPECT_EQ(L::ChangeLock(false).state(), L::ChangeLock::State::NoFolder);
    EXPECT_FALSE(fs::exists(Foundation::Paths::preferencesDirectory()));
    EXPECT_EQ(L::ChangeLock(true).state(), L::ChangeLock::State::Locked);

    // A link planted in the lock file's place is not followed.
    fs::remove(L::lockFilePath());
    const std::string target = root + "/planted";
    // The symbolic link points at a path that does not exist. Following it would create the target
    // file.
    fs::create_symlink(target, L::lockFilePath());
    EXPECT_EQ(L::ChangeLock(true).state(), L::ChangeLock::State::Failed);
    EXPECT_FALSE(fs::exists(target));

    // A file where the folder should be.
    fs::remove_all(Foundation::Paths::preferencesDirectory());
    // A regular file stands where the folder should be, so the lock fails whether or not it may
    // create.
    std::ofstream(Foundation::Paths::preferencesDirectory()) << "x";
    EXPECT_EQ(L::ChangeLock(false).state(), L::ChangeLock::State::Failed);
    EXPECT_EQ(L::ChangeLock(true).state(), L::ChangeLock::State::Failed);
}

TEST_F(LockedAppsFileTest, IdentifiersWithControlCharactersAreLeftOut) {
    // Entries containing control characters are dropped from both v2 and v1 reads. The log numbers
    // entries from 1, so it names entries 2 and 5, among others.
    const Apps stored = {"com.a", "com.b\ncom.fake", "com.c\t", "com.d", "com.e\x7f"};
    const std::vector<std::pair<const char*, std::function<void()>>> sources = {
        {"v2", [&] { ASSERT_TRUE(L::saveLockedAppsArrayToFile(stored, password)); }},
        {"v1", [&] { fs::remove(v2); writeV1(Foundation::stringArrayValue(stored)); }},
    };
    for (const auto& [name, arrange] : sources) {
        SCOPED_TRACE(name);
        arrange();
        // The capture starts after the file is written, so only the read's log lines are checked.
        LogLines lines(Log::kMaskDefault);
        EXPECT_EQ(L::lockedAppsArray(password), (Apps{"com.a", "com.d"}));
        const std::string text = lines.all();
        EXPECT_NE(text.find("(entry 2: it holds a control character)"), std::string::npos) << text;
        EXPECT_NE(text.find("(entry 5: it holds a control character)"), std::string::npos) << text;
    }
}

// Without the verbose bit, errors are still logged, such as the container's length error for an
// 83-byte file and the kept-aside name. The list's contents do not appear in either mask, and the
// password appears in neither.
TEST_F(LockedAppsFileTest, TheListIsLoggedOnlyWhenVerboseAndThePasswordNever) {
    const Apps apps = {"com.secret.bank"};
    {
        LogLines lines(Log::kMaskAll & ~Log::Verbose);
        ASSERT_TRUE(L::saveLockedAppsArrayToFile(apps, password));
        ASSERT_TRUE(L::lockedAppsArray(password));
        // A v2 file of 83 bytes fails to decrypt; the later save then moves it aside.
        writeRaw(v2, Data(83, 0x03));
        EXPECT_FALSE(L::lockedAppsArray(password));
        ASSERT_TRUE(L::saveLockedAppsArrayToFile(apps, password));
        // A garbage v1 file, with v2 removed, makes the read fail on the v1 path as well.
        writeRaw(v1, Data{'x'});
        fs::remove(v2);
        EXPECT_FALSE(L::lockedAppsArray(password));
        const std::string text = lines.all();
        EXPECT_NE(text.find("Error Code=5"), std::string::npos) << text;  // the 83-byte file: bad length
        EXPECT_NE(text.find(L::kUnreadableSuffix), std::string::npos) << text;
        EXPECT_EQ(text.find("com.secret.bank"), std::string::npos) << text;
        EXPECT_EQ(text.find(password), std::string::npos) << text;
    }
    {
        // With every level on, the list itself is logged but the password still is not.
        LogLines lines(Log::kMaskAll);
        ASSERT_TRUE(L::saveLockedAppsArrayToFile(apps, password));
        ASSERT_TRUE(L::lockedAppsArray(password));
        const std::string text = lines.all();
        EXPECT_NE(text.find("com.secret.bank"), std::string::npos) << text;
        EXPECT_EQ(text.find(password), std::string::npos) << text;
    }
}

}  // namespace

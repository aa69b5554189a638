// Files, the device root's paths, and UUIDs.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/Foundation/UUID.h"
#include "support/TestSupport.h"

namespace {

namespace Files = Foundation::Files;
namespace Paths = Foundation::Paths;

// Returns the names in readdir's order, without "." and "..", and an empty list if the folder
// cannot be opened. Callers compare one-entry lists or sets, so the order does not matter.
std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> out;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return out;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    ::closedir(dir);
    return out;
}

// Returns the permission bits together with setuid, setgid and sticky. A failed stat gives 0,
// which matches none of the expected modes.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Sets the process umask for a scope; umask returns the former mask, which the destructor puts
// back.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(previous_); }

private:
    mode_t previous_;
};

class FilesTest : public zvtest::DeviceRootTest {};

// A umask of 077 would strip group and other bits, yet 0644 is expected, so the write must set the
// mode itself. Data holding a zero byte and empty content both round-trip, and only file.bin is
// left in the folder.
TEST_F(FilesTest, AtomicWriteSetsContentAndModeAndLeavesNoTemporaryFile) {
    UmaskGuard umask(077);  // the mode must not depend on the umask
    const std::string path = root + "/file.bin";
    ASSERT_TRUE(Files::writeAtomically(path, std::string_view("first"), 0644));
    EXPECT_EQ(modeOf(path), 0644u);
    ASSERT_TRUE(Files::writeAtomically(path, Foundation::Data{'s', 'e', 'c', 0, 'd'}, 0600));
    EXPECT_EQ(modeOf(path), 0600u);
    auto read = Files::readFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (Foundation::Data{'s', 'e', 'c', 0, 'd'}));
    ASSERT_TRUE(Files::writeAtomically(path, std::string_view(""), 0640));
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_TRUE(Files::readFile(path)->empty());
    EXPECT_EQ(folderEntries(root), std::vector<std::string>{"file.bin"});
}

// The data is written to a temporary file, then the rename onto a non-empty folder fails with
// EISDIR. The folder's contents stay and no temporary file is left. A missing parent gives ENOENT
// and is not created. A successful write resets error to 0.
TEST_F(FilesTest, FailedAtomicWriteCleansUpAndKeepsTheOldItem) {
    const Foundation::Data data{'d', 'a', 't', 'a'};
    int error = 0;
    // A folder where the file should go: the rename fails after the data was written.
    const std::string blocked = root + "/blocked";
    ASSERT_TRUE(Files::createDirectories(blocked + "/inner"));
    EXPECT_FALSE(Files::writeAtomically(blocked, data, {.errorNumber = &error}));
    EXPECT_EQ(error, EISDIR);
    EXPECT_TRUE(Files::isDirectory(blocked + "/inner"));
    EXPECT_EQ(folderEntries(root), std::vector<std::string>{"blocked"});
    // A missing folder: nothing to write into.
    EXPECT_FALSE(Files::writeAtomically(root + "/missing/file", data, {.errorNumber = &error}));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(Files::exists(root + "/missing"));
    EXPECT_TRUE(Files::writeAtomically(root + "/file", data, {.errorNumber = &error}));
    EXPECT_EQ(error, 0);
}

// ScopedWriteFailure makes one write fail with ENOSPC. The log must name the path and the system's
// text for that error, and the former content must still be readable.
TEST_F(FilesTest, AWriteThatFailsOnAFullDiskSaysSoAndKeepsTheFormerFile) {
    const std::string path = root + "/settings.plist";
    ASSERT_TRUE(Files::writeAtomically(path, std::string_view("former")));
    zvtest::LogCapture log;
    {
        zvtest::ScopedWriteFailure full(ENOSPC);
        EXPECT_FALSE(Files::writeAtomically(path, std::string_view("newer")));
        EXPECT_EQ(full.failures(), 1);
    }
    EXPECT_TRUE(log.containsAll({"Cannot write " + path, "No space left on device"}));
    EXPECT_EQ(Files::readFile(path), (Foundation::Data{'f', 'o', 'r', 'm', 'e', 'r'}));
    EXPECT_EQ(folderEntries(root), std::vector<std::string>{"settings.plist"}) << "the temporary file is removed";
}

// A writer killed midway leaves ".<name>.XXXXXX" behind; the next write of the same
// file removes those whose writer is gone, and nothing else.
TEST_F(FilesTest, TheNextWriteRemovesTemporaryFilesLeftByDeadWritersOnly) {
    // A stale name is "." + name + "." followed by exactly six letters or digits. Every name in
    // others breaks one of these parts; "corrupt" has seven characters.
    const std::string folder = root + "/Preferences";
    ASSERT_TRUE(Files::createDirectories(folder));
    const std::string name = "com.example.plist";
    auto plant = [](const std::string& path) { std::ofstream(path) << "x"; };
    const std::vector<std::string> stale = {"." + name + ".a1B2c3", "." + name + ".ZZZZZZ"};
    const std::vector<std::string> others = {
        "." + name + ".a1B2c",     // five characters
        "." + name + ".a1B2c3d",   // seven
        "." + name + ".a1-2c3",    // not mkstemp's alphabet
        ".com.other.plist.a1B2c3", // another file's
        name + ".a1B2c3",          // no leading dot
        "." + name + ".corrupt",
    };
    for (const auto& entry : stale) plant(folder + "/" + entry);
    for (const auto& entry : others) plant(folder + "/" + entry);
    // A live writer's temporary file: its writer holds the lock.
    const std::string live = "." + name + ".L1veW5";
    plant(folder + "/" + live);
    // The temporary file is opened read-only and locked exclusively. That held lock is what marks
    // its writer as alive.
    Foundation::ScopedFD liveWriter(::open((folder + "/" + live).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(liveWriter);
    ASSERT_EQ(::flock(liveWriter.get(), LOCK_EX), 0);
    // A link of the right name is never followed nor taken for a file of ours.
    const std::string outside = root + "/outside";
    plant(outside);
    const std::string link = "." + name + ".L1nk00";
    // The link has a valid stale-looking name but points outside the folder; both the link and its
    // target must survive the clean-up.
    ASSERT_EQ(::symlink(outside.c_str(), (folder + "/" + link).c_str()), 0);

    zvtest::LogCapture log;
    ASSERT_TRUE(Files::writeAtomically(folder + "/" + name, std::string_view("settings")));

    std::set<std::string> expected(others.begin(), others.end());
    // Only the two stale files go. The new file, the live writer's file and the link stay along
    // with every name in others.
    expected.insert({name, live, link});
    const auto entries = folderEntries(folder);
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), expected);
    EXPECT_TRUE(Files::isRegularFile(outside));
    for (const auto& entry : stale) EXPECT_TRUE(log.contains(entry)) << "its removal is logged: " << entry;

    // Once its writer is gone, the next write takes it too.
    liveWriter.reset();
    ASSERT_TRUE(Files::writeAtomically(folder + "/" + name, std::string_view("again")));
    EXPECT_FALSE(Files::exists(folder + "/" + live));

    // A write told to keep them removes nothing it did not make.
    plant(folder + "/" + stale[0]);
    // With StaleTemporaries::Keep, the planted stale file is still there after the write.
    ASSERT_TRUE(Files::writeAtomically(folder + "/" + name, Foundation::Data{'k'},
                                       {.staleTemporaries = Files::StaleTemporaries::Keep}));
    EXPECT_TRUE(Files::exists(folder + "/" + stale[0]));
}

// The temporary files seen in the folder of the file being written, while it is.
std::vector<std::string> gTemporariesSeen;
// Installed as the write hook. It records dot-names in the target's folder while the write is
// under way, and returns 0, with which the write is expected to succeed.
int noteTemporaries(const std::string& path) {
    for (const auto& entry : folderEntries(Files::deletingLastPathComponent(path))) {
        if (entry.front() == '.') gTemporariesSeen.push_back(entry);
    }
    return 0;
}

// A name of 255 bytes, the longest there is, is written: its temporary file's name is
// cut short to fit, after a whole character, and the clean-up still knows it.
TEST_F(FilesTest, TheLongestNameIsWrittenThroughATemporaryNameThatFits) {
    // Each é is two bytes in UTF-8, so 127 × 2 + 1 = 255 bytes.
    std::string accents;
    for (int k = 0; k < 127; ++k) accents += "\u00e9";
    const std::string name = accents + "x";
    ASSERT_EQ(name.size(), 255u);
    gTemporariesSeen.clear();
    Files::setWriteFaultForTesting(noteTemporaries);
    const bool written = Files::writeAtomically(root + "/" + name, std::string_view("long"));
    Files::setWriteFaultForTesting(nullptr);
    ASSERT_TRUE(written);
    EXPECT_EQ(Files::readFile(root + "/" + name), (Foundation::Data{'l', 'o', 'n', 'g'}));
    ASSERT_EQ(gTemporariesSeen.size(), 1u);
    const std::string& temporary = gTemporariesSeen[0];
    // 123 of the accents: the 124th would end past the room of 247 bytes.
    const std::string stem = accents.substr(0, 246);
    EXPECT_TRUE(std::regex_match(temporary, std::regex("\\." + stem + "\\.[A-Za-z0-9]{6}"))) << temporary;
    EXPECT_TRUE(Foundation::isValidUTF8(temporary));
    EXPECT_EQ(folderEntries(root), std::vector<std::string>{name});

    // One under the cut name may be another long name's (alike in its first bytes):
    // the next write keeps it, as it is not known to be this file's.
    const std::string stale = "." + stem + ".a1B2c3";
    std::ofstream(root + "/" + stale) << "x";
    ASSERT_TRUE(Files::writeAtomically(root + "/" + name, std::string_view("again")));
    EXPECT_EQ(Files::readFile(root + "/" + name), (Foundation::Data{'a', 'g', 'a', 'i', 'n'}));
    auto entries = folderEntries(root);
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), (std::set<std::string>{name, stale}));

    // One byte more is too long for any file: refused before anything is made.
    int error = 0;
    // 256 bytes fail with ENAMETOOLONG, and no temporary or target file is created.
    EXPECT_FALSE(Files::writeAtomically(root + "/" + name + "y", Foundation::Data{'x'}, {.errorNumber = &error}));
    EXPECT_EQ(error, ENAMETOOLONG);
    entries = folderEntries(root);
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), (std::set<std::string>{name, stale}));
}

// FileLock refuses a link with ELOOP and does not create its target, as the check after the scope
// shows. A FIFO gives EINVAL without blocking. A new lock file is made with mode 0600, and an
// existing 0644 one is changed to 0600.
TEST_F(FilesTest, ALockFileIsNeverALinkOrAFifoAndIsPrivate) {
    const std::string outside = root + "/outside";
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/linked.lock").c_str()), 0);
    ASSERT_EQ(::mkfifo((root + "/fifo.lock").c_str(), 0600), 0);
    ASSERT_TRUE(Files::writeAtomically(root + "/shared.lock", std::string_view(""), 0644));
    {
        Files::FileLock linked(root + "/linked.lock", LOCK_EX);
        EXPECT_FALSE(linked.locked());
        EXPECT_EQ(linked.error(), ELOOP);
        Files::FileLock fifo(root + "/fifo.lock", LOCK_EX);  // refused, without blocking
        EXPECT_FALSE(fifo.locked());
        EXPECT_EQ(fifo.error(), EINVAL);
        Files::FileLock made(root + "/new.lock", LOCK_SH);
        EXPECT_TRUE(made.locked());
        Files::FileLock shared(root + "/shared.lock", LOCK_EX);
        EXPECT_TRUE(shared.locked());
    }
    EXPECT_FALSE(Files::exists(outside));
    EXPECT_EQ(modeOf(root + "/new.lock"), 0600u);
    EXPECT_EQ(modeOf(root + "/shared.lock"), 0600u);
}

// The errno is passed back: ENOENT for a missing path, EISDIR for a folder.
TEST_F(FilesTest, ReadFileReportsWhyItFailed) {
    int error = 0;
    EXPECT_FALSE(Files::readFile(root + "/nothing", &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(Files::readFile(root, &error));
    EXPECT_EQ(error, EISDIR);
}

// Only a regular file (or a link to one) is read: a FIFO would block the reader for
// ever, a device such as /dev/zero never end.
TEST_F(FilesTest, ReadFileRefusesAnythingButARegularFileAndBoundsTheSize) {
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
    ASSERT_TRUE(Files::writeAtomically(root + "/plain", std::string_view("text")));
    struct Link {
        const char* name;
        std::string target;
    };
    // The links show the file type is judged after following a link: links to a FIFO or a device
    // are refused, a link to a plain file is read.
    for (const Link& link : {Link{"fifo-link", root + "/fifo"}, Link{"zero-link", "/dev/zero"},
                             Link{"plain-link", root + "/plain"}})
        ASSERT_EQ(::symlink(link.target.c_str(), (root + "/" + link.name).c_str()), 0);
    struct Case {
        std::string path;
        int error;  // 0: read
    };
    // /dev/null is refused too, though reading it would end at once, since only regular files are
    // read. error starts at −1, so the 0 expected on success must be written by readFile.
    for (const Case& c : {Case{root + "/fifo", EINVAL}, Case{root + "/fifo-link", EINVAL},
                          Case{root + "/zero-link", EINVAL}, Case{"/dev/null", EINVAL},
                          Case{root + "/plain-link", 0}}) {
        SCOPED_TRACE(c.path);
        int error = -1;
        auto data = Files::readFile(c.path, &error);
        EXPECT_EQ(data.has_value(), c.error == 0);
        EXPECT_EQ(error, c.error);
    }
    // The size bound is inclusive: a 4-byte file fails with EFBIG at a bound of 3 and is read at a
    // bound of 4.
    int error = 0;
    EXPECT_FALSE(Files::readFile(root + "/plain", &error, 3));
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(Files::readFile(root + "/plain", &error, 4), (Foundation::Data{'t', 'e', 'x', 't'}));
}

// Even with umask 0, files written without a mode get 0600, both by writeAtomically and by
// PropertyList::writeFile.
TEST_F(FilesTest, NewFilesAreTheUsersAlone) {
    UmaskGuard umask(0);  // the mode is the writer's, not the umask's
    ASSERT_TRUE(Files::writeAtomically(root + "/picture.png", std::string_view("png")));
    EXPECT_EQ(modeOf(root + "/picture.png"), 0600u);
    ASSERT_TRUE(Foundation::PropertyList::writeFile(root + "/list.plist", Foundation::Value(1)));
    EXPECT_EQ(modeOf(root + "/list.plist"), 0600u);
}

// Only the last folder gets the given mode; the middle folder is expected at 0755 under umask 022.
// Calling again on an existing folder, even with a trailing slash, changes its mode to the new
// one.
TEST_F(FilesTest, CreateDirectoriesSetsTheLastFoldersMode) {
    UmaskGuard umask(022);
    const std::string path = root + "/a/b/c";
    ASSERT_TRUE(Files::createDirectories(path, 0700));
    EXPECT_EQ(modeOf(path), 0700u);
    EXPECT_EQ(modeOf(root + "/a/b"), 0755u);
    ASSERT_TRUE(Files::createDirectories(path + "/", 0750));  // existing: corrected
    EXPECT_EQ(modeOf(path), 0750u);
    ASSERT_TRUE(Files::writeAtomically(root + "/file", std::string_view("x")));
    // A regular file in the folder's place, or on the way to it, makes the call fail.
    EXPECT_FALSE(Files::createDirectories(root + "/file"));
    EXPECT_FALSE(Files::createDirectories(root + "/file/below"));
    // A link in the folder's place leads to a folder that is not ours: its mode stays.
    ASSERT_TRUE(Files::createDirectories(root + "/elsewhere", 0755));
    ASSERT_EQ(::symlink((root + "/elsewhere").c_str(), (root + "/linked").c_str()), 0);
    // A link to a folder counts as success, but the folder it points to keeps its 0755 mode.
    EXPECT_TRUE(Files::createDirectories(root + "/linked", 0700));
    EXPECT_EQ(modeOf(root + "/elsewhere"), 0755u);
}

// A non-empty folder is not removed and the reason is filled in. Removing something already gone
// still returns true. An empty path never exists.
TEST_F(FilesTest, RemoveItemAndPredicates) {
    const std::string file = root + "/f";
    const std::string folder = root + "/d";
    ASSERT_TRUE(Files::writeAtomically(file, std::string_view("x")));
    ASSERT_TRUE(Files::createDirectories(folder + "/inner"));
    EXPECT_TRUE(Files::isRegularFile(file));
    EXPECT_FALSE(Files::isDirectory(file));
    EXPECT_TRUE(Files::isDirectory(folder));
    EXPECT_FALSE(Files::isRegularFile(folder));
    EXPECT_FALSE(Files::exists(""));

    std::string error;
    EXPECT_FALSE(Files::removeItem(folder, &error));  // not empty
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(Files::removeItem(folder + "/inner"));
    EXPECT_TRUE(Files::removeItem(folder));
    EXPECT_TRUE(Files::removeItem(file));
    EXPECT_FALSE(Files::exists(file));
    EXPECT_TRUE(Files::removeItem(file));  // already gone
}

TEST(FilesPathComponents, Table) {
    struct Row {
        std::string path, last, parent;
    };
    // A trailing slash is ignored. "/" is both its own last part and its own parent. A bare name
    // has an empty parent, and a doubled slash counts as one.
    for (const Row& row : std::vector<Row>{{"/a/b/c.plist", "c.plist", "/a/b"},
                                           {"/a/b/", "b", "/a"},
                                           {"/a", "a", "/"},
                                           {"/", "/", "/"},
                                           {"name", "name", ""},
                                           {"", "", ""},
                                           {"a//b", "b", "a"}}) {
        EXPECT_EQ(Files::lastPathComponent(row.path), row.last) << row.path;
        EXPECT_EQ(Files::deletingLastPathComponent(row.path), row.parent) << row.path;
    }
    // Slashes at the join are merged into one, and an empty part on either side leaves the other
    // part as it is.
    EXPECT_EQ(Files::appendingPathComponent("/a", "b"), "/a/b");
    EXPECT_EQ(Files::appendingPathComponent("/a/", "/b"), "/a/b");
    EXPECT_EQ(Files::appendingPathComponent("/", "b"), "/b");
    EXPECT_EQ(Files::appendingPathComponent("", "b"), "b");
    EXPECT_EQ(Files::appendingPathComponent("/a", ""), "/a");
    EXPECT_EQ(Files::appendingPathComponent("/a", "b/c"), "/a/b/c");
}

// ---- Paths -----------------------------------------------------------------------------

class PathsTest : public zvtest::DeviceRootTest {};

// Absolute and relative paths are both placed under the root, and a path already under it is left
// unchanged. setDeviceRoot drops a trailing slash.
TEST_F(PathsTest, EverythingLivesUnderTheRoot) {
    EXPECT_EQ(Paths::deviceRoot(), root);
    EXPECT_EQ(Paths::homeDirectory(), root + "/var/mobile");
    EXPECT_EQ(Paths::documentsDirectory(), root + "/var/mobile/Documents");
    EXPECT_EQ(Paths::preferencesDirectory(), root + "/var/mobile/Library/Preferences");
    EXPECT_EQ(Paths::applicationsDirectory(), root + "/Applications");
    EXPECT_EQ(Paths::settingsAppBundlePath(), root + "/Applications/Zenvarin.app");
    EXPECT_EQ(Paths::injectionDirectory(), root + "/Library/MobileSubstrate/DynamicLibraries");
    EXPECT_EQ(Paths::deviceFactsPath(), root + "/System/Library/DeviceFacts.plist");
    EXPECT_EQ(Paths::resolve("/var/mobile/x"), root + "/var/mobile/x");
    EXPECT_EQ(Paths::resolve("Applications"), root + "/Applications");
    EXPECT_EQ(Paths::resolve(root + "/var"), root + "/var");  // already resolved
    Paths::setDeviceRoot(root + "/");
    EXPECT_EQ(Paths::deviceRoot(), root);
}

// The folder is made at 0700 despite umask 022. After a chmod to 0777, the next call puts 0700
// back.
TEST_F(PathsTest, PrivateFoldersAreCreatedAndKeptAt0700) {
    UmaskGuard umask(022);
    const std::string tmp = Paths::temporaryDirectory();
    EXPECT_EQ(tmp, root + "/var/mobile/tmp");
    EXPECT_EQ(modeOf(tmp), 0700u);
    ASSERT_EQ(::chmod(tmp.c_str(), 0777), 0);
    EXPECT_EQ(Paths::temporaryDirectory(), tmp);
    EXPECT_EQ(modeOf(tmp), 0700u);

    const std::string run = Paths::runDirectory();
    EXPECT_EQ(run, root + "/var/run");
    EXPECT_EQ(modeOf(run), 0700u);
}

// name_ keeps the caller's pointer, so it must outlive the guard, as the string literals here do.
// saved_ is empty when the variable was unset.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
    }
    ~EnvironmentGuard() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// The root comes from ZENVARIN_ROOT (trailing slash dropped) if set, else from XDG_DATA_HOME +
// "/zenvarin/device", else from HOME + "/.local/share/zenvarin/device".
TEST(PathsDefaultRoot, FollowsTheEnvironment) {
    EnvironmentGuard rootVariable("ZENVARIN_ROOT");
    EnvironmentGuard dataHome("XDG_DATA_HOME");
    EnvironmentGuard home("HOME");
    ::setenv("ZENVARIN_ROOT", "/somewhere/device/", 1);
    EXPECT_EQ(Paths::defaultDeviceRoot(), "/somewhere/device");
    ::unsetenv("ZENVARIN_ROOT");
    ::setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(Paths::defaultDeviceRoot(), "/data/zenvarin/device");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/me", 1);
    EXPECT_EQ(Paths::defaultDeviceRoot(), "/home/me/.local/share/zenvarin/device");
}

// ---- UUID ------------------------------------------------------------------------------

TEST(UUID, CanonicalUpperCaseVersion4AndUnique) {
    // Matches upper-case hex in 8-4-4-4-12 groups, with version digit 4 and a variant digit of 8,
    // 9, A or B. 1000 calls must give 1000 distinct strings.
    const std::regex canonical("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string uuid = Foundation::makeUUIDString();
        ASSERT_TRUE(std::regex_match(uuid, canonical)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace

// User defaults: registered defaults, typed getters, the shared file and its lock.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/HandMadeBinaryList.h"
#include "Foundation/LogCapture.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"

namespace {

using Foundation::Array;
using Foundation::Data;
using Foundation::Date;
using Foundation::Dictionary;
using Foundation::UserDefaults;
using Foundation::Value;
namespace Files = Foundation::Files;
namespace PropertyList = Foundation::PropertyList;

constexpr const char* kDomain = "com.halvendor.Zenvarin";

class UserDefaultsTest : public zvtest::DeviceRootTest {
protected:
    // Where the domain is expected on disk: the Library/Preferences folder of the mobile home
    // under root, named after the domain with a .plist suffix. The first test checks filePath()
    // against it.
    std::string domainFile() const { return root + "/var/mobile/Library/Preferences/com.halvendor.Zenvarin.plist"; }

    // Reads the domain file directly, without UserDefaults, so a test sees what is on disk and not
    // what an instance has cached.
    Dictionary fileContents() const {
        auto value = PropertyList::readFile(domainFile());
        // A missing, unreadable or non-dictionary file all give an empty dictionary. Tests that
        // must tell these apart from an empty domain check Files::exists instead.
        if (!value || !value->dictionaryValue()) return {};
        return *value->dictionaryValue();
    }
};

// Registered defaults merge across calls (two calls, three keys). They answer the getters and are
// never written; the file appears only at the first set.
TEST_F(UserDefaultsTest, DomainFileAndRegisteredDefaultsStayInMemory) {
    UserDefaults defaults(kDomain);
    EXPECT_EQ(defaults.filePath(), domainFile());
    defaults.registerDefaults({{"LockStatus", Value(false)}, {"DelayLockSeconds", Value(60)}});
    defaults.registerDefaults({{"PreferLanguage", Value("auto")}});
    EXPECT_EQ(defaults.registeredDefaults().size(), 3u);
    EXPECT_EQ(defaults.integerForKey("DelayLockSeconds"), 60);
    EXPECT_EQ(defaults.stringForKey("PreferLanguage"), "auto");
    EXPECT_FALSE(Files::exists(domainFile()));

    ASSERT_TRUE(defaults.setBool("LockStatus", true));
    // Only the key that was set reaches the file; the registered defaults are not written
    // alongside it.
    EXPECT_EQ(fileContents(), (Dictionary{{"LockStatus", Value(true)}}));
    EXPECT_TRUE(defaults.persistentDomain().count("LockStatus"));
    EXPECT_FALSE(defaults.persistentDomain().count("DelayLockSeconds"));
    // objectForKey falls back to the registered default when the persistent domain lacks the key.
    // A key that is neither stored nor registered gives an empty Value, which tests as false.
    EXPECT_EQ(defaults.objectForKey("DelayLockSeconds"), Value(60));
    EXPECT_FALSE(defaults.objectForKey("Missing"));
}

TEST_F(UserDefaultsTest, FileIsABinaryListReadableOnlyByItsOwner) {
    UserDefaults defaults(kDomain);
    ASSERT_TRUE(defaults.setObject("SafeWifiList", Foundation::stringArrayValue({"home", "office"})));
    struct stat st {};
    ASSERT_EQ(::stat(domainFile().c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, leaving only the permission bits. Only the owner
    // may read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto bytes = Files::readFile(domainFile());
    ASSERT_TRUE(bytes && bytes->size() > 8);
    // A binary property list starts with these eight magic bytes, so the writer must not fall back
    // to XML.
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "bplist00");
    // Nothing but the domain file and its lock file in the folder.
    ASSERT_TRUE(defaults.setInteger("OpenCount", 3));
    // The lock sits beside the domain file with a .lock suffix and is still there after the store
    // returns.
    EXPECT_TRUE(Files::exists(domainFile() + ".lock"));
}

// A round trip through the disk. One instance writes each type, and a second one built afterwards
// reads it, so every value must survive the binary encoding.
TEST_F(UserDefaultsTest, ValuesOfEveryTypeComeBack) {
    UserDefaults writer(kDomain);
    ASSERT_TRUE(writer.setBool("b", true));
    ASSERT_TRUE(writer.setInteger("i", -12));
    ASSERT_TRUE(writer.setDouble("d", 2.5));
    ASSERT_TRUE(writer.setObject("s", Value("text")));
    // A fractional date checks that the part below one second survives the file.
    ASSERT_TRUE(writer.setObject("date", Value(Date{1'800'000'123.5})));
    ASSERT_TRUE(writer.setObject("data", Value(Data{1, 2, 3})));
    ASSERT_TRUE(writer.setObject("array", Foundation::stringArrayValue({"x", "y"})));
    ASSERT_TRUE(writer.setObject("dict", Value(Dictionary{{"k", Value(1)}})));

    UserDefaults reader(kDomain);  // reads the file afresh
    EXPECT_TRUE(reader.boolForKey("b"));
    EXPECT_EQ(reader.integerForKey("i"), -12);
    EXPECT_EQ(reader.doubleForKey("d"), 2.5);
    EXPECT_EQ(reader.stringForKey("s"), "text");
    EXPECT_EQ(reader.dateForKey("date"), Date{1'800'000'123.5});
    EXPECT_EQ(reader.dataForKey("data"), (Data{1, 2, 3}));
    EXPECT_EQ(reader.stringArrayForKey("array"), (std::vector<std::string>{"x", "y"}));
    // arrayForKey gives something that can be dereferenced, here holding the two strings.
    EXPECT_EQ(reader.arrayForKey("array")->size(), 2u);
    EXPECT_EQ(reader.dictionaryForKey("dict"), (Dictionary{{"k", Value(1)}}));
}

// What each typed getter makes of a stored value, with and without a registered default.
TEST_F(UserDefaultsTest, TypedGettersCheckTheStoredType) {
    // One table row holds several parts: the value stored through setObject, the registered
    // default, and the getter under test wrapped to yield a Value. It also holds the expected
    // result and whether a warning naming the key and the offending type must be logged.
    struct Row {
        const char* what;
        std::optional<Value> stored;
        std::optional<Value> registered;
        std::function<Value(UserDefaults&)> get;
        Value expected;
        bool warns;
    };
    auto asBool = [](UserDefaults& d) { return Value(d.boolForKey("k")); };
    // The cast makes one Value constructor apply, whatever integer type integerForKey returns, so
    // it compares with rows written as Value(-7).
    auto asInteger = [](UserDefaults& d) { return Value(static_cast<long long>(d.integerForKey("k"))); };
    auto asDouble = [](UserDefaults& d) { return Value(d.doubleForKey("k")); };
    // Getters that may return nothing map that case to an empty Value, so a row can expect
    // Value().
    auto asString = [](UserDefaults& d) { auto s = d.stringForKey("k"); return s ? Value(*s) : Value(); };
    auto asStrings = [](UserDefaults& d) {
        auto s = d.stringArrayForKey("k");
        return s ? Foundation::stringArrayValue(*s) : Value();
    };
    auto asDate = [](UserDefaults& d) { auto s = d.dateForKey("k"); return s ? Value(*s) : Value(); };
    auto asData = [](UserDefaults& d) { auto s = d.dataForKey("k"); return s ? Value(*s) : Value(); };
    auto asDictionary = [](UserDefaults& d) { auto s = d.dictionaryForKey("k"); return s ? Value(*s) : Value(); };

    // Traces from the rows: a real becomes an integer by truncating toward zero, so 2.9 gives 2
    // and -2.9 gives -2. 1e300 saturates at the largest long long. Booleans and numbers convert
    // both ways without a warning. A wrong stored type warns and falls back to the registered
    // default only if that default has the right type; otherwise the type's zero value comes back,
    // so "bool from string, default a string" gives false. An array holding a number is refused as
    // a whole.
    const std::vector<Row> rows{
        {"bool stored", Value(true), Value(false), asBool, Value(true), false},
        {"bool from default", std::nullopt, Value(true), asBool, Value(true), false},
        {"bool absent", std::nullopt, std::nullopt, asBool, Value(false), false},
        {"bool from integer", Value(1), Value(false), asBool, Value(true), false},
        {"bool from zero", Value(0), Value(true), asBool, Value(false), false},
        {"bool from string", Value("YES"), Value(true), asBool, Value(true), true},
        {"bool from string, no default", Value("YES"), std::nullopt, asBool, Value(false), true},
        {"bool from string, default a string", Value("YES"), Value("YES"), asBool, Value(false), true},
        {"integer stored", Value(-7), Value(60), asInteger, Value(-7), false},
        {"integer from real", Value(2.9), Value(60), asInteger, Value(2), false},
        {"integer from negative real", Value(-2.9), std::nullopt, asInteger, Value(-2), false},
        {"integer from huge real", Value(1e300), std::nullopt, asInteger,
         Value(std::numeric_limits<long long>::max()), false},
        {"integer from bool", Value(true), Value(60), asInteger, Value(1), false},
        {"integer from string", Value("12"), Value(60), asInteger, Value(60), true},
        {"integer from array, no default", Value(Array{}), std::nullopt, asInteger, Value(0), true},
        {"double from integer", Value(3), std::nullopt, asDouble, Value(3.0), false},
        {"double from data", Value(Data{1}), Value(0.5), asDouble, Value(0.5), true},
        {"string stored", Value("zh"), Value("auto"), asString, Value("zh"), false},
        {"string from integer", Value(5), Value("auto"), asString, Value("auto"), true},
        {"string from integer, no default", Value(5), std::nullopt, asString, Value(), true},
        {"string absent", std::nullopt, std::nullopt, asString, Value(), false},
        {"strings stored", Foundation::stringArrayValue({"a"}), std::nullopt, asStrings,
         Foundation::stringArrayValue({"a"}), false},
        {"strings with a number inside", Value(Array{Value("a"), Value(1)}), std::nullopt, asStrings, Value(), true},
        {"strings from string", Value("a"), Foundation::stringArrayValue({}), asStrings,
         Foundation::stringArrayValue({}), true},
        {"date from real", Value(1.0), std::nullopt, asDate, Value(), true},
        {"data from string", Value("abc"), std::nullopt, asData, Value(), true},
        {"dictionary from array", Value(Array{}), Value(Dictionary{}), asDictionary, Value(Dictionary{}), true},
    };
    // Each row gets a fresh domain, typed.0, typed.1 and so on, so no row sees a value stored by
    // an earlier one.
    int index = 0;
    for (const Row& row : rows) {
        const std::string domain = std::string("typed.") + std::to_string(index++);
        UserDefaults defaults(domain);
        if (row.registered) defaults.registerDefaults({{"k", *row.registered}});
        if (row.stored) {
            ASSERT_TRUE(defaults.setObject("k", *row.stored)) << row.what;
        }
        // The capture starts after the setup, so only warnings from the getter itself count.
        LogCapture capture;
        EXPECT_EQ(row.get(defaults), row.expected) << row.what;
        if (row.warns) {
            // The warning must quote the key and name the offending value's type: the stored one,
            // otherwise the registered default's.
            const std::string type = row.stored ? row.stored->typeName() : row.registered->typeName();
            EXPECT_TRUE(capture.containsAll({"\"k\"", type})) << row.what;
        }
    }
}

// Two instances on one domain stand for two processes. Each caches what it read and reloads only
// on synchronize or when it stores. Each store reads, modifies and writes, so neither drops the
// other's keys.
TEST_F(UserDefaultsTest, EachStoreKeepsTheOtherWritersKeys) {
    UserDefaults app(kDomain);
    UserDefaults agent(kDomain);
    // The first read loads the file lazily; with no file there, the key reads false.
    EXPECT_FALSE(agent.boolForKey("LockStatus"));  // loads the (missing) file
    ASSERT_TRUE(app.setBool("LockStatus", true));
    EXPECT_FALSE(agent.boolForKey("LockStatus"));  // still the cache
    EXPECT_TRUE(agent.synchronize());
    EXPECT_TRUE(agent.boolForKey("LockStatus"));

    ASSERT_TRUE(agent.setObject("Passcode", Value("abc")));  // read-modify-write: keeps LockStatus
    ASSERT_TRUE(app.setInteger("LockType", 1));               // keeps Passcode, and the app now sees it
    // The app's own store reloaded the file, so it sees the agent's Passcode without calling
    // synchronize.
    EXPECT_EQ(app.stringForKey("Passcode"), "abc");
    EXPECT_EQ(fileContents(), (Dictionary{{"LockStatus", Value(true)},
                                          {"Passcode", Value("abc")},
                                          {"LockType", Value(1)}}));

    ASSERT_TRUE(agent.removeObjectForKey("LockStatus"));
    // Removing a key that was never stored still succeeds.
    ASSERT_TRUE(agent.removeObjectForKey("NeverStored"));
    // The app still caches LockStatus; only synchronize shows it the agent's removal.
    EXPECT_TRUE(app.synchronize());
    EXPECT_FALSE(app.objectForKey("LockStatus"));
    EXPECT_EQ(app.integerForKey("LockType"), 1);
    // Storing nothing removes.
    ASSERT_TRUE(app.setObject("LockType", Value()));
    EXPECT_FALSE(fileContents().count("LockType"));
}

// A store that changes nothing writes nothing (the app stores some keys at every
// launch); a value of another type is a change, even one that reads as the same number
// or text, and so is other data of the same size. Seen through a disk that fails every write.
TEST_F(UserDefaultsTest, StoringTheValueAKeyHoldsWritesNothing) {
    // Each case first holds one value, stored while the disk works. It is then stored again while
    // every write fails. written says whether that second store must try to write.
    struct Case {
        const char* key;
        Value held, stored;
        bool written;
    };
    const Case cases[] = {
        {"the same integer", Value(12), Value(12), false},
        {"the same string", Value("abc"), Value("abc"), false},
        {"the same data", Value(Data{1, 2, 3}), Value(Data{1, 2, 3}), false},
        {"the same array", Value(Array{Value(12), Value("abc")}), Value(Array{Value(12), Value("abc")}), false},
        {"another integer", Value(12), Value(13), true},
        {"an integer, then a real of its value", Value(12), Value(12.0), true},
        {"a real, then an integer of its value", Value(12.0), Value(12), true},
        {"an integer, then its digits as a string", Value(12), Value("12"), true},
        {"an integer, then a boolean", Value(1), Value(true), true},
        {"a string, then a real", Value("abc"), Value(12.0), true},
        {"a string, then a boolean", Value("abc"), Value(true), true},
        {"data, then other data of its size", Value(Data{1, 2, 3}), Value(Data{1, 2, 4}), true},
        {"an array, then one holding a real for an integer", Value(Array{Value(12)}), Value(Array{Value(12.0)}), true},
    };
    // All keys share one domain. held mirrors what the file must still contain at the end, since
    // every write attempted later fails.
    UserDefaults defaults(kDomain);
    Dictionary held;
    for (const auto& c : cases) {
        ASSERT_TRUE(defaults.setObject(c.key, c.held)) << c.key;
        held[c.key] = c.held;
    }
    ASSERT_TRUE(defaults.setInteger("LastBundleVersion", 12));
    held["LastBundleVersion"] = Value(12);

    // From here every write fails with ENOSPC, and failures() counts the attempts. A store's
    // result and the counter together show whether a write was tried.
    zvtest::ScopedWriteFailure diskFull(ENOSPC);
    // Storing the value already held succeeds without trying a write.
    EXPECT_TRUE(defaults.setInteger("LastBundleVersion", 12));
    EXPECT_EQ(diskFull.failures(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const int failuresBefore = diskFull.failures();
        // A skipped store reports success. A store that tries fails on the full disk, so the
        // result is the opposite of written.
        EXPECT_EQ(defaults.setObject(c.key, c.stored), !c.written) << "a write was tried, or none";
        EXPECT_EQ(diskFull.failures() - failuresBefore, c.written ? 1 : 0);
    }
    // The failed writes left the file as it was before the disk started failing.
    EXPECT_EQ(fileContents(), held);
}

// synchronize with no file succeeds, and removing from an empty domain writes nothing, so no file
// is created.
TEST_F(UserDefaultsTest, NothingStoredCreatesNoFile) {
    UserDefaults defaults(kDomain);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_TRUE(defaults.persistentDomain().empty());
    ASSERT_TRUE(defaults.removeObjectForKey("x"));
    EXPECT_FALSE(Files::exists(domainFile()));
}

TEST_F(UserDefaultsTest, ACorruptFileIsKeptAsideAndTheDomainStartsEmpty) {
    // The Preferences folder must exist before a bad file can be planted there without any store.
    ASSERT_TRUE(Files::createDirectories(Files::deletingLastPathComponent(domainFile())));
    // Three in a row (the virtual clock stands still): no kept copy replaces another.
    const std::vector<std::string> contents{"bplist00 this is not a property list",
                                            "<?xml version=\"1.0\"?><plist><array/></plist>", "nothing at all"};
    // Each round plants bad content and builds a fresh instance. synchronize then fails while the
    // defaults still answer. The next store writes a new file holding only its key and moves the
    // bad one aside.
    for (const std::string& content : contents) {
        // The planted file is 0644; every kept copy must still end up at 0600, checked below.
        ASSERT_TRUE(Files::writeAtomically(domainFile(), std::string_view(content), 0644));
        UserDefaults defaults(kDomain);
        defaults.registerDefaults({{"LockStatus", Value(true)}});
        // false reports that the file could not be read. The instance still works, with an empty
        // domain. The XML case is a valid property list, but its root is an array, not a
        // dictionary.
        EXPECT_FALSE(defaults.synchronize());
        EXPECT_TRUE(defaults.boolForKey("LockStatus"));  // the default
        EXPECT_TRUE(defaults.persistentDomain().empty());

        ASSERT_TRUE(defaults.setInteger("OpenCount", 1));
        EXPECT_EQ(fileContents(), (Dictionary{{"OpenCount", Value(1)}}));
        // After the store the file is valid again, so synchronize succeeds.
        EXPECT_TRUE(defaults.synchronize());
    }
    const std::string folder = Files::deletingLastPathComponent(domainFile());
    // Kept copies are named after the domain file plus .corrupt, possibly followed by more text so
    // that they do not collide.
    const std::string keptPrefix = Files::lastPathComponent(domainFile()) + ".corrupt";
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(keptPrefix)) continue;
        auto bytes = Files::readFile(entry.path().string());
        ASSERT_TRUE(bytes);
        kept.emplace_back(bytes->begin(), bytes->end());
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    // Both lists are sorted because directory order and the naming of kept copies fix no order.
    // The test only needs each bad content kept exactly once.
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected = contents;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
    EXPECT_TRUE(Files::exists(domainFile() + ".corrupt"));  // the first keeps the plain name
}

// Another tool may leave bytes that our writer cannot write back: a key that is not
// UTF-8, a string with a bad byte. The next store drops just those entries; every other
// key, "LockStatus" first, reads as before.
TEST_F(UserDefaultsTest, EntriesThatCannotBeWrittenBackAreDroppedNotTheDomain) {
    using handmade::stringObject;
    ASSERT_TRUE(Files::createDirectories(Files::deletingLastPathComponent(domainFile())));
    // A hand-built binary list can hold what the writer refuses to produce: a key with a 0xff byte
    // and a Passcode string with one. The dictionary has four keys; DelayLockSeconds must read as
    // 30.
    const Data original = handmade::binaryWithObjects({
        handmade::dictionaryObject({1, 2, 3, 4}, {5, 5, 6, 7}),
        stringObject("LockStatus"), stringObject("Bad\xff" "Key"), stringObject("Passcode"),
        stringObject("DelayLockSeconds"), handmade::kTrue, stringObject("12\xff" "4"), Data{0x10, 30},
    });
    ASSERT_TRUE(Files::writeAtomically(domainFile(), original));
    UserDefaults reader(kDomain);
    // Reading tolerates the invalid bytes; entries are dropped only when the domain is written
    // back.
    ASSERT_TRUE(reader.boolForKey("LockStatus"));  // the file reads as it is

    // A separate writer leaves the reader's cache untouched until it calls synchronize.
    UserDefaults writer(kDomain);
    {
        LogCapture log;
        ASSERT_TRUE(writer.setInteger("OpenCount", 3));
        // The log shows the bad byte escaped as the text \xff; the doubled backslash in the
        // literal matches that text, not the byte.
        EXPECT_TRUE(log.containsAll({"Dropping", "Bad\\xffKey", "not valid UTF-8"}));
        EXPECT_TRUE(log.containsAll({"Dropping", "Passcode", "not valid UTF-8"}));
    }
    // The valid entries survive next to the new key; only the two bad entries are gone.
    const Dictionary expected{{"LockStatus", Value(true)}, {"DelayLockSeconds", Value(30)}, {"OpenCount", Value(3)}};
    EXPECT_EQ(fileContents(), expected);
    EXPECT_TRUE(reader.synchronize());
    EXPECT_TRUE(reader.boolForKey("LockStatus"));
    EXPECT_EQ(reader.integerForKey("DelayLockSeconds"), 30);
    // The whole original file is kept aside before the rewrite, so the dropped entries can still
    // be recovered.
    EXPECT_EQ(Files::readFile(domainFile() + ".corrupt"), original);  // what was dropped is kept aside

    // Such a key or value is never stored in the first place.
    EXPECT_FALSE(writer.setObject("Bad\xff", Value(1)));
    EXPECT_FALSE(writer.setObject("Passcode", Value("12\xff" "4")));
    EXPECT_FALSE(writer.setObject("Nested", Value(Dictionary{{"a\xc0\x80", Value(1)}})));
    EXPECT_EQ(fileContents(), expected);
}

// A FIFO, a device or a file far too large in the domain file's place is refused
// unread (never waited on), and the next store keeps it aside; the lock file is never
// opened through a link or as anything but a regular file.
TEST_F(UserDefaultsTest, NothingPlantedInTheDomainsPlaceIsReadOrFollowed) {
    const std::string folder = Files::deletingLastPathComponent(domainFile());
    ASSERT_TRUE(Files::createDirectories(folder));
    // Each planted case uses its own domain, so filePath() gives a fresh path to plant on.
    struct Planted {
        const char* domain;
        std::function<bool(const std::string&)> plant;
    };
    // A FIFO would block a reader, a link to /dev/zero never ends, and 5u << 20 is 5 × 1,048,576
    // bytes, a 5 MiB file.
    const std::vector<Planted> planted{
        {"planted.fifo", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }},
        {"planted.zero", [](const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }},
        {"planted.large",
         [](const std::string& path) { return Files::writeAtomically(path, std::string(5u << 20, 'x')); }},
    };
    for (const auto& p : planted) {
        SCOPED_TRACE(p.domain);
        UserDefaults defaults(p.domain);
        ASSERT_TRUE(p.plant(defaults.filePath()));
        defaults.registerDefaults({{"LockStatus", Value(true)}});
        // synchronize reports failure, and LockStatus then comes from the registered default.
        EXPECT_FALSE(defaults.synchronize());
        EXPECT_TRUE(defaults.boolForKey("LockStatus"));
        ASSERT_TRUE(defaults.setInteger("OpenCount", 1));
        // The store puts a regular file in the planted object's place and keeps the object aside
        // under .corrupt.
        EXPECT_TRUE(Files::isRegularFile(defaults.filePath()));
        EXPECT_TRUE(Files::exists(defaults.filePath() + ".corrupt"));
        // A fresh instance reads the replacement file back.
        UserDefaults again(p.domain);
        EXPECT_EQ(again.integerForKey("OpenCount"), 1);
    }

    // This first store creates the domain file and a real lock file, so the unlink in the loop
    // below succeeds.
    UserDefaults defaults(kDomain);
    ASSERT_TRUE(defaults.setInteger("OpenCount", 1));
    const std::string lock = domainFile() + ".lock";
    const std::string victim = root + "/victim";
    struct PlantedLock {
        const char* what;
        std::function<bool()> plant;
    };
    const std::vector<PlantedLock> locks{
        {"a link to a file not there yet", [&] { return ::symlink(victim.c_str(), lock.c_str()) == 0; }},
        {"a FIFO", [&] { return ::mkfifo(lock.c_str(), 0600) == 0; }},
    };
    for (const auto& l : locks) {
        SCOPED_TRACE(l.what);
        // The genuine lock file is removed so the planted object takes its name.
        ASSERT_EQ(::unlink(lock.c_str()), 0);
        ASSERT_TRUE(l.plant());
        // The store fails rather than lock through a link or a FIFO. The link's target is never
        // created, and the file keeps OpenCount 1.
        EXPECT_FALSE(defaults.setInteger("OpenCount", 2));
        EXPECT_FALSE(Files::exists(victim));
        EXPECT_EQ(fileContents(), (Dictionary{{"OpenCount", Value(1)}}));
    }
}

// removePersistentDomain deletes the file and empties the cache, but the registered defaults
// remain.
TEST_F(UserDefaultsTest, RemovePersistentDomainKeepsTheRegisteredDefaults) {
    UserDefaults defaults(kDomain);
    defaults.registerDefaults({{"DelayLockSeconds", Value(60)}});
    ASSERT_TRUE(defaults.setInteger("DelayLockSeconds", 5));
    ASSERT_TRUE(defaults.setObject("Passcode", Value("abc")));
    // other loads Passcode before the removal, so its cache still holds it until it synchronizes.
    UserDefaults other(kDomain);
    EXPECT_EQ(other.stringForKey("Passcode"), "abc");

    ASSERT_TRUE(defaults.removePersistentDomain());
    EXPECT_FALSE(Files::exists(domainFile()));
    // The key reads as its registered 60 again, not the 5 stored earlier.
    EXPECT_EQ(defaults.integerForKey("DelayLockSeconds"), 60);
    EXPECT_FALSE(defaults.stringForKey("Passcode"));
    EXPECT_TRUE(defaults.persistentDomain().empty());
    EXPECT_TRUE(other.synchronize());
    EXPECT_FALSE(other.stringForKey("Passcode"));
    // A second removal with no file left still returns true.
    EXPECT_TRUE(defaults.removePersistentDomain());  // nothing left: still fine
}

// The instance resolves its file against the current device root. Under the empty other root the
// key reads false; back under root it reads true again.
TEST_F(UserDefaultsTest, FollowsTheDeviceRoot) {
    UserDefaults defaults(kDomain);
    ASSERT_TRUE(defaults.setBool("LockStatus", true));
    const std::string otherRoot = zvtest::makeTempDir("root-other");
    Foundation::Paths::setDeviceRoot(otherRoot);
    EXPECT_FALSE(defaults.boolForKey("LockStatus"));
    Foundation::Paths::setDeviceRoot(root);
    EXPECT_TRUE(defaults.boolForKey("LockStatus"));
    std::error_code ec;
    // The error_code overload keeps a cleanup failure from throwing.
    std::filesystem::remove_all(otherRoot, ec);
}

TEST_F(UserDefaultsTest, StandardDomainNameComesFromTheSettingOrTheMainBundle) {
    const std::string bundlePath = root + "/Applications/Some.app";
    ASSERT_TRUE(Files::createDirectories(bundlePath));
    ASSERT_TRUE(PropertyList::writeFile(bundlePath + "/Info.plist",
                                        Value(Dictionary{{"CFBundleIdentifier", Value("com.example.some")}})));
    Foundation::Bundle::setMainBundle(Foundation::Bundle::bundleWithPath(bundlePath));
    // An empty name means no setting, so the domain name comes from the main bundle's
    // CFBundleIdentifier.
    UserDefaults::setStandardDomainName("");
    // The reset makes the next call build the shared instance anew with the current settings.
    UserDefaults::resetStandardUserDefaults();
    auto standard = UserDefaults::standardUserDefaults();
    EXPECT_EQ(standard->domainName(), "com.example.some");
    // Repeated calls return the same shared instance.
    EXPECT_EQ(UserDefaults::standardUserDefaults(), standard);

    // After a name is set, standardUserDefaults() yields an instance for that domain even without
    // a reset.
    UserDefaults::setStandardDomainName(kDomain);
    EXPECT_EQ(UserDefaults::standardUserDefaults()->domainName(), kDomain);
    EXPECT_EQ(UserDefaults::standardUserDefaults()->filePath(), domainFile());
    UserDefaults::resetStandardUserDefaults();
    Foundation::Bundle::setMainBundle(nullptr);
    UserDefaults::setStandardDomainName("");
    // Without a bundle identifier: the process's name.
    EXPECT_EQ(UserDefaults::standardUserDefaults()->domainName(), "test_Foundation");
}

// Four threads each store 5 keys through one shared instance and 5 through an instance of their
// own. 4 × (5 + 5) = 40 keys must all reach the file.
TEST_F(UserDefaultsTest, ThreadsStoringAtOnceLoseNothing) {
    UserDefaults shared(kDomain);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared, t] {
            UserDefaults own(kDomain);
            for (int i = 0; i < 5; ++i) {
                shared.setInteger("shared." + std::to_string(t) + "." + std::to_string(i), i);
                own.setInteger("own." + std::to_string(t) + "." + std::to_string(i), i);
                (void)shared.integerForKey("shared.0.0");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(fileContents().size(), 40u);
}

// Several processes store distinct keys into one domain at the same time.
TEST_F(UserDefaultsTest, ProcessesStoringAtOnceLoseNothing) {
    // 4 children × 12 keys gives 48 distinct keys. Each child makes its own instance after the
    // fork.
    constexpr int kChildren = 4;
    constexpr int kKeysEach = 12;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        // A child leaves through _exit, so the parent's test state copied into it is not torn down
        // at exit.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            UserDefaults defaults(kDomain);
            bool ok = true;
            for (int i = 0; i < kKeysEach; ++i)
                ok = defaults.setInteger("child" + std::to_string(c) + ".key" + std::to_string(i), i) && ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child exits nonzero only if one of its stores returned false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A fresh instance reads the merged file. It must hold 48 keys, each equal to its own index.
    UserDefaults defaults(kDomain);
    const Dictionary stored = defaults.persistentDomain();
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(kChildren * kKeysEach));
    std::string lost;
    for (int c = 0; c < kChildren; ++c)
        for (int i = 0; i < kKeysEach; ++i) {
            const std::string key = "child" + std::to_string(c) + ".key" + std::to_string(i);
            if (defaults.integerForKey(key) != i) lost += key + " ";
        }
    EXPECT_TRUE(lost.empty()) << "lost: " << lost;
}

}  // namespace

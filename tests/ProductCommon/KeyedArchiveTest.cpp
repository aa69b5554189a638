/*
 * Tests the keyed archiver and unarchiver that turn a property-list Value into an
 * NSKeyedArchiver-style archive and back. The archive is a top dictionary whose $objects array
 * holds the objects; UIDs are indexes into that array, and index 0 is "$null". Helpers build
 * archives by hand (class descriptions, plus array and dictionary objects whose members are UIDs)
 * and serialize them through PropertyList. This tests the reader on input the writer would never
 * produce. The cases pin the writer's exact object order and determinism, round-trip each
 * supported type, and check what the writer refuses. Others show the reader refusing malformed,
 * cyclic, too deep, non-UTF-8 or randomly damaged archives.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/PropertyList.h"

namespace {

using namespace Foundation;

// A class description names the class in $classname and lists its class chain in $classes, ending
// in NSObject.
Value classDescription(const char* name) {
    return Value(Dictionary{{"$classname", Value(name)}, {"$classes", Value(Array{Value(name), Value("NSObject")})}});
}

// Members and class are UIDs that index $objects. Nothing here checks that they are in range, so
// the hostile cases can point anywhere.
Value arrayObject(std::vector<std::uint64_t> members, std::uint64_t classUid) {
    Array refs;
    for (auto m : members) refs.emplace_back(Uid{m});
    return Value(Dictionary{{"NS.objects", Value(refs)}, {"$class", Value(Uid{classUid})}});
}

// Keys and objects are parallel UID arrays: key i pairs with object i. The two lists may differ in
// length, which one hostile case uses.
Value dictionaryObject(std::vector<std::uint64_t> keys, std::vector<std::uint64_t> members, std::uint64_t classUid) {
    Array keyRefs, memberRefs;
    for (auto k : keys) keyRefs.emplace_back(Uid{k});
    for (auto m : members) memberRefs.emplace_back(Uid{m});
    return Value(Dictionary{{"NS.keys", Value(keyRefs)}, {"NS.objects", Value(memberRefs)}, {"$class", Value(Uid{classUid})}});
}

// The root defaults to UID 1, the first object after the "$null" slot at index 0.
Dictionary archiveDictionary(Array objects, Value root = Value(Uid{1})) {
    return Dictionary{{"$archiver", Value("NSKeyedArchiver")},
                      {"$version", Value(100000)},
                      {"$top", Value(Dictionary{{"root", root}})},
                      {"$objects", Value(std::move(objects))}};
}

// On failure this records a test failure but still returns empty Data. The test goes on, and the
// reader then sees empty input.
Data serialized(const Dictionary& archive, PropertyList::Format format = PropertyList::Format::Binary) {
    auto data = PropertyList::serialize(Value(archive), format);
    EXPECT_TRUE(data);
    return data ? *data : Data{};
}

Value lockedAppsRoot(std::vector<std::string> apps) {
    return Value(Dictionary{{"apps", stringArrayValue(apps)}, {"version", Value(2)}});
}

TEST(KeyedArchive, WritesTheExactLayout) {
    // "com.a" appears twice so the test can show the writer storing a repeated string once.
    auto data = KeyedArchiver::archivedDataWithRootObject(lockedAppsRoot({"com.a", "com.b", "com.a"}));
    ASSERT_TRUE(data);
    ASSERT_GE(data->size(), 8u);
    EXPECT_EQ(std::string(data->begin(), data->begin() + 8), "bplist00");
    auto archive = PropertyList::parse(*data);
    ASSERT_TRUE(archive && archive->isDictionary());

    std::vector<std::string> keys;
    for (const auto& [key, value] : *archive->dictionaryValue()) keys.push_back(key);
    // The expected key order is the byte order of the names.
    EXPECT_EQ(keys, (std::vector<std::string>{"$archiver", "$objects", "$top", "$version"}));
    EXPECT_EQ(*archive->find("$archiver"), Value("NSKeyedArchiver"));
    EXPECT_EQ(*archive->find("$version"), Value(100000));
    EXPECT_EQ(*archive->find("$top"), Value(Dictionary{{"root", Value(Uid{1})}}));

    // Depth-first as met: the root takes 1, its keys, then its values (the array takes
    // its number before its members), each class description where first needed, and
    // the repeated string once.
    const Array expected = {
        Value("$null"),
        dictionaryObject({2, 3}, {4, 8}, 9),
        Value("apps"),
        Value("version"),
        arrayObject({5, 6, 5}, 7),
        Value("com.a"),
        Value("com.b"),
        classDescription("NSArray"),
        Value(2),
        classDescription("NSDictionary"),
    };
    // Worked indexes: the root dictionary takes 1 and its keys take 2 and 3. The array takes 4,
    // with members 5, 6 and again 5 for the repeat. NSArray is described at 7, after the members.
    // The integer 2 takes 8, and NSDictionary comes last at 9, after all of the root's contents.
    EXPECT_EQ(*archive->find("$objects"), Value(expected));
}

TEST(KeyedArchive, ClassDescriptionsAreSharedAndOutputIsDeterministic) {
    // Two arrays and two dictionaries must share one description per class. Archiving twice must
    // give identical bytes.
    const Value root(Array{Value(Array{Value(1)}), Value(Array{Value(2)}), Value(Dictionary{}), Value(Dictionary{})});
    auto first = KeyedArchiver::archivedDataWithRootObject(root);
    auto second = KeyedArchiver::archivedDataWithRootObject(root);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    auto archive = PropertyList::parse(*first);
    ASSERT_TRUE(archive);
    int arrays = 0, dictionaries = 0;
    for (const auto& object : *archive->find("$objects")->arrayValue()) {
        if (object == classDescription("NSArray")) ++arrays;
        if (object == classDescription("NSDictionary")) ++dictionaries;
    }
    EXPECT_EQ(arrays, 1);
    EXPECT_EQ(dictionaries, 1);
}

TEST(KeyedArchive, RoundTripsEverySupportedType) {
    // The string "$null" must come back as a string, distinct from the null slot at UID 0. The
    // multibyte UTF-8 string, the empty key, the negative number and 2^40 (beyond 32 bits) each
    // test a separate encoding path.
    const Value root(Dictionary{
        {"apps", stringArrayValue({"com.example.one", "", "\xe9\x9f\xb3\xe4\xb9\x90", "$null"})},
        {"version", Value(2)},
        {"negative", Value(-7)},
        {"big", Value(static_cast<long long>(1) << 40)},
        {"real", Value(2.5)},
        {"yes", Value(true)},
        {"no", Value(false)},
        {"nested", Value(Array{Value(Dictionary{{"k", Value(Array{})}}), Value(Array{Value("x")})})},
        {"", Value("empty key")},
    });
    auto data = KeyedArchiver::archivedDataWithRootObject(root);
    ASSERT_TRUE(data);
    std::string error;
    auto back = KeyedUnarchiver::unarchiveObjectWithData(*data, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, root);

    // A string, an integer and an empty array also work as the root on their own.
    for (const Value& scalarRoot : {Value("alone"), Value(3), Value(Array{})}) {
        auto scalarData = KeyedArchiver::archivedDataWithRootObject(scalarRoot);
        ASSERT_TRUE(scalarData);
        EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(*scalarData), scalarRoot);
    }
}

TEST(KeyedArchive, RefusesToWriteWhatItCannotRead) {
    // A null Value, a Data member, a Date and a bare Uid have no form the reader accepts, so the
    // writer returns nothing for them.
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(Value()));
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(Value(Array{Value("a"), Value(Data{1, 2})})));
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(Value(Dictionary{{"d", Value(Date{0})}})));
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(Value(Uid{1})));

    // The writer's depth limit is within the reader's.
    auto nested = [](int levels) {
        Value value("leaf");
        for (int i = 0; i < levels; ++i) value = Value(Array{value});
        return value;
    };
    // 64 array levels over a leaf are written and read back, so the reader accepts at least the
    // depth the writer allows. One more level is refused at write time.
    auto deepest = KeyedArchiver::archivedDataWithRootObject(nested(64));
    ASSERT_TRUE(deepest);
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(*deepest), nested(64));
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(nested(65)));
}

TEST(KeyedArchive, ReadsOtherWritersForms) {
    // Mutable class names, a string object, a shared member (not a cycle), and XML.
    Array objects = {
        Value("$null"),
        dictionaryObject({2}, {3}, 6),
        Value("apps"),
        arrayObject({4, 4, 7}, 5),
        Value("com.shared"),
        classDescription("NSMutableArray"),
        classDescription("NSMutableDictionary"),
        Value(Dictionary{{"NS.string", Value("com.boxed")}, {"$class", Value(Uid{8})}}),
        classDescription("NSMutableString"),
    };
    // The NS.string object at index 7 must decode to a plain string. Member 4 is listed twice and
    // appears twice, because sharing without a cycle is allowed.
    const Value expected(Dictionary{{"apps", stringArrayValue({"com.shared", "com.shared", "com.boxed"})}});
    // The same objects must decode the same from binary and from XML property lists.
    for (auto format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
        std::string error;
        auto value = KeyedUnarchiver::unarchiveObjectWithData(serialized(archiveDictionary(objects), format), &error);
        ASSERT_TRUE(value) << error;
        EXPECT_EQ(*value, expected);
    }
}

TEST(KeyedArchive, RefusesHostileArchives) {
    const Value nsArray = classDescription("NSArray");
    const Value nsDictionary = classDescription("NSDictionary");
    struct Case {
        const char* name;
        Dictionary archive;
    };
    auto withKey = [](Dictionary archive, const std::string& key, Value value) {
        archive[key] = std::move(value);
        return archive;
    };
    auto withoutKey = [](Dictionary archive, const std::string& key) {
        archive.erase(key);
        return archive;
    };
    // An array at 1 holds "x" at 2, with its NSArray class at 3. It is decoded first, so each
    // case's failure comes from its one change.
    const Dictionary good = archiveDictionary({Value("$null"), arrayObject({2}, 3), Value("x"), nsArray});

    // A long chain of arrays, each inside the next.
    Array chain = {Value("$null")};
    const std::uint64_t chainLength = 200;
    // Arrays 1 to 200 each point to the next, "end" sits at 201, and NSArray sits at 202
    // (chainLength + 2). The chain is far deeper than the 64 levels the writer allows.
    for (std::uint64_t i = 1; i <= chainLength; ++i) chain.push_back(arrayObject({i + 1}, chainLength + 2));
    chain.push_back(Value("end"));
    chain.push_back(nsArray);

    // Each array holds the next one twice: 2^40 objects from 45.
    Array explosion = {Value("$null")};
    const std::uint64_t levels = 40;
    // Arrays 1 to 40 each list the next twice, the leaf sits at 41 and NSArray at 42 (levels + 2).
    // Expanding every reference would copy the leaf 2^40 times.
    for (std::uint64_t i = 1; i <= levels; ++i) explosion.push_back(arrayObject({i + 1, i + 1}, levels + 2));
    explosion.push_back(Value("leaf"));
    explosion.push_back(nsArray);

    // Root UID 2 is out of range when there are two objects. UID 0 is the "$null" slot, and it is
    // refused as root, member or class. Self-holding and mutually holding objects are cycles,
    // unlike the shared member accepted in ReadsOtherWritersForms.
    const std::vector<Case> cases = {
        {"root UID out of range", archiveDictionary({Value("$null"), Value("x")}, Value(Uid{2}))},
        {"root UID huge", archiveDictionary({Value("$null"), Value("x")}, Value(Uid{~0ull}))},
        {"root is nil", archiveDictionary({Value("$null"), Value("x")}, Value(Uid{0}))},
        {"root is no UID", archiveDictionary({Value("$null"), Value("x")}, Value(1))},
        {"member UID out of range", archiveDictionary({Value("$null"), arrayObject({9}, 2), nsArray})},
        {"member is nil", archiveDictionary({Value("$null"), arrayObject({0}, 2), nsArray})},
        {"class UID out of range", archiveDictionary({Value("$null"), arrayObject({}, 7)})},
        {"class UID is nil", archiveDictionary({Value("$null"), arrayObject({}, 0)})},
        {"array holds itself", archiveDictionary({Value("$null"), arrayObject({1}, 2), nsArray})},
        {"two arrays hold each other",
         archiveDictionary({Value("$null"), arrayObject({2}, 3), arrayObject({1}, 3), nsArray})},
        {"dictionary holds itself",
         archiveDictionary({Value("$null"), dictionaryObject({2}, {1}, 3), Value("k"), nsDictionary})},
        {"unknown class", archiveDictionary({Value("$null"), arrayObject({}, 2), classDescription("NSURL")})},
        {"class without name",
         archiveDictionary({Value("$null"), arrayObject({}, 2), Value(Dictionary{{"$classes", Value(Array{})}})})},
        {"class is a string", archiveDictionary({Value("$null"), arrayObject({}, 2), Value("NSArray")})},
        {"object without class", archiveDictionary({Value("$null"), Value(Dictionary{{"NS.objects", Value(Array{})}})})},
        {"data object", archiveDictionary({Value("$null"), Value(Data{1, 2, 3})})},
        {"date object", archiveDictionary({Value("$null"), Value(Date{5})})},
        {"bare UID object", archiveDictionary({Value("$null"), Value(Uid{1})})},
        {"bare array object", archiveDictionary({Value("$null"), Value(Array{Value("x")})})},
        {"members not an array",
         archiveDictionary({Value("$null"), Value(Dictionary{{"NS.objects", Value("x")}, {"$class", Value(Uid{2})}}),
                            nsArray})},
        {"member not a UID",
         archiveDictionary({Value("$null"),
                            Value(Dictionary{{"NS.objects", Value(Array{Value(2)})}, {"$class", Value(Uid{2})}}),
                            nsArray})},
        {"keys and objects differ in count",
         archiveDictionary({Value("$null"), dictionaryObject({2, 2}, {2}, 3), Value("k"), nsDictionary})},
        {"dictionary without keys",
         archiveDictionary({Value("$null"), Value(Dictionary{{"NS.objects", Value(Array{})}, {"$class", Value(Uid{2})}}),
                            nsDictionary})},
        {"key not a string",
         archiveDictionary({Value("$null"), dictionaryObject({2}, {2}, 3), Value(5), nsDictionary})},
        {"duplicate key",
         archiveDictionary({Value("$null"), dictionaryObject({2, 2}, {2, 2}, 3), Value("k"), nsDictionary})},
        {"string object without text",
         archiveDictionary({Value("$null"), Value(Dictionary{{"$class", Value(Uid{2})}}), classDescription("NSString")})},
        {"deep nesting", archiveDictionary(chain)},
        {"exponential sharing", archiveDictionary(explosion)},
        {"empty objects", archiveDictionary({})},
        {"objects not an array", withKey(good, "$objects", Value("x"))},
        {"no objects", withoutKey(good, "$objects")},
        {"no top", withoutKey(good, "$top")},
        {"top not a dictionary", withKey(good, "$top", Value(Array{Value(Uid{1})}))},
        {"wrong archiver", withKey(good, "$archiver", Value("NSArchiver"))},
        {"no archiver", withoutKey(good, "$archiver")},
        {"wrong version", withKey(good, "$version", Value(100001))},
        {"version as string", withKey(good, "$version", Value("100000"))},
    };
    std::string error;
    ASSERT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(serialized(good), &error)) << error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The error is cleared for each case, so a non-empty message must come from that case's
        // own failure.
        error.clear();
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(serialized(c.archive), &error));
        EXPECT_FALSE(error.empty());
    }

    // Not an archive at all.
    for (const Data& bytes : {Data{}, Data{'x'}, *PropertyList::serialize(Value(Array{}), PropertyList::Format::Binary)}) {
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(bytes, &error));
    }
}

// Random damage to a valid archive gives a value or nothing, never a crash (ASan and
// UBSan watch the reads).
// Another writer's archive may hold text that ours cannot write back: bytes that are
// not UTF-8. Such an archive is refused like any other it cannot keep: a locked-apps
// list read from it could never be saved again.
TEST(KeyedArchive, RefusesTextItCouldNotWriteBack) {
    const Value nsString = classDescription("NSString");
    const Value nsDictionary = classDescription("NSDictionary");
    // Each holds "@@@@" where the damage goes: as a member, as a key, in a string object.
    const std::vector<std::pair<const char*, Dictionary>> archives = {
        {"member", archiveDictionary({Value("$null"), arrayObject({2}, 3), Value("com.@@@@"), classDescription("NSArray")})},
        {"key", archiveDictionary({Value("$null"), dictionaryObject({2}, {3}, 4), Value("k@@@@"), Value("v"), nsDictionary})},
        {"string object",
         archiveDictionary({Value("$null"), Value(Dictionary{{"NS.string", Value("@@@@x")}, {"$class", Value(Uid{2})}}),
                            nsString})},
    };
    // Each replacement is exactly four bytes, the length of "@@@@". The stored string length and
    // the plist's offsets still match, so only the text's encoding changes.
    const std::vector<std::pair<const char*, std::string>> damages = {
        {"a byte that starts nothing", "a\xff" "bc"},
        {"a sequence cut short", "abc\xc3"},
        {"a UTF-16 surrogate", "\xed\xa0\x80" "d"},
    };
    for (const auto& [where, archive] : archives) {
        const Data good = serialized(archive);
        std::string error;
        ASSERT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(good, &error)) << where << ": " << error;
        // The end is one short so that the terminating NUL of the literal is not part of the
        // search.
        const auto at = std::search(good.begin(), good.end(), std::begin("@@@@"), std::end("@@@@") - 1);
        ASSERT_NE(at, good.end());
        for (const auto& [what, bytes] : damages) {
            SCOPED_TRACE(std::string(where) + ", " + what);
            Data damaged = good;
            std::copy(bytes.begin(), bytes.end(), damaged.begin() + (at - good.begin()));
            // This check confirms the property-list layer still reads the damaged bytes, so the
            // refusal below must come from the unarchiver.
            if (!PropertyList::parse(damaged)) {
                ADD_FAILURE() << "the property list itself does not read";
                continue;
            }
            error.clear();
            EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(damaged, &error));
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(KeyedArchive, RandomDamageNeverCrashes) {
    std::vector<std::string> apps;
    for (int i = 0; i < 40; ++i) apps.push_back("com.example.app" + std::to_string(i));
    Value root(Dictionary{{"apps", stringArrayValue(apps)},
                          {"version", Value(2)},
                          {"nested", Value(Array{Value(Dictionary{{"r", Value(1.5)}, {"b", Value(true)}})})}});
    auto valid = KeyedArchiver::archivedDataWithRootObject(root);
    ASSERT_TRUE(valid);

    // A fixed seed makes the same damage happen on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        Data damaged = *valid;
        // Each round makes one to four changes. Half of them flip one bit, and the rest write a
        // random byte.
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            const std::size_t offset = random() % damaged.size();
            if (random() % 2) {
                damaged[offset] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            } else {
                damaged[offset] = static_cast<std::uint8_t>(random());
            }
        }
        // Every tenth round is also cut to a random length below its size, which can be zero.
        if (round % 10 == 0) damaged.resize(random() % damaged.size());
        std::string error;
        if (KeyedUnarchiver::unarchiveObjectWithData(damaged, &error)) ++decoded;
    }
    // Some flips land in string bytes and still decode; most do not.
    EXPECT_GT(decoded, 0);
    // At least one decode and fewer than all of them show that the damage reaches both the
    // accepted and the refused paths.
    EXPECT_LT(decoded, 3000);
}

}  // namespace

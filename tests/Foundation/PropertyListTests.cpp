// Property lists: XML and binary round trips of every type, and bytes from outside.

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/HandMadeBinaryList.h"
#include "Foundation/LogCapture.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/TestSupport.h"

namespace {

using Foundation::Array;
using Foundation::Data;
using Foundation::Date;
using Foundation::Dictionary;
using Foundation::Uid;
using Foundation::Value;
namespace PropertyList = Foundation::PropertyList;
using Format = PropertyList::Format;

constexpr double k2001 = 978307200.0;

Value everyType(bool fractionalDates) {
    Dictionary nested{{"empty array", Value(Array{})}, {"empty dict", Value(Dictionary{})}};
    Array integers;
    for (long long i : {0LL, 1LL, -1LL, -5LL, 127LL, 128LL, 255LL, 256LL, 65535LL, 65536LL, 4294967295LL,
                        4294967296LL, -4294967296LL, std::numeric_limits<long long>::max(),
                        std::numeric_limits<long long>::min()})
        integers.emplace_back(i);
    Array dates{Value(Date{1'800'000'000.0}), Value(Date{0.0}), Value(Date{k2001}), Value(Date{k2001 - 86400.0})};
    if (fractionalDates) {
        // Fractions on both sides of 2001-01-01 and within its last second.
        for (double d : {1'800'000'000.25, k2001 - 1.5, k2001 - 0.5, k2001 + 0.5, -1.0e9 + 0.75})
            dates.emplace_back(Date{d});
    }
    Dictionary dict{
        {"yes", Value(true)},
        {"no", Value(false)},
        {"integers", Value(integers)},
        {"reals", Value(Array{Value(1.5), Value(-0.25), Value(0.0), Value(1e300)})},
        {"string", Value("a <b> & \"c\" 'd' ]]>")},
        {"unicode", Value("中文 español 😀")},
        {"empty string", Value("")},
        {"data", Value(Data{0, 1, 2, 0xFF, 0, 0x80})},
        {"empty data", Value(Data{})},
        {"dates", Value(dates)},
        {"uids", Value(Array{Value(Uid{0}), Value(Uid{1}), Value(Uid{300}), Value(Uid{70000})})},
        {"nested", Value(nested)},
        {"deep", Value(Array{Value(Array{Value(Dictionary{{"k", Value(Array{Value(1)})}})})})},
    };
    return Value(dict);
}

class PropertyListRoundTrip : public ::testing::TestWithParam<Format> {};

TEST_P(PropertyListRoundTrip, KeepsEveryType) {
    // XML dates carry whole seconds only.
    const Value original = everyType(GetParam() == Format::Binary);
    auto bytes = PropertyList::serialize(original, GetParam());
    ASSERT_TRUE(bytes);
    std::string error;
    auto parsed = PropertyList::parse(*bytes, &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(*parsed, original) << parsed->description();
}

TEST(PropertyList, BinaryDatesKeepMicroseconds) {
    for (double d : {1'800'000'000.000001, 1'800'000'000.999999, k2001 - 0.000001, k2001 - 2.123456}) {
        auto bytes = PropertyList::serialize(Value(Date{d}), Format::Binary);
        ASSERT_TRUE(bytes);
        auto parsed = PropertyList::parse(*bytes);
        ASSERT_TRUE(parsed && parsed->dateValue());
        EXPECT_NEAR(parsed->dateValue()->timeIntervalSince1970, d, 1e-6) << std::to_string(d);
    }
}

TEST_P(PropertyListRoundTrip, KeepsRootsOtherThanDictionaries) {
    for (const Value& root : {Value(Array{Value("x"), Value(-7)}), Value("just text"), Value(-42), Value(2.5),
                              Value(true), Value(Date{1'700'000'000.0}), Value(Data{9, 8})}) {
        auto bytes = PropertyList::serialize(root, GetParam());
        ASSERT_TRUE(bytes) << root.description();
        auto parsed = PropertyList::parse(*bytes);
        ASSERT_TRUE(parsed) << root.description();
        EXPECT_EQ(*parsed, root);
    }
}

TEST_P(PropertyListRoundTrip, RefusesWhatAPropertyListCannotHold) {
    EXPECT_FALSE(PropertyList::serialize(Value(), GetParam()));
    EXPECT_FALSE(PropertyList::serialize(Value(Dictionary{{"a", Value(Array{Value(1), Value()})}}), GetParam()));
    // Dates are stored as 32-bit seconds from 2001.
    EXPECT_FALSE(PropertyList::serialize(Value(Date{1.0e11}), GetParam()));
    EXPECT_FALSE(PropertyList::serialize(Value(Date{std::numeric_limits<double>::quiet_NaN()}), GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Formats, PropertyListRoundTrip, ::testing::Values(Format::Xml, Format::Binary),
                         [](const auto& info) { return info.param == Format::Xml ? "Xml" : "Binary"; });

TEST(PropertyList, ReadsFormatsFromTheBytes) {
    auto xml = PropertyList::serialize(Value(Dictionary{{"k", Value(1)}}), Format::Xml);
    auto bin = PropertyList::serialize(Value(Dictionary{{"k", Value(1)}}), Format::Binary);
    ASSERT_TRUE(xml && bin);
    EXPECT_EQ(std::string(xml->begin(), xml->begin() + 5), "<?xml");
    EXPECT_EQ(std::string(bin->begin(), bin->begin() + 8), "bplist00");
}

TEST(PropertyList, ReadsAnXmlArchiveReferenceAsUid) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>root</key><dict><key>CF$UID</key><integer>3</integer></dict>"
        "<key>other</key><dict><key>CF$UID</key><string>3</string></dict>"
        "</dict></plist>";
    auto parsed = PropertyList::parse(xml);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(parsed->find("root"));
    EXPECT_EQ(*parsed->find("root"), Value(Uid{3}));
    // Only an integer makes a reference.
    EXPECT_TRUE(parsed->find("other")->isDictionary());
}

// ---- Bytes from outside ----------------------------------------------------------------

using handmade::arrayObject;
using handmade::binaryWithObjects;
using handmade::bytesOf;

TEST(PropertyListHostile, HandMadeBinaryIsReadLikeLibraryOutput) {
    // The builder below is trusted by the hostile cases: a well-formed one must parse.
    auto parsed = PropertyList::parse(binaryWithObjects({arrayObject({1, 1}), Data{0x10, 0x07}}));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, Value(Array{Value(7), Value(7)}));
}

TEST(PropertyListHostile, EveryTruncationOfABinaryListFails) {
    auto bytes = PropertyList::serialize(everyType(true), Format::Binary);
    ASSERT_TRUE(bytes);
    for (std::size_t length = 0; length < bytes->size(); ++length) {
        Data prefix(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(length));
        std::string error;
        EXPECT_FALSE(PropertyList::parse(prefix, &error)) << "length " << length;
        EXPECT_FALSE(error.empty());
    }
}

TEST(PropertyListHostile, TruncatedXmlNeverCrashes) {
    auto bytes = PropertyList::serialize(everyType(false), Format::Xml);
    ASSERT_TRUE(bytes);
    for (std::size_t length = 0; length < bytes->size(); length += 7) {
        Data prefix(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(length));
        (void)PropertyList::parse(prefix);
    }
    // Cut before the root closes: nothing usable.
    Data cut(bytes->begin(), bytes->end() - 20);
    EXPECT_FALSE(PropertyList::parse(cut));
}

TEST(PropertyListHostile, GarbageGivesNothing) {
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round) {
        Data garbage(static_cast<std::size_t>(random() % 300));
        for (auto& b : garbage) b = static_cast<std::uint8_t>(random());
        if (round % 2 == 0) {
            const Data magic = bytesOf("bplist00");
            garbage.insert(garbage.begin(), magic.begin(), magic.end());
        }
        EXPECT_FALSE(PropertyList::parse(garbage)) << "round " << round;
    }
    for (const char* text : {"", "<", "<?xml", "<plist>", "bplist00",
                             "{ a = b; }", "\x00\x01\x02"})
        EXPECT_FALSE(PropertyList::parse(std::string_view(text))) << text;
}

TEST(PropertyListHostile, MutatedBinaryNeverCrashes) {
    auto bytes = PropertyList::serialize(everyType(true), Format::Binary);
    ASSERT_TRUE(bytes);
    std::mt19937 random(99);
    for (int round = 0; round < 1500; ++round) {
        Data mutated = *bytes;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) mutated[random() % mutated.size()] = static_cast<std::uint8_t>(random());
        (void)PropertyList::parse(mutated);
    }
}

TEST(PropertyListHostile, RefusesCyclesDeepNestingAndExplosiveSharing) {
    // An array holding itself.
    EXPECT_FALSE(PropertyList::parse(binaryWithObjects({arrayObject({0})})));
    // Two arrays holding each other.
    EXPECT_FALSE(PropertyList::parse(binaryWithObjects({arrayObject({1}), arrayObject({0})})));
    // A chain of 100000 nested arrays (enough to exhaust a parser's stack).
    {
        std::vector<Data> chain;
        const std::uint32_t n = 100000;
        for (std::uint32_t i = 0; i < n; ++i) chain.push_back(arrayObject({i + 1}));
        chain.push_back(Data{0xA0});
        std::string error;
        EXPECT_FALSE(PropertyList::parse(binaryWithObjects(chain), &error));
        EXPECT_NE(error.find("deep"), std::string::npos) << error;
    }
    // 64 levels of arrays each holding the next one twice: 2^64 objects once expanded.
    {
        std::vector<Data> ladder;
        for (std::uint32_t i = 0; i < 64; ++i) ladder.push_back(arrayObject({i + 1, i + 1}));
        ladder.push_back(Data{0x10, 0x01});
        std::string error;
        EXPECT_FALSE(PropertyList::parse(binaryWithObjects(ladder), &error));
        EXPECT_NE(error.find("too many"), std::string::npos) << error;
    }
    // A reference past the last object, and a top object past the end.
    EXPECT_FALSE(PropertyList::parse(binaryWithObjects({arrayObject({5})})));
    EXPECT_FALSE(PropertyList::parse(binaryWithObjects({Data{0x09}}, 3)));
    // Deeply nested XML.
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 100000; ++i) xml += "<array>";
    for (int i = 0; i < 100000; ++i) xml += "</array>";
    xml += "</plist>";
    EXPECT_FALSE(PropertyList::parse(xml));
}

TEST(PropertyListHostile, ModerateNestingAndManyEmptyContainersAreFine) {
    Value deep(1);
    for (int i = 0; i < 100; ++i) deep = Value(Array{deep});
    // Written as "<array/>" and "<dict/>" in XML: siblings, not nesting.
    Array wide;
    for (int i = 0; i < 2000; ++i) wide.push_back(i % 2 ? Value(Array{}) : Value(Dictionary{}));
    for (const Value& v : {deep, Value(wide)}) {
        for (Format format : {Format::Xml, Format::Binary}) {
            auto bytes = PropertyList::serialize(v, format);
            ASSERT_TRUE(bytes);
            auto parsed = PropertyList::parse(*bytes);
            ASSERT_TRUE(parsed);
            EXPECT_EQ(*parsed, v);
        }
    }
}

TEST(PropertyListHostile, UnclosedTagsAreRefusedQuickly) {
    std::string text = "<plist>";
    for (int i = 0; i < 100000; ++i) text += "<array</array";
    EXPECT_FALSE(PropertyList::parse(text));
}

// ---- What readers expand -------------------------------------------------------------

std::string xmlOf(const std::string& body) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>";
}

// Small inputs that stand for far more once their shared references are expanded are
// refused by what they would cost, before libplist builds a single node.
TEST(PropertyListHostile, RefusesWhatExpandsPastTheLimits) {
    const std::string kilobyte(1024, 'x');
    const std::vector<std::uint32_t> twentyThousand(20'000, 1);  // references to object 1
    PropertyList::Limits smallInput;
    smallInput.maxInputBytes = 64;
    PropertyList::Limits fewObjects;
    fewObjects.maxObjects = 1000;
    std::string manyElements;
    for (int i = 0; i < 1001; ++i) manyElements += "<true/>";
    struct Case {
        const char* name;
        Data bytes;
        PropertyList::Limits limits;
        const char* error;
    };
    const std::vector<Case> cases{
        {"a 1 KB string referenced 20,000 times",
         binaryWithObjects({arrayObject(twentyThousand), handmade::stringObject(kilobyte)}), {}, "too many bytes"},
        {"1 KB of data referenced 20,000 times",
         binaryWithObjects({arrayObject(twentyThousand), handmade::dataObject(1024, 7)}), {}, "too many bytes"},
        {"a scalar referenced past a caller's object limit",
         binaryWithObjects({arrayObject(std::vector<std::uint32_t>(1000, 1)), handmade::kTrue}), fewObjects,
         "too many objects"},
        {"XML elements past a caller's object limit", bytesOf(xmlOf("<array>" + manyElements + "</array>")),
         fewObjects, "too many objects"},
        {"input past a caller's size limit", bytesOf(xmlOf("<string>" + std::string(64, 'y') + "</string>")),
         smallInput, "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::string error;
        EXPECT_FALSE(PropertyList::parse(c.bytes, &error, c.limits));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_TRUE(log.containsAll({"Refusing a property list", c.error}));
    }

    // Within the limits the same shapes are read in full: 1 MB from a 5 KB list.
    auto shared = PropertyList::parse(
        binaryWithObjects({arrayObject(std::vector<std::uint32_t>(1000, 1)), handmade::stringObject(kilobyte)}));
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->arrayValue()->size(), 1000u);
    EXPECT_EQ(shared->arrayValue()->back(), Value(kilobyte));
    EXPECT_TRUE(PropertyList::parse(bytesOf(xmlOf("<array>" + manyElements + "</array>"))));
}

// Keyed archive parts, as the archiver writes them.
const Value kArrayClass(Dictionary{{"$classname", Value("NSArray")},
                                   {"$classes", Value(Array{Value("NSArray"), Value("NSObject")})}});

// An archive whose root array references object 2 (`shared`) `references` times.
Data archiveSharing(const Value& shared, std::size_t references) {
    const Value array(Dictionary{{"NS.objects", Value(Array(references, Value(Uid{2})))}, {"$class", Value(Uid{3})}});
    const Value archive(Dictionary{{"$archiver", Value("NSKeyedArchiver")},
                                   {"$version", Value(100000)},
                                   {"$top", Value(Dictionary{{"root", Value(Uid{1})}})},
                                   {"$objects", Value(Array{Value("$null"), array, shared, kArrayClass})}});
    return *PropertyList::serialize(archive, Format::Binary);
}

// libplist 2.2 finds an array's n-th item by walking the array from its start: read
// that way these lists take minutes; read in one walk, milliseconds (the test
// program's timeout is the guard, not a stopwatch).
TEST(PropertyList, ReadsLargeArraysAndArchivesInOneWalk) {
    constexpr std::size_t kCount = 100'000;
    auto parsed = PropertyList::parse(
        binaryWithObjects({arrayObject(std::vector<std::uint32_t>(kCount, 1)), Data{0x10, 0x07}}));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, Value(Array(kCount, Value(7))));

    std::string error;
    auto unarchived = Foundation::KeyedUnarchiver::unarchiveObjectWithData(
        archiveSharing(Value("com.example.app"), kCount), &error);
    ASSERT_TRUE(unarchived) << error;
    EXPECT_EQ(*unarchived, Value(Array(kCount, Value("com.example.app"))));
}

// A keyed archive shares its strings by reference: the unarchiver counts each copy.
TEST(PropertyListHostile, KeyedArchiveSharingOneStringPastTheByteLimitIsRefused) {
    const Value sixtyFourKilobytes(std::string(64 * 1024, 'z'));
    std::string error;
    // 300 copies: 19 MB from a 66 KB archive.
    EXPECT_FALSE(Foundation::KeyedUnarchiver::unarchiveObjectWithData(archiveSharing(sixtyFourKilobytes, 300), &error));
    EXPECT_NE(error.find("too many bytes"), std::string::npos) << error;
    auto fine = Foundation::KeyedUnarchiver::unarchiveObjectWithData(archiveSharing(sixtyFourKilobytes, 100), &error);
    ASSERT_TRUE(fine) << error;
    EXPECT_EQ(fine->arrayValue()->size(), 100u);
    // Nor does the archiver write such an archive (it would store the string once).
    EXPECT_FALSE(Foundation::KeyedArchiver::archivedDataWithRootObject(Value(Array(300, sixtyFourKilobytes))));
    EXPECT_TRUE(Foundation::KeyedArchiver::archivedDataWithRootObject(Value(Array(100, sixtyFourKilobytes))));
}

// libplist writes text that is not UTF-8 as something else (a bad byte silently cuts
// a key short), and aborts on a NUL character: such text is never written.
TEST(PropertyList, RefusesToWriteTextItsReaderWouldNotGetBack) {
    using namespace std::string_literals;
    const std::vector<std::string> badTexts{
        "ab\xff" "cd",          // a byte that starts nothing
        "caf\xc3",              // a sequence cut short
        "\xc0\x80",             // an overlong form
        "\xe0\x80\x80",         // overlong forms of three bytes (U+0000, U+07FF) ...
        "\xe0\x9f\xbf",
        "\xf0\x80\x80\x80",     // ... and of four (U+0000, U+FFFF)
        "\xf0\x8f\xbf\xbf",
        "\xed\xa0\x80",         // a UTF-16 surrogate
        "\xf4\x90\x80\x80",     // past U+10FFFF
        "a\0b"s,                // a NUL character
    };
    for (const auto& bad : badTexts) {
        for (const Value& value : {Value(bad), Value(Dictionary{{bad, Value(1)}}),
                                   Value(Dictionary{{"k", Value(Array{Value("ok"), Value(bad)})}})}) {
            SCOPED_TRACE(value.description());
            std::string reason;
            EXPECT_FALSE(PropertyList::isSerializable(value, &reason));
            EXPECT_FALSE(reason.empty());
            EXPECT_FALSE(PropertyList::serialize(value, Format::Binary));
            EXPECT_FALSE(PropertyList::serialize(value, Format::Xml));
        }
    }
    // Text of every width is written and read back as it was, the shortest three- and
    // four-byte characters too (U+0800, U+10000).
    const Value good(Dictionary{{"clé ✓ 😀", Value("é中😀\x7f")}, {"", Value("")},
                                {"\xe0\xa0\x80", Value("\xf0\x90\x80\x80")}});
    EXPECT_TRUE(PropertyList::isSerializable(good));
    auto bytes = PropertyList::serialize(good, Format::Binary);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(PropertyList::parse(*bytes), good);
}

// ---- Files ---------------------------------------------------------------------------

class PropertyListFiles : public zvtest::DeviceRootTest {};

TEST_F(PropertyListFiles, WritesAndReadsFilesWithTheirMode) {
    const std::string path = root + "/x.plist";
    std::string error;
    EXPECT_FALSE(PropertyList::readFile(path, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(PropertyList::writeFile(path, everyType(false), Format::Xml, 0600));
    auto read = PropertyList::readFile(path, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, everyType(false));
    EXPECT_FALSE(PropertyList::writeFile(path, Value(), Format::Binary));
    EXPECT_TRUE(PropertyList::readFile(path));  // the failed write left the file alone
}

}  // namespace

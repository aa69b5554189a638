/*
 * Tests NWAuthCodeController, which makes a six-digit code, keeps only its digest and birth time,
 * saves them to a property-list file and checks typed codes against the digest. The RecoveryTest
 * fixture provides a fake clock, a chosen random draw through useDraw, and a file root with
 * helpers for the code file. The usual order is generateAuthCode, then storeAuthCode to write the
 * file, then loadAuthCode in another controller and validateAuthCode. dropAuthCode clears both
 * memory and file. Expiry is reported apart from matching, so validateAuthCode still accepts an
 * expired code.
 */
#include <sys/stat.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProductCommon/NWLock/NWAuthCodeController.h"
#include "ProductCommon/NWUtil.h"
#include "Recovery/RecoveryTestSupport.h"

namespace {

using namespace recoverytest;

class AuthCodeControllerTest : public RecoveryTest {};

// Returns 0 when stat fails, which matches no expected mode. The mask keeps the permission,
// setuid, setgid and sticky bits and drops the file type.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST_F(AuthCodeControllerTest, CodeIsTheDrawModuloAMillionWrittenAsSixDigits) {
    struct Case {
        std::uint32_t draw;
        const char* code;
    };
    // The code is the draw modulo 1,000,000, padded to six digits. For example, 1,000,042 gives
    // 000042, and 4,294,967,295, the largest 32-bit draw, gives 967295.
    const std::vector<Case> cases = {
        {0, "000000"},         {7, "000007"},         {42, "000042"},        {99'999, "099999"},
        {100'000, "100000"},   {999'999, "999999"},   {1'000'000, "000000"}, {1'000'042, "000042"},
        {4'294'967'295u, "967295"},
    };
    clock->advance(0.25);   // the birth time keeps its fractions
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draw);
        useDraw(c.draw);
        NWAuthCodeController store;
        EXPECT_EQ(store.generateAuthCode(), c.code);
        // The digest is that of the six characters written twice, leading zeros included.
        EXPECT_EQ(store.authCodeSha1(), NWUtil::sha1WithString(std::string(c.code) + c.code));
        // The birth time is the fake clock's reading, quarter second included.
        EXPECT_DOUBLE_EQ(store.authCodeBirthTime(), clock->now());
        EXPECT_TRUE(store.validateAuthCode(c.code));
    }
    // A draw below 100,000: only the six characters reset, not the number without zeros.
    useDraw(42);
    NWAuthCodeController store;
    store.generateAuthCode();
    // Validation compares the full six characters, so a code with leading zeros dropped fails.
    EXPECT_FALSE(store.validateAuthCode("42"));
    EXPECT_FALSE(store.validateAuthCode("0042"));
}

// No useDraw here, so the controller draws for real. Forty codes must be six digits each, with
// more than 30 distinct.
TEST_F(AuthCodeControllerTest, SecureSourceGivesVaryingSixDigitCodes) {
    NWAuthCodeController store;
    std::set<std::string> codes;
    for (int i = 0; i < 40; ++i) {
        const std::string code = store.generateAuthCode();
        ASSERT_EQ(code.size(), 6u) << code;
        for (char c : code) ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << code;
        codes.insert(code);
    }
    EXPECT_GT(codes.size(), 30u);
}

TEST_F(AuthCodeControllerTest, FileHoldsOnlyTheDigestAndBirthTime) {
    useDraw(314'159);
    NWAuthCodeController store;
    EXPECT_FALSE(store.hasAuthCode());
    const std::string code = store.generateAuthCode();
    EXPECT_FALSE(codeFileExists()) << "making a code does not touch the file";

    ASSERT_TRUE(store.storeAuthCode());
    EXPECT_EQ(codeFilePath(), root + "/var/mobile/tmp/com.halvendor.Zenvarin.AuthCode.plist");
    // The directory is private to the owner, and the file is readable and writable only by the
    // owner.
    EXPECT_EQ(modeOf(root + "/var/mobile/tmp"), 0700u);
    EXPECT_EQ(modeOf(codeFilePath()), 0600u);
    // Searches the raw file bytes, so the plain code cannot appear in any key or value.
    EXPECT_EQ(readCodeFileBytes().find(code), std::string::npos) << "the plain code is never stored";

    const auto contents = Foundation::PropertyList::readFile(codeFilePath());
    ASSERT_TRUE(contents && contents->isDictionary());
    const auto& dict = *contents->dictionaryValue();
    // Exactly two keys, so nothing beyond the digest and birth time is written.
    EXPECT_EQ(dict.size(), 2u);
    ASSERT_TRUE(dict.count("authCode") && dict.at("authCode").isString());
    // The stored value is advSha1WithString of the code, which the digest test shows equals the
    // SHA-1 of the code written twice, the same as authCodeSha1.
    EXPECT_EQ(*dict.at("authCode").stringValue(), NWUtil::advSha1WithString(code));
    ASSERT_TRUE(dict.count("birthTime") && dict.at("birthTime").isReal());
    // The birth time is written as a real, so its fraction survives.
    EXPECT_DOUBLE_EQ(*dict.at("birthTime").numberAsDouble(), clock->now());

    // Another screen's store starts from the file and accepts the mailed code.
    NWAuthCodeController other;
    // Loads from the same file path the first store wrote.
    other.loadAuthCode();
    EXPECT_EQ(other.authCodeSha1(), store.authCodeSha1());
    EXPECT_DOUBLE_EQ(other.authCodeBirthTime(), store.authCodeBirthTime());
    EXPECT_TRUE(other.hasAvailableAuthCode());
    EXPECT_TRUE(other.validateAuthCode(code));
}

TEST_F(AuthCodeControllerTest, LoadTable) {
    // The static digestForAuthCode gives the digest for a known code without generating one.
    const std::string digest = NWAuthCodeController::digestForAuthCode("123456");
    const double now = clock->now();
    struct Case {
        const char* name;
        std::optional<Value> file;   // nothing: no file; a string value: raw bytes
        bool raw;
        std::optional<std::string> sha1;
        double birthTime;
    };
    // The preset values show whether loading touched the store.
    const std::optional<std::string> kept = std::string("kept");
    const std::vector<Case> cases = {
        {"no file leaves the store as it was", std::nullopt, false, kept, 7.0},
        {"no property list leaves it", Value("not a property list"), true, kept, 7.0},
        {"an array leaves it", Value(Foundation::Array{Value(digest)}), false, kept, 7.0},
        {"complete", Value(Dictionary{{"authCode", Value(digest)}, {"birthTime", Value(now)}}), false, digest, now},
        {"whole-number birth time",
         Value(Dictionary{{"authCode", Value(digest)}, {"birthTime", Value(1'800'000'000)}}), false, digest,
         1'800'000'000.0},
        {"no birth time holds an expired code", Value(Dictionary{{"authCode", Value(digest)}}), false, digest, 0},
        {"birth time of the wrong type", Value(Dictionary{{"authCode", Value(digest)}, {"birthTime", Value("now")}}),
         false, digest, 0},
        {"no digest", Value(Dictionary{{"birthTime", Value(now)}}), false, std::nullopt, now},
        {"digest of the wrong type", Value(Dictionary{{"authCode", Value(42)}, {"birthTime", Value(now)}}), false,
         std::nullopt, now},
        {"empty dictionary", Value(Dictionary{}), false, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(codeFilePath());
        // The raw branch writes the text itself, so the file is not a property list.
        if (c.file && c.raw) {
            std::ofstream(codeFilePath()) << *c.file->stringValue();
        } else if (c.file) {
            ASSERT_TRUE(Foundation::PropertyList::writeFile(codeFilePath(), *c.file));
        }
        NWAuthCodeController store;
        store.setAuthCodeSha1(kept);
        store.setAuthCodeBirthTime(7.0);
        store.loadAuthCode();
        // A missing file, unreadable bytes or a non-dictionary root leave the preset alone. Any
        // dictionary replaces both fields: a missing or wrong-typed authCode becomes nullopt, a
        // missing or wrong-typed birthTime becomes 0, and an integer birth time is read as a
        // double.
        EXPECT_EQ(store.authCodeSha1(), c.sha1);
        EXPECT_DOUBLE_EQ(store.authCodeBirthTime(), c.birthTime);
    }
}

// A code lives 1200 seconds: at exactly 1200 it still counts, a moment later it is
// expired. The digest test itself ignores the age.
TEST_F(AuthCodeControllerTest, LifeOf1200SecondsAtTheBoundary) {
    useDraw(271'828);
    NWAuthCodeController store;
    const std::string code = store.generateAuthCode();
    const double birth = store.authCodeBirthTime();
    struct Case {
        double age;
        bool expired;
    };
    for (const Case& c : std::vector<Case>{{0, false}, {600, false}, {1199.999, false}, {1200, false},
                                           {1200.001, true}, {1201, true}, {86400, true}}) {
        SCOPED_TRACE(c.age);
        // The clock is set relative to the birth time, so each row's age is exact.
        clock->set(birth + c.age);
        EXPECT_EQ(store.isAuthCodeExpired(), c.expired);
        // An available code is one that exists and has not expired.
        EXPECT_EQ(store.hasAvailableAuthCode(), !c.expired);
        EXPECT_TRUE(store.hasAuthCode());
        // Validation ignores age, so the code matches even at a day old.
        EXPECT_TRUE(store.validateAuthCode(code));
    }
}

TEST_F(AuthCodeControllerTest, OnlyTheExactCodeMatches) {
    useDraw(4'321);
    NWAuthCodeController store;
    const std::string code = store.generateAuthCode();
    ASSERT_EQ(code, "004321");
    // The list includes the code's own digests, so a stored digest typed in as a code does not
    // match.
    for (const std::string& wrong : std::vector<std::string>{"004322", "4321", "004321 ", " 004321", "004321\n", "004321004321", "", "00432", "0043210",
          NWUtil::advSha1WithString(code), NWUtil::sha1WithString(code)}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(store.validateAuthCode(wrong));
    }
    EXPECT_TRUE(store.validateAuthCode(code)) << "wrong attempts do not spend the code";

    // A second code replaces the first.
    useDraw(8'765);
    const std::string second = store.generateAuthCode();
    // Generating again replaces the digest, so the first code no longer matches.
    EXPECT_FALSE(store.validateAuthCode(code));
    EXPECT_TRUE(store.validateAuthCode(second));

    // Without a code nothing matches, not even the empty text.
    NWAuthCodeController empty;
    EXPECT_FALSE(empty.validateAuthCode(""));
    // An empty digest counts as no code.
    empty.setAuthCodeSha1(std::string());
    EXPECT_FALSE(empty.hasAuthCode());
    EXPECT_FALSE(empty.validateAuthCode(""));
}

TEST_F(AuthCodeControllerTest, DropForgetsTheCodeAndDeletesTheFile) {
    NWAuthCodeController store;
    const std::string code = store.generateAuthCode();
    ASSERT_TRUE(store.storeAuthCode());
    EXPECT_TRUE(store.dropAuthCode());
    EXPECT_FALSE(codeFileExists());
    EXPECT_FALSE(store.hasAuthCode());
    EXPECT_EQ(store.authCodeSha1(), std::nullopt);
    // Dropping resets the birth time to 0.
    EXPECT_EQ(store.authCodeBirthTime(), 0);
    EXPECT_FALSE(store.validateAuthCode(code));
    // With no code, the store reports itself expired.
    EXPECT_TRUE(store.isAuthCodeExpired());

    // Without a file the removal fails and says so; memory is cleared all the same.
    LogCapture log;
    store.generateAuthCode();
    // The first drop already deleted the file, and this code was never stored, so the removal
    // fails.
    EXPECT_FALSE(store.dropAuthCode());
    EXPECT_FALSE(store.hasAuthCode());
    // The failure is logged under this message prefix.
    EXPECT_TRUE(log.contains("Remove AuthCode file failed, "));
}

}  // namespace

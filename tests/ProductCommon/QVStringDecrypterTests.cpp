/*
 * Checks QVStringDecrypter against the enciphered literals in QVScrambledLiterals. Each literal
 * must decode to its expected text, and encryptString must reproduce the stored bytes exactly, so
 * the two functions are inverses. Further tests fix the length rule: at most 99 characters, with a
 * null pointer allowed only for length zero. They also check that printable ASCII is substituted
 * within printable ASCII, that other bytes pass through, and that each thread gets its own result.
 * A disabled test prints a new literal in C++ source form for text given in an environment
 * variable.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ProductCommon/QVScrambledLiterals.h"
#include "ProductCommon/QVStringDecrypter.h"

namespace {

namespace L = QVScrambledLiterals;

// The length comes from the stored constant, because the decoder is given an explicit byte count.
struct LiteralCase {
    const char* enciphered;
    std::size_t length;
    const char* plain;
};

const LiteralCase kLiterals[] = {
    {L::kTouchIdLibraryPath, L::kTouchIdLibraryPathLength,
     "/System/Library/PrivateFrameworks/BiometricKit.framework/BiometricKit"},
    {L::kTouchIdManagerClassName, L::kTouchIdManagerClassNameLength, "BiometricKit"},
    {L::kSpringBoardClassName, L::kSpringBoardClassNameLength, "SpringBoard"},
    {L::kSBApplicationClassName, L::kSBApplicationClassNameLength, "SBApplication"},
    {L::kSBApplicationIconClassName, L::kSBApplicationIconClassNameLength, "SBApplicationIcon"},
    {L::kSBUIControllerClassName, L::kSBUIControllerClassNameLength, "SBUIController"},
    {L::kSBWorkspaceClassName, L::kSBWorkspaceClassNameLength, "SBWorkspace"},
    {L::kSBAppSliderControllerClassName, L::kSBAppSliderControllerClassNameLength, "SBAppSliderController"},
    {L::kSBAppSwitcherControllerClassName, L::kSBAppSwitcherControllerClassNameLength,
     "SBAppSwitcherController"},
};

TEST(QVStringDecrypter, EveryStoredLiteralDecryptsToItsPlainText) {
    for (const auto& literal : kLiterals) {
        SCOPED_TRACE(literal.plain);
        auto plain = QVStringDecrypter::decryptString(literal.enciphered, literal.length);
        ASSERT_TRUE(plain.has_value());
        EXPECT_EQ(*plain, literal.plain);
        // Rejects a literal that was stored as its own plain text.
        EXPECT_NE(std::string(literal.enciphered, literal.length), literal.plain);
        EXPECT_EQ(QVStringDecrypter::encryptString(literal.plain), std::string(literal.enciphered, literal.length));
    }
    EXPECT_EQ(L::kTouchIdLibraryPathLength, 69u);
    EXPECT_EQ(L::kTouchIdManagerClassNameLength, 12u);
}

TEST(QVStringDecrypter, LengthLimits) {
    // Zero length gives an empty string, not nullopt, even with a null pointer; a null pointer is
    // refused only when bytes are asked for.
    EXPECT_EQ(QVStringDecrypter::decryptString("", 0), std::string());
    EXPECT_EQ(QVStringDecrypter::decryptString(nullptr, 0), std::string());

    std::string plain99;
    // i % 95 walks 0x20 to 0x7E and wraps, so 99 characters cover all of printable ASCII and then
    // repeat the first four.
    for (int i = 0; i < 99; ++i) plain99 += static_cast<char>(0x20 + i % 95);
    // The three extra bytes let the 100-byte call stay inside the buffer, so its refusal comes
    // from the length limit alone.
    std::string enciphered = QVStringDecrypter::encryptString(plain99) + "XYZ";
    EXPECT_EQ(QVStringDecrypter::decryptString(enciphered.data(), 99), plain99);
    EXPECT_EQ(QVStringDecrypter::decryptString(enciphered.data(), 100), std::nullopt);
    EXPECT_EQ(QVStringDecrypter::decryptString(nullptr, 5), std::nullopt);
}

TEST(QVStringDecrypter, SubstitutesEveryPrintableCharacterAndPassesOtherBytes) {
    std::string printable;
    for (int c = 0x20; c <= 0x7E; ++c) printable += static_cast<char>(c);
    std::string enciphered = QVStringDecrypter::encryptString(printable);
    ASSERT_EQ(enciphered.size(), printable.size());
    for (std::size_t i = 0; i < printable.size(); ++i) {
        // Every printable character must change and must stay printable, so an enciphered literal
        // is still printable text.
        EXPECT_NE(enciphered[i], printable[i]) << "character " << printable[i] << " is not substituted";
        EXPECT_GE(static_cast<unsigned char>(enciphered[i]), 0x20);
        EXPECT_LE(static_cast<unsigned char>(enciphered[i]), 0x7E);
    }
    EXPECT_EQ(QVStringDecrypter::decryptString(enciphered.data(), enciphered.size()), printable);

    // Only the length counts: embedded NULs, line breaks and UTF-8 bytes pass through.
    const std::string other("a\0b\n\t\xe4\xbd\xa0\x7f", 9);
    std::string otherEnciphered = QVStringDecrypter::encryptString(other);
    // Bytes 0 to 2 are 'a', NUL and 'b'; from byte 3 on nothing is printable ASCII, so the
    // enciphered suffix equals the input.
    EXPECT_EQ(otherEnciphered.substr(3), other.substr(3));
    EXPECT_EQ(QVStringDecrypter::decryptString(otherEnciphered.data(), otherEnciphered.size()), other);
}

TEST(QVStringDecrypter, ConcurrentCallersEachGetTheirOwnResult) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        // Each of the four threads decodes a different literal 500 times and counts mismatches in
        // its own slot, so the counters need no lock. Any call that returns nothing or some other
        // text is counted.
        threads.emplace_back([t, &wrong] {
            const auto& literal = kLiterals[t];
            for (int i = 0; i < 500; ++i) {
                auto plain = QVStringDecrypter::decryptString(literal.enciphered, literal.length);
                if (!plain || *plain != literal.plain) ++wrong[t];
            }
        });
    }
    // The threads are joined before the counts are read.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// The literal generator: prints the C++ string literal and length for the plain text
// in $ZV_SCRAMBLE_PLAIN.
//   test_ProductCommon --gtest_also_run_disabled_tests --gtest_filter='*GenerateLiteral*'
TEST(QVStringDecrypter, DISABLED_GenerateLiteral) {
    const char* plain = std::getenv("ZV_SCRAMBLE_PLAIN");
    // GTEST_SKIP returns from the test, so nothing is printed without the variable.
    if (plain == nullptr) GTEST_SKIP() << "set ZV_SCRAMBLE_PLAIN";
    std::string literal = "\"";
    for (char c : QVStringDecrypter::encryptString(plain)) {
        // Escaping '?' keeps two enciphered question marks from forming a trigraph in the printed
        // literal.
        if (c == '"' || c == '\\' || c == '?') literal += '\\';
        literal += c;
    }
    literal += '"';
    // The printed length is the plain length, which equals the enciphered length because each byte
    // maps to one byte.
    std::printf("%s\nlength %zu\n", literal.c_str(), std::string(plain).size());
}

}  // namespace

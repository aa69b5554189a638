/*
 * Checks the password-based encrypted container. Known-answer vectors fix the exact bytes that
 * encryptWithSalts writes and show that decrypt reverses them. Further cases cover the version-2
 * password cut, the size rule, fresh salts on each encrypt, and the error code decrypt gives for
 * each kind of damage. The cases rely on this layout: a version byte, an options byte, an 8-byte
 * encryption salt, an 8-byte HMAC salt and a 16-byte IV, which make a 34-byte header. Whole
 * 16-byte ciphertext blocks follow, then a 32-byte HMAC. Small hex helpers turn the fixed vectors
 * into Data and std::array arguments.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProductCommon/QVEncryptedContainer.h"

namespace {

namespace C = QVEncryptedContainer;
using Foundation::Data;

// Reads two hex digits per byte with std::stoi in base 16. The loop needs two characters left, so
// a trailing odd digit is ignored.
Data fromHex(const std::string& hex) {
    Data bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

Data fromText(const std::string& text) { return Data(text.begin(), text.end()); }

// Gives a fixed-size salt or IV. The hex must decode to at least N bytes, because copy_n reads N
// bytes from the decoded data.
template <std::size_t N>
std::array<std::uint8_t, N> arrayFromHex(const std::string& hex) {
    std::array<std::uint8_t, N> out{};
    const Data bytes = fromHex(hex);
    std::copy_n(bytes.begin(), N, out.begin());
    return out;
}

// Expected files computed once, independently, with the openssl command line:
//   openssl kdf -keylen 32 -kdfopt digest:SHA1 -kdfopt pass:P -kdfopt hexsalt:S -kdfopt iter:10000 PBKDF2
//   openssl enc -aes-256-cbc -K <key> -iv <iv>
//   openssl dgst -sha256 -mac HMAC -macopt hexkey:<hmac key>    (over header + ciphertext)
struct KnownAnswer {
    // Salts, IV and expected file are hex text. The password and plaintext go to the container as
    // their raw bytes.
    const char* name;
    const char* password;
    std::string plaintext;
    const char* encryptionSalt;
    const char* hmacSalt;
    const char* iv;
    const char* file;
};

// The first file is 98 bytes: a 34-byte header, two blocks for the 20-byte plaintext and a 32-byte
// HMAC. The empty plaintext still gets one whole padding block, so its file is 34 + 16 + 32 = 82
// bytes.
const KnownAnswer kVersion3Answers[] = {
    {"twenty bytes", "correct horse", "Zenvarin locked apps", "a1b2c3d4e5f60718", "0f1e2d3c4b5a6978",
     "000102030405060708090a0b0c0d0e0f",
     "0301a1b2c3d4e5f607180f1e2d3c4b5a6978000102030405060708090a0b0c0d0e0f"
     "0dafefaa676a2211fa76d8bcf20343bebf799328749f97482c3a7f8115837b85"
     "9db744bc104e07f284d2feeff35a66ff02bdc1127955766bb7f9c2afda7f30f3"},
    {"empty plaintext", "correct horse", "", "1111111111111111", "2222222222222222",
     "33333333333333333333333333333333",
     "03011111111111111111222222222222222233333333333333333333333333333333"
     "54aec36bcf38a3be10b0ed6f69b8cb55"
     "73f2988c921b38c4be82c0b4c8269a24c4d40fd5e12111ae35a80755e24f38b5"},
};

// A version-2 file whose keys were derived from "pässwö": the UTF-8 bytes of
// "pässwörd" cut to its 8 characters.
constexpr const char* kVersion2File =
    "02010102030405060708f0e0d0c0b0a09080ffeeddccbbaa99887766554433221100"
    "cef30eeea9420ebfe1b9e7e1892679df"
    "5b0458df6c7ba07406ba1c312351b376e034155110304837467dd984844de4f9";

// The first vector's keys and header over one block that decrypts to "AAAAAAAAAAAAAAA\0":
// a valid HMAC over an invalid padding.
constexpr const char* kBadPaddingFile =
    "0301a1b2c3d4e5f607180f1e2d3c4b5a6978000102030405060708090a0b0c0d0e0f"
    "ee96bc1a8d388cef71a9d8ff72627e6d"
    "804d770aa0b98cc30dd2ebdcb818a2d21d751806622fab978b3d59826b00a8ef";

TEST(EncryptedContainer, KnownAnswersEncryptAndDecrypt) {
    for (const auto& answer : kVersion3Answers) {
        SCOPED_TRACE(answer.name);
        const Data plaintext = fromText(answer.plaintext);
        C::ContainerError error;
        // The salts and IV are passed in rather than drawn at random, so the output can be
        // compared byte for byte. decrypt then runs on the expected bytes, not on the produced
        // ones, so each direction is checked on its own.
        auto file = C::encryptWithSalts(plaintext, answer.password, arrayFromHex<8>(answer.encryptionSalt),
                                        arrayFromHex<8>(answer.hmacSalt), arrayFromHex<16>(answer.iv), &error);
        ASSERT_TRUE(file) << error.text();
        EXPECT_EQ(*file, fromHex(answer.file));
        auto decrypted = C::decrypt(fromHex(answer.file), answer.password, &error);
        ASSERT_TRUE(decrypted) << error.text();
        EXPECT_EQ(*decrypted, plaintext);
    }
}

TEST(EncryptedContainer, Version2CutsThePasswordBytesToItsLengthInCharacters) {
    const std::string password = "p\xc3\xa4ssw\xc3\xb6rd";  // "pässwörd": 8 characters, 10 bytes
    // Version 2 keeps as many leading bytes as the password has UTF-16 units. The 8 units keep 8
    // bytes (p, the two bytes of ä, s, s, w, the two bytes of ö) and drop "rd". Version 3 keeps
    // all 10 bytes.
    EXPECT_EQ(C::passwordBytesForVersion(password, 2), "p\xc3\xa4ssw\xc3\xb6");
    EXPECT_EQ(C::passwordBytesForVersion(password, 3), password);
    EXPECT_EQ(C::passwordBytesForVersion("plain ascii", 2), "plain ascii");
    // A character beyond the BMP counts as two UTF-16 units.
    EXPECT_EQ(C::passwordBytesForVersion("a\xf0\x9f\x94\x92z", 2), "a\xf0\x9f\x94");

    C::ContainerError error;
    auto plaintext = C::decrypt(fromHex(kVersion2File), password, &error);
    ASSERT_TRUE(plaintext) << error.text();
    EXPECT_EQ(*plaintext, fromText("v2 file"));

    // The same bytes marked version 3 would need the whole password: the HMAC fails.
    Data asVersion3 = fromHex(kVersion2File);
    asVersion3[0] = 3;
    EXPECT_FALSE(C::decrypt(asVersion3, password, &error));
    EXPECT_EQ(error.code, C::kErrorHMACMismatch);
}

TEST(EncryptedContainer, SizeRuleAndFreshSaltsOnEveryWrite) {
    const Data plaintext(300, 0x5a);
    auto first = C::encrypt(plaintext, "secret");
    auto second = C::encrypt(plaintext, "secret");
    ASSERT_TRUE(first && second);
    // 300 bytes pad to 304, which is 19 blocks, and 34 + 304 + 32 gives 370.
    EXPECT_EQ(first->size(), 370u);
    EXPECT_EQ(C::fileSizeForPlaintextSize(300), 370u);
    // New files are written as version 3 with options byte 1.
    EXPECT_EQ((*first)[0], 3);
    EXPECT_EQ((*first)[1], 1);
    EXPECT_NE(*first, *second);
    // Salts and IV differ, not only the ciphertext.
    EXPECT_NE(Data(first->begin() + 2, first->begin() + 34), Data(second->begin() + 2, second->begin() + 34));
    EXPECT_EQ(C::decrypt(*first, "secret"), plaintext);
    EXPECT_EQ(C::decrypt(*second, "secret"), plaintext);

    // These sizes sit on either side of one block. 0 and 15 fit in one padded block (82 bytes),
    // while 16 and 17 take two (98 bytes). The empty password is accepted too.
    for (std::size_t size : {0u, 15u, 16u, 17u}) {
        SCOPED_TRACE(size);
        const Data bytes(size, 0x11);
        auto file = C::encrypt(bytes, "");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), C::fileSizeForPlaintextSize(size));
        EXPECT_EQ(C::decrypt(*file, ""), bytes);
    }
}

TEST(EncryptedContainer, WrongPasswordIsAnHmacMismatch) {
    const Data file = fromHex(kVersion3Answers[0].file);
    C::ContainerError error;
    // The password differs only in its last character. The keys still change, so the HMAC check
    // rejects the file before any decryption result is used.
    EXPECT_FALSE(C::decrypt(file, "correct horsf", &error));
    EXPECT_EQ(error.code, C::kErrorHMACMismatch);
    EXPECT_EQ(error.description, "HMAC Mismatch");
    // The text form shows that kErrorHMACMismatch has the value 1.
    EXPECT_EQ(error.text(), "Error Code=1 \"HMAC Mismatch\"");
}

TEST(EncryptedContainer, ValidHmacOverBadPaddingIsACleanError) {
    C::ContainerError error;
    // The HMAC over this file is valid, so the failure can only come from the padding check that
    // follows it. The error must be the padding code.
    EXPECT_FALSE(C::decrypt(fromHex(kBadPaddingFile), "correct horse", &error));
    EXPECT_EQ(error.code, C::kErrorBadPadding);
}

// Every damaged form of a valid 98-byte file must fail cleanly (ASan checks the reads).
TEST(EncryptedContainer, DamagedFilesGiveCleanErrors) {
    const Data valid = fromHex(kVersion3Answers[0].file);
    const std::string password = kVersion3Answers[0].password;
    ASSERT_EQ(valid.size(), 98u);
    auto truncated = [&](std::size_t size) { return Data(valid.begin(), valid.begin() + size); };
    auto altered = [&](std::size_t offset, std::uint8_t value) {
        Data copy = valid;
        copy[offset] = value;
        return copy;
    };
    auto flipped = [&](std::size_t offset) { return altered(offset, valid[offset] ^ 0x01); };

    struct Case {
        const char* name;
        Data file;
        int code;
    };
    Data extraByte = valid;
    extraByte.push_back(0);
    Data extraBlock = valid;
    // The 16 zero bytes go in at offset 34, where the ciphertext starts. The block count stays
    // whole, so the file reaches the HMAC check.
    extraBlock.insert(extraBlock.begin() + 34, 16, 0);
    // A file needs at least 82 bytes (34 header, one block, 32 HMAC); anything shorter is too
    // short. Above that, the ciphertext length (size − 66) must be a multiple of 16: 97 gives 31
    // and 99 gives 33, both bad lengths. Sizes 82 and 114 are well formed and fail at the HMAC.
    // The version byte is checked before the length, so a lone byte 0 is an unknown header, while
    // an empty file is too short. Options 0 and 2 are refused outright; 3 passes that check and
    // fails at the HMAC.
    const std::vector<Case> cases = {
        {"length 0", {}, C::kErrorTooShort},
        {"length 33", truncated(33), C::kErrorTooShort},
        {"length 34", truncated(34), C::kErrorTooShort},
        {"length 65", truncated(65), C::kErrorTooShort},
        {"length 66", truncated(66), C::kErrorTooShort},
        {"length 81", truncated(81), C::kErrorTooShort},
        {"length 82 (one block cut)", truncated(82), C::kErrorHMACMismatch},
        {"length 97", truncated(97), C::kErrorBadLength},
        {"one byte appended", extraByte, C::kErrorBadLength},
        {"one block inserted", extraBlock, C::kErrorHMACMismatch},
        {"version 4", altered(0, 4), C::kErrorUnknownHeader},
        {"version 1", altered(0, 1), C::kErrorUnknownHeader},
        {"version 0 alone", Data{0}, C::kErrorUnknownHeader},
        {"version 2", altered(0, 2), C::kErrorHMACMismatch},
        {"options 0", altered(1, 0), C::kErrorUnsupportedOptions},
        {"options 2", altered(1, 2), C::kErrorUnsupportedOptions},
        {"options 3", altered(1, 3), C::kErrorHMACMismatch},
        {"encryption salt first byte", flipped(2), C::kErrorHMACMismatch},
        {"encryption salt last byte", flipped(9), C::kErrorHMACMismatch},
        {"HMAC salt first byte", flipped(10), C::kErrorHMACMismatch},
        {"HMAC salt last byte", flipped(17), C::kErrorHMACMismatch},
        {"IV first byte", flipped(18), C::kErrorHMACMismatch},
        {"IV last byte", flipped(33), C::kErrorHMACMismatch},
        {"ciphertext first byte", flipped(34), C::kErrorHMACMismatch},
        {"ciphertext last byte", flipped(65), C::kErrorHMACMismatch},
        {"HMAC first byte", flipped(66), C::kErrorHMACMismatch},
        {"HMAC last byte", flipped(97), C::kErrorHMACMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        C::ContainerError error;
        // Exactly sized copies, so that ASan sees any read past the end.
        const Data exact(c.file.begin(), c.file.end());
        EXPECT_FALSE(C::decrypt(exact, password, &error));
        EXPECT_EQ(error.code, c.code) << error.text();
        // Each failure must also carry a non-empty description.
        EXPECT_FALSE(error.description.empty());
    }
    C::ContainerError error;
    // The undamaged file must still decrypt, so each failure above comes from its one change.
    auto fine = C::decrypt(valid, password, &error);
    ASSERT_TRUE(fine) << error.text();
}

TEST(EncryptedContainer, EveryTruncationFails) {
    const Data plaintext = fromText("com.example.one com.example.two");
    // 31 bytes of plaintext pad to two blocks, giving a 98-byte file. Every prefix from 0 to 97
    // bytes must fail with a non-zero code.
    auto file = C::encrypt(plaintext, "pw");
    ASSERT_TRUE(file);
    for (std::size_t size = 0; size < file->size(); ++size) {
        const Data cut(file->begin(), file->begin() + size);
        C::ContainerError error;
        EXPECT_FALSE(C::decrypt(cut, "pw", &error)) << size;
        EXPECT_NE(error.code, 0) << size;
    }
}

}  // namespace

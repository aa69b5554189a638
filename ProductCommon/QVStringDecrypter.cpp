/*
 * Deciphers and enciphers text by substituting each printable ASCII byte through one fixed
 * 95-entry table and its inverse, both compile-time constants. The inverse is computed from the
 * forward table at compile time. A static_assert rejects a forward table that is not a permutation
 * of 0x20..0x7E, so the two tables stay exact inverses of each other. Bytes outside that range,
 * such as control characters and UTF-8 bytes, are copied as they are, so deciphering never changes
 * a text's length.
 */
#include "ProductCommon/QVStringDecrypter.h"

#include <array>
#include <cstdint>

#include "Platform/Foundation/Log.h"

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr std::size_t kPrintableCount = 95;  // 0x20..0x7E

// kEncipher[c - 0x20] is the enciphered form of the printable character c. No
// character maps to itself.
constexpr std::array<unsigned char, kPrintableCount> kEncipher = {
    0x64, 0x6E, 0x5E, 0x6C, 0x30, 0x3E, 0x29, 0x33, 0x45, 0x54, 0x4D, 0x60,
    0x4C, 0x32, 0x42, 0x3D, 0x51, 0x3B, 0x24, 0x74, 0x59, 0x76, 0x3C, 0x53,
    0x66, 0x2D, 0x4E, 0x63, 0x38, 0x26, 0x75, 0x35, 0x46, 0x57, 0x58, 0x4B,
    0x28, 0x78, 0x6B, 0x34, 0x44, 0x67, 0x5F, 0x7D, 0x49, 0x2B, 0x4F, 0x48,
    0x31, 0x25, 0x77, 0x23, 0x6F, 0x61, 0x27, 0x3F, 0x7B, 0x65, 0x6D, 0x71,
    0x2F, 0x79, 0x72, 0x2E, 0x70, 0x55, 0x7A, 0x68, 0x6A, 0x52, 0x62, 0x7C,
    0x37, 0x22, 0x36, 0x2C, 0x47, 0x41, 0x20, 0x40, 0x5A, 0x4A, 0x21, 0x56,
    0x50, 0x69, 0x5D, 0x5B, 0x43, 0x5C, 0x39, 0x7E, 0x3A, 0x73, 0x2A,
};

constexpr std::array<unsigned char, kPrintableCount> invert(const std::array<unsigned char, kPrintableCount>& table) {
    std::array<unsigned char, kPrintableCount> inverse{};
    for (std::size_t i = 0; i < kPrintableCount; ++i) {
        // Entry i of the forward table is the enciphered byte for 0x20 + i, so the inverse stores
        // 0x20 + i at that byte's slot. This is only correct because the table is a permutation,
        // which is checked below.
        inverse[table[i] - kFirstPrintable] = static_cast<unsigned char>(kFirstPrintable + i);
    }
    return inverse;
}

constexpr std::array<unsigned char, kPrintableCount> kDecipher = invert(kEncipher);

constexpr bool isPermutation(const std::array<unsigned char, kPrintableCount>& table) {
    std::array<bool, kPrintableCount> seen{};
    for (unsigned char c : table) {
        // Rejects any entry outside 0x20..0x7E and any repeated entry. With 95 entries and no
        // repeats, every printable byte appears exactly once.
        if (c < kFirstPrintable || static_cast<std::size_t>(c - kFirstPrintable) >= kPrintableCount) return false;
        if (seen[c - kFirstPrintable]) return false;
        seen[c - kFirstPrintable] = true;
    }
    return true;
}
static_assert(isPermutation(kEncipher), "the substitution must be a permutation of printable ASCII");

char substitute(char c, const std::array<unsigned char, kPrintableCount>& table) {
    auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 and from 0x7F upward come back unchanged. For example, a tab (0x09) or a
    // UTF-8 lead byte 0xE4 passes straight through.
    if (byte < kFirstPrintable || static_cast<std::size_t>(byte - kFirstPrintable) >= kPrintableCount) return c;
    return static_cast<char>(table[byte - kFirstPrintable]);
}

}  // namespace

std::optional<std::string> QVStringDecrypter::decryptString(const char* enciphered, std::size_t length) {
    // This check comes first, so nothing is allocated for an overlong input. A length of 99 is
    // deciphered; a length of 100 gives nullopt.
    if (length > kMaxLength) {
        ZLOG_ERROR("Enciphered string too long: {} characters", length);
        return std::nullopt;
    }
    // A null pointer with length 0 is accepted and gives an empty string.
    if (enciphered == nullptr && length > 0) {
        ZLOG_ERROR("No enciphered string given");
        return std::nullopt;
    }
    std::string plain(length, '\0');
    for (std::size_t i = 0; i < length; ++i) plain[i] = substitute(enciphered[i], kDecipher);
    return plain;
}

std::string QVStringDecrypter::encryptString(std::string_view plain) {
    std::string enciphered(plain.size(), '\0');
    // There is no length limit here, so a text longer than 99 characters can be enciphered, but
    // decryptString will refuse it.
    for (std::size_t i = 0; i < plain.size(); ++i) enciphered[i] = substitute(plain[i], kEncipher);
    return enciphered;
}

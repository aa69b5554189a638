#pragma once
// The string scrambler: texts that the program should not carry in plain view
// (passwords, server addresses, private class names and paths) are stored enciphered
// (QVScrambledLiterals.h) and deciphered when needed. Printable ASCII characters
// (0x20..0x7E) are substituted one for one through a fixed permutation; every other
// byte passes through unchanged.
//
// Each call builds its own result: it is safe from any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class QVStringDecrypter {
public:
    // The longest text the scrambler deciphers.
    static constexpr std::size_t kMaxLength = 99;

    // The `length` characters at `enciphered`, deciphered one for one; nullopt when
    // `length` is above kMaxLength (or the pointer is null with a non-zero length).
    static std::optional<std::string> decryptString(const char* enciphered, std::size_t length);

    // The inverse of decryptString, of any length: how the stored literals are made.
    static std::string encryptString(std::string_view plain);
};

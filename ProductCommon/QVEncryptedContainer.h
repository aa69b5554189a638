#pragma once
// The password-based encrypted container that holds the locked-apps list.
//
//   offset  size  field
//   0       1     version: 3 is written; 2 and 3 are read
//   1       1     options: bit 0 = password-based (1 is written)
//   2       8     encryption-key salt
//   10      8     HMAC-key salt
//   18      16    IV
//   34      n     AES-256-CBC ciphertext of the plaintext, PKCS#7 padded (n = 16 * (L / 16 + 1))
//   34+n    32    HMAC-SHA256 of bytes 0 ..< 34+n, keyed with the HMAC key
//
// Both keys are PBKDF2-HMAC-SHA1 of the password with their own salt, 10000 rounds,
// 32 bytes. Version 2 differs only in the password bytes fed to PBKDF2: the UTF-8
// bytes cut to the password's length in UTF-16 units.
//
// The reader checks the length and the header first, then the HMAC in constant time,
// and decrypts only a file whose HMAC matches. Nothing here logs the password.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace QVEncryptedContainer {

using Foundation::Data;

constexpr std::uint8_t kVersion = 3;
constexpr std::uint8_t kVersionLegacy = 2;
constexpr std::uint8_t kOptionPasswordBased = 0x01;
constexpr std::size_t kSaltSize = 8;
constexpr std::size_t kIvSize = 16;
constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kHmacSize = 32;
constexpr std::size_t kHeaderSize = 2 + kSaltSize + kSaltSize + kIvSize;  // 34
constexpr std::size_t kMinimumFileSize = kHeaderSize + kBlockSize + kHmacSize;  // 82
constexpr unsigned kPbkdf2Rounds = 10000;

using Salt = std::array<std::uint8_t, kSaltSize>;
using Iv = std::array<std::uint8_t, kIvSize>;

// Error codes. 1 and 2 are the container's own; the rest name the check that failed.
enum ErrorCode : int {
    kErrorHMACMismatch = 1,
    kErrorUnknownHeader = 2,
    kErrorUnsupportedOptions = 3,  // options bit 0 clear: no salts, no key for a password
    kErrorTooShort = 4,            // shorter than header + one block + HMAC
    kErrorBadLength = 5,           // ciphertext not a whole number of blocks
    kErrorBadPadding = 6,          // HMAC fine, padding not (a writer's fault)
    kErrorKeyDerivation = 7,
    kErrorCipher = 8,
    kErrorRandom = 9,
};

constexpr const char* kDescriptionHMACMismatch = "HMAC Mismatch";
constexpr const char* kDescriptionUnknownHeader = "Unknown header";
constexpr const char* kDescriptionUnsupportedOptions = "Unsupported options";
constexpr const char* kDescriptionTooShort = "Data too short";
constexpr const char* kDescriptionBadLength = "Ciphertext is not a whole number of blocks";
constexpr const char* kDescriptionBadPadding = "Bad padding";
constexpr const char* kDescriptionKeyDerivation = "Key derivation failed";
constexpr const char* kDescriptionCipher = "Cipher failure";
constexpr const char* kDescriptionRandom = "No secure random bytes";

struct ContainerError {
    int code = 0;
    std::string description;

    // The form a log line shows: Error Code=1 "HMAC Mismatch".
    std::string text() const;
};

// The file size for a plaintext of `plaintextSize` bytes.
constexpr std::size_t fileSizeForPlaintextSize(std::size_t plaintextSize) {
    return kHeaderSize + kBlockSize * (plaintextSize / kBlockSize + 1) + kHmacSize;
}

// A new version-3 container with fresh salts and IV from the system's secure random
// generator. nullopt only when randomness or the cipher fails.
std::optional<Data> encrypt(const Data& plaintext, const std::string& password, ContainerError* error = nullptr);

// The same with the salts and IV given (known-answer tests).
std::optional<Data> encryptWithSalts(const Data& plaintext, const std::string& password, const Salt& encryptionSalt,
                                     const Salt& hmacSalt, const Iv& iv, ContainerError* error = nullptr);

// The plaintext of a version-2 or version-3 container; nullopt and `error` for any
// short, altered or foreign file.
std::optional<Data> decrypt(const Data& file, const std::string& password, ContainerError* error = nullptr);

// The password bytes PBKDF2 sees in a container of `version`.
std::string passwordBytesForVersion(const std::string& password, std::uint8_t version);

}  // namespace QVEncryptedContainer

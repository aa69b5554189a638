/*
 * Builds and opens the password-based container that the header lays out. encrypt draws fresh
 * salts and an IV and hands them to encryptWithSalts, which derives both keys, encrypts, writes
 * the header and ciphertext, and appends an HMAC over every byte before it. decrypt checks the
 * header and length first, then derives the HMAC key and compares tags in constant time, and only
 * then derives the encryption key and runs the cipher. Each failure returns nullopt and, when the
 * caller passed one, fills a ContainerError.
 */
#include "ProductCommon/QVEncryptedContainer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "ProductCommon/QVPbkdf2.h"

namespace QVEncryptedContainer {
namespace {

constexpr std::size_t kVersionOffset = 0;
constexpr std::size_t kOptionsOffset = 1;
constexpr std::size_t kEncryptionSaltOffset = 2;
// The offsets follow the header layout: the HMAC salt starts at 2 + 8 = 10 and the IV at 10 + 8 =
// 18, so the ciphertext begins at kHeaderSize, 34.
constexpr std::size_t kHmacSaltOffset = kEncryptionSaltOffset + kSaltSize;
constexpr std::size_t kIvOffset = kHmacSaltOffset + kSaltSize;

// An error as log lines show it: Error Code=1 "HMAC Mismatch".
constexpr const char* kErrorTextPrefix = "Error Code=";
constexpr const char* kErrorTextOpenQuote = " \"";
constexpr const char* kErrorTextCloseQuote = "\"";

// Key material wiped when it goes out of scope.
struct Key {
    // The destructor wipes the key on every return path of the functions that hold one, including
    // their early error returns.
    std::array<std::uint8_t, kKeySize> bytes{};
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

void setError(ContainerError* error, int code, const char* description) {
    if (!error) return;
    error->code = code;
    error->description = description;
}

bool deriveKey(const std::string& passwordBytes, const std::uint8_t* salt, Key& key) {
    return QVPbkdf2::deriveKey(QVPbkdf2::Digest::Sha1, passwordBytes, salt, kSaltSize, kPbkdf2Rounds,
                               key.bytes.data(), key.bytes.size());
}

bool computeHmac(const Key& key, const std::uint8_t* bytes, std::size_t size, std::uint8_t* out) {
    unsigned int length = 0;
    return HMAC(EVP_sha256(), key.bytes.data(), static_cast<int>(key.bytes.size()), bytes, size, out, &length) &&
           length == kHmacSize;
}

// Runs AES-256-CBC with PKCS#7 padding. When decrypting, `paddingFailed` tells a
// failed final step (the padding) from other cipher failures.
bool runCipher(bool encrypting, const Key& key, const std::uint8_t* iv, const std::uint8_t* input, std::size_t size,
               Data& output, bool* paddingFailed) {
    // EVP takes int lengths and the output needs the input size plus one block, so larger inputs
    // are refused before any cast.
    if (size > static_cast<std::size_t>(INT_MAX) - kBlockSize) return false;
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) return false;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.bytes.data(), iv, encrypting ? 1 : 0) != 1)
        return false;
    // Padding can add up to one block when encrypting, so the buffer gets one extra block and the
    // resize below trims it; 20 plaintext bytes give 16 + 16 = 32 bytes written.
    output.assign(size + kBlockSize, 0);
    int written = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input, static_cast<int>(size)) != 1) return false;
    int finalWritten = 0;
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1) {
        // Only the final step sets this flag, and when decrypting that is the step that strips the
        // PKCS#7 padding. The output is wiped so that no partial plaintext remains.
        if (paddingFailed) *paddingFailed = true;
        OPENSSL_cleanse(output.data(), output.size());
        output.clear();
        return false;
    }
    output.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(finalWritten));
    return true;
}

// UTF-16 units of a UTF-8 string: one per code point, two for those beyond the BMP.
std::size_t utf16Length(const std::string& utf8) {
    std::size_t units = 0;
    for (unsigned char byte : utf8) {
        // Bytes of the form 10xxxxxx continue a sequence. A lead byte of 0xF0 or above starts a
        // four-byte sequence, which needs a surrogate pair. For "aé" followed by one such
        // four-byte character, the 7 bytes give 1 + 1 + 2 = 4 units.
        if ((byte & 0xC0) == 0x80) continue;  // continuation byte
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace

std::string ContainerError::text() const {
    return kErrorTextPrefix + std::to_string(code) + kErrorTextOpenQuote + description + kErrorTextCloseQuote;
}

std::string passwordBytesForVersion(const std::string& password, std::uint8_t version) {
    // Version 3 uses the UTF-8 bytes unchanged. For version 2 the bytes are cut at the unit count,
    // so the 7-byte example keeps its first 4 bytes and ends inside the four-byte sequence. ASCII
    // passwords stay whole, because their units equal their bytes.
    if (version != kVersionLegacy) return password;
    return password.substr(0, std::min(password.size(), utf16Length(password)));
}

std::optional<Data> encryptWithSalts(const Data& plaintext, const std::string& password, const Salt& encryptionSalt,
                                     const Salt& hmacSalt, const Iv& iv, ContainerError* error) {
    Key encryptionKey, hmacKey;
    const std::string passwordBytes = passwordBytesForVersion(password, kVersion);
    if (!deriveKey(passwordBytes, encryptionSalt.data(), encryptionKey) ||
        !deriveKey(passwordBytes, hmacSalt.data(), hmacKey)) {
        setError(error, kErrorKeyDerivation, kDescriptionKeyDerivation);
        return std::nullopt;
    }

    Data ciphertext;
    if (!runCipher(true, encryptionKey, iv.data(), plaintext.data(), plaintext.size(), ciphertext, nullptr)) {
        setError(error, kErrorCipher, kDescriptionCipher);
        return std::nullopt;
    }

    Data file;
    file.reserve(kHeaderSize + ciphertext.size() + kHmacSize);
    file.push_back(kVersion);
    file.push_back(kOptionPasswordBased);
    file.insert(file.end(), encryptionSalt.begin(), encryptionSalt.end());
    file.insert(file.end(), hmacSalt.begin(), hmacSalt.end());
    file.insert(file.end(), iv.begin(), iv.end());
    file.insert(file.end(), ciphertext.begin(), ciphertext.end());
    std::array<std::uint8_t, kHmacSize> mac{};
    // The tag covers the header as well as the ciphertext, so a change to the version, options,
    // salts or IV also fails verification.
    if (!computeHmac(hmacKey, file.data(), file.size(), mac.data())) {
        setError(error, kErrorCipher, kDescriptionCipher);
        return std::nullopt;
    }
    file.insert(file.end(), mac.begin(), mac.end());
    return file;
}

std::optional<Data> encrypt(const Data& plaintext, const std::string& password, ContainerError* error) {
    Salt encryptionSalt{}, hmacSalt{};
    Iv iv{};
    if (RAND_bytes(encryptionSalt.data(), static_cast<int>(encryptionSalt.size())) != 1 ||
        RAND_bytes(hmacSalt.data(), static_cast<int>(hmacSalt.size())) != 1 ||
        RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) {
        setError(error, kErrorRandom, kDescriptionRandom);
        return std::nullopt;
    }
    return encryptWithSalts(plaintext, password, encryptionSalt, hmacSalt, iv, error);
}

std::optional<Data> decrypt(const Data& file, const std::string& password, ContainerError* error) {
    // 1. Header and length, before any key work.
    if (file.size() > kVersionOffset) {
        const std::uint8_t version = file[kVersionOffset];
        if (version != kVersion && version != kVersionLegacy) {
            setError(error, kErrorUnknownHeader, kDescriptionUnknownHeader);
            return std::nullopt;
        }
    }
    if (file.size() > kOptionsOffset && (file[kOptionsOffset] & kOptionPasswordBased) == 0) {
        setError(error, kErrorUnsupportedOptions, kDescriptionUnsupportedOptions);
        return std::nullopt;
    }
    if (file.size() < kMinimumFileSize) {
        setError(error, kErrorTooShort, kDescriptionTooShort);
        return std::nullopt;
    }
    // The size check above makes this at least one block and rules out underflow; a 100-byte file
    // gives 100 - 34 - 32 = 34, which is not a multiple of 16, so it is refused.
    const std::size_t ciphertextSize = file.size() - kHeaderSize - kHmacSize;
    if (ciphertextSize % kBlockSize != 0) {
        setError(error, kErrorBadLength, kDescriptionBadLength);
        return std::nullopt;
    }

    // 2. The HMAC, compared in constant time.
    const std::string passwordBytes = passwordBytesForVersion(password, file[kVersionOffset]);
    Key hmacKey;
    if (!deriveKey(passwordBytes, file.data() + kHmacSaltOffset, hmacKey)) {
        setError(error, kErrorKeyDerivation, kDescriptionKeyDerivation);
        return std::nullopt;
    }
    std::array<std::uint8_t, kHmacSize> mac{};
    const std::size_t covered = kHeaderSize + ciphertextSize;
    if (!computeHmac(hmacKey, file.data(), covered, mac.data())) {
        setError(error, kErrorCipher, kDescriptionCipher);
        return std::nullopt;
    }
    if (CRYPTO_memcmp(mac.data(), file.data() + covered, kHmacSize) != 0) {
        setError(error, kErrorHMACMismatch, kDescriptionHMACMismatch);
        return std::nullopt;
    }

    // 3. Only now the cipher.
    Key encryptionKey;
    // This key is derived only after the tag matched, so a wrong password or an altered file costs
    // one derivation, not two.
    if (!deriveKey(passwordBytes, file.data() + kEncryptionSaltOffset, encryptionKey)) {
        setError(error, kErrorKeyDerivation, kDescriptionKeyDerivation);
        return std::nullopt;
    }
    Data plaintext;
    bool paddingFailed = false;
    if (!runCipher(false, encryptionKey, file.data() + kIvOffset, file.data() + kHeaderSize, ciphertextSize,
                   plaintext, &paddingFailed)) {
        // A padding failure here means the tag matched, so the bytes were authenticated under this
        // password but were not padded correctly.
        if (paddingFailed) {
            setError(error, kErrorBadPadding, kDescriptionBadPadding);
        } else {
            setError(error, kErrorCipher, kDescriptionCipher);
        }
        return std::nullopt;
    }
    return plaintext;
}

}  // namespace QVEncryptedContainer

// The encrypted container, as the locked-apps file reads it. An input is
//   byte 0: the mode; byte 1: the password's length (mod 33); the password; the body.
// Mode 0: the body is a file: decrypting it never crashes and a refusal names its check.
// Mode 1: the body is a file whose HMAC is made right for the password first, so that
//         the cipher and the padding checks run on hostile ciphertext; what decrypts is
//         unarchived, as the locked-apps file does.
// Mode 2: the body is a plaintext: it is encrypted and decrypts equal, and a file with
//         one byte changed (chosen by the body) is refused before the cipher runs.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "ProductCommon/QVEncryptedContainer.h"
#include "ProductCommon/QVPbkdf2.h"

namespace C = QVEncryptedContainer;
using Foundation::Data;

namespace {

// The HMAC the reader expects of `file` (its last 32 bytes replaced); false when it
// cannot be made (a header the reader refuses before the HMAC).
bool sealFile(Data& file, const std::string& password) {
    if (file.size() < C::kMinimumFileSize) return false;
    const std::string bytes = C::passwordBytesForVersion(password, file[0]);
    std::uint8_t key[C::kKeySize];
    if (!QVPbkdf2::deriveKey(QVPbkdf2::Digest::Sha1, bytes, file.data() + 2 + C::kSaltSize, C::kSaltSize,
                             C::kPbkdf2Rounds, key, sizeof key)) {
        return false;
    }
    const std::size_t covered = file.size() - C::kHmacSize;
    unsigned length = 0;
    return HMAC(EVP_sha256(), key, sizeof key, file.data(), covered, file.data() + covered, &length) != nullptr &&
           length == C::kHmacSize;
}

void refusalNamesItsCheck(const C::ContainerError& error) {
    if (error.code == 0 || error.description.empty()) zvfuzz::fail("a refusal without its error");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zvfuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned mode = data[0] % 3;
    const std::size_t passwordLength = std::min<std::size_t>(data[1] % 33, size - 2);
    const std::string password(reinterpret_cast<const char*>(data + 2), passwordLength);
    Data body(data + 2 + passwordLength, data + size);

    C::ContainerError error;
    switch (mode) {
        case 0: {
            if (!C::decrypt(body, password, &error)) refusalNamesItsCheck(error);
            break;
        }
        case 1: {
            const bool headerKnown = body.size() >= C::kMinimumFileSize &&
                                     (body[0] == C::kVersion || body[0] == C::kVersionLegacy) &&
                                     (body[1] & C::kOptionPasswordBased) != 0 &&
                                     (body.size() - C::kHeaderSize - C::kHmacSize) % C::kBlockSize == 0;
            if (headerKnown && !sealFile(body, password)) zvfuzz::fail("the HMAC key cannot be made");
            auto plaintext = C::decrypt(body, password, &error);
            if (!plaintext) {
                refusalNamesItsCheck(error);
                if (headerKnown && error.code != C::kErrorBadPadding) zvfuzz::fail("a sealed file refused, not for padding");
                break;
            }
            if (!headerKnown) zvfuzz::fail("a file with a refused header decrypts");
            if (C::fileSizeForPlaintextSize(plaintext->size()) != body.size()) zvfuzz::fail("a plaintext of the wrong size");
            std::string why;
            (void)Foundation::KeyedUnarchiver::unarchiveObjectWithData(*plaintext, &why);
            break;
        }
        case 2: {
            C::Salt encryptionSalt{}, hmacSalt{};
            C::Iv iv{};
            for (std::size_t i = 0; i < iv.size(); ++i) iv[i] = static_cast<std::uint8_t>(i * 7 + passwordLength);
            for (std::size_t i = 0; i < hmacSalt.size(); ++i) hmacSalt[i] = static_cast<std::uint8_t>(i + 1);
            auto file = C::encryptWithSalts(body, password, encryptionSalt, hmacSalt, iv, &error);
            if (!file) zvfuzz::fail("encryption failed");
            if (file->size() != C::fileSizeForPlaintextSize(body.size())) zvfuzz::fail("a file of the wrong size");
            auto plaintext = C::decrypt(*file, password, &error);
            if (!plaintext || *plaintext != body) zvfuzz::fail("a container does not decrypt to its plaintext");
            // One byte changed: the version, the options, or a byte the HMAC covers or is.
            const std::size_t at = body.empty() ? 0 : (body.size() * 31 + body[0]) % file->size();
            (*file)[at] ^= 0x01;
            if (C::decrypt(*file, password, &error)) zvfuzz::fail("a changed file decrypts");
            if (error.code == C::kErrorBadPadding || error.code == C::kErrorCipher) {
                zvfuzz::fail("a changed file reached the cipher");
            }
            break;
        }
    }
    return 0;
}

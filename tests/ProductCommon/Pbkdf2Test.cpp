// The prepared-state PBKDF2 against OpenSSL's own PKCS5_PBKDF2_HMAC.

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProductCommon/QVPbkdf2.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reference result from OpenSSL. PKCS5_PBKDF2_HMAC takes int lengths and returns 1 on success, and
// the casts rely on test sizes fitting in int.
Bytes openssl(QVPbkdf2::Digest digest, const std::string& password, const std::string& salt, int iterations,
              std::size_t size) {
    Bytes out(size);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                                iterations, digest == QVPbkdf2::Digest::Sha1 ? EVP_sha1() : EVP_sha256(),
                                static_cast<int>(size), out.data()),
              1);
    return out;
}

Bytes ours(QVPbkdf2::Digest digest, const std::string& password, const std::string& salt, unsigned iterations,
           std::size_t size) {
    // Filling with 0xAA first makes any byte deriveKey leaves unwritten show up as a mismatch
    // against OpenSSL.
    Bytes out(size, 0xAA);
    EXPECT_TRUE(QVPbkdf2::deriveKey(digest, password, reinterpret_cast<const std::uint8_t*>(salt.data()),
                                    salt.size(), iterations, out.data(), out.size()));
    return out;
}

TEST(Pbkdf2, MatchesOpenSSL) {
    using D = QVPbkdf2::Digest;
    const std::string longPassword(100, 'p');          // longer than a block: hashed first
    const std::string blockPassword(64, 'q');          // exactly one block: used as is
    const std::string binary("pa\0ss\xff", 6);
    struct Case {
        D digest;
        std::string password, salt;
        unsigned iterations;
        std::size_t size;
    };
    // Sizes sit around the digest length, 20 bytes for SHA-1 and 32 for SHA-256. For example, 41
    // is 20 + 20 + 1, 25 is one block plus five bytes, 100 with SHA-256 is three blocks plus four
    // bytes, and 33 is one block plus one byte.
    const Case cases[] = {
        {D::Sha1, "password", "salt", 1, 20},
        {D::Sha1, "password", "salt", 2, 20},
        {D::Sha1, "Zenvarin9", "\x01\x02\x03\x04\x05\x06\x07\x08", 10000, 32},   // the container's keys
        {D::Sha1, "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25},
        {D::Sha1, "pw", "salt", 3, 1},                 // shorter than one digest
        {D::Sha1, "pw", "salt", 5, 41},                // three blocks, the last cut to one byte
        {D::Sha1, "pw", "salt", 7, 60},                // three whole blocks
        {D::Sha1, "", "", 10, 32},                     // empty password and salt
        {D::Sha1, longPassword, "salt", 9, 32},
        {D::Sha1, blockPassword, "salt", 9, 32},
        {D::Sha1, binary, std::string("\0\0", 2), 4, 20},
        {D::Sha256, "password", "salt", 1, 32},
        {D::Sha256, "password", "salt", 4096, 64},     // two blocks
        {D::Sha256, longPassword, "NaCl", 12, 100},
        {D::Sha256, blockPassword, "", 3, 33},
    };
    for (const auto& c : cases) {
        // The trace names sizes, not the password, because some passwords hold NUL and 0xFF bytes.
        SCOPED_TRACE(std::to_string(c.password.size()) + "-byte password, " + std::to_string(c.iterations) +
                     " rounds, " + std::to_string(c.size) + " bytes");
        EXPECT_EQ(ours(c.digest, c.password, c.salt, c.iterations, c.size),
                  openssl(c.digest, c.password, c.salt, static_cast<int>(c.iterations), c.size));
    }

    // RFC 6070's first vector, independently of OpenSSL.
    const Bytes expected = {0x0c, 0x60, 0xc8, 0x0f, 0x96, 0x1f, 0x0e, 0x71, 0xf3, 0xa9,
                            0xb5, 0x24, 0xaf, 0x60, 0x12, 0x06, 0x2f, 0xe0, 0x37, 0xa6};
    EXPECT_EQ(ours(D::Sha1, "password", "salt", 1, 20), expected);
}

// A zero round count is refused and the whole output is zeroed, so no 0xAA byte survives. A
// zero-length output and a null salt with a non-zero length are refused as well.
TEST(Pbkdf2, RefusesZeroRoundsOrNoOutputAndWipesTheBuffer) {
    Bytes out(20, 0xAA);
    const std::uint8_t salt[4] = {1, 2, 3, 4};
    EXPECT_FALSE(QVPbkdf2::deriveKey(QVPbkdf2::Digest::Sha1, "pw", salt, sizeof salt, 0, out.data(), out.size()));
    EXPECT_EQ(out, Bytes(20, 0));
    EXPECT_FALSE(QVPbkdf2::deriveKey(QVPbkdf2::Digest::Sha1, "pw", salt, sizeof salt, 1, out.data(), 0));
    EXPECT_FALSE(QVPbkdf2::deriveKey(QVPbkdf2::Digest::Sha1, "pw", nullptr, 4, 1, out.data(), out.size()));
}

}  // namespace

#pragma once
// PBKDF2 (RFC 8018, section 5.2) with HMAC-SHA1 or HMAC-SHA256 as its pseudo-random
// function, for the locked-apps container's keys.
//
// The HMAC's inner and outer digest states (the key padded and xored with ipad and
// opad, one block each) are computed once per derivation; every iteration then starts
// from copies of them, so it costs two short digests instead of a whole HMAC set-up.
// The output is byte for byte that of OpenSSL's PKCS5_PBKDF2_HMAC.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace QVPbkdf2 {

enum class Digest { Sha1, Sha256 };

// Fills `out` with `outSize` bytes of PBKDF2(password, salt, iterations). False when
// `iterations` is 0, `outSize` is 0 or the digest cannot run; `out` is then wiped.
bool deriveKey(Digest digest, std::string_view password, const std::uint8_t* salt, std::size_t saltSize,
               unsigned iterations, std::uint8_t* out, std::size_t outSize);

}  // namespace QVPbkdf2

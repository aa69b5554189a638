/*
 * Makes version 4 UUID strings: sixteen bytes from getrandom, else OpenSSL's RAND_bytes, with the
 * version and variant bits forced and printed as upper-case hex in 8-4-4-4-12 groups.
 */
#include "Platform/Foundation/UUID.h"

#include <sys/random.h>

#include <openssl/rand.h>

#include <cerrno>
#include <cstdint>

#include "Platform/Foundation/Log.h"

namespace Foundation {
namespace {

constexpr const char* kHexDigits = "0123456789ABCDEF";
constexpr const char* kLogNoRandom = "No secure random source for a UUID";

bool secureRandom(std::uint8_t* bytes, std::size_t size) {
    std::size_t filled = 0;
    // getrandom can return fewer bytes than asked or be interrupted, so the loop fills on from
    // where it stopped and retries on EINTR.
    while (filled < size) {
        const ssize_t n = ::getrandom(bytes + filled, size - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    if (filled == size) return true;
    // Any other getrandom failure refills the whole buffer from OpenSSL instead.
    return RAND_bytes(bytes, static_cast<int>(size)) == 1;
}

}  // namespace

std::string makeUUIDString() {
    std::uint8_t bytes[16] = {};
    if (!secureRandom(bytes, sizeof bytes)) ZLOG_ERROR(kLogNoRandom);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHexDigits[bytes[i] >> 4]);
        out.push_back(kHexDigits[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace Foundation

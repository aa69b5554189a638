#include "ProductCommon/QVPbkdf2.h"

// The digest states are libcrypto's plain SHA_CTX / SHA256_CTX structures: copying one
// is a copy of a few dozen bytes, where copying an EVP_MD_CTX (EVP_MD_CTX_copy_ex)
// allocates and duplicates a provider context on every call, twice per iteration. These
// functions are deprecated in OpenSSL 3 in favour of EVP but remain part of libcrypto;
// they run the same SHA code, and this file is their only user.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>

namespace QVPbkdf2 {
namespace {

constexpr std::uint8_t kInnerPad = 0x36;
constexpr std::uint8_t kOuterPad = 0x5c;
constexpr std::size_t kIndexSize = 4;

struct Sha1 {
    using Context = SHA_CTX;
    static constexpr std::size_t kDigestSize = SHA_DIGEST_LENGTH;
    static constexpr std::size_t kBlockSize = SHA_CBLOCK;
    static bool init(Context* c) { return SHA1_Init(c) == 1; }
    static bool update(Context* c, const void* bytes, std::size_t size) { return SHA1_Update(c, bytes, size) == 1; }
    static bool final(std::uint8_t* out, Context* c) { return SHA1_Final(out, c) == 1; }
};

struct Sha256 {
    using Context = SHA256_CTX;
    static constexpr std::size_t kDigestSize = SHA256_DIGEST_LENGTH;
    static constexpr std::size_t kBlockSize = SHA256_CBLOCK;
    static bool init(Context* c) { return SHA256_Init(c) == 1; }
    static bool update(Context* c, const void* bytes, std::size_t size) { return SHA256_Update(c, bytes, size) == 1; }
    static bool final(std::uint8_t* out, Context* c) { return SHA256_Final(out, c) == 1; }
};

// A value wiped when it goes out of scope.
template <typename T>
struct Secret {
    T value{};
    ~Secret() { OPENSSL_cleanse(&value, sizeof value); }
};

template <typename H>
using DigestBytes = std::array<std::uint8_t, H::kDigestSize>;

template <typename H>
class PreparedHmac {
public:
    // The inner and outer states after the key's block, xored with ipad and opad. A
    // key longer than a block is replaced by its digest; the rest of the block is zero.
    bool prepare(std::string_view password) {
        Secret<std::array<std::uint8_t, H::kBlockSize>> key, pad;
        if (password.size() > H::kBlockSize) {
            Secret<typename H::Context> context;
            if (!H::init(&context.value) || !H::update(&context.value, password.data(), password.size()) ||
                !H::final(key.value.data(), &context.value))
                return false;
        } else {
            std::copy(password.begin(), password.end(), key.value.begin());
        }
        for (std::size_t i = 0; i < H::kBlockSize; ++i) pad.value[i] = key.value[i] ^ kInnerPad;
        if (!H::init(&inner_.value) || !H::update(&inner_.value, pad.value.data(), H::kBlockSize)) return false;
        for (std::size_t i = 0; i < H::kBlockSize; ++i) pad.value[i] = key.value[i] ^ kOuterPad;
        return H::init(&outer_.value) && H::update(&outer_.value, pad.value.data(), H::kBlockSize);
    }

    // HMAC of `first` followed by `second`.
    bool mac(const std::uint8_t* first, std::size_t firstSize, const std::uint8_t* second, std::size_t secondSize,
             DigestBytes<H>& out) {
        Secret<DigestBytes<H>> innerDigest;
        work_.value = inner_.value;
        if (!H::update(&work_.value, first, firstSize) || !H::update(&work_.value, second, secondSize) ||
            !H::final(innerDigest.value.data(), &work_.value))
            return false;
        return finishOuter(innerDigest.value, out);
    }

    // HMAC of one digest, in place.
    bool macInPlace(DigestBytes<H>& block) {
        Secret<DigestBytes<H>> innerDigest;
        work_.value = inner_.value;
        return H::update(&work_.value, block.data(), block.size()) &&
               H::final(innerDigest.value.data(), &work_.value) && finishOuter(innerDigest.value, block);
    }

private:
    bool finishOuter(const DigestBytes<H>& innerDigest, DigestBytes<H>& out) {
        work_.value = outer_.value;
        return H::update(&work_.value, innerDigest.data(), innerDigest.size()) && H::final(out.data(), &work_.value);
    }

    Secret<typename H::Context> inner_, outer_, work_;
};

template <typename H>
bool derive(std::string_view password, const std::uint8_t* salt, std::size_t saltSize, unsigned iterations,
            std::uint8_t* out, std::size_t outSize) {
    PreparedHmac<H> hmac;
    if (!hmac.prepare(password)) return false;
    Secret<DigestBytes<H>> u, sum;
    std::uint32_t blockIndex = 0;
    for (std::size_t done = 0; done < outSize; done += H::kDigestSize) {
        ++blockIndex;
        const std::uint8_t index[kIndexSize] = {
            static_cast<std::uint8_t>(blockIndex >> 24), static_cast<std::uint8_t>(blockIndex >> 16),
            static_cast<std::uint8_t>(blockIndex >> 8), static_cast<std::uint8_t>(blockIndex)};
        // U1 = HMAC(P, S || INT(i)); Uj = HMAC(P, Uj-1); T = U1 ^ ... ^ Uc.
        if (!hmac.mac(salt, saltSize, index, sizeof index, u.value)) return false;
        sum.value = u.value;
        for (unsigned round = 1; round < iterations; ++round) {
            if (!hmac.macInPlace(u.value)) return false;
            for (std::size_t i = 0; i < H::kDigestSize; ++i) sum.value[i] ^= u.value[i];
        }
        std::copy_n(sum.value.begin(), std::min(H::kDigestSize, outSize - done), out + done);
    }
    return true;
}

}  // namespace

bool deriveKey(Digest digest, std::string_view password, const std::uint8_t* salt, std::size_t saltSize,
               unsigned iterations, std::uint8_t* out, std::size_t outSize) {
    if (!out || outSize == 0) return false;
    if (iterations > 0 && (salt || saltSize == 0)) {
        const bool derived = digest == Digest::Sha1 ? derive<Sha1>(password, salt, saltSize, iterations, out, outSize)
                                                    : derive<Sha256>(password, salt, saltSize, iterations, out, outSize);
        if (derived) return true;
    }
    OPENSSL_cleanse(out, outSize);
    return false;
}

}  // namespace QVPbkdf2

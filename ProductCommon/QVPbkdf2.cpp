#include "ProductCommon/QVPbkdf2.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

namespace QVPbkdf2 {
namespace {

constexpr std::uint8_t kInnerPad = 0x36;
constexpr std::uint8_t kOuterPad = 0x5c;
constexpr std::size_t kMaxBlockSize = 128;   // the largest HMAC block of the digests offered
constexpr const char* kSha1Name = "SHA1";
constexpr const char* kSha256Name = "SHA256";

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

// Fetched once for the process, so that no initialisation looks the digest up again.
const EVP_MD* digestOf(Digest digest) {
    static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, kSha1Name, nullptr);
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, kSha256Name, nullptr);
    return digest == Digest::Sha1 ? sha1 : sha256;
}

// Bytes wiped when they go out of scope.
template <std::size_t N>
struct Secret {
    std::array<std::uint8_t, N> bytes{};
    ~Secret() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    std::uint8_t* data() { return bytes.data(); }
};

// One digest from a prepared state: work = prepared, then `size` bytes, then finish.
bool finishFrom(const EVP_MD_CTX* prepared, EVP_MD_CTX* work, const std::uint8_t* bytes, std::size_t size,
                std::uint8_t* out) {
    return EVP_MD_CTX_copy_ex(work, prepared) == 1 && EVP_DigestUpdate(work, bytes, size) == 1 &&
           EVP_DigestFinal_ex(work, out, nullptr) == 1;
}

class PreparedHmac {
public:
    // The inner and outer states after the padded key's block.
    bool prepare(const EVP_MD* md, std::string_view password) {
        inner_.reset(EVP_MD_CTX_new());
        outer_.reset(EVP_MD_CTX_new());
        work_.reset(EVP_MD_CTX_new());
        if (!inner_ || !outer_ || !work_) return false;
        const int blockSize = EVP_MD_get_block_size(md);
        const int digestSize = EVP_MD_get_size(md);
        if (blockSize <= 0 || static_cast<std::size_t>(blockSize) > kMaxBlockSize || digestSize <= 0 ||
            digestSize > blockSize)
            return false;
        digestSize_ = static_cast<std::size_t>(digestSize);

        // A key longer than a block is replaced by its digest; the rest of the block is zero.
        Secret<kMaxBlockSize> key;
        if (password.size() > static_cast<std::size_t>(blockSize)) {
            if (EVP_Digest(password.data(), password.size(), key.data(), nullptr, md, nullptr) != 1) return false;
        } else {
            std::copy(password.begin(), password.end(), key.bytes.begin());
        }
        Secret<kMaxBlockSize> pad;
        for (int i = 0; i < blockSize; ++i) pad.bytes[i] = key.bytes[i] ^ kInnerPad;
        if (EVP_DigestInit_ex2(inner_.get(), md, nullptr) != 1 ||
            EVP_DigestUpdate(inner_.get(), pad.data(), static_cast<std::size_t>(blockSize)) != 1)
            return false;
        for (int i = 0; i < blockSize; ++i) pad.bytes[i] = key.bytes[i] ^ kOuterPad;
        return EVP_DigestInit_ex2(outer_.get(), md, nullptr) == 1 &&
               EVP_DigestUpdate(outer_.get(), pad.data(), static_cast<std::size_t>(blockSize)) == 1;
    }

    std::size_t digestSize() const { return digestSize_; }

    // HMAC of `first` followed by `second` into `out` (digestSize bytes).
    bool mac(const std::uint8_t* first, std::size_t firstSize, const std::uint8_t* second, std::size_t secondSize,
             std::uint8_t* out) {
        Secret<EVP_MAX_MD_SIZE> innerDigest;
        return EVP_MD_CTX_copy_ex(work_.get(), inner_.get()) == 1 &&
               EVP_DigestUpdate(work_.get(), first, firstSize) == 1 &&
               EVP_DigestUpdate(work_.get(), second, secondSize) == 1 &&
               EVP_DigestFinal_ex(work_.get(), innerDigest.data(), nullptr) == 1 &&
               finishFrom(outer_.get(), work_.get(), innerDigest.data(), digestSize_, out);
    }

    // HMAC of one digest-sized message, in place.
    bool macInPlace(std::uint8_t* block, std::uint8_t* scratch) {
        return finishFrom(inner_.get(), work_.get(), block, digestSize_, scratch) &&
               finishFrom(outer_.get(), work_.get(), scratch, digestSize_, block);
    }

private:
    DigestContext inner_, outer_, work_;
    std::size_t digestSize_ = 0;
};

bool derive(const EVP_MD* md, std::string_view password, const std::uint8_t* salt, std::size_t saltSize,
            unsigned iterations, std::uint8_t* out, std::size_t outSize) {
    PreparedHmac hmac;
    if (!hmac.prepare(md, password)) return false;
    const std::size_t digestSize = hmac.digestSize();
    Secret<EVP_MAX_MD_SIZE> u, sum, scratch;
    std::uint32_t blockIndex = 0;
    for (std::size_t done = 0; done < outSize; done += digestSize) {
        ++blockIndex;
        const std::uint8_t index[4] = {static_cast<std::uint8_t>(blockIndex >> 24),
                                       static_cast<std::uint8_t>(blockIndex >> 16),
                                       static_cast<std::uint8_t>(blockIndex >> 8), static_cast<std::uint8_t>(blockIndex)};
        // U1 = HMAC(P, S || INT(i)); Uj = HMAC(P, Uj-1); T = U1 ^ ... ^ Uc.
        if (!hmac.mac(salt, saltSize, index, sizeof index, u.data())) return false;
        std::copy_n(u.bytes.begin(), digestSize, sum.bytes.begin());
        for (unsigned round = 1; round < iterations; ++round) {
            if (!hmac.macInPlace(u.data(), scratch.data())) return false;
            for (std::size_t i = 0; i < digestSize; ++i) sum.bytes[i] ^= u.bytes[i];
        }
        std::copy_n(sum.bytes.begin(), std::min(digestSize, outSize - done), out + done);
    }
    return true;
}

}  // namespace

bool deriveKey(Digest digest, std::string_view password, const std::uint8_t* salt, std::size_t saltSize,
               unsigned iterations, std::uint8_t* out, std::size_t outSize) {
    if (!out || outSize == 0) return false;
    const EVP_MD* md = digestOf(digest);
    if (md && iterations > 0 && (salt || saltSize == 0) &&
        derive(md, password, salt, saltSize, iterations, out, outSize))
        return true;
    OPENSSL_cleanse(out, outSize);
    return false;
}

}  // namespace QVPbkdf2

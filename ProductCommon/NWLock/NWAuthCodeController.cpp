/*
 * Makes a six-digit recovery code, keeps only its digest and birth time, and saves them to or
 * restores them from a property-list file in the temporary directory. generateAuthCode draws a
 * number, formats it, digests it and sets both fields under one lock. storeAuthCode and
 * loadAuthCode move those fields to and from the file. validateAuthCode compares an entered code's
 * digest with the stored one. One mutex guards both fields, and file work runs outside it. A
 * single random source for the whole process sits behind its own mutex and can be replaced for
 * tests.
 */
#include "ProductCommon/NWLock/NWAuthCodeController.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

#include <spdlog/fmt/fmt.h>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Value.h"
#include "ProductCommon/NWUtil.h"

namespace {

constexpr const char* kLogRemoveFailed = "Remove AuthCode file failed, {}";
constexpr const char* kLogStoreFailed = "Fail to write the recovery code file {}";
constexpr const char* kLogUnreadable = "The recovery code file {} is unreadable: {}";
constexpr const char* kLogNotDictionary = "The recovery code file {} holds a {} instead of a dictionary";
constexpr const char* kLogBadEntry = "The recovery code file {} holds a {} under \"{}\"";
constexpr const char* kLogSecureRandomFailed = "The secure random source failed; drawing from the kernel's source";

// Guards only the random-source slot, not any controller's fields.
std::mutex gRandomMutex;
// A function-local static, so the slot is built on first use, whatever order statics are
// initialised in.
NWAuthCodeController::RandomSource& randomSourceSlot() {
    static NWAuthCodeController::RandomSource source;
    return source;
}

// RAND_bytes returns 1 on success. On any other result the draw falls back to std::random_device,
// which is shared across threads and so is called under its own mutex.
std::uint32_t secureDraw() {
    std::uint32_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof(value)) == 1) return value;
    ZLOG_WARN(kLogSecureRandomFailed);
    static std::mutex fallbackMutex;
    std::lock_guard lock(fallbackMutex);
    static std::random_device kernel;
    return static_cast<std::uint32_t>(kernel());
}

// Copies the source under the lock and calls it after the lock is released. A slow source, or one
// that calls setRandomSource, then cannot hold or re-take gRandomMutex.
std::uint32_t draw() {
    NWAuthCodeController::RandomSource source;
    {
        std::lock_guard lock(gRandomMutex);
        source = randomSourceSlot();
    }
    return source ? source() : secureDraw();
}

}  // namespace

void NWAuthCodeController::setRandomSource(RandomSource source) {
    std::lock_guard lock(gRandomMutex);
    randomSourceSlot() = std::move(source);
}

std::optional<std::string> NWAuthCodeController::authCodeSha1() const {
    std::lock_guard lock(mutex_);
    return authCodeSha1_;
}

void NWAuthCodeController::setAuthCodeSha1(std::optional<std::string> sha1) {
    std::lock_guard lock(mutex_);
    authCodeSha1_ = std::move(sha1);
}

double NWAuthCodeController::authCodeBirthTime() const {
    std::lock_guard lock(mutex_);
    return authCodeBirthTime_;
}

void NWAuthCodeController::setAuthCodeBirthTime(double birthTime) {
    std::lock_guard lock(mutex_);
    authCodeBirthTime_ = birthTime;
}

std::string NWAuthCodeController::authCodeFilePath() {
    return Foundation::Files::appendingPathComponent(Foundation::Paths::temporaryDirectory(), kAuthCodeFileName);
}

std::string NWAuthCodeController::digestForAuthCode(const std::string& code) {
    return NWUtil::advSha1WithString(code);
}

// For example, a draw of 4,294,967,295 gives 967,295 and the code "967295", while a draw of 42
// gives "000042". The digest and the clock reading are worked out before the lock, so both fields
// are then replaced together. A reader never sees a new digest beside an old birth time.
std::string NWAuthCodeController::generateAuthCode() {
    const std::uint32_t number = draw() % kAuthCodeModulus;
    std::string code = fmt::format(kAuthCodeFormat, number);
    std::string digest = digestForAuthCode(code);
    const double now = Foundation::Clock::shared()->now();
    std::lock_guard lock(mutex_);
    authCodeBirthTime_ = now;
    authCodeSha1_ = std::move(digest);
    return code;
}

// Takes a copy of the fields under the lock and writes the file without it. When there is no
// digest, the "authCode" key is left out and only the birth time is written.
bool NWAuthCodeController::storeAuthCode() {
    Foundation::Dictionary contents;
    {
        std::lock_guard lock(mutex_);
        if (authCodeSha1_) contents.emplace(kAuthCodeKey, Foundation::Value(*authCodeSha1_));
        contents.emplace(kBirthTimeKey, Foundation::Value(authCodeBirthTime_));
    }
    const std::string path = authCodeFilePath();
    if (!Foundation::PropertyList::writeFile(path, Foundation::Value(std::move(contents)),
                                             Foundation::PropertyList::Format::Binary, kAuthCodeFileMode)) {
        ZLOG_ERROR(kLogStoreFailed, path);
        return false;
    }
    return true;
}

// A missing, unreadable or non-dictionary file returns early and leaves memory untouched.
// Otherwise the values are parsed into locals and assigned together at the end, so a bad entry
// becomes nothing or 0 rather than a half-updated pair.
void NWAuthCodeController::loadAuthCode() {
    const std::string path = authCodeFilePath();
    if (!Foundation::Files::exists(path)) return;
    std::string error;
    const auto contents = Foundation::PropertyList::readFile(path, &error);
    if (!contents) {
        ZLOG_WARN(kLogUnreadable, path, error);
        return;
    }
    if (!contents->isDictionary()) {
        ZLOG_WARN(kLogNotDictionary, path, contents->typeName());
        return;
    }

    std::optional<std::string> sha1;
    if (const auto* entry = contents->find(kAuthCodeKey)) {
        if (const auto* text = entry->stringValue()) {
            sha1 = *text;
        } else {
            ZLOG_WARN(kLogBadEntry, path, entry->typeName(), kAuthCodeKey);
        }
    }
    double birthTime = 0;
    if (const auto* entry = contents->find(kBirthTimeKey)) {
        if (const auto seconds = entry->numberAsDouble()) {
            birthTime = *seconds;
        } else {
            ZLOG_WARN(kLogBadEntry, path, entry->typeName(), kBirthTimeKey);
        }
    }
    std::lock_guard lock(mutex_);
    authCodeSha1_ = std::move(sha1);
    authCodeBirthTime_ = birthTime;
}

// Memory is cleared before the unlink, so the code is forgotten even when the file cannot be
// removed.
bool NWAuthCodeController::dropAuthCode() {
    {
        std::lock_guard lock(mutex_);
        authCodeBirthTime_ = 0;
        authCodeSha1_.reset();
    }
    const std::string path = authCodeFilePath();
    if (::unlink(path.c_str()) != 0) {
        // errno is saved at once, because the logging call that follows may overwrite it.
        const int failure = errno;
        ZLOG_ERROR(kLogRemoveFailed, std::error_code(failure, std::generic_category()).message());
        return false;
    }
    return true;
}

bool NWAuthCodeController::hasAuthCode() const {
    std::lock_guard lock(mutex_);
    return authCodeSha1_ && !authCodeSha1_->empty();
}

// With no code the birth time is 0, so the gap from now is far larger than 1200 and the code
// counts as expired. At a gap of exactly 1200 the code is not yet expired.
bool NWAuthCodeController::isAuthCodeExpired() const {
    const double now = Foundation::Clock::shared()->now();
    return now - authCodeBirthTime() > kAuthCodeLifetime;
}

bool NWAuthCodeController::hasAvailableAuthCode() const { return hasAuthCode() && !isAuthCodeExpired(); }

bool NWAuthCodeController::validateAuthCode(const std::string& code) const {
    const auto stored = authCodeSha1();
    if (!stored || stored->empty()) return false;
    const std::string digest = digestForAuthCode(code);
    // CRYPTO_memcmp needs buffers of equal length, so the size is compared first. Its running time
    // does not depend on where the bytes differ.
    return digest.size() == stored->size() && CRYPTO_memcmp(digest.data(), stored->data(), digest.size()) == 0;
}

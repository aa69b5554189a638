#pragma once
// The recovery-code store of the forgotten-code screens: makes, stores, loads, checks
// and drops the six-digit code that is mailed to the user's recovery address.
//
// The code itself ("%06d", 000000 to 999999) exists in plain only in memory, in the
// mail request and in the mail. The store keeps only its digest
// (NWUtil::advSha1WithString: the SHA-1 of the code written twice, 40 lower-case hex
// digits) and its birth time (seconds since 1970 on the process's clock). The file
// "com.halvendor.Zenvarin.AuthCode.plist" in the home's private temporary directory
// (Foundation::Paths::temporaryDirectory(), mode 0700; the file itself 0600) is a
// property-list dictionary {"authCode": digest, "birthTime": real}, written
// atomically, only after the mail went out, and deleted after a successful reset.
// Both recovery screens use this one file.
//
// A code lives 1200 seconds from its birth: at exactly 1200 seconds it still counts.
// Checking an entered code compares digests of the text exactly as typed (no
// trimming); expiry plays no part in that test.
//
// One store per recovery screen. The properties are guarded, so the mail request's
// background queue may store the file while the main thread reads them.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class NWAuthCodeController {
public:
    static constexpr const char* kAuthCodeFileName = "com.halvendor.Zenvarin.AuthCode.plist";
    static constexpr const char* kAuthCodeKey = "authCode";
    static constexpr const char* kBirthTimeKey = "birthTime";
    static constexpr const char* kAuthCodeFormat = "{:06d}";
    static constexpr double kAuthCodeLifetime = 1200.0;
    static constexpr std::uint32_t kAuthCodeModulus = 1'000'000;
    static constexpr unsigned kAuthCodeFileMode = 0600;

    // Where 32-bit draws for new codes come from. The default is the system's secure,
    // self-seeding source (OpenSSL's RAND_bytes, else the kernel's getrandom).
    using RandomSource = std::function<std::uint32_t()>;
    // Replaces the process's source (tests); an empty function puts back the secure one.
    static void setRandomSource(RandomSource source);

    NWAuthCodeController() = default;
    NWAuthCodeController(const NWAuthCodeController&) = delete;
    NWAuthCodeController& operator=(const NWAuthCodeController&) = delete;

    // Digest of the current code; nothing when there is no code.
    std::optional<std::string> authCodeSha1() const;
    void setAuthCodeSha1(std::optional<std::string> sha1);
    // When the current code was made, seconds since 1970; 0 when there is no code.
    double authCodeBirthTime() const;
    void setAuthCodeBirthTime(double birthTime);

    // A new code: a draw modulo 1,000,000 as six digits with leading zeros. Replaces
    // the digest and birth time (now) in memory at once; the file is not touched.
    std::string generateAuthCode();
    // Writes the file from the two properties; false (logged) when the write fails.
    bool storeAuthCode();
    // Reads the file. When it is a readable dictionary, the digest comes from
    // "authCode" (nothing when missing or no string) and the birth time from
    // "birthTime" (0 when missing or no number); otherwise both stay as they are.
    void loadAuthCode();
    // Forgets the code in memory, then deletes the file; false (logged) when the file
    // cannot be removed, also when there is none.
    bool dropAuthCode();

    // A digest is present and not empty.
    bool hasAuthCode() const;
    // Now minus the birth time is more than 1200 seconds.
    bool isAuthCodeExpired() const;
    // hasAuthCode and not isAuthCodeExpired.
    bool hasAvailableAuthCode() const;
    // hasAuthCode and the digest of `code`, exactly as given, equals the stored one.
    bool validateAuthCode(const std::string& code) const;

    // The file's path in the current device root's temporary directory.
    static std::string authCodeFilePath();
    // The digest kept for `code` (the code written twice, SHA-1, lower-case hex).
    static std::string digestForAuthCode(const std::string& code);

private:
    mutable std::mutex mutex_;
    std::optional<std::string> authCodeSha1_;
    double authCodeBirthTime_ = 0;
};

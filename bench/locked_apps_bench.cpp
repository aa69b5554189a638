// Reading the locked-apps file (file read, decrypt, unarchive) beside its floor, measured
// in the same run: the two PBKDF2-HMAC-SHA1 key derivations every read of the container
// needs, done here with the HMAC's inner and outer states prepared once and copied for
// each iteration, plus the container's HMAC check and AES decryption.
// Goal: the whole read within 1.15 times that floor (BM_ReadOverFloorPaired, which
// alternates the two in one loop; its ratio is printed at the end).
//
// Each read first forgets the list the process keeps of the file it last read, so that
// it decrypts; BM_ReadUnchangedLockedAppsFile times the read of an unchanged file, which
// keeps that list.
//
// For the record it also times OpenSSL's one-call PKCS5_PBKDF2_HMAC for the two keys.
//
// `locked_apps_bench --write-container=PATH` writes the benchmark's 300-app container to
// PATH, prints its password and exits (bench/locked_apps_vs_python.sh reads it).

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/Paths.h"
#include "ProductCommon/QVEncryptedContainer.h"
#include "ProductCommon/QVLockedAppsFile.h"

namespace {

namespace C = QVEncryptedContainer;

constexpr const char* kPassword = "Bench#pw9";
constexpr int kAppCount = 300;
// Identifiers of the usual length: com.example.vendor3.app120.
constexpr const char* kIdentifierVendor = "com.example.vendor";
constexpr const char* kIdentifierApp = ".app";
constexpr double kGoal = 1.15;
constexpr const char* kTemporaryPattern = "zv-locked-apps-bench-XXXXXX";
constexpr const char* kWriteContainerFlag = "--write-container=";
constexpr const char* kSetupFailed = "cannot write the locked-apps list\n";
constexpr const char* kListNotRead = "list not read";
constexpr const char* kFloorFailed = "floor decrypt failed";
constexpr const char* kFileBytesCounter = "file_bytes";
constexpr const char* kRatioCounter = "read/floor";
constexpr const char* kRatioLine = "read of %d apps / floor (two prepared-state PBKDF2 keys + decrypt): %.3f (goal <= %.2f): %s\n";
constexpr const char* kGoalMet = "met";
constexpr const char* kGoalMissed = "NOT met";

constexpr std::size_t kEncryptionSaltOffset = 2;
constexpr std::size_t kHmacSaltOffset = kEncryptionSaltOffset + C::kSaltSize;
constexpr std::size_t kIvOffset = kHmacSaltOffset + C::kSaltSize;
constexpr std::size_t kSha1Size = 20;
constexpr std::size_t kSha1Block = 64;

struct Fixture {
    std::string root;
    Foundation::Data file;

    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / kTemporaryPattern).string();
        if (::mkdtemp(pattern.data())) root = pattern;
        Foundation::Paths::setDeviceRoot(root);
        std::vector<std::string> apps;
        for (int i = 0; i < kAppCount; ++i) apps.push_back(kIdentifierVendor + std::to_string(i % 17) + kIdentifierApp + std::to_string(i));
        if (!QVLockedAppsFile::saveLockedAppsArrayToFile(apps, kPassword)) std::fputs(kSetupFailed, stderr);
        file = Foundation::Files::readFile(QVLockedAppsFile::lockedAppsConfigFilePath_v2()).value_or(Foundation::Data{});
    }
    ~Fixture() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

double& pairedRatio() {
    static double ratio = 0;
    return ratio;
}

// ---- The floor ----

// PBKDF2-HMAC-SHA1 with the HMAC's inner and outer states prepared once; each iteration
// copies them (EVP_MD_CTX_copy_ex) and finishes. The password fits one block.
class FloorPbkdf2 {
public:
    FloorPbkdf2() : md_(EVP_MD_fetch(nullptr, "SHA1", nullptr)) {}
    ~FloorPbkdf2() {
        EVP_MD_CTX_free(inner_);
        EVP_MD_CTX_free(outer_);
        EVP_MD_CTX_free(work_);
        EVP_MD_free(md_);
    }

    void derive(std::string_view password, const std::uint8_t* salt, std::uint8_t* out, std::size_t size) {
        std::uint8_t ipad[kSha1Block], opad[kSha1Block];
        for (std::size_t i = 0; i < kSha1Block; ++i) {
            const std::uint8_t k = i < password.size() ? static_cast<std::uint8_t>(password[i]) : 0;
            ipad[i] = k ^ 0x36;
            opad[i] = k ^ 0x5c;
        }
        EVP_DigestInit_ex2(inner_, md_, nullptr);
        EVP_DigestUpdate(inner_, ipad, sizeof ipad);
        EVP_DigestInit_ex2(outer_, md_, nullptr);
        EVP_DigestUpdate(outer_, opad, sizeof opad);
        for (std::uint32_t block = 1; (block - 1) * kSha1Size < size; ++block) {
            const std::uint8_t index[4] = {0, 0, 0, static_cast<std::uint8_t>(block)};
            std::uint8_t u[kSha1Size], h[kSha1Size], t[kSha1Size];
            EVP_MD_CTX_copy_ex(work_, inner_);
            EVP_DigestUpdate(work_, salt, C::kSaltSize);
            EVP_DigestUpdate(work_, index, sizeof index);
            EVP_DigestFinal_ex(work_, h, nullptr);
            EVP_MD_CTX_copy_ex(work_, outer_);
            EVP_DigestUpdate(work_, h, sizeof h);
            EVP_DigestFinal_ex(work_, u, nullptr);
            std::memcpy(t, u, sizeof t);
            for (unsigned round = 1; round < C::kPbkdf2Rounds; ++round) {
                EVP_MD_CTX_copy_ex(work_, inner_);
                EVP_DigestUpdate(work_, u, sizeof u);
                EVP_DigestFinal_ex(work_, h, nullptr);
                EVP_MD_CTX_copy_ex(work_, outer_);
                EVP_DigestUpdate(work_, h, sizeof h);
                EVP_DigestFinal_ex(work_, u, nullptr);
                for (std::size_t i = 0; i < kSha1Size; ++i) t[i] ^= u[i];
            }
            const std::size_t done = (block - 1) * kSha1Size;
            std::memcpy(out + done, t, std::min(kSha1Size, size - done));
        }
    }

private:
    EVP_MD* md_;
    EVP_MD_CTX* inner_ = EVP_MD_CTX_new();
    EVP_MD_CTX* outer_ = EVP_MD_CTX_new();
    EVP_MD_CTX* work_ = EVP_MD_CTX_new();
};

// The floor of one read: both keys, the HMAC check and the decryption of the file.
bool floorDecrypt(FloorPbkdf2& pbkdf2, const Foundation::Data& file, Foundation::Data& plaintext) {
    std::uint8_t encryptionKey[C::kKeySize], hmacKey[C::kKeySize];
    pbkdf2.derive(kPassword, file.data() + kHmacSaltOffset, hmacKey, sizeof hmacKey);
    const std::size_t covered = file.size() - C::kHmacSize;
    std::uint8_t mac[C::kHmacSize];
    unsigned int macSize = 0;
    HMAC(EVP_sha256(), hmacKey, sizeof hmacKey, file.data(), covered, mac, &macSize);
    if (CRYPTO_memcmp(mac, file.data() + covered, sizeof mac) != 0) return false;
    pbkdf2.derive(kPassword, file.data() + kEncryptionSaltOffset, encryptionKey, sizeof encryptionKey);
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    plaintext.resize(covered - C::kHeaderSize + C::kBlockSize);
    int written = 0, last = 0;
    const bool ok = EVP_DecryptInit_ex(cipher, EVP_aes_256_cbc(), nullptr, encryptionKey, file.data() + kIvOffset) == 1 &&
                    EVP_DecryptUpdate(cipher, plaintext.data(), &written, file.data() + C::kHeaderSize,
                                      static_cast<int>(covered - C::kHeaderSize)) == 1 &&
                    EVP_DecryptFinal_ex(cipher, plaintext.data() + written, &last) == 1;
    EVP_CIPHER_CTX_free(cipher);
    plaintext.resize(static_cast<std::size_t>(written + last));
    return ok;
}

// ---- Benchmarks ----

void BM_ReadLockedAppsFile(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        QVLockedAppsFile::forgetDecryptedList();
        auto apps = QVLockedAppsFile::lockedAppsArray(kPassword);
        if (!apps || apps->size() != kAppCount) state.SkipWithError(kListNotRead);
        benchmark::DoNotOptimize(apps);
    }
    state.counters[kFileBytesCounter] = static_cast<double>(fixture().file.size());
}

void BM_ReadUnchangedLockedAppsFile(benchmark::State& state) {
    fixture();
    QVLockedAppsFile::lockedAppsArray(kPassword);
    for (auto _ : state) {
        auto apps = QVLockedAppsFile::lockedAppsArray(kPassword);
        if (!apps || apps->size() != kAppCount) state.SkipWithError(kListNotRead);
        benchmark::DoNotOptimize(apps);
    }
}

void BM_Floor(benchmark::State& state) {
    FloorPbkdf2 pbkdf2;
    Foundation::Data plaintext;
    for (auto _ : state) {
        if (!floorDecrypt(pbkdf2, fixture().file, plaintext)) state.SkipWithError(kFloorFailed);
        benchmark::DoNotOptimize(plaintext);
    }
}

// The read and its floor alternately in one loop, so that a change of the machine's load
// during the run touches both alike; the figure of the goal.
void BM_ReadOverFloorPaired(benchmark::State& state) {
    FloorPbkdf2 pbkdf2;
    Foundation::Data plaintext;
    double readSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        QVLockedAppsFile::forgetDecryptedList();
        const auto t0 = std::chrono::steady_clock::now();
        auto apps = QVLockedAppsFile::lockedAppsArray(kPassword);
        const auto t1 = std::chrono::steady_clock::now();
        const bool floorRead = floorDecrypt(pbkdf2, fixture().file, plaintext);
        const auto t2 = std::chrono::steady_clock::now();
        if (!apps || apps->size() != kAppCount) state.SkipWithError(kListNotRead);
        if (!floorRead) state.SkipWithError(kFloorFailed);
        benchmark::DoNotOptimize(plaintext);
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        floorSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    if (floorSeconds > 0) {
        state.counters[kRatioCounter] = readSeconds / floorSeconds;
        pairedRatio() = readSeconds / floorSeconds;
    }
}

// OpenSSL's one-call derivation of both keys, as the container did it before.
void BM_OneCallPbkdf2TwoKeys(benchmark::State& state) {
    const Foundation::Data& file = fixture().file;
    const std::string password = kPassword;
    for (auto _ : state) {
        unsigned char keys[2][C::kKeySize];
        for (int k = 0; k < 2; ++k) {
            PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                              file.data() + kEncryptionSaltOffset + k * C::kSaltSize, static_cast<int>(C::kSaltSize),
                              static_cast<int>(C::kPbkdf2Rounds), EVP_sha1(), static_cast<int>(C::kKeySize), keys[k]);
        }
        benchmark::DoNotOptimize(keys);
        benchmark::ClobberMemory();
    }
}

// The parts of a read, for the record: the container alone (what the Python
// comparison times) and the archive alone.
void BM_DecryptOnly(benchmark::State& state) {
    for (auto _ : state) {
        auto plaintext = C::decrypt(fixture().file, kPassword);
        benchmark::DoNotOptimize(plaintext);
    }
}

void BM_UnarchiveOnly(benchmark::State& state) {
    auto plaintext = C::decrypt(fixture().file, kPassword);
    for (auto _ : state) {
        auto root = Foundation::KeyedUnarchiver::unarchiveObjectWithData(plaintext.value_or(Foundation::Data{}));
        benchmark::DoNotOptimize(root);
    }
}

BENCHMARK(BM_ReadLockedAppsFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadUnchangedLockedAppsFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadOverFloorPaired)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_OneCallPbkdf2TwoKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_UnarchiveOnly)->Unit(benchmark::kMicrosecond);

// Writes the fixture's container to `path` and prints its password.
int writeContainer(const std::string& path) {
    if (fixture().file.empty() || !Foundation::Files::writeAtomically(path, fixture().file)) return 1;
    std::printf("%s\n", kPassword);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view flag = kWriteContainerFlag;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, flag.size()) == flag) return writeContainer(std::string(arg.substr(flag.size())));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (pairedRatio() > 0)
        std::printf(kRatioLine, kAppCount, pairedRatio(), kGoal, pairedRatio() <= kGoal ? kGoalMet : kGoalMissed);
    return 0;
}

// Reading the locked-apps file (file read, decrypt, unarchive) beside its floor: the two
// PBKDF2 key derivations every read of the container needs, measured in the same run.
// Goal: the whole read within 1.15 times the two derivations (BM_ReadOverBaselinePaired,
// which alternates the two in one loop; its ratio is printed at the end).

#include <openssl/evp.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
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
constexpr const char* kSetupFailed = "cannot write the locked-apps list\n";
constexpr const char* kListNotRead = "list not read";
constexpr const char* kFileBytesCounter = "file_bytes";
constexpr const char* kRatioCounter = "read/keys";
constexpr const char* kRatioLine = "read of %d apps / two PBKDF2 keys: %.3f (goal <= %.2f): %s\n";
constexpr const char* kGoalMet = "met";
constexpr const char* kGoalMissed = "NOT met";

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
        file = *Foundation::Files::readFile(QVLockedAppsFile::lockedAppsConfigFilePath_v2());
    }
    ~Fixture() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

double& pairedRatio() {
    static double ratio = 0;
    return ratio;
}

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_ReadLockedAppsFile(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        auto apps = QVLockedAppsFile::lockedAppsArray(kPassword);
        if (!apps || apps->size() != kAppCount) state.SkipWithError(kListNotRead);
        benchmark::DoNotOptimize(apps);
    }
    state.counters[kFileBytesCounter] = static_cast<double>(fixture().file.size());
}

void deriveBothKeys(const Foundation::Data& file) {
    const std::string password = kPassword;
    unsigned char keys[2][C::kKeySize];
    for (int k = 0; k < 2; ++k) {
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), file.data() + 2 + k * C::kSaltSize,
                          static_cast<int>(C::kSaltSize), static_cast<int>(C::kPbkdf2Rounds), EVP_sha1(),
                          static_cast<int>(C::kKeySize), keys[k]);
    }
    benchmark::DoNotOptimize(keys);
    benchmark::ClobberMemory();
}

void BM_Pbkdf2TwoKeys(benchmark::State& state) {
    const Foundation::Data& file = fixture().file;
    for (auto _ : state) deriveBothKeys(file);
}

// The read and its baseline alternately in one loop, so that a change of the machine's
// load during the run touches both alike; the figure of the goal.
void BM_ReadOverBaselinePaired(benchmark::State& state) {
    const Foundation::Data& file = fixture().file;
    double readSeconds = 0, baselineSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto apps = QVLockedAppsFile::lockedAppsArray(kPassword);
        const auto t1 = std::chrono::steady_clock::now();
        deriveBothKeys(file);
        const auto t2 = std::chrono::steady_clock::now();
        if (!apps || apps->size() != kAppCount) state.SkipWithError(kListNotRead);
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    if (baselineSeconds > 0) {
        state.counters[kRatioCounter] = readSeconds / baselineSeconds;
        pairedRatio() = readSeconds / baselineSeconds;
    }
}

// The parts of a read beside the key derivations, for the record.
void BM_DecryptOnly(benchmark::State& state) {
    for (auto _ : state) {
        auto plaintext = C::decrypt(fixture().file, kPassword);
        benchmark::DoNotOptimize(plaintext);
    }
}

void BM_UnarchiveOnly(benchmark::State& state) {
    auto plaintext = C::decrypt(fixture().file, kPassword);
    for (auto _ : state) {
        auto root = Foundation::KeyedUnarchiver::unarchiveObjectWithData(*plaintext);
        benchmark::DoNotOptimize(root);
    }
}

BENCHMARK(BM_ReadLockedAppsFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Pbkdf2TwoKeys)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadOverBaselinePaired)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_DecryptOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnarchiveOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (pairedRatio() > 0)
        std::printf(kRatioLine, kAppCount, pairedRatio(), kGoal, pairedRatio() <= kGoal ? kGoalMet : kGoalMissed);
    return 0;
}

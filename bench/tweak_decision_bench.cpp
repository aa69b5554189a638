// The agent's lock decision, asked on every launch, activation and switcher picture,
// with 300 locked apps. Goal: under 1 microsecond per decision. Beside it, the floor
// the decision cannot beat: one lookup of the identifier in a set of 300, measured in
// the same run.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "ZenvarinTweak/QVTConfigHost.h"
#include "ZenvarinTweak/QVTController.h"

namespace {

constexpr int kLockedAppCount = 300;
constexpr int kUnlockedAppCount = 100;
constexpr const char* kIdentifierVendor = "com.example.vendor";
constexpr const char* kIdentifierApp = ".app";
constexpr const char* kUnlockedVendor = "org.sample.other";
constexpr const char* kTemporaryPattern = "zv-tweak-decision-bench-XXXXXX";
constexpr double kGoalNanoseconds = 1000.0;
constexpr int kGoalRounds = 1000000;
constexpr const char* kGoalLine = "lock decision with %d locked apps: %.1f ns per decision (goal < %.0f ns): %s\n";
constexpr const char* kFloorLine = "set lookup floor: %.1f ns per lookup\n";
constexpr const char* kGoalMet = "met";
constexpr const char* kGoalMissed = "NOT met";
constexpr const char* kDecisionFailed = "decision answered wrongly\n";

// Builds identifiers of the usual shape, for example vendor "com.example.vendor" and i = 120 give
// "com.example.vendor1.app120", since 120 % 17 is 1.
std::string identifier(const char* vendor, int i) {
    return vendor + std::to_string(i % 17) + kIdentifierApp + std::to_string(i);
}

// A device root with locking on and 300 locked apps in the agent's settings reader.
struct Fixture {
    // Left empty when mkdtemp fails, so the destructor then removes nothing.
    std::string root;
    std::shared_ptr<QVTConfigHost> host = std::make_shared<QVTConfigHost>();
    std::vector<std::string> locked;
    std::vector<std::string> queries;  // locked and unlocked apps, interleaved

    // The device root is set before the lock status is written and before the host loads its
    // preferences, so both the write and the load use the temporary directory rather than whatever
    // root was set before.
    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / kTemporaryPattern).string();
        if (::mkdtemp(pattern.data())) root = pattern;
        Foundation::Paths::setDeviceRoot(root);
        Foundation::UserDefaults(QVSettings::kDomain).setBool(QVSettings::kLockStatus, true);
        host->loadPreferences();
        for (int i = 0; i < kLockedAppCount; ++i) locked.push_back(identifier(kIdentifierVendor, i));
        host->setLockedAppsForTesting(locked);
        for (int i = 0; i < kLockedAppCount; ++i) {
            queries.push_back(locked[i]);
            // One unlocked identifier follows every third locked one: i = 0, 3, …, 297 adds 100 of
            // them, so queries holds 400 entries, a quarter of which must answer "not locked"; i %
            // 100 makes some unlocked identifiers repeat.
            if (i % 3 == 0) queries.push_back(identifier(kUnlockedVendor, i % kUnlockedAppCount));
        }
        // The shared controller gets the same host the benchmarks pass in, before any decision is
        // timed.
        QVTController::sharedInstance()->updateConfig(host);
    }
    ~Fixture() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

// A function-local static: built on the first call and destroyed at exit, when its destructor
// deletes the temporary root.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_PlainDecision(benchmark::State& state) {
    auto& f = fixture();
    std::size_t i = 0;
    // Walks the 400 queries in order and wraps to the start, so locked and unlocked answers are
    // mixed in every pass.
    for (auto _ : state) {
        benchmark::DoNotOptimize(QVTController::needToLockWithConfigHost(f.queries[i], f.host));
        if (++i == f.queries.size()) i = 0;
    }
    // Items processed equal iterations, so the report shows decisions per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainDecision);

void BM_LaunchDecision(benchmark::State& state) {
    auto& f = fixture();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            QVTController::needToLockWithConfigHostForReason(f.queries[i], f.host, QVTLaunchReasonIconTap));
        if (++i == f.queries.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LaunchDecision);

void BM_SwitcherPictureDecision(benchmark::State& state) {
    auto& f = fixture();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QVTController::needToHideSnapshotForWithConfigHost(f.queries[i], f.host));
        if (++i == f.queries.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SwitcherPictureDecision);

// Floor: the membership test alone, in a set of the same identifiers.
void BM_BaselineSetLookup(benchmark::State& state) {
    auto& f = fixture();
    // Built before the timed loop, so only the count call is measured.
    const std::unordered_set<std::string> set(f.locked.begin(), f.locked.end());
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.count(f.queries[i]));
        if (++i == f.queries.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineSetLookup);

template <typename F>
double nanosecondsPerCall(F&& call) {
    auto& f = fixture();
    const auto start = std::chrono::steady_clock::now();
    std::size_t hits = 0;
    for (int round = 0; round < kGoalRounds; ++round) {
        hits += call(f.queries[static_cast<std::size_t>(round) % f.queries.size()]) ? 1 : 0;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(hits);
    return std::chrono::duration<double, std::nano>(elapsed).count() / kGoalRounds;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    auto& f = fixture();
    // Fails fast before any timing: the first locked app must lock, and "org.sample.other1.app1"
    // must not; a wrong answer makes every timing below meaningless.
    if (!QVTController::needToLockWithConfigHost(f.locked.front(), f.host) ||
        QVTController::needToLockWithConfigHost(identifier(kUnlockedVendor, 1), f.host)) {
        std::fputs(kDecisionFailed, stderr);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();

    // Timed by hand after the library's runs, so one goal line compares the decision against 1000
    // ns and prints "met" or "NOT met", with the set-lookup floor printed beside it.
    const double decision = nanosecondsPerCall([&](const std::string& id) {
        return QVTController::needToLockWithConfigHostForReason(id, f.host, QVTLaunchReasonIconTap);
    });
    const std::unordered_set<std::string> set(f.locked.begin(), f.locked.end());
    const double floor = nanosecondsPerCall([&](const std::string& id) { return set.count(id) != 0; });
    std::printf(kGoalLine, kLockedAppCount, decision, kGoalNanoseconds,
                decision < kGoalNanoseconds ? kGoalMet : kGoalMissed);
    std::printf(kFloorLine, floor);
    benchmark::Shutdown();
    return 0;
}

// The agent's full re-read of the settings on "PreferencesChanged" (goal: under 100
// microseconds), on both ways of reading them: the iOS 8 suite and the older direct
// file read. The baseline, measured in the same run, is the bare read and parse of the
// same property-list file.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "ZenvarinTweak/QVTConfigHost.h"

namespace {

namespace S = QVSettings;
using Foundation::Value;

constexpr const char* kTemporaryPattern = "zv-tweak-settings-bench-XXXXXX";
constexpr const char* kSetupFailed = "cannot write the settings file\n";
constexpr const char* kNotRead = "settings not read";
constexpr const char* kEmail = "owner@example.com";
constexpr const char* kCode = "1234";
constexpr const char* kPattern = "01258";
constexpr const char* kTrackId = "6f1c2b9e-8d3a-4c57-9e21-0b7d4a6c3f18";
constexpr const char* kWifi1 = "Home";
constexpr const char* kWifi2 = "Office-5G";
constexpr const char* kWifi3 = "Cafe Guest";

// A device root with a full settings file: every key of the app, as after months of use.
struct Fixture {
    std::string root;

    // The preferences directory is created before the file is written, and the app's defaults are
    // overridden with non-default values so the read handles every key.
    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / kTemporaryPattern).string();
        if (::mkdtemp(pattern.data())) root = pattern;
        Foundation::Paths::setDeviceRoot(root);
        std::filesystem::create_directories(Foundation::Paths::preferencesDirectory());
        Foundation::Dictionary settings = QVTConfigHost::defaultPreferences();
        settings[S::kLockStatus] = Value(true);
        settings[S::kDelayLockSeconds] = Value(120);
        settings[S::kStagingServer] = Value(false);
        settings[S::kPreferLanguage] = Value(S::kPreferLanguageAuto);
        settings[S::kTarnwickPromoted] = Value(true);
        settings[S::kOpenCount] = Value(213);
        settings[S::kDeveloperDoorOpened] = Value(false);
        settings[S::kIsFreshInstallTracked] = Value(true);
        // Stores the result of sha1WithString, not the code itself, as the settings file is
        // expected to hold.
        settings[S::kPasscode] = Value(NWUtil::sha1WithString(kCode));
        settings[S::kPatternCode] = Value(NWUtil::sha1WithString(kPattern));
        settings[S::kAuthEmail] = Value(kEmail);
        settings[S::kSafeWifiList] = Foundation::stringArrayValue({kWifi1, kWifi2, kWifi3});
        settings[S::kLastBundleVersion] = Value(12);
        settings[S::kInstallTime] = Value(Foundation::Date{1.4e9});
        settings[S::kUserTrackId] = Value(kTrackId);
        // A failed write is only reported; the benchmarks then end with "settings not read"
        // through the check in reread.
        if (!Foundation::PropertyList::writeFile(QVTConfigHost::preferencesFilePath(), Value(settings)))
            std::fputs(kSetupFailed, stderr);
    }
    ~Fixture() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

// A function-local static: built on first use and destroyed at exit, which deletes the temporary
// root.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Replaces the current device facts with default-constructed ones carrying only this Foundation
// version; the version decides which read path loadPreferences takes.
void setFoundationVersion(double version) {
    Foundation::DeviceFacts facts;
    facts.foundationVersion = version;
    Foundation::Device::setCurrent(facts);
}

// Calls fixture() first so the file exists before the version is set; one host is reused and
// reloaded on every iteration.
void reread(benchmark::State& state, double version) {
    fixture();
    setFoundationVersion(version);
    QVTConfigHost host;
    for (auto _ : state) {
        host.loadPreferences();
        benchmark::DoNotOptimize(host.lockStatus());
    }
    // Checked after the loop so it adds nothing to the timing; the fixture stored both a true lock
    // status and a passcode, so either missing means the read failed.
    if (!host.lockStatus() || !host.passcode()) state.SkipWithError(kNotRead);
}

void BM_PreferencesChangedReread_iOS8Suite(benchmark::State& state) {
    reread(state, Foundation::Device::kFoundationVersionIOS8);
}
BENCHMARK(BM_PreferencesChangedReread_iOS8Suite);

void BM_PreferencesChangedReread_OlderFileRead(benchmark::State& state) {
    reread(state, Foundation::Device::kFoundationVersionIOS7);
}
BENCHMARK(BM_PreferencesChangedReread_OlderFileRead);

// Baseline: reading and parsing the same file, nothing else.
void BM_Baseline_PropertyListReadFile(benchmark::State& state) {
    fixture();
    // The path is computed once, outside the timed loop, so only reading and parsing are measured.
    const std::string path = QVTConfigHost::preferencesFilePath();
    for (auto _ : state) {
        auto content = Foundation::PropertyList::readFile(path);
        benchmark::DoNotOptimize(content);
    }
}
BENCHMARK(BM_Baseline_PropertyListReadFile);

}  // namespace

BENCHMARK_MAIN();

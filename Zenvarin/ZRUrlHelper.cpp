#include "Zenvarin/ZRUrlHelper.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <string_view>

#include "Platform/Foundation/Log.h"
#include "ProductCommon/QVConfiguration.h"

namespace {

constexpr std::string_view kHTTPSPrefix = "https://";

enum Server { kUserServer = 0, kProductServer = 1, kServerCount = 2 };
constexpr std::uint64_t kModeCount = 2;

// The configuration key of each server's base address, by mode.
constexpr const char* kBaseAddressKeys[kServerCount][kModeCount] = {
    {QVConfiguration::kUserServerURLKey, QVConfiguration::kUserServerStagingURLKey},
    {QVConfiguration::kProductServerURLKey, QVConfiguration::kProductServerStagingURLKey},
};

std::atomic<std::uint64_t> gUrlMode{ZRUrlHelper::kUrlModeProduction};
std::mutex gBaseAddressesMutex;
// Only addresses that were read and accepted are kept; a missing one is looked for
// again (and logged again) at the next report.
std::optional<std::string> gBaseAddresses[kServerCount][kModeCount];

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Whether a server unnamed in the configuration was told of (once per process).
std::atomic<bool> gToldUnnamed{false};

// No entry under `key`, or an empty one.
bool isUnnamed(const char* key) {
    if (!QVConfiguration::hasEntry(key)) return true;
    const std::optional<std::string> address = QVConfiguration::stringValue(key);
    return address && address->empty();
}

bool isUnnamed(Server server) {
    const std::uint64_t mode = gUrlMode.load(std::memory_order_relaxed);
    return mode < kModeCount && isUnnamed(kBaseAddressKeys[server][mode]);
}

// The configured base address under `key`, without trailing "/"; nothing when the
// server is not named (said once per process), or (logged as an error) when the entry
// is not an https address with a host.
std::optional<std::string> readBaseAddress(const char* key) {
    if (isUnnamed(key)) {
        if (!gToldUnnamed.exchange(true)) {
            ZLOG_INFO("No report server address configured ({}): usage reports to unnamed servers are not sent", key);
        }
        return std::nullopt;
    }
    std::optional<std::string> address = QVConfiguration::stringValue(key);
    if (!address) {
        ZLOG_ERROR("No report server address configured ({}): the entry is not a string", key);
        return std::nullopt;
    }
    if (!startsWithNoCase(*address, kHTTPSPrefix)) {
        ZLOG_ERROR("Report server address \"{}\" ({}) is not an https address, refused", *address, key);
        return std::nullopt;
    }
    std::string base = *address;
    while (base.size() > kHTTPSPrefix.size() && base.back() == '/') base.pop_back();
    if (base.size() <= kHTTPSPrefix.size() || base[kHTTPSPrefix.size()] == '/') {
        ZLOG_ERROR("Report server address \"{}\" ({}) has no host, refused", *address, key);
        return std::nullopt;
    }
    return base;
}

std::optional<std::string> reportUrl(Server server, const char* path) {
    const std::uint64_t mode = gUrlMode.load(std::memory_order_relaxed);
    if (mode >= kModeCount) {
        ZLOG_ERROR("Report URL mode {} names no server", mode);
        return std::nullopt;
    }
    std::lock_guard lock(gBaseAddressesMutex);
    std::optional<std::string>& slot = gBaseAddresses[server][mode];
    if (!slot) slot = readBaseAddress(kBaseAddressKeys[server][mode]);
    if (!slot) return std::nullopt;
    return *slot + path;
}

}  // namespace

void ZRUrlHelper::updateUrlMode(std::uint64_t mode) { gUrlMode.store(mode, std::memory_order_relaxed); }

std::uint64_t ZRUrlHelper::urlMode() { return gUrlMode.load(std::memory_order_relaxed); }

std::optional<std::string> ZRUrlHelper::UTRInstallUrl() { return reportUrl(kUserServer, kInstallPath); }

std::optional<std::string> ZRUrlHelper::UTRUpgradeUrl() { return reportUrl(kUserServer, kUpgradePath); }

std::optional<std::string> ZRUrlHelper::UTRAddLockedAppsUrl() { return reportUrl(kProductServer, kAddLockedAppsPath); }

std::optional<std::string> ZRUrlHelper::UTRRemoveLockedAppsUrl() {
    return reportUrl(kProductServer, kRemoveLockedAppsPath);
}

bool ZRUrlHelper::userServerUnnamed() { return isUnnamed(kUserServer); }

bool ZRUrlHelper::productServerUnnamed() { return isUnnamed(kProductServer); }

void ZRUrlHelper::reset() {
    gUrlMode.store(kUrlModeProduction, std::memory_order_relaxed);
    gToldUnnamed.store(false);
    std::lock_guard lock(gBaseAddressesMutex);
    for (auto& server : gBaseAddresses)
        for (auto& slot : server) slot.reset();
}

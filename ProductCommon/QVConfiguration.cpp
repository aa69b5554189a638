/*
 * Reads string and boolean entries from the settings app's bundle property list and caches the
 * parsed dictionary behind one mutex. Each public call locks gMutex and goes through
 * loadedConfiguration, which reads the file again whenever the device root differs from the one
 * the cache was read for. reset drops the cache so that the next call reads the file again.
 */
#include "ProductCommon/QVConfiguration.h"

#include <mutex>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"

namespace QVConfiguration {
namespace {

// Guards gCache and cachedRoot; every public function takes it before calling loadedConfiguration,
// which expects it held.
constinit std::mutex gMutex;
constinit std::optional<Foundation::Value> gCache;
// The device root gCache was read for; empty until the first successful read and again after
// reset.
std::string& cachedRoot() {
    static std::string root;
    return root;
}

// The file's dictionary, read once per device root; nullptr (logged) when unreadable.
// Called with gMutex held.
const Foundation::Value* loadedConfiguration() {
    const std::string root = Foundation::Paths::deviceRoot();
    // A failed read caches nothing, so each later call retries the read and logs again; an earlier
    // good cache stays stored but is not returned while the root differs.
    if (!gCache || cachedRoot() != root) {
        const std::string path = Foundation::Paths::settingsAppBundlePath() + "/" + kFileName;
        std::string error;
        auto value = Foundation::PropertyList::readFile(path, &error);
        if (!value || !value->isDictionary()) {
            ZLOG_ERROR("Fail to read configuration file {}: {}", path,
                       value ? "not a dictionary" : error);
            return nullptr;
        }
        gCache = std::move(value);
        cachedRoot() = root;
    }
    return &*gCache;
}

}  // namespace

std::optional<std::string> stringValue(const std::string& key) {
    std::lock_guard lock(gMutex);
    const Foundation::Value* configuration = loadedConfiguration();
    if (!configuration) return std::nullopt;
    const Foundation::Value* entry = configuration->find(key);
    if (!entry || !entry->isString()) {
        ZLOG_ERROR("Configuration has no string entry {}", key);
        return std::nullopt;
    }
    // isString was checked just above, so stringValue is known to hold a value here.
    return *entry->stringValue();
}

bool hasEntry(const std::string& key) {
    std::lock_guard lock(gMutex);
    const Foundation::Value* configuration = loadedConfiguration();
    return configuration && configuration->find(key);
}

bool boolValue(const std::string& key, bool defaultValue) {
    std::lock_guard lock(gMutex);
    const Foundation::Value* configuration = loadedConfiguration();
    if (!configuration) return defaultValue;
    const Foundation::Value* entry = configuration->find(key);
    if (!entry) return defaultValue;
    if (!entry->isBool()) {
        ZLOG_ERROR("Configuration entry {} is not a boolean", key);
        return defaultValue;
    }
    return *entry->boolValue();
}

void reset() {
    std::lock_guard lock(gMutex);
    gCache.reset();
    cachedRoot().clear();
}

}  // namespace QVConfiguration

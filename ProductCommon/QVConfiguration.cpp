#include "ProductCommon/QVConfiguration.h"

#include <mutex>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"

namespace QVConfiguration {
namespace {

std::mutex gMutex;
std::optional<Foundation::Value> gCache;
std::string gCachedRoot;

}  // namespace

std::optional<std::string> stringValue(const std::string& key) {
    std::lock_guard lock(gMutex);
    const std::string root = Foundation::Paths::deviceRoot();
    if (!gCache || gCachedRoot != root) {
        const std::string path = Foundation::Paths::settingsAppBundlePath() + "/" + kFileName;
        std::string error;
        auto value = Foundation::PropertyList::readFile(path, &error);
        if (!value || !value->isDictionary()) {
            ZLOG_ERROR("Fail to read configuration file {}: {}", path,
                       value ? "not a dictionary" : error);
            return std::nullopt;
        }
        gCache = std::move(value);
        gCachedRoot = root;
    }
    const Foundation::Value* entry = gCache->find(key);
    if (!entry || !entry->isString()) {
        ZLOG_ERROR("Configuration has no string entry {}", key);
        return std::nullopt;
    }
    return *entry->stringValue();
}

void reset() {
    std::lock_guard lock(gMutex);
    gCache.reset();
    gCachedRoot.clear();
}

}  // namespace QVConfiguration

/*
 * Stores a platform's family name and its two version numbers as given.
 */
#include "ProductCommon/NWPlatformModel.h"

#include <utility>

NWPlatformModel::NWPlatformModel(std::string name, std::int64_t mainVersion, std::int64_t minerVersion)
    : modelName_(std::move(name)), mainVersionCode_(mainVersion), minerVersionCode_(minerVersion) {}

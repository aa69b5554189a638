#pragma once
// The device's model as read from its platform string: the family and the two
// version numbers ("iPhone7,1" is family "iPhone", main version 7, minor version 1).

#include <cstdint>
#include <string>

class NWPlatformModel {
public:
    NWPlatformModel(std::string name, std::int64_t mainVersion, std::int64_t minerVersion);

    // "iPhone" or "iPad".
    const std::string& modelName() const { return modelName_; }
    // The number after the family.
    std::int64_t mainVersionCode() const { return mainVersionCode_; }
    // The number after the comma.
    std::int64_t minerVersionCode() const { return minerVersionCode_; }

private:
    std::string modelName_;
    std::int64_t mainVersionCode_;
    std::int64_t minerVersionCode_;
};

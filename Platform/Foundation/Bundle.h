#pragma once
// Bundles: a folder with an "Info.plist", resources, and string tables
// "<lang>.lproj/<Table>.strings" (property-list dictionaries).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

namespace Foundation {

class Bundle {
public:
    // Null when the folder is missing. A missing or unreadable Info.plist gives an
    // empty information dictionary (logged).
    static std::shared_ptr<Bundle> bundleWithPath(const std::string& path);
    static std::shared_ptr<Bundle> mainBundle();
    static void setMainBundle(std::shared_ptr<Bundle> bundle);

    const std::string& bundlePath() const { return path_; }
    const Dictionary& infoDictionary() const { return info_; }
    const Value* objectForInfoDictionaryKey(const std::string& key) const;
    std::optional<std::string> bundleIdentifier() const;
    // "CFBundleExecutable" inside the bundle.
    std::optional<std::string> executablePath() const;

    // "<bundle>/<name>.<type>" (or inside `directory`), else inside the preferred
    // language's .lproj, else "en.lproj". Nothing when none exists.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& directory = "") const;

    // The text for `key` in table `table` ("Localizable" when empty): the preferred
    // language's table, then "en"; `value` when neither has it and `value` is not empty;
    // otherwise the key itself.
    std::string localizedStringForKey(const std::string& key, const std::string& value = "",
                                      const std::string& table = "") const;

    // Languages with a .lproj folder.
    std::vector<std::string> localizations() const;

    Bundle(std::string path, Dictionary info);

private:
    std::string path_;
    Dictionary info_;
    struct Cache;
    std::shared_ptr<Cache> cache_;
};

}  // namespace Foundation

/*
 * Bundles read their Info.plist once, when they are made, and find resources and localized strings
 * by probing the file system. The main bundle is kept in a process-wide slot. Localized lookups
 * pick a language folder from the user's defaults and then the device's languages, with "en" as
 * the fallback. Each parsed string table is cached per bundle under a mutex, and copies of a
 * Bundle share that cache through its shared pointer.
 */
#include "Platform/Foundation/Bundle.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

namespace Foundation {
namespace {

constexpr const char* kInfoPlist = "Info.plist";
constexpr const char* kIdentifierKey = "CFBundleIdentifier";
constexpr const char* kExecutableKey = "CFBundleExecutable";
constexpr const char* kDefaultTable = "Localizable";
constexpr const char* kStringsExtension = "strings";
constexpr const char* kLocalizationExtension = ".lproj";
constexpr const char* kDevelopmentLanguage = "en";
constexpr const char* kAppleLanguagesKey = "AppleLanguages";
constexpr const char* kOwnExecutable = "/proc/self/exe";
constexpr char kExtensionSeparator = '.';
constexpr char kSubtagSeparator = '-';
constexpr char kRegionSeparator = '_';

constexpr const char* kLogMissingFolder = "No bundle at {}";
constexpr const char* kLogInfoUnreadable = "The bundle {} has no readable Info.plist ({})";
constexpr const char* kLogInfoNotDictionary = "The Info.plist of {} holds a {} instead of a dictionary";
constexpr const char* kLogTableUnreadable = "The string table {} cannot be read ({})";
constexpr const char* kLogTableNotDictionary = "The string table {} holds a {} instead of a dictionary";
constexpr const char* kLogTableEntryNotString = "The string table {} holds a {} under \"{}\"";

struct MainBundleState {
    std::mutex mutex;
    std::shared_ptr<Bundle> bundle;
};

MainBundleState& mainBundleState() {
    // Allocated once and never deleted, so it stays usable from other threads and from static
    // destructors at exit.
    static MainBundleState* state = new MainBundleState();
    return *state;
}

Dictionary readInfoDictionary(const std::string& bundlePath, bool logMissing) {
    const std::string path = Files::appendingPathComponent(bundlePath, kInfoPlist);
    std::string error;
    auto value = PropertyList::readFile(path, &error);
    if (!value) {
        // A missing file is logged only when logMissing is set. A file that exists but fails to
        // parse is always logged.
        if (logMissing || Files::exists(path)) ZLOG_WARN(kLogInfoUnreadable, bundlePath, error);
        return {};
    }
    // The parsed dictionary is moved out, not copied.
    if (auto* dict = value->mutableDictionary()) return std::move(*dict);
    ZLOG_WARN(kLogInfoNotDictionary, bundlePath, value->typeName());
    return {};
}

// "zh-Hans-CN" gives "zh-Hans-CN", "zh-Hans", "zh"; each also in the "zh_Hans_CN" spelling.
std::vector<std::string> folderCandidates(const std::string& language) {
    std::vector<std::string> out;
    std::string tag = language;
    // For "pt_BR" this gives "pt_BR" and then "pt": the underscored spelling is the same, so it is
    // not added twice. An empty language gives no candidates.
    while (!tag.empty()) {
        out.push_back(tag);
        std::string underscored = tag;
        std::replace(underscored.begin(), underscored.end(), kSubtagSeparator, kRegionSeparator);
        if (underscored != tag) out.push_back(underscored);
        // Cutting at the last '-' or '_' drops one subtag per turn, so the most specific candidate
        // comes first.
        const auto cut = tag.find_last_of(std::string{kSubtagSeparator, kRegionSeparator});
        if (cut == std::string::npos) break;
        tag.resize(cut);
    }
    return out;
}

std::string lprojFolder(const std::string& base, const std::string& language) {
    return Files::appendingPathComponent(base, language + kLocalizationExtension);
}

}  // namespace

// Held through a shared pointer, so a Bundle stays copyable and its copies share one cache and one
// lock.
struct Bundle::Cache {
    std::mutex mutex;
    // (localization folder name, table) -> entries; an unreadable table is cached empty.
    std::map<std::pair<std::string, std::string>, std::map<std::string, std::string>> tables;
};

Bundle::Bundle(std::string path, Dictionary info)
    : path_(std::move(path)), info_(std::move(info)), cache_(std::make_shared<Cache>()) {}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const std::string& path) {
    if (!Files::isDirectory(path)) {
        ZLOG_WARN(kLogMissingFolder, path);
        return nullptr;
    }
    // The folder's path without trailing separators.
    const std::string trimmed = Files::deletingLastPathComponent(Files::appendingPathComponent(path, kInfoPlist));
    return std::make_shared<Bundle>(trimmed, readInfoDictionary(trimmed, true));
}

std::shared_ptr<Bundle> Bundle::mainBundle() {
    auto& state = mainBundleState();
    std::lock_guard lock(state.mutex);
    // The lock is held through the whole setup, so only the first caller builds the default
    // bundle. After setMainBundle(nullptr), the next call builds it again.
    if (!state.bundle) {
        // Until a process names its bundle, the folder of its executable stands in.
        char buffer[4096];
        // readlink adds no terminator, so only the n bytes it reports are used. A failure (-1) or
        // an empty result leaves the folder empty and the info dictionary empty.
        const ssize_t n = ::readlink(kOwnExecutable, buffer, sizeof buffer - 1);
        std::string folder = n > 0 ? Files::deletingLastPathComponent(std::string(buffer, static_cast<std::size_t>(n)))
                                   : std::string();
        // A missing Info.plist beside the executable is expected here, so it is not logged.
        state.bundle = std::make_shared<Bundle>(folder, folder.empty() ? Dictionary{} : readInfoDictionary(folder, false));
    }
    // Callers get their own reference, so a bundle that is replaced later stays alive while they
    // hold it.
    return state.bundle;
}

void Bundle::setMainBundle(std::shared_ptr<Bundle> bundle) {
    auto& state = mainBundleState();
    std::lock_guard lock(state.mutex);
    state.bundle = std::move(bundle);
}

const Value* Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    auto it = info_.find(key);
    // The pointer points into info_ and stays valid as long as this bundle lives.
    return it == info_.end() ? nullptr : &it->second;
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    if (const Value* v = objectForInfoDictionaryKey(kIdentifierKey); v && v->stringValue()) return *v->stringValue();
    return std::nullopt;
}

std::optional<std::string> Bundle::executablePath() const {
    const Value* v = objectForInfoDictionaryKey(kExecutableKey);
    // A missing, non-string or empty value gives nothing.
    if (!v || !v->stringValue() || v->stringValue()->empty()) return std::nullopt;
    return Files::appendingPathComponent(path_, *v->stringValue());
}

namespace {

// The languages a process prefers, in order: its own choice (the "AppleLanguages"
// setting of its standard defaults, an app's language override), then the device's.
std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    if (auto defaults = UserDefaults::standardUserDefaults()) {
        // The process's own choice comes first, so it wins over the device's languages. Both lists
        // are kept in full.
        if (auto chosen = defaults->stringArrayForKey(kAppleLanguagesKey)) languages = std::move(*chosen);
    }
    const auto& device = Device::current().preferredLanguages;
    languages.insert(languages.end(), device.begin(), device.end());
    return languages;
}

// The first preferred language (or one of its bases) with a localization folder.
std::optional<std::string> preferredLocalization(const std::string& base) {
    // Example: with ["fr-CA", "de"] and only fr.lproj and de.lproj present, "fr-CA" and "fr_CA"
    // miss and "fr" is returned. Languages are tried in order, each from most to least specific.
    for (const auto& language : preferredLanguages()) {
        for (const auto& candidate : folderCandidates(language)) {
            if (Files::isDirectory(lprojFolder(base, candidate))) return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& directory) const {
    std::string fileName = name;
    if (!type.empty()) {
        fileName += kExtensionSeparator;
        // "png" and ".png" both give "<name>.png". An empty type leaves the name bare.
        fileName += type.front() == kExtensionSeparator ? type.substr(1) : type;
    }
    const std::string base = directory.empty() ? path_ : Files::appendingPathComponent(path_, directory);
    // The unlocalized file wins over any localized one, then the preferred language's folder, then
    // "en.lproj". All of these are under `directory` when it is given.
    std::vector<std::string> candidates{Files::appendingPathComponent(base, fileName)};
    if (auto preferred = preferredLocalization(base))
        candidates.push_back(Files::appendingPathComponent(lprojFolder(base, *preferred), fileName));
    candidates.push_back(Files::appendingPathComponent(lprojFolder(base, kDevelopmentLanguage), fileName));
    for (const auto& candidate : candidates) {
        if (Files::exists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string Bundle::localizedStringForKey(const std::string& key, const std::string& value,
                                          const std::string& table) const {
    const std::string tableName = table.empty() ? std::string(kDefaultTable) : table;
    std::vector<std::string> localizations;
    if (auto preferred = preferredLocalization(path_)) localizations.push_back(*preferred);
    // "en" is added as the last fallback unless the preferred localization already is "en".
    if (localizations.empty() || localizations.front() != kDevelopmentLanguage) localizations.push_back(kDevelopmentLanguage);

    // One lock covers both the lookup and the file reading, so concurrent calls on bundles sharing
    // this cache wait for each other, and a table is parsed once.
    std::lock_guard lock(cache_->mutex);
    for (const auto& localization : localizations) {
        auto cacheKey = std::make_pair(localization, tableName);
        auto it = cache_->tables.find(cacheKey);
        if (it == cache_->tables.end()) {
            std::map<std::string, std::string> entries;
            const std::string path = Files::appendingPathComponent(
                lprojFolder(path_, localization), tableName + kExtensionSeparator + kStringsExtension);
            if (Files::exists(path)) {
                std::string error;
                auto parsed = PropertyList::readFile(path, &error);
                if (!parsed) {
                    ZLOG_WARN(kLogTableUnreadable, path, error);
                } else if (const auto* dict = parsed->dictionaryValue()) {
                    for (const auto& [k, v] : *dict) {
                        // A non-string entry is skipped with a warning, and the rest of the table
                        // is kept.
                        if (const auto* s = v.stringValue()) {
                            entries.emplace(k, *s);
                        } else {
                            ZLOG_WARN(kLogTableEntryNotString, path, v.typeName(), k);
                        }
                    }
                } else {
                    ZLOG_WARN(kLogTableNotDictionary, path, parsed->typeName());
                }
            }
            // A table that is missing, unreadable or not a dictionary is still stored, empty, so
            // it is not read again. Edits to a table after its first use are not seen.
            it = cache_->tables.emplace(std::move(cacheKey), std::move(entries)).first;
        }
        // The first localization that holds the key wins. Only after that is "en" looked at.
        if (auto entry = it->second.find(key); entry != it->second.end()) return entry->second;
    }
    // Example: key "OK" with no entry gives `value` when it is set, and "OK" otherwise.
    return value.empty() ? key : value;
}

std::vector<std::string> Bundle::localizations() const {
    std::vector<std::string> out;
    DIR* dir = ::opendir(path_.c_str());
    if (!dir) return out;
    const std::string suffix = kLocalizationExtension;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Requiring more than the suffix rules out a bare ".lproj": "zh-Hans.lproj" gives
        // "zh-Hans". Plain files that end in the suffix are skipped.
        if (name.size() > suffix.size() && name.ends_with(suffix) &&
            Files::isDirectory(Files::appendingPathComponent(path_, name)))
            out.push_back(name.substr(0, name.size() - suffix.size()));
    }
    ::closedir(dir);
    // readdir returns entries in no set order, so the list is sorted to keep it stable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace Foundation

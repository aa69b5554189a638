// The home-screen services, app side.
//
// The installed-apps index
//   One per process, behind a mutex, for the Applications folder of the current
//   device root. It holds one record per ".app" folder (identifier, Info.plist, the
//   names of its ".lproj" folders, the InfoPlist.strings tables read so far and the
//   last name found) and watches, with inotify, the Applications folder, every app
//   folder and every ".lproj" folder, each watch set before the folder is read. Each
//   call first reads the queued change events (one non-blocking read): a change in
//   an app's folders makes its record be read again when next needed, a change in
//   the Applications folder makes the list of app folders be read again (keeping the
//   unchanged records). So the picker's list reads no file and stats nothing once the
//   apps have been read, and still sees every install, removal and edit at once.
//   A folder that cannot be watched (watch limit) is read again at every call.
//
// Launching: see ServicesSocket.h.

#include "Platform/SpringBoardServices/SpringBoardServices.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/SpringBoardServices/ServicesSocket.h"

namespace SpringBoardServices {
namespace {

using detail::errnoText;

constexpr char kAppSuffix[] = ".app";
constexpr char kLprojSuffix[] = ".lproj";
constexpr char kInfoPlistName[] = "Info.plist";
constexpr char kInfoPlistStringsName[] = "InfoPlist.strings";
constexpr char kBundleIdentifierKey[] = "CFBundleIdentifier";
constexpr char kBundleDisplayNameKey[] = "CFBundleDisplayName";
constexpr char kBundleNameKey[] = "CFBundleName";
constexpr char kBundleIconFileKey[] = "CFBundleIconFile";
constexpr char kBundleExecutableKey[] = "CFBundleExecutable";
constexpr char kDevelopmentRegionKey[] = "CFBundleDevelopmentRegion";
constexpr char kDefaultDevelopmentRegion[] = "en";
constexpr char kDefaultIconFileName[] = "Icon.png";
constexpr char kPngExtension[] = ".png";
constexpr char kParentFolderName[] = "..";
constexpr char kLanguageSubtagSeparator = '-';
constexpr char kLanguageKeySeparator = '\n';
constexpr char kPathSeparatorChar = '/';
constexpr char kPathSeparator[] = "/";
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kMaxIconBytes = 16 * 1024 * 1024;
// A longer name is no name a screen can show in a row or under an icon.
constexpr std::size_t kMaxNameBytes = 1024;
// U+FFFD, shown in a name for each byte that is not part of a UTF-8 character.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

constexpr std::string_view kFaultEmpty = "it is empty";
constexpr std::string_view kFaultNotUTF8 = "it is not UTF-8 text";
constexpr std::string_view kFaultControlCharacter = "it holds a control character";

bool hasSuffix(const std::string& text, std::string_view suffix) {
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string join(const std::string& folder, const std::string& name) { return folder + kPathSeparator + name; }

// The names of a folder's entries that are folders ending in `suffix`, sorted.
std::optional<std::vector<std::string>> subfoldersWithSuffix(const std::string& folder, std::string_view suffix) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (!hasSuffix(name, suffix)) continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            isFolder = Foundation::Files::isDirectory(join(folder, name));
        }
        if (isFolder) names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Watching folders ----

// What changes a folder's content as we read it: entries made, removed, renamed,
// written or re-permissioned, and the folder itself going away.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                     IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr int kNoWatch = -1;
constexpr std::size_t kEventBufferBytes = 64 * 1024;

// ---- Records ----

struct AppRecord {
    std::string folderName;
    std::string bundlePath;
    std::string identifier;   // empty: no app (no or bad Info.plist)
    // Why the folder's identifier could not be read (its Info.plist cannot be read, is
    // no dictionary or names no identifier): an app may be there, unknown for now.
    // Empty when it was read.
    std::string unreadable;
    Foundation::Dictionary info;
    std::set<std::string> localizations;   // ".lproj" folder names without the suffix
    std::map<std::string, std::optional<Foundation::Dictionary>> strings;   // by localization
    // The bundle folder's and its ".lproj" folders' watches; `watched` when all exist.
    std::vector<int> watches;
    bool watched = true;
    bool dirty = false;
    // The last name found, for the preferred languages it was found for.
    std::string nameLanguagesKey;
    std::optional<std::string> cachedName;

    bool current() const { return watched && !dirty; }
};

// ---- The index ----

class AppIndex {
public:
    static AppIndex& shared() {
        static auto* index = new AppIndex();   // never destroyed: used until the process ends
        return *index;
    }

    std::mutex mutex;

    // The up-to-date record of an identifier, or null.
    std::shared_ptr<AppRecord> record(const std::string& identifier) {
        if (!sync()) return nullptr;
        auto found = byIdentifier_.find(identifier);
        if (found != byIdentifier_.end()) {
            std::shared_ptr<AppRecord>& record = records_[found->second];
            if (record->current()) return record;
            auto reloaded = loadRecord(record->folderName);
            if (reloaded->identifier == identifier) {
                replaceRecord(found->second, std::move(reloaded));
                return records_[found->second];
            }
        }
        // Not found, or its app changed identifier: another app may have taken it.
        refreshRecords();
        found = byIdentifier_.find(identifier);
        return found == byIdentifier_.end() ? nullptr : records_[found->second];
    }

    std::optional<std::vector<std::string>> identifiers() {
        if (!sync()) return std::nullopt;
        refreshRecords();
        return order_;
    }

    std::optional<InstalledAppsListing> listing() {
        if (!sync()) return std::nullopt;
        refreshRecords();
        InstalledAppsListing listing;
        listing.identifiers = order_;
        for (const auto& record : records_) {
            if (!record->unreadable.empty()) listing.unreadableBundles.push_back({record->bundlePath, record->unreadable});
        }
        return listing;
    }

private:
    AppIndex() = default;

    // Follows the device root, takes in the queued changes and re-reads the folder's
    // list of apps when it changed. False when the Applications folder cannot be read.
    bool sync() {
        std::string folder = Foundation::Paths::applicationsDirectory();
        if (folder != folder_) {
            forgetEverything();
            folder_ = folder;
        }
        takeInChanges();
        if (!folderDirty_ && folderWatch_ != kNoWatch) return true;
        return rebuild();
    }

    void forgetEverything() {
        if (inotifyFd_ >= 0) ::close(inotifyFd_);   // drops every watch
        inotifyFd_ = -1;
        folderWatch_ = kNoWatch;
        folderDirty_ = true;
        records_.clear();
        byIdentifier_.clear();
        byWatch_.clear();
        order_.clear();
    }

    int addWatch(const std::string& path) {
        if (inotifyFd_ < 0) {
            inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (inotifyFd_ < 0) {
                warnOnce(fmt::format("cannot watch the installed apps ({}); reading them at every call",
                                     errnoText(errno)));
                return kNoWatch;
            }
        }
        int watch = ::inotify_add_watch(inotifyFd_, path.c_str(), kWatchMask);
        if (watch < 0) {
            int e = errno;
            if (e != ENOENT && e != ENOTDIR) {
                warnOnce(fmt::format("cannot watch {} ({}); reading such apps at every call", path, errnoText(e)));
            }
            return kNoWatch;
        }
        return watch;
    }

    void warnOnce(const std::string& text) {
        if (warned_) return;
        warned_ = true;
        ZLOG_WARN("Home-screen services: {}", text);
    }

    // Reads the queued change events: the folder or the records they concern become dirty.
    void takeInChanges() {
        if (inotifyFd_ < 0) return;
        for (;;) {
            ssize_t n = ::read(inotifyFd_, eventBuffer_, sizeof(eventBuffer_));
            if (n < 0) {
                int e = errno;
                if (e == EINTR) continue;
                if (e != EAGAIN && e != EWOULDBLOCK) {
                    ZLOG_ERROR("Home-screen services: cannot read change events: {}", errnoText(e));
                    forgetEverything();
                }
                return;
            }
            if (n == 0) return;
            for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(eventBuffer_ + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                takeInChange(*event);
            }
        }
    }

    void takeInChange(const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            folderDirty_ = true;
            for (auto& record : records_) record->dirty = true;
            return;
        }
        if (event.wd == folderWatch_) {
            folderDirty_ = true;
            if (event.mask & IN_IGNORED) folderWatch_ = kNoWatch;
            return;
        }
        auto found = byWatch_.find(event.wd);
        if (found == byWatch_.end()) return;
        found->second->dirty = true;
        if (event.mask & IN_IGNORED) {
            found->second->watched = false;
            byWatch_.erase(found);
        }
    }

    // Reads one app folder; watches are set before anything is read, so that a change
    // made while reading is seen at the next call.
    std::shared_ptr<AppRecord> loadRecord(const std::string& folderName) {
        auto record = std::make_shared<AppRecord>();
        record->folderName = folderName;
        record->bundlePath = join(folder_, folderName);
        auto watch = [&](const std::string& path) {
            int wd = addWatch(path);
            if (wd == kNoWatch) {
                record->watched = false;
            } else {
                record->watches.push_back(wd);
            }
        };
        watch(record->bundlePath);

        std::string infoPath = join(record->bundlePath, kInfoPlistName);
        std::string error;
        auto info = Foundation::PropertyList::readFile(infoPath, &error);
        if (!info) {
            record->unreadable = fmt::format("its Info.plist cannot be read ({})", error);
        } else if (!info->isDictionary()) {
            record->unreadable = fmt::format("its Info.plist is of type {}, not a dictionary", info->typeName());
        } else if (const Foundation::Value* identifier = info->find(kBundleIdentifierKey);
                   identifier == nullptr || !identifier->isString() || identifier->stringValue()->empty()) {
            record->unreadable = fmt::format("its Info.plist has no {} string", kBundleIdentifierKey);
        }
        if (!record->unreadable.empty()) {
            ZLOG_WARN("Home-screen services: {} is no app: {}", Foundation::printableText(record->bundlePath),
                      record->unreadable);
            return record;
        }
        record->info = *info->dictionaryValue();
        const Foundation::Value* identifier = info->find(kBundleIdentifierKey);
        if (auto fault = displayIdentifierFault(*identifier->stringValue())) {
            ZLOG_WARN("Home-screen services: {} is no app: its {} \"{}\" can name no app: {}", record->bundlePath,
                      kBundleIdentifierKey, printableDisplayIdentifier(*identifier->stringValue()), *fault);
            return record;
        }
        record->identifier = *identifier->stringValue();

        if (auto lprojs = subfoldersWithSuffix(record->bundlePath, kLprojSuffix)) {
            for (const auto& name : *lprojs) {
                watch(join(record->bundlePath, name));
                record->localizations.insert(name.substr(0, name.size() - std::string_view(kLprojSuffix).size()));
            }
        }
        return record;
    }

    void replaceRecord(std::size_t index, std::shared_ptr<AppRecord> record) {
        for (int wd : records_[index]->watches) {
            byWatch_.erase(wd);
            bool kept = std::find(record->watches.begin(), record->watches.end(), wd) != record->watches.end();
            if (!kept && wd != folderWatch_) ::inotify_rm_watch(inotifyFd_, wd);
        }
        for (int wd : record->watches) byWatch_[wd] = record;
        records_[index] = std::move(record);
    }

    // Re-reads the records that changed; re-maps identifiers when one moved.
    void refreshRecords() {
        bool moved = false;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (records_[i]->current()) continue;
            auto reloaded = loadRecord(records_[i]->folderName);
            if (reloaded->identifier != records_[i]->identifier) moved = true;
            replaceRecord(i, std::move(reloaded));
        }
        if (moved) mapIdentifiers();
    }

    bool rebuild() {
        folderDirty_ = false;
        if (folderWatch_ == kNoWatch) folderWatch_ = addWatch(folder_);
        auto names = subfoldersWithSuffix(folder_, kAppSuffix);
        if (!names) {
            int e = errno;
            if (e == ENOENT) {
                ZLOG_WARN("Home-screen services: there is no Applications folder {}", folder_);
            } else {
                ZLOG_ERROR("Home-screen services: cannot read the Applications folder {}: {}", folder_, errnoText(e));
            }
            forgetEverything();
            return false;
        }
        std::map<std::string, std::shared_ptr<AppRecord>> previous;
        for (auto& record : records_) previous.emplace(record->folderName, std::move(record));
        records_.clear();
        for (const auto& name : *names) {
            auto old = previous.find(name);
            if (old != previous.end() && old->second->current()) {
                records_.push_back(std::move(old->second));
                previous.erase(old);
            } else {
                records_.push_back(loadRecord(name));
            }
        }
        // Stop watching the folders of apps that are gone.
        byWatch_.clear();
        for (const auto& record : records_) {
            for (int wd : record->watches) byWatch_[wd] = record;
        }
        for (const auto& [name, record] : previous) {
            if (!record) continue;
            for (int wd : record->watches) {
                if (!byWatch_.count(wd) && wd != folderWatch_) ::inotify_rm_watch(inotifyFd_, wd);
            }
        }
        mapIdentifiers();
        return true;
    }

    void mapIdentifiers() {
        byIdentifier_.clear();
        order_.clear();
        for (std::size_t i = 0; i < records_.size(); ++i) {
            const AppRecord& record = *records_[i];
            if (record.identifier.empty()) continue;
            auto [it, added] = byIdentifier_.emplace(record.identifier, i);
            if (added) {
                order_.push_back(record.identifier);
            } else {
                ZLOG_WARN("Home-screen services: {} and {} both claim {}; keeping the first",
                          records_[it->second]->bundlePath, record.bundlePath, record.identifier);
            }
        }
    }

    std::string folder_;
    int inotifyFd_ = -1;
    int folderWatch_ = kNoWatch;   // none: the folder is listed again at every call
    bool folderDirty_ = true;
    bool warned_ = false;
    std::vector<std::shared_ptr<AppRecord>> records_;   // in folder-name order
    std::unordered_map<std::string, std::size_t> byIdentifier_;   // first record claiming it
    std::unordered_map<int, std::shared_ptr<AppRecord>> byWatch_;
    std::vector<std::string> order_;
    alignas(inotify_event) char eventBuffer_[kEventBufferBytes];
};

// The localization's InfoPlist.strings table (read once, then kept while unchanged).
const Foundation::Dictionary* stringsTable(AppRecord& record, const std::string& localization) {
    auto found = record.strings.find(localization);
    if (found == record.strings.end()) {
        std::string path = join(join(record.bundlePath, localization + kLprojSuffix), kInfoPlistStringsName);
        std::optional<Foundation::Dictionary> table;
        if (Foundation::Files::exists(path)) {
            std::string error;
            auto value = Foundation::PropertyList::readFile(path, &error);
            if (!value) {
                ZLOG_WARN("Home-screen services: cannot read {}: {}", path, error);
            } else if (!value->isDictionary()) {
                ZLOG_WARN("Home-screen services: {} is of type {}, not a dictionary", path, value->typeName());
            } else {
                table = *value->dictionaryValue();
            }
        }
        found = record.strings.emplace(localization, std::move(table)).first;
    }
    return found->second ? &*found->second : nullptr;
}

std::optional<std::string> nonEmptyString(const Foundation::Dictionary* dict, const char* key,
                                          const std::string& where) {
    if (dict == nullptr) return std::nullopt;
    auto found = dict->find(key);
    if (found == dict->end()) return std::nullopt;
    const std::string* text = found->second.stringValue();
    if (text == nullptr) {
        ZLOG_WARN("Home-screen services: {} of {} is of type {}, not a string", key, Foundation::printableText(where),
                  found->second.typeName());
        return std::nullopt;
    }
    if (text->empty()) return std::nullopt;
    return *text;
}

// The legacy language names that a development region may still hold, with the
// language codes a phone reads them as.
constexpr std::pair<std::string_view, std::string_view> kLegacyLanguageNames[] = {
    {"English", "en"}, {"Japanese", "ja"}, {"French", "fr"},  {"German", "de"},
    {"Italian", "it"}, {"Spanish", "es"},  {"Dutch", "nl"},
};

// The app's localization folder (without ".lproj") for `language`: the folder of that
// very name, else the folder of its other spelling (a legacy name's code, a code's
// legacy name), as a phone finds "en.lproj" for "English" and "English.lproj" for "en".
std::optional<std::string> localizationFor(const AppRecord& record, const std::string& language) {
    if (record.localizations.count(language)) return language;
    for (const auto& [legacy, code] : kLegacyLanguageNames) {
        const std::string_view other = language == legacy ? code : language == code ? legacy : std::string_view();
        if (!other.empty() && record.localizations.count(std::string(other))) return std::string(other);
    }
    return std::nullopt;
}

// The app's localization for the preferred languages, if it has one.
std::optional<std::string> chooseLocalization(const AppRecord& record, const std::vector<std::string>& languages) {
    for (const auto& language : languages) {
        std::string candidate = language;
        while (!candidate.empty()) {
            if (auto found = localizationFor(record, candidate)) return found;
            std::size_t cut = candidate.rfind(kLanguageSubtagSeparator);
            if (cut == std::string::npos) break;
            candidate.resize(cut);
        }
    }
    std::string region = kDefaultDevelopmentRegion;
    auto found = record.info.find(kDevelopmentRegionKey);
    if (found != record.info.end() && found->second.isString() && !found->second.stringValue()->empty()) {
        region = *found->second.stringValue();
    }
    return localizationFor(record, region);
}

// The app's name sources, first found first.
struct NameSource {
    const Foundation::Dictionary* table;
    const char* key;
    std::string where;   // the file, for log lines
};

// A name that is present in a name source (a string that is not empty) but cannot be
// shown as it is: not UTF-8 text, or longer than kMaxNameBytes.
struct UnusableName {
    std::string text;
    const NameSource* source;
};

// A name as one line of a screen can show it: each byte that is not part of a UTF-8
// character shown as U+FFFD, each control character escaped as printableText writes it
// (so that a label or a printed row is never split by it), and cut after the last
// whole character that keeps it within kMaxNameBytes.
std::string shownName(std::string_view text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Foundation::validUTF8CharacterLength(text, i);
        const std::string character =
            length == 0 ? std::string(kReplacementCharacter) : Foundation::printableText(text.substr(i, length));
        if (shown.size() + character.size() > kMaxNameBytes) break;
        shown += character;
        i += length == 0 ? 1 : length;
    }
    return shown;
}

// The app's name for the preferred languages. As a phone names every app it has, this
// always gives one: the first usable name of the four name sources; else the shown form
// of the first name present but not usable; else the executable's name; else the
// folder's name. Each fallback is logged, with escaped texts only.
std::string findName(AppRecord& record, const std::vector<std::string>& languages) {
    const Foundation::Dictionary* table = nullptr;
    std::string tableName = record.bundlePath;
    if (auto localization = chooseLocalization(record, languages)) {
        table = stringsTable(record, *localization);
        tableName = join(join(record.bundlePath, *localization + kLprojSuffix), kInfoPlistStringsName);
    }
    const std::string infoName = join(record.bundlePath, kInfoPlistName);
    const NameSource sources[] = {{table, kBundleDisplayNameKey, tableName},
                                  {&record.info, kBundleDisplayNameKey, infoName},
                                  {table, kBundleNameKey, tableName},
                                  {&record.info, kBundleNameKey, infoName}};
    const std::string app = printableDisplayIdentifier(record.identifier);
    std::optional<UnusableName> unusable;
    for (const auto& source : sources) {
        auto name = nonEmptyString(source.table, source.key, source.where);
        if (!name) continue;
        const auto fault = Foundation::boundedTextFault(*name, kMaxNameBytes);
        if (!fault) return *name;
        ZLOG_WARN("Home-screen services: app {}: the {} of {} {}; skipped", app, source.key,
                  Foundation::printableText(source.where), *fault);
        if (!unusable) unusable = UnusableName{std::move(*name), &source};
    }
    if (unusable) {
        std::string shown = shownName(unusable->text);
        ZLOG_WARN("Home-screen services: app {} has no usable name; it shows as {}, made from the {} of {}", app,
                  Foundation::quotedText(shown), unusable->source->key,
                  Foundation::printableText(unusable->source->where));
        return shown;
    }
    if (auto executable = nonEmptyString(&record.info, kBundleExecutableKey, infoName);
        executable && !Foundation::boundedTextFault(*executable, kMaxNameBytes)) {
        std::string shown = shownName(*executable);
        ZLOG_WARN("Home-screen services: app {} has no name; it shows as {}, the name of its executable", app,
                  Foundation::quotedText(shown));
        return shown;
    }
    const std::string_view folder = record.folderName;
    std::string shown = shownName(folder.substr(0, folder.size() - std::string_view(kAppSuffix).size()));
    ZLOG_WARN("Home-screen services: app {} has no name; it shows as {}, the name of its folder", app,
              Foundation::quotedText(shown));
    return shown;
}

std::string localizedName(AppRecord& record, const std::vector<std::string>& languages) {
    std::string key;
    for (const auto& language : languages) key += language + kLanguageKeySeparator;
    if (record.cachedName && record.nameLanguagesKey == key) return *record.cachedName;
    std::string name = findName(record, languages);
    record.nameLanguagesKey = key;
    record.cachedName = name;
    return name;
}

// A bundle-relative file name that stays inside the bundle.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name.find(kPathSeparatorChar) == std::string::npos && name != kParentFolderName &&
           name.find('\0') == std::string::npos;
}

std::optional<Foundation::Data> readIcon(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (static_cast<std::size_t>(st.st_size) > kMaxIconBytes) {
        ZLOG_WARN("Home-screen services: icon {} is {} bytes, more than {}", path, st.st_size, kMaxIconBytes);
        return std::nullopt;
    }
    auto data = Foundation::Files::readFile(path);
    if (!data) return std::nullopt;
    if (data->size() < kPngSignature.size() ||
        !std::equal(kPngSignature.begin(), kPngSignature.end(), data->begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        ZLOG_WARN("Home-screen services: icon {} is no PNG file", path);
        return std::nullopt;
    }
    return data;
}

void setTimeout(int fd, int option, double seconds) {
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(seconds);
    timeout.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(timeout.tv_sec)) * 1e6);
    ::setsockopt(fd, SOL_SOCKET, option, &timeout, sizeof(timeout));
}

}  // namespace

std::optional<std::vector<std::string>> SBSCopyApplicationDisplayIdentifiers(bool onlyActive, bool debuggable) {
    if (onlyActive || debuggable) {
        ZLOG_WARN("Home-screen services: only the list of all installed apps is available here");
        return std::nullopt;
    }
    AppIndex& index = AppIndex::shared();
    std::lock_guard lock(index.mutex);
    return index.identifiers();
}

std::optional<InstalledAppsListing> SBSCopyInstalledAppsListing() {
    AppIndex& index = AppIndex::shared();
    std::lock_guard lock(index.mutex);
    return index.listing();
}

std::optional<std::string> SBSCopyLocalizedApplicationNameForDisplayIdentifier(const std::string& displayIdentifier) {
    if (displayIdentifier.empty()) return std::nullopt;
    const std::vector<std::string> languages = Foundation::Device::current().preferredLanguages;
    AppIndex& index = AppIndex::shared();
    std::lock_guard lock(index.mutex);
    auto record = index.record(displayIdentifier);
    if (!record) return std::nullopt;
    return localizedName(*record, languages);
}

std::optional<Foundation::Data> SBSCopyIconImagePNGDataForDisplayIdentifier(const std::string& displayIdentifier) {
    if (displayIdentifier.empty()) return std::nullopt;
    std::string bundlePath;
    std::vector<std::string> candidates;
    {
        AppIndex& index = AppIndex::shared();
        std::lock_guard lock(index.mutex);
        auto record = index.record(displayIdentifier);
        if (!record) return std::nullopt;
        bundlePath = record->bundlePath;
        if (auto iconFile = nonEmptyString(&record->info, kBundleIconFileKey, join(bundlePath, kInfoPlistName))) {
            if (!isPlainFileName(*iconFile)) {
                ZLOG_WARN("Home-screen services: ignored icon file name \"{}\" of {}", *iconFile, displayIdentifier);
            } else {
                candidates.push_back(*iconFile);
                if (iconFile->find('.') == std::string::npos) candidates.back() += kPngExtension;
            }
        }
    }
    candidates.push_back(kDefaultIconFileName);
    for (const auto& name : candidates) {
        if (auto data = readIcon(join(bundlePath, name))) return data;
    }
    ZLOG_DEBUG("Home-screen services: app {} has no icon", displayIdentifier);
    return std::nullopt;
}

std::optional<std::string> SBSCopyBundlePathForDisplayIdentifier(const std::string& displayIdentifier) {
    if (displayIdentifier.empty()) return std::nullopt;
    AppIndex& index = AppIndex::shared();
    std::lock_guard lock(index.mutex);
    auto record = index.record(displayIdentifier);
    if (!record) return std::nullopt;
    return record->bundlePath;
}

bool isValidDisplayIdentifier(std::string_view identifier) { return !displayIdentifierFault(identifier); }

std::optional<std::string_view> displayIdentifierFault(std::string_view identifier) {
    if (identifier.empty()) return kFaultEmpty;
    if (!Foundation::isValidUTF8(identifier)) return kFaultNotUTF8;
    if (Foundation::holdsControlCharacter(identifier)) return kFaultControlCharacter;
    return std::nullopt;
}

std::string printableDisplayIdentifier(std::string_view identifier) { return Foundation::printableText(identifier); }

std::string servicesSocketPath() { return join(Foundation::Paths::runDirectory(), detail::kSocketFileName); }

namespace {

// One request over the services socket: connects, sends `packet` and, when
// `replyTimeoutSeconds` is given, waits that long for the reply. Its status (or, not
// waiting, kSBSLaunchSucceeded once sent), else a client error status; every failure
// is logged with `what` ("launch app X").
int requestOverSocket(const Foundation::Data& packet, const std::string& what, std::optional<double> replyTimeoutSeconds) {
    detail::UnixAddress address;
    std::string error;
    if (!address.set(Foundation::Paths::runDirectory(), detail::kSocketFileName, &error)) {
        ZLOG_ERROR("Fail to {}: {}", what, error);
        return kSBSLaunchErrorCommunication;
    }
    Foundation::ScopedFD fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd) {
        ZLOG_ERROR("Fail to {}: socket: {}", what, errnoText(errno));
        return kSBSLaunchErrorCommunication;
    }
    const double timeout = replyTimeoutSeconds.value_or(kSBSLaunchReplyTimeoutSeconds);
    setTimeout(fd.get(), SO_SNDTIMEO, timeout);
    setTimeout(fd.get(), SO_RCVTIMEO, timeout);

    if (::connect(fd.get(), address.get(), address.length()) != 0) {
        int e = errno;
        if (e == ENOENT || e == ECONNREFUSED) {
            ZLOG_ERROR("Fail to {}: the home screen is not running", what);
            return kSBSLaunchErrorNoHomeScreen;
        }
        ZLOG_ERROR("Fail to {}: connect: {}", what, errnoText(e));
        return kSBSLaunchErrorCommunication;
    }
    ssize_t n;
    do {
        n = ::send(fd.get(), packet.data(), packet.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(packet.size())) {
        ZLOG_ERROR("Fail to {}: send: {}", what, n < 0 ? errnoText(errno) : "short send");
        return kSBSLaunchErrorCommunication;
    }
    if (!replyTimeoutSeconds) return kSBSLaunchSucceeded;
    std::vector<std::uint8_t> buffer(detail::kMaxReplyBytes);
    iovec io{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    do {
        n = ::recvmsg(fd.get(), &message, MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    fd.reset();
    if (n < 0) {
        int e = errno;
        if (e == EAGAIN || e == EWOULDBLOCK) {
            ZLOG_ERROR("Fail to {}: no reply within {} s", what, timeout);
        } else {
            ZLOG_ERROR("Fail to {}: receive: {}", what, errnoText(e));
        }
        return kSBSLaunchErrorCommunication;
    }
    if (n == 0) {
        ZLOG_ERROR("Fail to {}: the home screen refused the request", what);
        return kSBSLaunchErrorRefused;
    }
    std::string why;
    std::optional<int> reply;
    if (message.msg_flags & MSG_TRUNC) {
        why = fmt::format("{} bytes, more than {}", n, detail::kMaxReplyBytes);
    } else {
        reply = detail::decodeReply(buffer.data(), static_cast<std::size_t>(n), &why);
    }
    if (!reply) {
        ZLOG_ERROR("Fail to {}: bad reply: {}", what, why);
        return kSBSLaunchErrorCommunication;
    }
    if (*reply != kSBSLaunchSucceeded) ZLOG_ERROR("Fail to {}: the home screen answered status {}", what, *reply);
    return *reply;
}

}  // namespace

int SBSLaunchApplicationWithIdentifier(const std::string& displayIdentifier, bool suspended) {
    if (displayIdentifier.empty() || displayIdentifier.size() > detail::kMaxIdentifierBytes ||
        displayIdentifier.find('\0') != std::string::npos) {
        ZLOG_ERROR("Fail to launch app: invalid identifier of {} bytes", displayIdentifier.size());
        return kSBSLaunchErrorInvalidIdentifier;
    }
    if (auto status = ServicesServer::launchInThisProcess(displayIdentifier, suspended)) return *status;
    auto request = detail::encodeLaunchRequest({displayIdentifier, suspended});
    if (!request) {
        ZLOG_ERROR("Fail to launch app {}: cannot encode the request", displayIdentifier);
        return kSBSLaunchErrorCommunication;
    }
    const int status = requestOverSocket(*request, "launch app " + displayIdentifier, kSBSLaunchReplyTimeoutSeconds);
    if (status == kSBSLaunchSucceeded) ZLOG_INFO("Launched app {}", displayIdentifier);
    return status;
}

int SBSRequestRespring() {
    auto request = detail::encodeSystemRequest(detail::SystemRequestKind::Respring);
    if (!request) {
        ZLOG_ERROR("Fail to ask for a respring: cannot encode the request");
        return kSBSLaunchErrorCommunication;
    }
    const int status = requestOverSocket(*request, "ask for a respring", std::nullopt);
    if (status == kSBSLaunchSucceeded) ZLOG_INFO("Asked the home screen to restart");
    return status;
}

int SBSRebuildIconCache() {
    auto request = detail::encodeSystemRequest(detail::SystemRequestKind::RebuildIconCache);
    if (!request) {
        ZLOG_ERROR("Fail to rebuild the icon cache: cannot encode the request");
        return kSBSLaunchErrorCommunication;
    }
    const int status = requestOverSocket(*request, "rebuild the icon cache", kSBSIconCacheReplyTimeoutSeconds);
    if (status == kSBSLaunchSucceeded) ZLOG_INFO("The home screen rebuilt its icon cache");
    return status;
}

}  // namespace SpringBoardServices

#include "Platform/Foundation/UserDefaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/ScopedFD.h"

namespace Foundation {
namespace {

constexpr const char* kFileExtension = ".plist";
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kCorruptSuffix = ".corrupt";
// A second kept-aside copy is named "<file>.corrupt-<UTC time>" (and "-<n>" after it
// when that is taken too).
constexpr const char* kCorruptStampFormat = "-%Y%m%dT%H%M%SZ";
constexpr int kMaxKeptAsideAttempts = 1000;
constexpr unsigned kFileMode = 0600;
// A settings domain is a few kilobytes; a file far larger is no settings file.
constexpr std::size_t kMaxDomainFileBytes = std::size_t{4} << 20;
constexpr unsigned kPreferencesFolderMode = 0755;
constexpr char kPathSeparator = '/';
constexpr char kSeparatorReplacement = '_';

constexpr const char* kLogBadDomainName = "User defaults domain name \"{}\" holds a path separator; using \"{}\"";
constexpr const char* kLogLockFailed = "Cannot lock the user defaults file {}: {}";
constexpr const char* kLogCorrupt = "The user defaults file {} cannot be read ({}); starting from an empty domain";
constexpr const char* kLogNotADictionary = "The user defaults file {} holds a {} instead of a dictionary";
constexpr const char* kLogKeptAside = "Kept the user defaults file as it was as {}";
constexpr const char* kLogKeepAsideFailed = "Cannot move the user defaults file {} aside: {}";
constexpr const char* kLogReadFailed = "Cannot read the user defaults file {}: {}";
constexpr const char* kLogFolderFailed = "Cannot create the preferences folder {}";
constexpr const char* kLogWriteFailed = "Fail to write preferences to file {}";
constexpr const char* kLogRemoveFailed = "Cannot remove the user defaults file {}: {}";
constexpr const char* kLogWrongType = "User defaults key \"{}\" holds a {} where a {} is expected";
constexpr const char* kLogWrongDefaultType = "Registered default of \"{}\" is a {} where a {} is expected";
constexpr const char* kLogNullValue = "Storing nothing under \"{}\" removes it";
constexpr const char* kLogCannotStore = "Cannot store \"{}\" in the user defaults: it holds {}";
constexpr const char* kLogDropped = "Dropping \"{}\" from the user defaults file {}: it holds {}";

constexpr const char* kExpectBool = "boolean";
constexpr const char* kExpectNumber = "number";
constexpr const char* kExpectStringArray = "array of strings";

// The advisory lock on "<file>.lock" (Files::FileLock: never through a link, only a
// regular file, never deleted, so every process locks the same inode).
class FileLock : public Files::FileLock {
public:
    FileLock(const std::string& domainFile, int operation) : Files::FileLock(domainFile + kLockSuffix, operation) {}
};

enum class ReadOutcome { Read, Missing, Corrupt, Failed };

struct FileContents {
    ReadOutcome outcome = ReadOutcome::Missing;
    Dictionary dictionary;
};

FileContents readDomainFile(const std::string& path) {
    FileContents result;
    int errorNumber = 0;
    auto bytes = Files::readFile(path, &errorNumber, kMaxDomainFileBytes);
    if (!bytes) {
        if (errorNumber == ENOENT) {
            result.outcome = ReadOutcome::Missing;
        } else if (errorNumber == EACCES || errorNumber == EISDIR || errorNumber == EPERM ||
                   errorNumber == EINVAL || errorNumber == EFBIG) {
            // Unreadable for good (a FIFO or a device in its place, a file far too
            // large): kept aside by the next write.
            ZLOG_ERROR(kLogCorrupt, path, std::strerror(errorNumber));
            result.outcome = ReadOutcome::Corrupt;
        } else {
            ZLOG_ERROR(kLogReadFailed, path, std::strerror(errorNumber));
            result.outcome = ReadOutcome::Failed;
        }
        return result;
    }
    std::string error;
    PropertyList::Limits limits;
    limits.maxInputBytes = kMaxDomainFileBytes;
    auto value = PropertyList::parse(*bytes, &error, limits);
    if (!value) {
        ZLOG_ERROR(kLogCorrupt, path, error);
        result.outcome = ReadOutcome::Corrupt;
        return result;
    }
    auto* dict = value->mutableDictionary();
    if (!dict) {
        ZLOG_ERROR(kLogNotADictionary, path, value->typeName());
        result.outcome = ReadOutcome::Corrupt;
        return result;
    }
    result.outcome = ReadOutcome::Read;
    result.dictionary = std::move(*dict);
    return result;
}

// A name for a kept-aside copy: "<file>.corrupt", else one stamped with the time.
std::string keptAsideName(const std::string& path, int attempt) {
    std::string name = path + kCorruptSuffix;
    if (attempt == 0) return name;
    const std::time_t now = static_cast<std::time_t>(currentDate().timeIntervalSince1970);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    if (std::strftime(stamp, sizeof stamp, kCorruptStampFormat, &tm) > 0) name += stamp;
    if (attempt > 1) name += "-" + std::to_string(attempt - 1);
    return name;
}

// Moves `path` to `aside` unless something already has that name.
bool renameExclusively(const std::string& path, const std::string& aside) {
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without exclusive rename: a new link fails when the name is taken.
    if (::link(path.c_str(), aside.c_str()) != 0) return false;
    ::unlink(path.c_str());
    return true;
}

// Moves a domain file out of the way so that the next write does not destroy what the
// user had. An earlier kept-aside copy is never replaced: each gets a name of its own.
void keepAside(const std::string& path) {
    for (int attempt = 0; attempt < kMaxKeptAsideAttempts; ++attempt) {
        const std::string aside = keptAsideName(path, attempt);
        if (renameExclusively(path, aside)) {
            // The user's data stays private, whatever mode it had.
            struct stat st {};
            if (::lstat(aside.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::chmod(aside.c_str(), kFileMode);
            ZLOG_ERROR(kLogKeptAside, aside);
            return;
        }
        if (errno != EEXIST) break;
    }
    ZLOG_ERROR(kLogKeepAsideFailed, path, std::strerror(errno));
}

// A key as a log line can show it: bytes outside printable ASCII as \xNN.
std::string printableKey(const std::string& key) {
    std::string out;
    for (unsigned char c : key) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

// Drops the entries that could not be written and read back (a key or a string that is
// not valid UTF-8, for instance), each with a warning. True when any was dropped.
bool dropUnwritableEntries(Dictionary& dictionary, const std::string& path) {
    bool dropped = false;
    for (auto it = dictionary.begin(); it != dictionary.end();) {
        std::string reason;
        // The key alone (beside a plain value), then the value.
        if (PropertyList::isSerializable(Value(Dictionary{{it->first, Value(true)}}), &reason) &&
            PropertyList::isSerializable(it->second, &reason)) {
            ++it;
            continue;
        }
        ZLOG_WARN(kLogDropped, printableKey(it->first), path, reason);
        it = dictionary.erase(it);
        dropped = true;
    }
    return dropped;
}

std::string sanitizedDomain(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == kPathSeparator) c = kSeparatorReplacement;
    if (out != name) ZLOG_WARN(kLogBadDomainName, name, out);
    return out;
}

std::int64_t truncatedInteger(double d) {
    if (std::isnan(d)) return 0;
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (d >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (d < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

struct StandardState {
    std::mutex mutex;
    std::string domainName;
    std::shared_ptr<UserDefaults> instance;
};

StandardState& standardState() {
    static StandardState* state = new StandardState();
    return *state;
}

std::string processName() { return program_invocation_short_name; }

}  // namespace

struct UserDefaults::State {
    mutable std::mutex mutex;
    Dictionary registered;
    Dictionary cache;
    bool loaded = false;
    std::string loadedPath;   // the file the cache mirrors (the device root can change)

    // Re-reads the file into the cache under a shared lock. Caller holds `mutex`.
    bool reload(const std::string& path) {
        FileLock lock(path, LOCK_SH);
        // Without the preferences folder there is no file either.
        if (!lock.locked() && lock.error() != ENOENT) ZLOG_ERROR(kLogLockFailed, path, std::strerror(lock.error()));
        FileContents contents = readDomainFile(path);
        cache = std::move(contents.dictionary);
        loaded = true;
        loadedPath = path;
        return contents.outcome == ReadOutcome::Read || contents.outcome == ReadOutcome::Missing;
    }

    void ensureLoaded(const std::string& path) {
        if (!loaded || loadedPath != path) reload(path);
    }

    // The stored value, else the registered default. Caller holds `mutex`.
    const Value* lookup(const std::string& key, const Value** registeredDefault) const {
        auto r = registered.find(key);
        *registeredDefault = r == registered.end() ? nullptr : &r->second;
        auto it = cache.find(key);
        return it == cache.end() ? nullptr : &it->second;
    }

    template <typename T, typename Convert>
    std::optional<T> typedLookup(const std::string& path, const std::string& key, const char* expected,
                                 Convert convert);
};

UserDefaults::UserDefaults(std::string suiteName)
    : domain_(sanitizedDomain(suiteName)), state_(std::make_shared<State>()) {}

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
    auto& standard = standardState();
    std::lock_guard lock(standard.mutex);
    if (!standard.instance) {
        std::string name = standard.domainName;
        if (name.empty()) {
            if (auto bundle = Bundle::mainBundle()) {
                if (auto identifier = bundle->bundleIdentifier(); identifier && !identifier->empty()) name = *identifier;
            }
        }
        if (name.empty()) name = processName();
        standard.instance = std::make_shared<UserDefaults>(name);
    }
    return standard.instance;
}

void UserDefaults::setStandardDomainName(std::string name) {
    auto& standard = standardState();
    std::lock_guard lock(standard.mutex);
    if (standard.instance && standard.instance->domainName() != name) standard.instance.reset();
    standard.domainName = std::move(name);
}

void UserDefaults::resetStandardUserDefaults() {
    auto& standard = standardState();
    std::lock_guard lock(standard.mutex);
    standard.instance.reset();
}

std::string UserDefaults::filePath() const {
    return Files::appendingPathComponent(Paths::preferencesDirectory(), domain_ + kFileExtension);
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard lock(state_->mutex);
    for (const auto& [key, value] : defaults) state_->registered[key] = value;
}

Dictionary UserDefaults::registeredDefaults() const {
    std::lock_guard lock(state_->mutex);
    return state_->registered;
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    const std::string path = filePath();
    std::lock_guard lock(state_->mutex);
    state_->ensureLoaded(path);
    const Value* registered = nullptr;
    if (const Value* stored = state_->lookup(key, &registered)) return *stored;
    if (registered) return *registered;
    return std::nullopt;
}

namespace {

template <typename T>
std::optional<T> exactly(const Value& v) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (auto* p = v.stringValue()) return *p;
    } else if constexpr (std::is_same_v<T, Array>) {
        if (auto* p = v.arrayValue()) return *p;
    } else if constexpr (std::is_same_v<T, Dictionary>) {
        if (auto* p = v.dictionaryValue()) return *p;
    } else if constexpr (std::is_same_v<T, Date>) {
        if (auto* p = v.dateValue()) return *p;
    } else if constexpr (std::is_same_v<T, Data>) {
        if (auto* p = v.dataValue()) return *p;
    }
    return std::nullopt;
}

const char* expectedName(Value::Type type) { return Value::typeName(type); }

}  // namespace

// Reads `key` through `convert` (which answers nullopt for a value of the wrong type):
// the stored value when it converts, else the registered default when that converts,
// else nothing. Wrong types are logged.
template <typename T, typename Convert>
std::optional<T> UserDefaults::State::typedLookup(const std::string& path, const std::string& key,
                                                  const char* expected, Convert convert) {
    std::lock_guard lock(mutex);
    ensureLoaded(path);
    const Value* registeredDefault = nullptr;
    const Value* stored = lookup(key, &registeredDefault);
    if (stored) {
        if (std::optional<T> converted = convert(*stored)) return converted;
        ZLOG_WARN(kLogWrongType, key, stored->typeName(), expected);
    }
    if (registeredDefault) {
        if (std::optional<T> converted = convert(*registeredDefault)) return converted;
        ZLOG_WARN(kLogWrongDefaultType, key, registeredDefault->typeName(), expected);
    }
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    // A number counts as a boolean (non-zero is YES), as property lists written by
    // other tools often store them that way.
    return state_
        ->typedLookup<bool>(filePath(), key, kExpectBool,
                            [](const Value& v) -> std::optional<bool> {
                                if (auto* b = v.boolValue()) return *b;
                                if (auto* i = v.integerValue()) return *i != 0;
                                if (auto* d = v.realValue()) return *d != 0;
                                return std::nullopt;
                            })
        .value_or(false);
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    return state_
        ->typedLookup<std::int64_t>(filePath(), key, expectedName(Value::Type::Integer),
                                    [](const Value& v) -> std::optional<std::int64_t> {
                                        if (auto* i = v.integerValue()) return *i;
                                        if (auto* d = v.realValue()) return truncatedInteger(*d);
                                        if (auto* b = v.boolValue()) return *b ? 1 : 0;
                                        return std::nullopt;
                                    })
        .value_or(0);
}

double UserDefaults::doubleForKey(const std::string& key) const {
    return state_
        ->typedLookup<double>(filePath(), key, kExpectNumber,
                              [](const Value& v) -> std::optional<double> {
                                  if (auto d = v.numberAsDouble()) return d;
                                  if (auto* b = v.boolValue()) return *b ? 1.0 : 0.0;
                                  return std::nullopt;
                              })
        .value_or(0.0);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    return state_->typedLookup<std::string>(filePath(), key, expectedName(Value::Type::String), exactly<std::string>);
}

std::optional<Array> UserDefaults::arrayForKey(const std::string& key) const {
    return state_->typedLookup<Array>(filePath(), key, expectedName(Value::Type::Array), exactly<Array>);
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(const std::string& key) const {
    return state_->typedLookup<std::vector<std::string>>(filePath(), key, kExpectStringArray,
                                                         [](const Value& v) { return v.stringArray(); });
}

std::optional<Date> UserDefaults::dateForKey(const std::string& key) const {
    return state_->typedLookup<Date>(filePath(), key, expectedName(Value::Type::Date), exactly<Date>);
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
    return state_->typedLookup<Data>(filePath(), key, expectedName(Value::Type::Data), exactly<Data>);
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    return state_->typedLookup<Dictionary>(filePath(), key, expectedName(Value::Type::Dictionary),
                                           exactly<Dictionary>);
}

namespace {

// One read-modify-write of the domain file under the exclusive lock. `change` edits the
// dictionary just read and answers whether anything needs writing. On success `cache`
// receives the file's new content.
template <typename Change>
bool modifyDomainFile(const std::string& path, Dictionary& cache, bool& loaded, std::string& loadedPath,
                      Change change) {
    const std::string folder = Files::deletingLastPathComponent(path);
    if (!Files::isDirectory(folder) && !Files::createDirectories(folder, kPreferencesFolderMode)) {
        ZLOG_ERROR(kLogFolderFailed, folder);
        return false;
    }
    FileLock lock(path, LOCK_EX);
    if (!lock.locked()) {
        ZLOG_ERROR(kLogLockFailed, path, std::strerror(lock.error()));
        return false;
    }
    FileContents contents = readDomainFile(path);
    if (contents.outcome == ReadOutcome::Failed) return false;
    Dictionary dictionary = std::move(contents.dictionary);
    // Entries that could not be written back are dropped, never the rest of the domain;
    // the file as it was is kept aside, as an unreadable one is.
    const bool dropped = contents.outcome == ReadOutcome::Read && dropUnwritableEntries(dictionary, path);
    if (contents.outcome == ReadOutcome::Corrupt || dropped) keepAside(path);
    const bool needsWrite = change(dictionary) || contents.outcome == ReadOutcome::Corrupt || dropped;
    bool ok = true;
    if (needsWrite) {
        ok = PropertyList::writeFile(path, Value(dictionary), PropertyList::Format::Binary, kFileMode);
        if (!ok) {
            ZLOG_ERROR(kLogWriteFailed, path);
            // The cache mirrors the file as it is: re-read it.
            contents = readDomainFile(path);
            dictionary = std::move(contents.dictionary);
        }
    }
    cache = std::move(dictionary);
    loaded = true;
    loadedPath = path;
    return ok;
}

}  // namespace

bool UserDefaults::setObject(const std::string& key, const Value& value) {
    if (value.isNull()) {
        ZLOG_DEBUG(kLogNullValue, key);
        return removeObjectForKey(key);
    }
    // What the file's reader would refuse is never written.
    std::string reason;
    if (!PropertyList::isSerializable(Value(Dictionary{{key, value}}), &reason)) {
        ZLOG_ERROR(kLogCannotStore, printableKey(key), reason);
        return false;
    }
    const std::string path = filePath();
    std::lock_guard lock(state_->mutex);
    return modifyDomainFile(path, state_->cache, state_->loaded, state_->loadedPath, [&](Dictionary& dict) {
        // A key that holds the value already (and of the same type) needs no write.
        if (auto it = dict.find(key); it != dict.end() && it->second == value) return false;
        dict[key] = value;
        return true;
    });
}

bool UserDefaults::removeObjectForKey(const std::string& key) {
    const std::string path = filePath();
    std::lock_guard lock(state_->mutex);
    return modifyDomainFile(path, state_->cache, state_->loaded, state_->loadedPath,
                            [&](Dictionary& dict) { return dict.erase(key) > 0; });
}

bool UserDefaults::synchronize() {
    const std::string path = filePath();
    std::lock_guard lock(state_->mutex);
    return state_->reload(path);
}

Dictionary UserDefaults::persistentDomain() const {
    const std::string path = filePath();
    std::lock_guard lock(state_->mutex);
    state_->ensureLoaded(path);
    return state_->cache;
}

bool UserDefaults::removePersistentDomain() {
    const std::string path = filePath();
    std::lock_guard lock(state_->mutex);
    state_->cache.clear();
    state_->loaded = true;
    state_->loadedPath = path;
    if (!Files::exists(path)) return true;
    FileLock fileLock(path, LOCK_EX);
    if (!fileLock.locked()) ZLOG_ERROR(kLogLockFailed, path, std::strerror(fileLock.error()));
    std::string error;
    if (!Files::removeItem(path, &error)) {
        ZLOG_ERROR(kLogRemoveFailed, path, error);
        // Whatever is still on disk is what the domain holds.
        state_->cache = readDomainFile(path).dictionary;
        return false;
    }
    return true;
}

}  // namespace Foundation

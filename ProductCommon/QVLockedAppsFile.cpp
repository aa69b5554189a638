/*
 * Keeps the list of locked app identifiers on disk in two formats: an older plain property-list
 * array and a newer encrypted container holding a keyed archive. readLockedApps prefers the newer
 * file whenever it is a regular file and falls back to the older one only when it is absent. It
 * drops identifiers that SpringBoardServices rejects and reports which source it used.
 * saveLockedAppsArrayToFile always writes the newer format, and first moves aside an existing file
 * it cannot read with the given password. ChangeLock takes an exclusive flock on a sidecar file,
 * and two process-wide caches hold the configured password and the last decrypted list.
 */
#include "ProductCommon/QVLockedAppsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVEncryptedContainer.h"

namespace QVLockedAppsFile {
namespace {

using Foundation::Data;
using Foundation::Value;

// A further kept-aside file is named "<v2>.unreadable-<UTC time>[-<n>]".
constexpr const char* kKeptTimeFormat = "%Y%m%d-%H%M%S";
constexpr const char* kKeptNameSeparator = "-";
// Bounds the numbered names after the time-stamped one: attempt 0 uses the stamp alone, and later
// attempts append -2 up to -1000.
constexpr int kMaxKeptNameAttempts = 1000;

// Passes a message through unchanged; used for container error text that is already complete.
constexpr const char* kLogError = "{}";
constexpr const char* kLogNoPassword = "The locked apps password is not configured ({})";
constexpr const char* kLogNotArchive = "The locked apps file {} holds no keyed archive: {}";
constexpr const char* kLogDamagedList = "The locked apps file {} holds no list of app identifiers";
constexpr const char* kLogOldListUnreadable = "The old locked apps file {} is no array of app identifiers: {}";
constexpr const char* kLogLockedApps = "locked apps: {}";
constexpr const char* kLogKeptAside = "The locked apps file {} cannot be read ({}); kept it as {}";
constexpr const char* kLogCannotKeepAside = "Cannot keep the unreadable locked apps file {} aside ({}); not replacing it";
constexpr const char* kLogCannotCreateFolder = "Cannot create the folder {}";
constexpr const char* kLogWriteFailed = "Cannot write the locked apps file {}";
constexpr const char* kLogLockFailed = "Cannot lock the locked apps file {}: {}";
constexpr const char* kLogKeptNotPrivate = "Cannot make the kept locked apps file {} private: {}";
constexpr const char* kLogBadIdentifier = "The locked apps file {} holds no app identifier (entry {}: {}); left out";
constexpr const char* kLogBadIdentifierValue = "left out identifier: \"{}\"";

// The list in a verbose log line: (com.a, com.b).
constexpr const char* kListOpen = "(";
constexpr const char* kListSeparator = ", ";
constexpr const char* kListClose = ")";

constexpr const char* kReasonNotArray = "not an array of strings";
constexpr const char* kReasonNoNames = "no free name";

struct PasswordCache {
    std::mutex mutex;
    std::optional<std::string> password;
};

PasswordCache& passwordCache() {
    // Allocated once and never destroyed, so it stays usable while other statics are torn down at
    // exit; the decrypted list below is held the same way.
    static PasswordCache* cache = new PasswordCache();
    return *cache;
}

std::string joined(const std::vector<std::string>& apps) {
    std::string text = kListOpen;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        if (i) text += kListSeparator;
        text += apps[i];
    }
    return text + kListClose;
}

// The strings of an array; nullopt when it is no array or holds anything but strings.
std::optional<std::vector<std::string>> stringsOf(const Value* value) {
    if (!value) return std::nullopt;
    return value->stringArray();
}

// The last v2 file this process decrypted or wrote, with its list: reading the same
// bytes with the same password again gives the same list without the two key
// derivations. A changed file (every write has fresh salts and IV) has other bytes,
// so a write by any process is seen at the next read.
struct DecryptedList {
    std::mutex mutex;
    bool valid = false;
    std::string password;
    Data bytes;
    std::vector<std::string> apps;
};

DecryptedList& decryptedList() {
    static DecryptedList* kept = new DecryptedList();
    return *kept;
}

std::optional<std::vector<std::string>> keptListOf(const Data& bytes, const std::string& password) {
    auto& kept = decryptedList();
    std::lock_guard lock(kept.mutex);
    // Both the exact file bytes and the password must match; the same bytes with a different
    // password go through derivation again.
    if (!kept.valid || kept.bytes != bytes || kept.password != password) return std::nullopt;
    return kept.apps;
}

void keepList(const Data& bytes, const std::string& password, const std::vector<std::string>& apps) {
    auto& kept = decryptedList();
    std::lock_guard lock(kept.mutex);
    kept.valid = true;
    kept.password = password;
    kept.bytes = bytes;
    kept.apps = apps;
}

// Reads and decodes the v2 file. nullopt and the reason when it cannot be read;
// `containerError` set when the reason is the container's own error (logged as is).
std::optional<std::vector<std::string>> readV2(const std::string& path, const std::string& password,
                                               std::string& reason, bool& containerError) {
    int errorNumber = 0;
    auto bytes = Foundation::Files::readFile(path, &errorNumber);
    if (!bytes) {
        reason = std::strerror(errorNumber);
        return std::nullopt;
    }
    // A cache hit returns the list without decrypting or unarchiving.
    if (auto kept = keptListOf(*bytes, password)) return kept;
    QVEncryptedContainer::ContainerError error;
    auto plaintext = QVEncryptedContainer::decrypt(*bytes, password, &error);
    if (!plaintext) {
        reason = error.text();
        // Only this path sets the flag, so readLockedApps logs the container's own text instead of
        // a file-specific message.
        containerError = true;
        return std::nullopt;
    }
    std::string archiveError;
    auto root = Foundation::KeyedUnarchiver::unarchiveObjectWithData(*plaintext, &archiveError);
    if (!root) {
        reason = archiveError;
        return std::nullopt;
    }
    // A root that is not a dictionary, a missing apps key, and entries that are not all strings
    // each end up as kReasonNotArray.
    auto apps = root->isDictionary() ? stringsOf(root->find(kAppsKey)) : std::nullopt;
    if (!apps) reason = kReasonNotArray;
    // Only a fully decoded list is kept, and it is kept before invalid identifiers are left out,
    // so readLockedApps filters a cache hit again.
    if (apps) keepList(*bytes, password, *apps);
    return apps;
}

// The UTC time stamp used in a further kept-aside name.
std::string timeStamp() {
    const double now = Foundation::Clock::shared()->now();
    // The clock gives fractional seconds, and flooring drops the fraction before the UTC
    // conversion; the 32-byte buffer holds the 15 characters of the format.
    const std::time_t seconds = static_cast<std::time_t>(std::floor(now));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, kKeptTimeFormat, &parts);
    return text;
}

// Renames `from` to `to` unless `to` exists. errno EEXIST when it does.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL or ENOSYS means the flag or the call is not supported; any other errno, EEXIST
    // included, goes back to the caller.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// Gives a kept-aside file the list's own mode (it may predate that mode). A symbolic
// link is left alone.
void makePrivate(const std::string& path) {
    // O_NOFOLLOW makes open fail on a symbolic link, so fchmod never reaches its target; that
    // failure is logged just like a failed fchmod.
    Foundation::ScopedFD fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || ::fchmod(fd.get(), kFileMode) != 0) ZLOG_ERROR(kLogKeptNotPrivate, path, std::strerror(errno));
}

// Leaves out the identifiers that cannot name an app. Like the list, the identifier
// itself is logged only at the verbose level.
void leaveOutInvalidIdentifiers(std::vector<std::string>& apps, const std::string& path) {
    std::size_t entry = 0;
    std::erase_if(apps, [&](const std::string& identifier) {
        // The counter goes up for every element, kept or not, so the logged entry is the 1-based
        // position in the list as read.
        ++entry;
        const auto fault = SpringBoardServices::displayIdentifierFault(identifier);
        if (!fault) return false;
        ZLOG_ERROR(kLogBadIdentifier, path, entry, *fault);
        ZLOG_VERBOSE(kLogBadIdentifierValue, SpringBoardServices::printableDisplayIdentifier(identifier));
        return true;
    });
}

// Moves the unreadable v2 file aside; the name it got, or nullopt (errno-based reason).
std::optional<std::string> keepAside(const std::string& path, std::string& reason) {
    // The plain suffix is tried first, and the time stamp comes in only when that name is taken.
    // Any other rename failure stops at once with its errno text.
    const std::string first = path + kUnreadableSuffix;
    if (renameWithoutReplacing(path, first)) {
        makePrivate(first);
        return first;
    }
    if (errno != EEXIST) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    const std::string stamped = first + kKeptNameSeparator + timeStamp();
    for (int attempt = 0; attempt < kMaxKeptNameAttempts; ++attempt) {
        const std::string candidate =
            attempt == 0 ? stamped : stamped + kKeptNameSeparator + std::to_string(attempt + 1);
        if (renameWithoutReplacing(path, candidate)) {
            makePrivate(candidate);
            return candidate;
        }
        if (errno != EEXIST) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
    }
    reason = kReasonNoNames;
    return std::nullopt;
}

}  // namespace

std::string lockedAppsConfigFilePath_v1() {
    return Foundation::Files::appendingPathComponent(Foundation::Paths::preferencesDirectory(), kFileNameV1);
}

std::string lockedAppsConfigFilePath_v2() {
    return Foundation::Files::appendingPathComponent(Foundation::Paths::preferencesDirectory(), kFileNameV2);
}

std::string lockFilePath() { return lockedAppsConfigFilePath_v2() + kLockSuffix; }

ChangeLock::ChangeLock(bool createFolder) {
    const std::string folder = Foundation::Paths::preferencesDirectory();
    // Without createFolder, a path that exists but is not a directory falls through to opening the
    // lock file, which then fails and is logged.
    if (!Foundation::Files::isDirectory(folder)) {
        if (createFolder) {
            if (!Foundation::Files::createDirectories(folder)) {
                ZLOG_ERROR(kLogCannotCreateFolder, folder);
                // state_ keeps its initial value here and after each later failure; only a held
                // lock reaches State::Locked.
                return;
            }
        } else if (!Foundation::Files::exists(folder)) {
            state_ = State::NoFolder;
            return;
        }
    }
    // Never deleted, so that every process locks the same file.
    const std::string path = lockFilePath();
    // O_NOFOLLOW refuses a symbolic link in place of the lock file, and O_CREAT lets the first
    // process to lock create the file with the list's mode.
    fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (!fd_) {
        ZLOG_ERROR(kLogLockFailed, path, std::strerror(errno));
        return;
    }
    while (::flock(fd_.get(), LOCK_EX) != 0) {
        // A signal that interrupts the wait makes it retry. Any other failure closes the
        // descriptor, so no unlocked descriptor is kept.
        if (errno == EINTR) continue;
        ZLOG_ERROR(kLogLockFailed, path, std::strerror(errno));
        fd_.reset();
        return;
    }
    state_ = State::Locked;
}

std::optional<std::string> lockedAppsPassword() {
    auto& cache = passwordCache();
    std::lock_guard lock(cache.mutex);
    if (cache.password) return cache.password;
    auto password = QVConfiguration::stringValue(kPasswordKey);
    // A missing or empty password is not cached, so each call reads the configuration again and
    // logs.
    if (!password || password->empty()) {
        ZLOG_ERROR(kLogNoPassword, kPasswordKey);
        return std::nullopt;
    }
    cache.password = std::move(password);
    return cache.password;
}

void resetLockedAppsPassword() {
    auto& cache = passwordCache();
    std::lock_guard lock(cache.mutex);
    cache.password.reset();
    // Also drops the kept list, which holds a copy of the old password and its file bytes; the
    // list mutex is taken while the password mutex is held.
    forgetDecryptedList();
}

void forgetDecryptedList() {
    auto& kept = decryptedList();
    std::lock_guard lock(kept.mutex);
    kept.valid = false;
    kept.bytes.clear();
    kept.apps.clear();
    kept.password.clear();
}

ReadResult readLockedApps(const std::string& password) {
    ReadResult result;
    const std::string v2 = lockedAppsConfigFilePath_v2();
    // Any regular v2 file wins, even an unreadable one. The older file is then not consulted, and
    // the caller sees V2Unreadable.
    if (Foundation::Files::isRegularFile(v2)) {
        std::string reason;
        bool containerError = false;
        result.apps = readV2(v2, password, reason, containerError);
        if (!result.apps) {
            result.source = ReadSource::V2Unreadable;
            if (containerError) {
                ZLOG_ERROR(kLogError, reason);
            } else if (reason == kReasonNotArray) {
                ZLOG_ERROR(kLogDamagedList, v2);
            } else {
                ZLOG_ERROR(kLogNotArchive, v2, reason);
            }
            return result;
        }
        result.source = ReadSource::V2;
        leaveOutInvalidIdentifiers(*result.apps, v2);
        ZLOG_VERBOSE(kLogLockedApps, joined(*result.apps));
        return result;
    }

    const std::string v1 = lockedAppsConfigFilePath_v1();
    // With neither file present, apps stays nullopt and source keeps its default.
    if (!Foundation::Files::isRegularFile(v1)) return result;
    std::string error;
    auto content = Foundation::PropertyList::readFile(v1, &error);
    if (content) {
        result.apps = content->stringArray();
        // A readable plist that is not an array of strings gets the same reason text that the v2
        // path uses.
        if (!result.apps) error = kReasonNotArray;
    }
    if (!result.apps) {
        result.source = ReadSource::V1Unreadable;
        ZLOG_ERROR(kLogOldListUnreadable, v1, error);
        return result;
    }
    result.source = ReadSource::V1;
    leaveOutInvalidIdentifiers(*result.apps, v1);
    ZLOG_VERBOSE(kLogLockedApps, joined(*result.apps));
    return result;
}

std::optional<std::vector<std::string>> lockedAppsArray(const std::string& password) {
    // Drops the source, so a missing file and an unreadable one both yield nullopt here.
    return readLockedApps(password).apps;
}

std::optional<Data> archivedLockedAppsArray(const std::vector<std::string>& apps) {
    Foundation::Dictionary root;
    root[kAppsKey] = Foundation::stringArrayValue(apps);
    root[kVersionKey] = Value(kListVersion);
    // The version entry is written next to the apps, but readV2 reads back only the apps key.
    return Foundation::KeyedArchiver::archivedDataWithRootObject(Value(std::move(root)));
}

bool saveLockedAppsArrayToFile(const std::vector<std::string>& apps, const std::string& password) {
    auto archive = archivedLockedAppsArray(apps);
    if (!archive) return false;
    QVEncryptedContainer::ContainerError error;
    // Encrypting first means a failure here leaves any existing file untouched.
    auto file = QVEncryptedContainer::encrypt(*archive, password, &error);
    if (!file) {
        ZLOG_ERROR(kLogError, error.text());
        return false;
    }

    const std::string v2 = lockedAppsConfigFilePath_v2();
    if (Foundation::Files::isRegularFile(v2)) {
        std::string reason;
        bool containerError = false;
        // A file that cannot be read with this password, whether from a wrong password or from
        // damage, is moved aside rather than overwritten; a readable one is simply replaced. The
        // kept list may answer this check.
        if (!readV2(v2, password, reason, containerError)) {
            std::string keepReason;
            auto kept = keepAside(v2, keepReason);
            if (!kept) {
                ZLOG_ERROR(kLogCannotKeepAside, v2, keepReason);
                // When the file cannot be moved aside nothing is written, so the unreadable list
                // is not lost.
                return false;
            }
            ZLOG_ERROR(kLogKeptAside, v2, reason, *kept);
        }
    } else {
        // No file exists yet, and on a first save its folder may be missing too.
        const std::string folder = Foundation::Files::deletingLastPathComponent(v2);
        if (!Foundation::Files::isDirectory(folder) && !Foundation::Files::createDirectories(folder)) {
            ZLOG_ERROR(kLogCannotCreateFolder, folder);
            return false;
        }
    }
    if (!Foundation::Files::writeAtomically(v2, *file, kFileMode)) {
        ZLOG_ERROR(kLogWriteFailed, v2);
        return false;
    }
    // Keeping the written bytes lets the next read of this same file skip both key derivations.
    keepList(*file, password, apps);
    return true;
}

}  // namespace QVLockedAppsFile

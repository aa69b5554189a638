/*
 * Maps a container identifier to a property-list file under the home directory, reads it into a
 * status plus a dictionary, and changes one key at a time. read never logs and reports the result
 * through Contents. setInteger, setString and removeKey all go through store, which validates the
 * identifier and key, takes an exclusive lock on a separate ".lock" file, reads the current
 * dictionary, changes the one key and writes the whole dictionary back. Holding the lock from the
 * read through the write stops two writers from losing each other's keys.
 */
#include "Platform/Services/RemoteConfigStore.h"

#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"

namespace Services {

namespace {

constexpr const char* kLockSuffix = ".lock";
// The user's files: private, as the settings are.
constexpr unsigned kFileMode = 0600;

}  // namespace

std::optional<std::string> RemoteConfigStore::pathForContainer(const std::string& containerId) {
    // The rejected identifiers are those that would leave the folder ("..", "/"), name the folder
    // itself ("."), or cut the path short at an embedded NUL.
    if (containerId.empty() || containerId == "." || containerId == ".." ||
        containerId.find('/') != std::string::npos || containerId.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const auto folder = Foundation::Files::appendingPathComponent(Foundation::Paths::homeDirectory(), kFolder);
    return Foundation::Files::appendingPathComponent(folder, containerId + "." + kFileType);
}

RemoteConfigStore::Contents RemoteConfigStore::read(const std::string& containerId) {
    Contents contents;
    auto path = pathForContainer(containerId);
    if (!path) {
        contents.status = Status::BadIdentifier;
        contents.error = "'" + containerId + "' is no container identifier";
        return contents;
    }
    int errorNumber = 0;
    auto bytes = Foundation::Files::readFile(*path, &errorNumber);
    if (!bytes) {
        // Only a file that does not exist counts as Missing. Any other read error, such as a
        // permission error, counts as Corrupt, and errno's text becomes the reason.
        contents.status = errorNumber == ENOENT ? Status::Missing : Status::Corrupt;
        contents.error = std::strerror(errorNumber);
        return contents;
    }
    std::string error;
    auto value = Foundation::PropertyList::parse(*bytes, &error);
    // A file that parses to a non-dictionary, such as an array, is Corrupt, and its type name is
    // given as the reason.
    if (!value || !value->isDictionary()) {
        contents.status = Status::Corrupt;
        contents.error = value ? std::string("it holds a ") + value->typeName() + ", not a dictionary" : error;
        return contents;
    }
    contents.status = Status::Read;
    contents.values = *value->dictionaryValue();
    return contents;
}

bool RemoteConfigStore::store(const std::string& containerId, const std::string& key,
                              std::optional<Foundation::Value> value) {
    auto path = pathForContainer(containerId);
    if (!path) {
        ZLOG_ERROR("Cannot write remote configuration: '{}' is no container identifier", containerId);
        return false;
    }
    if (key.empty()) {
        ZLOG_ERROR("Cannot write remote configuration {}: empty key", containerId);
        return false;
    }
    const auto folder = Foundation::Files::deletingLastPathComponent(*path);
    if (!Foundation::Files::createDirectories(folder)) {
        ZLOG_ERROR("Cannot create the remote configuration folder {}", folder);
        return false;
    }
    // Never through a link, only a regular file (a FIFO or device is refused unopened).
    Foundation::Files::FileLock lock(*path + kLockSuffix, LOCK_EX);
    if (!lock.locked()) {
        ZLOG_ERROR("Cannot lock {}: {}", *path, std::strerror(lock.error()));
        return false;
    }
    auto contents = read(containerId);
    if (contents.status == Status::Corrupt) {
        ZLOG_WARN("Remote configuration {} is unreadable ({}); it is replaced", *path, contents.error);
        // A corrupt file's values are dropped, so the file written next holds only this key.
        contents.values.clear();
    }
    if (value) {
        contents.values[key] = std::move(*value);
    } else {
        // Removing a key that is absent writes nothing. This includes a corrupt file, whose values
        // were just cleared, so that file is left as it is.
        if (contents.status == Status::Missing || !contents.values.count(key)) return true;
        contents.values.erase(key);
    }
    if (!Foundation::PropertyList::writeFile(*path, Foundation::Value(contents.values),
                                             Foundation::PropertyList::Format::Xml, kFileMode)) {
        ZLOG_ERROR("Fail to write remote configuration to file {}", *path);
        return false;
    }
    return true;
}

bool RemoteConfigStore::setInteger(const std::string& containerId, const std::string& key, std::int64_t value) {
    // The int64_t is cast to long long so that the integer constructor of Value is the one chosen.
    return store(containerId, key, Foundation::Value(static_cast<long long>(value)));
}

bool RemoteConfigStore::setString(const std::string& containerId, const std::string& key, const std::string& value) {
    return store(containerId, key, Foundation::Value(value));
}

bool RemoteConfigStore::removeKey(const std::string& containerId, const std::string& key) {
    return store(containerId, key, std::nullopt);
}

}  // namespace Services

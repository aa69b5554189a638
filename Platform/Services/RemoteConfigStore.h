#pragma once
// The remote configuration container's file on the device: one property-list
// dictionary per container identifier, at
// var/mobile/Library/RemoteConfig/<identifier>.plist under the device root, as the
// configuration server's last answer would be saved. The app reads it
// (RemoteConfig.h); the device driver writes it, key by key, as the server would.
//
// Writes are a read-modify-write of one key under an advisory lock on
// "<file>.lock" (Foundation::Files::FileLock: never opened through a link), written
// atomically (temporary file, then rename) with mode 0600, as the user's other files
// are, so a reader sees the old file or the new one. A corrupt file is replaced by one holding only the
// written key (logged): it is the server's copy, nothing of the user's.

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace Services {

class RemoteConfigStore {
public:
    static constexpr const char* kFolder = "Library/RemoteConfig";
    static constexpr const char* kFileType = "plist";

    enum class Status { Read, Missing, Corrupt, BadIdentifier };
    struct Contents {
        Status status = Status::Missing;
        Foundation::Dictionary values;
        std::string error;  // why it is corrupt, or what is wrong with the identifier
    };

    // The container's file (resolved under the device root); none for an identifier
    // that is empty or holds "/" or is "." or "..".
    static std::optional<std::string> pathForContainer(const std::string& containerId);

    // Never logs: the caller says what a missing or corrupt file means to it.
    static Contents read(const std::string& containerId);

    // False (logged) for a bad identifier or key, or a failed write.
    static bool setInteger(const std::string& containerId, const std::string& key, std::int64_t value);
    static bool setString(const std::string& containerId, const std::string& key, const std::string& value);
    // True when the key is gone afterwards (also when it was never there; then
    // nothing is written).
    static bool removeKey(const std::string& containerId, const std::string& key);

private:
    static bool store(const std::string& containerId, const std::string& key, std::optional<Foundation::Value> value);
};

}  // namespace Services

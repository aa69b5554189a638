#pragma once
// Values that both deliverables read from the settings app's bundle file
// "Configuration.plist" rather than carrying them in the program.

#include <optional>
#include <string>

namespace QVConfiguration {

constexpr const char* kFileName = "Configuration.plist";
constexpr const char* kDefaultPasscodeKey = "DefaultPasscode";
constexpr const char* kDefaultPatternCodeKey = "DefaultPatternCode";
// The base addresses of the report servers (https, no trailing path separator): the
// user server takes the install and upgrade reports, the product server the
// locked-apps reports; each has a production and a staging address.
constexpr const char* kUserServerURLKey = "UserServerURL";
constexpr const char* kUserServerStagingURLKey = "UserServerStagingURL";
constexpr const char* kProductServerURLKey = "ProductServerURL";
constexpr const char* kProductServerStagingURLKey = "ProductServerStagingURL";

// The string entry `key` of the settings app's Configuration.plist; nothing (logged)
// when the file, the key, or a string value is missing.
std::optional<std::string> stringValue(const std::string& key);

// Whether the file has an entry `key`, of any type (quietly false when it has not).
bool hasEntry(const std::string& key);

// The boolean entry `key`; `defaultValue` when the key is missing (quietly), when the
// file cannot be read, or when the entry is not a boolean (both logged).
bool boolValue(const std::string& key, bool defaultValue = false);

// Re-read the file on the next call (after the device root changed).
void reset();

}  // namespace QVConfiguration

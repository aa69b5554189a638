/*
 * Converts device facts to and from a property-list dictionary and keeps the process-wide current
 * facts. fromDictionary starts from the defaults and overwrites a field only when its key is
 * present and well typed; otherwise it logs and keeps the default. Texts pass through textRefusal,
 * and lists are capped at kMaxListEntries. Device::current hands out a reference to the facts held
 * under a mutex, and setCurrent swaps in a new copy while keeping the old one alive.
 * loadFromDeviceRoot reads the facts file and installs it through setCurrent; saveToDeviceRoot
 * creates the folder if needed and writes the dictionary as XML.
 */
#include "Platform/Foundation/Device.h"

#include <cerrno>
#include <memory>
#include <mutex>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UTF8.h"

namespace Foundation {
namespace {

// These keys name the file's entries. toDictionary and fromDictionary must use the same ones, or a
// saved fact would read back as missing and fall back to its default.
constexpr const char* kFoundationVersionKey = "FoundationVersion";
constexpr const char* kIdiomKey = "Idiom";
constexpr const char* kPlatformKey = "Platform";
constexpr const char* kScreenWidthKey = "ScreenWidth";
constexpr const char* kScreenHeightKey = "ScreenHeight";
constexpr const char* kScreenScaleKey = "ScreenScale";
constexpr const char* kPreferredLanguagesKey = "PreferredLanguages";
constexpr const char* kSerialNumberKey = "SerialNumber";
constexpr const char* kWiFiSSIDKey = "WiFiSSID";
constexpr const char* kWiFiReachableKey = "WiFiReachable";
constexpr const char* kMailAccountConfiguredKey = "MailAccountConfigured";

constexpr const char* kIdiomPhone = "phone";
constexpr const char* kIdiomPad = "pad";

constexpr const char* kExpectIdiom = "\"phone\" or \"pad\"";
constexpr const char* kExpectNumber = "number";
constexpr const char* kExpectStringArray = "array of strings";

constexpr const char* kLogWrongType = "Device fact \"{}\" holds {} where {} is expected; keeping the default";
constexpr const char* kLogTextLeftOut = "Device fact \"{}\" {}; it is left out";
constexpr const char* kLogEntryLeftOut = "Device fact \"{}\": entry {} {}; it is left out";
constexpr const char* kLogEntriesLeftOut = "Device fact \"{}\" holds {} entries; the {} past the first {} are left out";
constexpr const char* kLogUnreadable = "Cannot read the device facts {}: {}";
constexpr const char* kLogNotDictionary = "The device facts {} hold a {} instead of a dictionary";
constexpr const char* kLogFolderFailed = "Cannot create the folder of the device facts {}";

struct CurrentState {
    std::mutex mutex;
    std::shared_ptr<const DeviceFacts> facts = std::make_shared<const DeviceFacts>();
    // Facts handed out by reference stay alive for the process's life.
    std::vector<std::shared_ptr<const DeviceFacts>> retired;
};

CurrentState& currentState() {
    // Allocated once and never deleted, so the state and every facts object it holds outlive
    // static destruction at exit.
    static CurrentState* state = new CurrentState();
    return *state;
}

void warnWrongType(const char* key, const Value& value, const char* expected) {
    ZLOG_WARN(kLogWrongType, key, value.description(), expected);
}

// A missing key leaves `out` untouched. A value of another type is logged and also leaves `out`
// untouched, so the caller's default survives.
void readBool(const Dictionary& dict, const char* key, bool& out) {
    auto it = dict.find(key);
    if (it == dict.end()) return;
    if (const auto* b = it->second.boolValue()) {
        out = *b;
    } else {
        warnWrongType(key, it->second, Value::typeName(Value::Type::Boolean));
    }
}

// Why a text read from the facts cannot be taken, or nothing when it can. The facts
// travel to the app in its welcome, which carries only UTF-8 text; the bounds keep the
// welcome far below the channel's frame limit whatever the file holds.
std::string textRefusal(const std::string& text) {
    // The refusal quotes at most this many bytes of the text. A 40-byte text shows its first 32
    // bytes followed by "...)", while a 10-byte text shows whole with ")".
    constexpr std::size_t kShownBytes = 32;
    auto fault = boundedTextFault(text, DeviceFacts::kMaxTextBytes);
    // An empty result is how callers tell an accepted text, since a refusal always carries a
    // reason.
    if (!fault) return {};
    return *fault + " (" + printableText(text.substr(0, kShownBytes)) + (text.size() > kShownBytes ? "...)" : ")");
}

// The entries that can be taken, in order; the others are left out (logged), so one bad
// entry does not cost the rest.
void readStringArray(const Dictionary& dict, const char* key, std::vector<std::string>& out) {
    auto it = dict.find(key);
    if (it == dict.end()) return;
    auto strings = it->second.stringArray();
    if (!strings) {
        warnWrongType(key, it->second, kExpectStringArray);
        return;
    }
    // Cleared only once the value is known to be a string array, so a wrongly typed entry keeps
    // the default list. If every entry is refused, the list ends up empty rather than default.
    out.clear();
    // Entries past kMaxListEntries are never examined. The logged entry number is 1-based (i + 1).
    for (std::size_t i = 0; i < strings->size() && i < DeviceFacts::kMaxListEntries; ++i) {
        if (const std::string refusal = textRefusal((*strings)[i]); !refusal.empty()) {
            ZLOG_WARN(kLogEntryLeftOut, key, i + 1, refusal);
            continue;
        }
        out.push_back(std::move((*strings)[i]));
    }
    // For example, 70 entries log "holds 70 entries; the 6 past the first 64 are left out".
    if (strings->size() > DeviceFacts::kMaxListEntries) {
        ZLOG_WARN(kLogEntriesLeftOut, key, strings->size(), strings->size() - DeviceFacts::kMaxListEntries,
                  DeviceFacts::kMaxListEntries);
    }
}

void readNumber(const Dictionary& dict, const char* key, double& out) {
    auto it = dict.find(key);
    if (it == dict.end()) return;
    if (auto d = it->second.numberAsDouble()) {
        out = *d;
    } else {
        warnWrongType(key, it->second, kExpectNumber);
    }
}

void readString(const Dictionary& dict, const char* key, std::string& out) {
    auto it = dict.find(key);
    if (it == dict.end()) return;
    // A refused text is treated as missing: `out` keeps its previous value.
    if (const auto* s = it->second.stringValue()) {
        if (const std::string refusal = textRefusal(*s); !refusal.empty()) {
            ZLOG_WARN(kLogTextLeftOut, key, refusal);
            return;
        }
        out = *s;
    } else {
        warnWrongType(key, it->second, Value::typeName(Value::Type::String));
    }
}

// An empty string stands for "none".
void readOptionalString(const Dictionary& dict, const char* key, std::optional<std::string>& out) {
    auto it = dict.find(key);
    if (it == dict.end()) return;
    if (const auto* s = it->second.stringValue()) {
        if (const std::string refusal = textRefusal(*s); !refusal.empty()) {
            ZLOG_WARN(kLogTextLeftOut, key, refusal);
            return;
        }
        // An explicitly empty string clears a value the default held, so "SerialNumber" = ""
        // yields no serial number.
        out = s->empty() ? std::nullopt : std::optional<std::string>(*s);
    } else {
        warnWrongType(key, it->second, Value::typeName(Value::Type::String));
    }
}

}  // namespace

// Each field is always written. An absent optional string is written as "", which
// readOptionalString reads back as absent, so a save followed by a load keeps it absent.
Dictionary DeviceFacts::toDictionary() const {
    Dictionary dict;
    dict[kFoundationVersionKey] = Value(foundationVersion);
    // Only Pad is written as "pad"; every other idiom is written as "phone".
    dict[kIdiomKey] = Value(idiom == UserInterfaceIdiom::Pad ? kIdiomPad : kIdiomPhone);
    dict[kPlatformKey] = Value(platform);
    dict[kScreenWidthKey] = Value(screenWidth);
    dict[kScreenHeightKey] = Value(screenHeight);
    dict[kScreenScaleKey] = Value(screenScale);
    dict[kPreferredLanguagesKey] = stringArrayValue(preferredLanguages);
    dict[kSerialNumberKey] = Value(serialNumber.value_or(std::string()));
    dict[kWiFiSSIDKey] = Value(wifiSSID.value_or(std::string()));
    dict[kWiFiReachableKey] = Value(wifiReachable);
    dict[kMailAccountConfiguredKey] = Value(mailAccountConfigured);
    dict[kSocialAccountsKey] = stringArrayValue(socialAccounts);
    return dict;
}

DeviceFacts DeviceFacts::fromDictionary(const Dictionary& dict) {
    // Starting from a default-constructed DeviceFacts is what lets each reader leave a field alone
    // when its key is missing or bad.
    DeviceFacts facts;
    readNumber(dict, kFoundationVersionKey, facts.foundationVersion);
    // Only the exact strings "phone" and "pad" are accepted. Any other string, or any non-string,
    // is logged and the default idiom is kept.
    if (auto it = dict.find(kIdiomKey); it != dict.end()) {
        const auto* s = it->second.stringValue();
        if (s && *s == kIdiomPhone) {
            facts.idiom = UserInterfaceIdiom::Phone;
        } else if (s && *s == kIdiomPad) {
            facts.idiom = UserInterfaceIdiom::Pad;
        } else {
            warnWrongType(kIdiomKey, it->second, kExpectIdiom);
        }
    }
    readString(dict, kPlatformKey, facts.platform);
    readNumber(dict, kScreenWidthKey, facts.screenWidth);
    readNumber(dict, kScreenHeightKey, facts.screenHeight);
    readNumber(dict, kScreenScaleKey, facts.screenScale);
    readStringArray(dict, kPreferredLanguagesKey, facts.preferredLanguages);
    readOptionalString(dict, kSerialNumberKey, facts.serialNumber);
    readOptionalString(dict, kWiFiSSIDKey, facts.wifiSSID);
    readBool(dict, kWiFiReachableKey, facts.wifiReachable);
    readBool(dict, kMailAccountConfiguredKey, facts.mailAccountConfigured);
    readStringArray(dict, kSocialAccountsKey, facts.socialAccounts);
    return facts;
}

const DeviceFacts& Device::current() {
    auto& state = currentState();
    // The lock guards only the read of the pointer. The reference stays valid after a later
    // setCurrent because the old object moves into `retired` instead of being freed.
    std::lock_guard lock(state.mutex);
    return *state.facts;
}

void Device::setCurrent(const DeviceFacts& facts) {
    // The copy is made before taking the lock, so the allocation does not happen while holding the
    // mutex.
    auto next = std::make_shared<const DeviceFacts>(facts);
    auto& state = currentState();
    std::lock_guard lock(state.mutex);
    // Order matters: the old pointer must be moved aside before `facts` is overwritten, or its
    // object could be freed while still referenced.
    state.retired.push_back(std::move(state.facts));
    state.facts = std::move(next);
}

bool Device::loadFromDeviceRoot() {
    const std::string path = Paths::deviceFactsPath();
    // A missing file is not an error. The function returns false without logging and leaves the
    // current facts as they are.
    if (!Files::exists(path)) return false;
    std::string error;
    auto value = PropertyList::readFile(path, &error);
    // A file that cannot be parsed, or one whose top level is not a dictionary, is logged and also
    // keeps the current facts.
    if (!value) {
        ZLOG_ERROR(kLogUnreadable, path, error);
        return false;
    }
    const auto* dict = value->dictionaryValue();
    if (!dict) {
        ZLOG_ERROR(kLogNotDictionary, path, value->typeName());
        return false;
    }
    // Bad individual entries do not fail the load; fromDictionary falls back per field, so this
    // returns true whenever the file is a dictionary.
    setCurrent(DeviceFacts::fromDictionary(*dict));
    return true;
}

bool Device::saveToDeviceRoot(const DeviceFacts& facts) {
    const std::string path = Paths::deviceFactsPath();
    const std::string folder = Files::deletingLastPathComponent(path);
    // The folder is created only when it is not already a directory. A failure there stops the
    // save before anything is written.
    if (!Files::isDirectory(folder) && !Files::createDirectories(folder)) {
        ZLOG_ERROR(kLogFolderFailed, path);
        return false;
    }
    // The result reports whether PropertyList::writeFile succeeded; this function adds no further
    // checks.
    return PropertyList::writeFile(path, Value(facts.toDictionary()), PropertyList::Format::Xml);
}

}  // namespace Foundation

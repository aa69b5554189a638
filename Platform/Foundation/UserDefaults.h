#pragma once
// User defaults: one settings domain per name, stored as the property list
// "<home>/Library/Preferences/<domain>.plist".
//
// Two processes share a domain. Every store is a read-modify-write of that one key
// under an advisory lock on "<file>.lock" (never opened through a link), written
// atomically with mode 0600, so neither process loses the other's keys. `synchronize`
// re-reads the file, making the other process's writes visible. Registered defaults
// stay in memory only.
//
// A file that cannot be read (no property list, no regular file, over 4 MB) reads as an
// empty domain; the next store keeps it aside as "<file>.corrupt" (or, when that name
// is taken, a new name stamped with the time) before writing. A key or value that
// could not be written and read back (text that is not UTF-8, say) is never stored;
// found in the file, that one entry is dropped with a warning by the next store, and
// the file as it was is kept aside the same way.
//
// Typed getters check the stored type: a value of the wrong type reads as the
// registered default (or NO / 0 / nothing), with a warning.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

namespace Foundation {

class UserDefaults {
public:
    // The domain named by the main bundle's identifier (or by setStandardDomainName).
    static std::shared_ptr<UserDefaults> standardUserDefaults();
    static void setStandardDomainName(std::string name);
    // Forgets the shared standard instance (tests, or after the device root changes).
    static void resetStandardUserDefaults();

    explicit UserDefaults(std::string suiteName);

    const std::string& domainName() const { return domain_; }
    std::string filePath() const;

    void registerDefaults(const Dictionary& defaults);
    Dictionary registeredDefaults() const;

    // Stored value, else the registered default.
    std::optional<Value> objectForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Array> arrayForKey(const std::string& key) const;
    // An array whose items are all strings; anything else reads as nothing, with a warning.
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;
    std::optional<Date> dateForKey(const std::string& key) const;
    std::optional<Data> dataForKey(const std::string& key) const;
    std::optional<Dictionary> dictionaryForKey(const std::string& key) const;

    // Each writes the one key to the file at once; false when the write failed.
    bool setObject(const std::string& key, const Value& value);
    bool setBool(const std::string& key, bool value) { return setObject(key, Value(value)); }
    bool setInteger(const std::string& key, std::int64_t value) { return setObject(key, Value(static_cast<long long>(value))); }
    bool setDouble(const std::string& key, double value) { return setObject(key, Value(value)); }
    bool removeObjectForKey(const std::string& key);

    // Re-reads the file. False when it exists but cannot be read.
    bool synchronize();

    // The stored keys (no defaults).
    Dictionary persistentDomain() const;
    // Deletes the domain's file and forgets every stored key.
    bool removePersistentDomain();

private:
    struct State;
    std::string domain_;
    std::shared_ptr<State> state_;
};

}  // namespace Foundation

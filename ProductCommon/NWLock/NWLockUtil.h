#pragma once
// The lock-screen kit's class operations: its texts (string table "NWLock") and the
// lockout store.
//
// Texts. `l` looks a key up in the "NWLock" table of one bundle that the process
// caches for its lifetime: the settings app's bundle ("/Applications/Zenvarin.app"
// under the device root), else the main bundle; a key the table lacks comes back as
// the key itself. Texts are never used as formats: a text that takes a value holds
// exactly one placeholder ("%ld" for a whole number, "%@" for a string, "%%" for a
// percent sign), and `textWithLongValue` / `textWithStringValue` substitute it; a
// text with a wrong, missing or extra placeholder is shown as it stands.
//
// Lockout store. After the fifth failed attempt a lock screen locks itself for 30
// seconds. The end of that lockout is kept in the file
// "com.halvendor.Zenvarin.Lockout.plist" of the home's private temporary directory
// (Foundation::Paths::temporaryDirectory(), mode 0700), a property-list dictionary
// {"deadline": real, seconds since 1970}, so that a lock screen opened before that
// moment starts locked for the time that remains. A stored deadline counts only when
// it lies in the future and less than 1800 seconds away (runningLockoutDeadline).
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Bundle.h"

class NWLockUtil {
public:
    static constexpr const char* kStringTable = "NWLock";
    static constexpr const char* kLockoutFileName = "com.halvendor.Zenvarin.Lockout.plist";
    static constexpr const char* kLockoutDeadlineKey = "deadline";
    // Failed attempts that start a lockout, its length, and how far ahead a stored
    // deadline may lie and still count.
    static constexpr std::int64_t kMaxFailedAttempts = 5;
    static constexpr double kLockoutDuration = 30.0;
    static constexpr double kLockoutHorizon = 1800.0;

    // The display text of `key` in the "NWLock" table (the key itself when missing;
    // with no bundle at all, the key, and the next call tries again).
    static std::string l(const std::string& key);

    // `text` with its one whole-number placeholder ("%ld") replaced by `value`; `text`
    // unchanged when it has no such placeholder, another one, or more than one.
    static std::string textWithLongValue(const std::string& text, std::int64_t value);
    // The same for a string placeholder ("%@").
    static std::string textWithStringValue(const std::string& text, const std::string& value);

    // The "deadline" of the lockout file; 0 when the file is missing, unreadable or
    // lacks a numeric entry (logged).
    static double loadLockoutDeadLine();
    // Now + 30 seconds, written atomically (mode 0600), replacing any earlier file;
    // returned also when the write failed (logged).
    static double storeLockoutDeadLine();
    // Deletes the lockout file; false when that fails, also when there is none.
    static bool clearLockoutDeadLine();

    // The stored deadline when a lockout is running now: later than now and less than
    // 1800 seconds ahead. Anything else means no lockout.
    static std::optional<double> runningLockoutDeadline();
    // The whole seconds a count-down shows for `deadline` at `now`: 30 right after a
    // new lockout, 1 in its last second (the remaining time rounded up).
    static std::int64_t lockoutSecondsLeft(double deadline, double now);

    // The lockout file's path (in the temporary directory of the current device root).
    static std::string lockoutFilePath();
    // The bundle the texts come from, or null before the first lookup.
    static std::shared_ptr<Foundation::Bundle> cachedBundle();
    // Forgets the cached text bundle, so that the next lookup opens one again (tests
    // that change the device root).
    static void resetCachedBundle();
};

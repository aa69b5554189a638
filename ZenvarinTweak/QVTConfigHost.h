#pragma once
// Agent side: the home-screen agent's settings reader (the settings app's store is Zenvarin/QVConfigHost).
//
// The agent's view of the settings app's data inside the home-screen process: the
// settings domain, the locked-apps list and the lock-screen pictures.
//
// Everything the lock decision needs is cached in memory and re-read only when told:
// `loadPreferences` at start-up and on every "PreferencesChanged", `loadLockedApps` at
// start-up, and `loadLockedAppsInBackground` on every "LockedAppsChanged" (the two key
// derivations and the decryption run on a global queue; the new list is swapped in on
// the main queue, and a read started later always wins over one started earlier). A
// decision that must not be judged on a list already replaced (a launch, a switch, an
// activation) first calls `waitForPendingLockedAppsRead`, which waits, boundedly, for
// the newest read asked for and swaps it in at once. The getters read no file and
// allocate nothing, so the launch hooks may call them on every launch.
//
// A locked-apps list that exists but cannot be read (a damaged file, or no password in
// Configuration.plist to decrypt it) is not the same as no list: `lockedAppsUnreadable`
// says so while no list read earlier is in force, so that the agent does not present
// itself as locking while it locks nothing.
//
// Settings are type-checked as they are read: a value of the wrong type reads as the
// agent's default (or as absent), with a warning; a "SafeWifiList" that is not an array
// of strings counts as empty. The agent writes back only "Passcode", "PatternCode" (a
// forgotten code reset to the default) and "UserTrackId" (created when absent), each as
// a single-key store under the domain's lock that keeps every other key.
//
// Main thread only: no locking (a background read hands its result over under a lock
// of its own).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Value.h"

class QVTConfigHost {
public:
    using StringSet = std::unordered_set<std::string>;
    using ImagePtr = std::shared_ptr<CoreGraphics::Image>;

    // preferences: empty (every getter answers NO / 0 / nothing until the first load);
    // lockedApps: an empty set; safeWifis: none.
    QVTConfigHost();

    // The registration defaults the agent reads: the entries of
    // QVSettings::kRegistrationDefaults marked `agentReads`.
    static const Foundation::Dictionary& defaultPreferences();
    // The default codes a forgotten passcode or pattern is reset to (the app's values).
    static std::optional<std::string> defaultPascode();
    static std::optional<std::string> defaultPattern();

    static std::string lockedAppsConfigFilePath_v1();
    static std::string lockedAppsConfigFilePath_v2();
    // home + "Library/Preferences/com.halvendor.Zenvarin.plist"
    static std::string preferencesFilePath();

    // Re-reads the settings: the defaults overlaid with the stored values. On iOS 8 and
    // later (Foundation version above 1047.25) through the domain's suite, twenty keys
    // only; on older systems every key of the settings file.
    void loadPreferences();
    // Re-reads the locked-apps list (v2, else v1, else none), on the calling thread. A
    // v2 file that cannot be read, decrypted or decoded (or no password to decrypt it)
    // keeps the set loaded last; a v1 file that is no array of strings gives an empty set.
    void loadLockedApps();

    // What one read of the locked-apps files found, before it is swapped in.
    struct LockedAppsRead {
        enum class Outcome {
            List,        // a list (v2 or v1)
            Absent,      // neither file: no list
            Unreadable,  // a v2 file that cannot be read or decrypted: keep the set in force
            Damaged,     // a v1 file that is no array of strings: an empty set
        };
        Outcome outcome = Outcome::Absent;
        std::vector<std::string> apps;  // Outcome::List
    };
    // Reads the files; touches no host, so any thread may call it.
    static LockedAppsRead readLockedAppsFiles();
    // The same re-read as loadLockedApps, with the reading on a global queue and the
    // swap on the main queue (main thread; `host` must not be null). `applied` runs on
    // the main thread after the swap (not when a later read already won).
    static void loadLockedAppsInBackground(const std::shared_ptr<QVTConfigHost>& host,
                                           std::function<void()> applied = {});
    // The two halves of a re-read, in the order reads were asked for: begin numbers a
    // read; finish swaps its result in unless a read begun later was already swapped in
    // (whether it was). Main thread only.
    std::uint64_t beginLockedAppsRead();
    bool finishLockedAppsRead(std::uint64_t readNumber, const LockedAppsRead& read);

    // How long a decision waits for a background read of the list (real time).
    static constexpr double kLockedAppsReadWaitSeconds = 2.0;
    // Whether a background read is asked for and its list not yet in force.
    bool isLockedAppsReadPending() const;
    // When a background read is pending, waits up to `seconds` for the newest one and
    // swaps its list in now (its `applied` runs too; the older ones are dropped, as a
    // later read wins). True when no read is pending afterwards; false (logged) when the
    // newest read did not finish in time: the list in force stays until it does.
    // Main thread only.
    bool waitForPendingLockedAppsRead(double seconds = kLockedAppsReadWaitSeconds);
    // Tests: runs on the reading thread before each background read touches the files
    // (to hold a read back); empty for none.
    static void setLockedAppsReadHookForTesting(std::function<void()> hook);

    // The locked-apps list exists but could not be read, and no list read earlier is in
    // force: nothing is locked, though the user chose apps to lock.
    bool lockedAppsUnreadable() const { return lockedAppsUnreadable_; }

    // Cached settings (no file access).
    bool lockStatus() const { return cache_.lockStatus; }
    bool statusBarIcon() const { return cache_.statusBarIcon; }
    bool unlockWithTouchIdEnabled() const { return cache_.unlockWithTouchId; }
    bool delayLockStatus() const { return cache_.delayLockStatus; }
    std::int64_t delayLockSeconds() const { return cache_.delayLockSeconds; }
    bool customLockScreen() const { return cache_.customLockScreen; }
    bool blurLockScreenBackgroundEnabled() const { return cache_.blurLockScreenBackground; }
    bool vibrationFeedback() const { return cache_.vibrationFeedback; }
    bool hideSnapshotEnabled() const { return cache_.hideSnapshot; }
    bool dislockInSafeWifiEnabled() const { return cache_.dislockInSafeWifi; }
    std::int64_t lockType() const { return cache_.lockType; }
    bool randomPasscodeDialpad() const { return cache_.randomPasscodeDialpad; }
    bool patternInvisible() const { return cache_.patternInvisible; }
    bool debugMode() const { return cache_.debugMode; }
    std::int64_t latestBundleVersion() const { return cache_.latestBundleVersion; }
    const std::optional<std::string>& authEmail() const { return cache_.authEmail; }
    const std::optional<std::string>& passcode() const { return cache_.passcode; }     // digest
    const std::optional<std::string>& patternCode() const { return cache_.patternCode; }  // digest

    // The settings as loaded (defaults overlaid with the stored, type-checked values).
    const Foundation::Dictionary& preferences() const { return preferences_; }
    // The locked set; none when neither locked-apps file exists.
    const std::optional<StringSet>& lockedApps() const { return lockedApps_; }
    // The safe networks; none before the first loadPreferences, then a set (maybe empty).
    const std::optional<StringSet>& safeWifis() const { return safeWifis_; }

    // Exact membership in the locked set; NO without a set.
    bool isAppLockedWithBundleId(const std::string& bundleId) const {
        return lockedApps_ && lockedApps_->count(bundleId) != 0;
    }
    // Exact, case-sensitive membership in the safe list; NO for no name.
    bool doesSafeWifiListContainWifi(const std::optional<std::string>& ssid) const {
        return ssid && safeWifis_ && safeWifis_->count(*ssid) != 0;
    }

    // Read from the picture files on each call (nothing cached): the stored derived
    // picture, else the base picture darkened (and blurred); none without a base picture.
    ImagePtr darkenedLockScreenImage() const;
    ImagePtr darkenedAndBluredLockScreenImage() const;

    // Store the digest of `plainCode` in memory at once, then persist that one key.
    // False when the write failed (the in-memory value stays for this process).
    bool storePasscode(const std::string& plainCode);
    bool storePatternCode(const std::string& plainCode);

    // The client identifier; a new lower-case UUID is created and stored when none is.
    std::string userTrackId();

    // Tests and benchmarks: replaces the locked set without the files.
    void setLockedAppsForTesting(std::optional<std::vector<std::string>> apps);

private:
    // The typed copy of `preferences_` that the getters answer from.
    struct Cache {
        bool lockStatus = false;
        bool statusBarIcon = false;
        bool unlockWithTouchId = false;
        bool delayLockStatus = false;
        std::int64_t delayLockSeconds = 0;
        bool vibrationFeedback = false;
        bool hideSnapshot = false;
        bool customLockScreen = false;
        bool blurLockScreenBackground = false;
        std::int64_t latestBundleVersion = 0;
        bool dislockInSafeWifi = false;
        std::int64_t lockType = 0;
        bool randomPasscodeDialpad = false;
        bool patternInvisible = false;
        bool debugMode = false;
        std::optional<std::string> authEmail;
        std::optional<std::string> passcode;
        std::optional<std::string> patternCode;
        std::optional<std::string> userTrackId;
    };

    void rebuildCache();
    bool storeDigest(const char* key, const std::string& plainCode);
    // Persists one key, keeping every other key; `iOS8Failure` is logged when an iOS 8
    // write fails (older systems log the failed write itself).
    bool persistKey(const char* key, const Foundation::Value& value, const char* iOS8Failure);

    Foundation::Dictionary preferences_;
    std::optional<StringSet> lockedApps_;
    bool lockedAppsRead_ = false;  // a list from the files is in force
    bool lockedAppsUnreadable_ = false;
    std::uint64_t lockedAppsReadsBegun_ = 0;
    std::uint64_t lockedAppsReadApplied_ = 0;
    // Background reads not yet swapped in, oldest first.
    struct ReadResult;
    struct PendingRead {
        std::uint64_t number;
        std::shared_ptr<ReadResult> result;
        std::function<void()> applied;
    };
    std::vector<PendingRead> pendingReads_;
    // The main-queue half of a background read: swaps in read `readNumber` if it is
    // still pending.
    void completeLockedAppsRead(std::uint64_t readNumber);
    std::optional<StringSet> safeWifis_;
    Cache cache_;
};

/*
 * Keeps the agent's in-memory copy of the settings and of the locked-apps list, and answers the
 * lock queries from that copy. loadPreferences overlays the stored values on the agent's defaults,
 * type-checks them and rebuilds a typed cache that the getters read. Each read of the locked-apps
 * files gets a number from beginLockedAppsRead and is applied on the main thread by
 * finishLockedAppsRead, which drops any read numbered at or below the last one applied. A
 * background read hands its result to the main thread through a ReadResult, and
 * waitForPendingLockedAppsRead can pull the newest one in early.
 */
#include "ZenvarinTweak/QVTConfigHost.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVLockedAppsFile.h"
#include "ProductCommon/QVSettingsKeys.h"

using namespace QVSettings;
using Foundation::Dictionary;
using Foundation::Value;

namespace {

// Placeholders in order: the key, the stored value's type name, the expected kind (a kExpect
// constant) and what is used instead (a kUsing constant).
constexpr const char* kLogWrongType = "Setting \"{}\" holds a {} where a {} is expected; using {}";
constexpr const char* kLogUnreadableSettings = "Cannot read the settings file {}: {}";
constexpr const char* kLogSettingsNotDictionary = "The settings file {} holds a {} instead of a dictionary";
constexpr const char* kLogSynchronizeFailed = "Fail to synchronize preferences file";
constexpr const char* kLogNoPasswordForList = "The locked apps list cannot be decrypted without its password; keeping the current list";
constexpr const char* kLogLockedApps = "self.lockedApps={}";
constexpr const char* kLogStaleRead = "Locked apps read {} dropped: read {} is newer";
constexpr const char* kLogReadTooSlow =
    "The locked apps list is still being read after {} seconds; this decision takes the list in force";
constexpr const char* kLogPlain = "{}";

constexpr const char* kExpectBool = "boolean";
constexpr const char* kExpectInteger = "integer";
constexpr const char* kExpectString = "string";
constexpr const char* kExpectStringArray = "array of strings";
constexpr const char* kUsingDefault = "the default";
constexpr const char* kUsingNothing = "nothing";
constexpr const char* kUsingEmptyList = "an empty list";
constexpr const char* kNoList = "(null)";
constexpr const char* kListOpen = "{(";
constexpr const char* kListSeparator = ", ";
constexpr const char* kListClose = ")}";

// Keys the iOS 8 suite read takes besides the fifteen defaults.
constexpr std::array<const char*, 5> kSuiteExtraKeys = {kSafeWifiList, kAuthEmail, kPasscode, kPatternCode,
                                                         kUserTrackId};
// Keys read as strings.
constexpr std::array<const char*, 4> kStringKeys = {kAuthEmail, kPasscode, kPatternCode, kUserTrackId};

// What tests run before a background read touches the files.
struct ReadHook {
    // Guards the hook, which a test sets on its own thread while background reads copy it on a
    // global queue.
    std::mutex mutex;
    std::function<void()> hook;
};

// A function-local static, so it is built on first use and its initialisation is thread-safe.
ReadHook& readHook() {
    static ReadHook hook;
    return hook;
}

// Copies the hook under the lock and calls it after releasing it, so a hook that blocks to hold a
// read back does not also block the setter or other reads fetching the hook.
void runReadHook() {
    std::function<void()> hook;
    {
        std::lock_guard lock(readHook().mutex);
        hook = readHook().hook;
    }
    if (hook) hook();
}

// Any Foundation version above the iOS 7 constant counts as iOS 8 or later.
bool isIOS8OrLater() {
    return Foundation::Device::current().foundationVersion > Foundation::Device::kFoundationVersionIOS7;
}

std::string homePath(const char* relative) {
    return Foundation::Files::appendingPathComponent(Foundation::Paths::homeDirectory(), relative);
}

// Returns null without calling the PNG loader when the path is missing or is not a regular file.
QVTConfigHost::ImagePtr loadImage(const char* relative) {
    const std::string path = homePath(relative);
    if (!Foundation::Files::isRegularFile(path)) return nullptr;
    return CoreGraphics::Image::fromPNGFile(path);
}

// Prefers the stored derived picture; only without it is the base lock-screen picture loaded and
// passed to `derive`. With neither file the result is null, and `derive` is never called with
// null.
template <typename Derive>
QVTConfigHost::ImagePtr derivedImage(const char* relative, Derive derive) {
    if (auto stored = loadImage(relative)) return stored;
    auto base = loadImage(kLockScreenImageFile);
    return base ? derive(base) : nullptr;
}

// A BOOL setting accepts a boolean or a number (non-zero is YES), as user defaults do.
bool isBoolLike(const Value& v) { return v.isBool() || v.isNumber(); }
// An integer setting also accepts a boolean, which asInteger turns into 1 or 0.
bool isIntegerLike(const Value& v) { return v.isNumber() || v.isBool(); }

// Tries boolean, then integer, then real; any other type reads as false. For example 0.5 gives
// true and 0 gives false.
bool asBool(const Value& v) {
    if (auto* b = v.boolValue()) return *b;
    if (auto* i = v.integerValue()) return *i != 0;
    if (auto* d = v.realValue()) return *d != 0;
    return false;
}

// A real is truncated toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN, the only value unequal
// to itself, gives 0, and reals at or beyond about ±9.2e18 are clamped to the int64 limits, since
// casting them would be undefined.
std::int64_t asInteger(const Value& v) {
    if (auto* i = v.integerValue()) return *i;
    if (auto* d = v.realValue()) {
        if (!(*d == *d)) return 0;
        if (*d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
        if (*d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*d);
    }
    if (auto* b = v.boolValue()) return *b ? 1 : 0;
    return 0;
}

// Replaces each wrongly typed value of `prefs` by its default (or removes it), logging it.
void typeCheck(Dictionary& prefs) {
    // Each default decides the expected kind: a boolean default wants a bool-like value, any other
    // default an integer-like one. Keys the caller never overwrote still hold their default and
    // pass.
    const Dictionary& defaults = QVTConfigHost::defaultPreferences();
    for (const auto& [key, fallback] : defaults) {
        auto it = prefs.find(key);
        if (it == prefs.end()) continue;
        const bool wantsBool = fallback.isBool();
        const bool ok = wantsBool ? isBoolLike(it->second) : isIntegerLike(it->second);
        if (ok) continue;
        ZLOG_WARN(kLogWrongType, key, it->second.typeName(), wantsBool ? kExpectBool : kExpectInteger,
                  kUsingDefault);
        it->second = fallback;
    }
    // A mistyped string setting is removed rather than replaced, so rebuildCache reports nothing
    // for it.
    for (const char* key : kStringKeys) {
        auto it = prefs.find(key);
        if (it == prefs.end() || it->second.isString()) continue;
        ZLOG_WARN(kLogWrongType, key, it->second.typeName(), kExpectString, kUsingNothing);
        prefs.erase(it);
    }
    // A list that is not an array of strings becomes an empty array, which loadPreferences turns
    // into an empty safe set.
    auto list = prefs.find(kSafeWifiList);
    if (list != prefs.end() && !list->second.stringArray()) {
        ZLOG_WARN(kLogWrongType, kSafeWifiList, list->second.typeName(), kExpectStringArray, kUsingEmptyList);
        list->second = Value(Foundation::Array{});
    }
}

// Sorts the names so that the log line does not depend on the unordered set's order. For {"b","a"}
// it gives {(a, b)}; an empty set gives {()} and no set gives (null).
std::string describe(const std::optional<QVTConfigHost::StringSet>& set) {
    if (!set) return kNoList;
    std::vector<std::string> sorted(set->begin(), set->end());
    std::sort(sorted.begin(), sorted.end());
    std::string text = kListOpen;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i) text += kListSeparator;
        text += sorted[i];
    }
    return text + kListClose;
}

}  // namespace

// Starts with an empty locked set rather than none and no list marked as read; preferences_ and
// cache_ start empty, so every getter answers false, 0 or nothing.
QVTConfigHost::QVTConfigHost() : lockedApps_(StringSet{}) {}

// Built once from the entries marked agentReads; the table is allocated and never freed, so the
// returned reference stays valid for the whole process, static destruction included.
const Dictionary& QVTConfigHost::defaultPreferences() {
    static const Dictionary* defaults = [] {
        auto* table = new Dictionary;
        for (const auto& entry : kRegistrationDefaults) {
            if (entry.agentReads) table->emplace(entry.key, defaultValue(entry));
        }
        return table;
    }();
    return *defaults;
}

std::optional<std::string> QVTConfigHost::defaultPascode() {
    return QVConfiguration::stringValue(QVConfiguration::kDefaultPasscodeKey);
}

std::optional<std::string> QVTConfigHost::defaultPattern() {
    return QVConfiguration::stringValue(QVConfiguration::kDefaultPatternCodeKey);
}

std::string QVTConfigHost::lockedAppsConfigFilePath_v1() { return QVLockedAppsFile::lockedAppsConfigFilePath_v1(); }
std::string QVTConfigHost::lockedAppsConfigFilePath_v2() { return QVLockedAppsFile::lockedAppsConfigFilePath_v2(); }
std::string QVTConfigHost::preferencesFilePath() { return homePath(kPreferencesFile); }

// Starting from a copy of the defaults means a key that is not stored keeps its default value,
// while a stored value overwrites it.
void QVTConfigHost::loadPreferences() {
    Dictionary prefs = defaultPreferences();
    if (isIOS8OrLater()) {
        // The suite: only the keys the agent knows.
        Foundation::UserDefaults suite(kDomain);
        // A snapshot of the domain; `take` copies only keys it actually holds, so on this path
        // only the default keys and the five extra keys can enter prefs.
        const Dictionary stored = suite.persistentDomain();
        auto take = [&](const std::string& key) {
            if (auto it = stored.find(key); it != stored.end()) prefs[key] = it->second;
        };
        for (const auto& entry : defaultPreferences()) take(entry.first);
        for (const char* key : kSuiteExtraKeys) take(key);
    } else {
        // The file itself: every key it holds.
        const std::string path = preferencesFilePath();
        // No file leaves the defaults in force; an unreadable file or one that is not a dictionary
        // is logged and leaves them in force too.
        if (Foundation::Files::exists(path)) {
            std::string error;
            auto content = Foundation::PropertyList::readFile(path, &error);
            if (!content) {
                ZLOG_ERROR(kLogUnreadableSettings, path, error);
            } else if (auto* dict = content->mutableDictionary()) {
                // Values are moved out of the parsed content, which is discarded afterwards.
                for (auto& [key, value] : *dict) prefs[key] = std::move(value);
            } else {
                ZLOG_ERROR(kLogSettingsNotDictionary, path, content->typeName());
            }
        }
    }
    // The check runs before the assignment, so preferences_ never holds a mistyped value for a
    // checked key.
    typeCheck(prefs);
    preferences_ = std::move(prefs);

    // No list, or one that failed the type check: every network is unsafe.
    StringSet safe;
    // safeWifis_ is assigned on every load, so after the first one it is always a set; no list or
    // a mistyped one gives an empty set.
    if (auto it = preferences_.find(kSafeWifiList); it != preferences_.end()) {
        if (auto names = it->second.stringArray()) safe.insert(names->begin(), names->end());
    }
    safeWifis_ = std::move(safe);
    // The getters read only the cache, so it must be rebuilt after every change to preferences_.
    rebuildCache();
}

// Converts preferences_ into typed fields, a missing key giving false, 0 or nothing. For example a
// stored DelayLockSeconds of 2.5 becomes 2, and a boolean YES stored for an integer key becomes 1.
void QVTConfigHost::rebuildCache() {
    Cache c;
    auto boolOf = [&](const char* key) {
        auto it = preferences_.find(key);
        return it != preferences_.end() && asBool(it->second);
    };
    auto integerOf = [&](const char* key) -> std::int64_t {
        auto it = preferences_.find(key);
        return it == preferences_.end() ? 0 : asInteger(it->second);
    };
    auto stringOf = [&](const char* key) -> std::optional<std::string> {
        auto it = preferences_.find(key);
        if (it == preferences_.end()) return std::nullopt;
        // A value that is not a string reads as nothing.
        if (auto* s = it->second.stringValue()) return *s;
        return std::nullopt;
    };
    c.lockStatus = boolOf(kLockStatus);
    c.statusBarIcon = boolOf(kStatusBarIcon);
    c.unlockWithTouchId = boolOf(kUnlockWithTouchID);
    c.delayLockStatus = boolOf(kDelayLockStatus);
    c.delayLockSeconds = integerOf(kDelayLockSeconds);
    c.vibrationFeedback = boolOf(kVibrationFeedback);
    c.hideSnapshot = boolOf(kHideSnapshot);
    c.customLockScreen = boolOf(kCustomLockScreen);
    c.blurLockScreenBackground = boolOf(kBlurLockScreenBackground);
    c.latestBundleVersion = integerOf(kLatestBundleVersion);
    c.dislockInSafeWifi = boolOf(kDislockInSafeWifi);
    c.lockType = integerOf(kLockType);
    c.randomPasscodeDialpad = boolOf(kRandomPasscodeDialpad);
    c.patternInvisible = boolOf(kPatternInvisible);
    c.debugMode = boolOf(kDebugMode);
    c.authEmail = stringOf(kAuthEmail);
    c.passcode = stringOf(kPasscode);
    c.patternCode = stringOf(kPatternCode);
    c.userTrackId = stringOf(kUserTrackId);
    cache_ = std::move(c);
}

QVTConfigHost::LockedAppsRead QVTConfigHost::readLockedAppsFiles() {
    using QVLockedAppsFile::ReadSource;
    using Outcome = LockedAppsRead::Outcome;
    LockedAppsRead read;
    auto password = QVLockedAppsFile::lockedAppsPassword();
    // With no password, a v2 file means the list cannot be read, so the reader is not called at
    // all. With no v2 file either, the reader gets an empty password and can only find the v1 file
    // or nothing.
    if (!password && Foundation::Files::isRegularFile(lockedAppsConfigFilePath_v2())) {
        ZLOG_ERROR(kLogNoPasswordForList);
        read.outcome = Outcome::Unreadable;
        return read;
    }
    // Without a password only the v1 file can be read, and then no v2 file exists.
    auto result = QVLockedAppsFile::readLockedApps(password.value_or(std::string()));
    // Maps the reader's source onto the outcomes finishLockedAppsRead knows: a v2 failure keeps
    // the set in force, a v1 failure gives an empty set, neither file gives no list.
    switch (result.source) {
        case ReadSource::V2Unreadable:
            read.outcome = Outcome::Unreadable;  // logged by the reader
            break;
        case ReadSource::None:
            read.outcome = Outcome::Absent;
            break;
        case ReadSource::V1Unreadable:
            read.outcome = Outcome::Damaged;
            break;
        case ReadSource::V2:
        case ReadSource::V1:
            read.outcome = Outcome::List;
            // A found list that carries no apps is applied as an empty set.
            if (result.apps) read.apps = std::move(*result.apps);
            break;
    }
    return read;
}

// Pre-incrementing numbers the reads from 1, so lockedAppsReadApplied_ at 0 means none has been
// applied yet.
std::uint64_t QVTConfigHost::beginLockedAppsRead() {
    assert(Foundation::RunLoop::main().isCurrentThread());
    return ++lockedAppsReadsBegun_;
}

bool QVTConfigHost::finishLockedAppsRead(std::uint64_t readNumber, const LockedAppsRead& read) {
    using Outcome = LockedAppsRead::Outcome;
    assert(Foundation::RunLoop::main().isCurrentThread());
    // A read that finishes after a later-begun read was applied is dropped. For example reads 1
    // and 2 begin, 2 finishes first and sets the applied number to 2; read 1 then arrives, 1 ≤ 2,
    // and false is returned.
    if (readNumber <= lockedAppsReadApplied_) {
        ZLOG_DEBUG(kLogStaleRead, readNumber, lockedAppsReadApplied_);
        return false;
    }
    // The number is recorded before the switch, so even an Unreadable outcome supersedes every
    // earlier read.
    lockedAppsReadApplied_ = readNumber;
    switch (read.outcome) {
        case Outcome::Unreadable:
            // The set in force stays; nothing is locked when none was ever read.
            lockedAppsUnreadable_ = !lockedAppsRead_;
            break;
        case Outcome::Absent:
            // No set at all: isAppLockedWithBundleId answers false for every app.
            lockedApps_.reset();
            lockedAppsRead_ = false;
            lockedAppsUnreadable_ = false;
            break;
        case Outcome::Damaged:
            lockedApps_ = StringSet{};
            lockedAppsRead_ = false;
            lockedAppsUnreadable_ = true;
            break;
        case Outcome::List:
            lockedApps_ = StringSet(read.apps.begin(), read.apps.end());
            lockedAppsRead_ = true;
            lockedAppsUnreadable_ = false;
            break;
    }
    // The level check skips building the sorted description when verbose logging is off.
    if (Log::enabled(Log::Verbose)) ZLOG_VERBOSE(kLogLockedApps, describe(lockedApps_));
    return true;
}

void QVTConfigHost::loadLockedApps() {
    // A synchronous load takes a number too, so background reads begun before it can no longer
    // replace its result.
    const std::uint64_t readNumber = beginLockedAppsRead();
    finishLockedAppsRead(readNumber, readLockedAppsFiles());
}

// A background read's result, handed from the reading thread to the main thread.
struct QVTConfigHost::ReadResult {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<LockedAppsRead> read;

    // Notifies after the lock is released, so a woken waiter can take the mutex at once.
    void put(LockedAppsRead value) {
        {
            std::lock_guard lock(mutex);
            read = std::move(value);
        }
        ready.notify_all();
    }
    // The result once it is there, waiting up to `seconds`; nothing when it is not.
    std::optional<LockedAppsRead> take(double seconds) {
        std::unique_lock lock(mutex);
        // A zero wait only checks the slot; the predicate also guards against spurious wakeups.
        if (!ready.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return read.has_value(); })) {
            return std::nullopt;
        }
        std::optional<LockedAppsRead> taken = std::move(read);
        // The slot is emptied, so a second take finds nothing.
        read.reset();
        return taken;
    }
};

void QVTConfigHost::loadLockedAppsInBackground(const std::shared_ptr<QVTConfigHost>& host,
                                               std::function<void()> applied) {
    using Foundation::DispatchQueue;
    // The number and the pending entry are registered on the main thread before the dispatch, so
    // waitForPendingLockedAppsRead sees the read at once.
    const std::uint64_t readNumber = host->beginLockedAppsRead();
    auto result = std::make_shared<ReadResult>();
    host->pendingReads_.push_back({readNumber, result, std::move(applied)});
    // Only a weak reference crosses the queues: a host destroyed before the read ends just drops
    // its result.
    std::weak_ptr<QVTConfigHost> weakHost = host;
    DispatchQueue::global(Foundation::QueuePriority::Default).async([weakHost, readNumber, result] {
        runReadHook();
        // The result is put before the main-queue hop, so by the time completeLockedAppsRead runs
        // it is already there.
        result->put(readLockedAppsFiles());
        // finishLockedAppsRead asserts the main thread, so the swap is posted there.
        DispatchQueue::main().async([weakHost, readNumber] {
            if (auto host = weakHost.lock()) host->completeLockedAppsRead(readNumber);
        });
    });
}

void QVTConfigHost::completeLockedAppsRead(std::uint64_t readNumber) {
    auto it = std::find_if(pendingReads_.begin(), pendingReads_.end(),
                           [readNumber](const PendingRead& pending) { return pending.number == readNumber; });
    if (it == pendingReads_.end()) return;  // a decision that waited for it swapped it in already
    PendingRead pending = std::move(*it);
    pendingReads_.erase(it);
    // A zero wait suffices because put ran before this block was posted.
    auto read = pending.result->take(0);
    // `applied` runs only when the swap was accepted, not when a later read had already won.
    if (read && finishLockedAppsRead(readNumber, *read) && pending.applied) pending.applied();
}

bool QVTConfigHost::isLockedAppsReadPending() const {
    // Entries at or below the applied number, left behind after a synchronous load, do not count
    // as pending.
    return std::any_of(pendingReads_.begin(), pendingReads_.end(),
                       [this](const PendingRead& pending) { return pending.number > lockedAppsReadApplied_; });
}

bool QVTConfigHost::waitForPendingLockedAppsRead(double seconds) {
    assert(Foundation::RunLoop::main().isCurrentThread());
    if (!isLockedAppsReadPending()) return true;
    // Only the newest read can still win; the older ones are dropped with it.
    auto read = pendingReads_.back().result->take(seconds);
    // On a timeout pendingReads_ is left as it is, so completeLockedAppsRead still applies the
    // read when it ends.
    if (!read) {
        ZLOG_WARN(kLogReadTooSlow, seconds);
        return false;
    }
    PendingRead newest = std::move(pendingReads_.back());
    // Older entries are dropped without their applied callbacks; their main-queue completions then
    // find no entry and return.
    pendingReads_.clear();
    if (finishLockedAppsRead(newest.number, *read) && newest.applied) newest.applied();
    return true;
}

void QVTConfigHost::setLockedAppsReadHookForTesting(std::function<void()> hook) {
    std::lock_guard lock(readHook().mutex);
    readHook().hook = std::move(hook);
}

QVTConfigHost::ImagePtr QVTConfigHost::darkenedLockScreenImage() const {
    return derivedImage(kDarkenedLockScreenImageFile, [](const ImagePtr& base) { return NWUtil::darkenedImage(base); });
}

QVTConfigHost::ImagePtr QVTConfigHost::darkenedAndBluredLockScreenImage() const {
    return derivedImage(kDarkenedAndBluredLockScreenImageFile,
                        [](const ImagePtr& base) { return NWUtil::darkenedAndBlurredImage(base); });
}

// On iOS 8 and later both the set and the synchronize must succeed, and a null iOS8Failure
// suppresses the extra log; older systems only set the key.
bool QVTConfigHost::persistKey(const char* key, const Value& value, const char* iOS8Failure) {
    // Both paths store the one key under the domain's lock (read, change, atomic write),
    // so neither process loses the other's keys. A failed write is logged by the store
    // as "Fail to write preferences to file <path>".
    Foundation::UserDefaults suite(kDomain);
    if (isIOS8OrLater()) {
        const bool ok = suite.setObject(key, value) && suite.synchronize();
        if (!ok && iOS8Failure) ZLOG_ERROR(kLogPlain, iOS8Failure);
        return ok;
    }
    return suite.setObject(key, value);
}

bool QVTConfigHost::storeDigest(const char* key, const std::string& plainCode) {
    // The in-memory digest and the cache change first and stay even when persisting fails, so this
    // process checks against the new code either way.
    const std::string digest = NWUtil::sha1WithString(plainCode);
    preferences_[key] = Value(digest);
    rebuildCache();
    return persistKey(key, Value(digest), nullptr);
}

bool QVTConfigHost::storePasscode(const std::string& plainCode) { return storeDigest(kPasscode, plainCode); }
bool QVTConfigHost::storePatternCode(const std::string& plainCode) { return storeDigest(kPatternCode, plainCode); }

std::string QVTConfigHost::userTrackId() {
    // A cached identifier is returned as is; otherwise a new UUID string is lower-cased, cached,
    // stored and returned, whether or not the write succeeds.
    if (cache_.userTrackId) return *cache_.userTrackId;
    std::string created = Foundation::makeUUIDString();
    std::transform(created.begin(), created.end(), created.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    preferences_[kUserTrackId] = Value(created);
    cache_.userTrackId = created;
    persistKey(kUserTrackId, Value(created), kLogSynchronizeFailed);
    return created;
}

void QVTConfigHost::setLockedAppsForTesting(std::optional<std::vector<std::string>> apps) {
    // Leaves the read numbers and pending reads alone, so a background read that finishes
    // afterwards replaces this set.
    lockedAppsUnreadable_ = false;
    lockedAppsRead_ = apps.has_value();
    if (!apps) {
        lockedApps_.reset();
        return;
    }
    lockedApps_ = StringSet(apps->begin(), apps->end());
}

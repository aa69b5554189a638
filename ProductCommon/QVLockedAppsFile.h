#pragma once
// The locked-apps list on disk, shared by the settings app (the only writer) and the
// home-screen agent (a reader).
//
// Two files in the user's Library/Preferences folder:
//   v2 "com.halvendor.Zenvarin.LockedApps2.plist": an encrypted container
//      (QVEncryptedContainer) of a keyed archive of {"apps": [identifiers], "version": 2};
//   v1 "com.halvendor.Zenvarin.LockedApps.plist": the old plain property-list array,
//      read only while no v2 file exists.
// When a regular file exists at the v2 path, it alone decides: a damaged v2 means no
// list, and v1 is not consulted.
//
// Both files and the kept-aside copies of an unreadable v2 are written 0600.
//
// Reading the v2 file derives two keys (PBKDF2) to decrypt it. A process keeps the
// last v2 file it read or wrote (its bytes and its list, with the password), so that
// reading unchanged bytes again costs one small file read; any change, by any
// process, gives other bytes (fresh salts and IV) and is decrypted afresh.
//
// A write replaces the v2 file in one rename, so a reader needs no lock. A change
// (read, change, write) must hold a ChangeLock: an advisory lock (flock) on the file
// "<v2>.lock" beside the list, so that two processes changing the list never lose each
// other's changes. Inside one process the app also runs every change on one serial
// context (QVAppHost).
//
// An identifier that is not UTF-8 text or holds a control character
// (SpringBoardServices::isValidDisplayIdentifier) can name no app, could split a
// printed row or could not be written back: a read leaves it out of the list, with an
// error line saying why.

#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/ScopedFD.h"
#include "Platform/Foundation/Value.h"

namespace QVLockedAppsFile {

constexpr const char* kFileNameV1 = "com.halvendor.Zenvarin.LockedApps.plist";
constexpr const char* kFileNameV2 = "com.halvendor.Zenvarin.LockedApps2.plist";
// The entry of the settings app's Configuration.plist that holds the container password.
constexpr const char* kPasswordKey = "LockedAppsPassword";
// The archive's root dictionary.
constexpr const char* kAppsKey = "apps";
constexpr const char* kVersionKey = "version";
constexpr int kListVersion = 2;
// An unreadable v2 file is kept beside the new one under this suffix before a save.
constexpr const char* kUnreadableSuffix = ".unreadable";
// The lock file beside the v2 file: "<v2>.lock".
constexpr const char* kLockSuffix = ".lock";
// The mode of every file written here.
constexpr unsigned kFileMode = 0600;

std::string lockedAppsConfigFilePath_v1();
std::string lockedAppsConfigFilePath_v2();
std::string lockFilePath();

// The cross-process lock of a change of the list, held until destroyed. Waits while
// another process holds it.
class ChangeLock {
public:
    enum class State {
        Locked,
        NoFolder,   // no Preferences folder (and none asked for): no list can exist
        Failed,     // logged; the change must not go ahead
    };

    // With `createFolder` a missing Preferences folder is made first (a change that
    // writes); otherwise a missing folder gives NoFolder.
    explicit ChangeLock(bool createFolder);
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

    State state() const { return state_; }

private:
    Foundation::ScopedFD fd_;
    State state_ = State::Failed;
};

// The container password: the plain "LockedAppsPassword" entry of the settings app's
// Configuration.plist, read at its first use and kept for the process (thread-safe).
// nullopt (logged, without the value) when the entry is missing or empty; a failure is
// not kept, so a later call tries again.
std::optional<std::string> lockedAppsPassword();
// Forgets the kept password (tests; a process whose device root changed), and the
// kept decrypted list.
void resetLockedAppsPassword();
// Forgets the kept decrypted list (benchmarks of a first read).
void forgetDecryptedList();

// Where a read found its list.
enum class ReadSource {
    None,           // neither file: no list
    V2,             // the v2 file, read and decrypted
    V2Unreadable,   // a v2 file that cannot be read, decrypted or decoded: no list
    V1,             // no v2 file; the v1 array
    V1Unreadable,   // no v2 file; a v1 file that is no array of strings: no list
};

struct ReadResult {
    ReadSource source = ReadSource::None;
    std::optional<std::vector<std::string>> apps;
};

// Reads the list with the rules above and says where it came from (the agent keeps its
// previous list on V2Unreadable). Identifiers that can name no app are left out.
// Failures are logged at the error level; the list itself only at the verbose level.
ReadResult readLockedApps(const std::string& password);

// The stored list, or nullopt when none can be read.
std::optional<std::vector<std::string>> lockedAppsArray(const std::string& password);

// Archives {"apps": apps, "version": 2}, encrypts it with fresh salts and IV and writes
// it atomically (mode 0600) to the v2 path. A v2 file that exists but cannot be read is
// first kept beside it, made 0600 ("<v2>.unreadable", or a name that clobbers nothing
// when that one is taken); when it cannot be kept, nothing is written. False (logged)
// on any failure. The caller of a change holds the ChangeLock.
bool saveLockedAppsArrayToFile(const std::vector<std::string>& apps, const std::string& password);

// The plaintext saved in the v2 container: the keyed archive of the list's dictionary.
std::optional<Foundation::Data> archivedLockedAppsArray(const std::vector<std::string>& apps);

}  // namespace QVLockedAppsFile

#pragma once
// The registry of installed apps and the only writer of the locked-apps list.
//
// Every read and write of the locked-apps files, and every composite change (read,
// change, write), runs inside one serial context (a process-wide lock), so that two
// changes never interleave and a read never sees half a change. A change also holds
// the list's cross-process lock (QVLockedAppsFile::ChangeLock), so that changes made
// by other processes at the same time are not lost either. "LockedAppsChanged" is
// sent after the change has left that context.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zenvarin/QVAppInfo.h"

class QVAppHost {
public:
    using AppInfoPtr = std::shared_ptr<QVAppInfo>;
    using AppList = std::vector<AppInfoPtr>;

    // Null (with a warning) when the home-screen services know no name for it.
    static AppInfoPtr buildAppInfoWithIdentifier(const std::string& identifier);
    // Every installed app with a name, in the services' order; nothing when the
    // services give no list.
    static std::optional<AppList> installedApps();
    // The app picker's list: installed apps that are neither this app nor stored in
    // the list, sorted by sort key. Stores the stored list's length through `count`.
    static std::optional<AppList> nonlockedAppsWithLockedAppsCount(std::size_t* count);

    static std::string lockedAppsConfigFilePath_v1();
    static std::string lockedAppsConfigFilePath_v2();

    // The stored list in stored order, uninstalled apps left out; nothing when no
    // list is stored.
    static std::optional<AppList> lockedApps();
    // The stored identifiers as they are (duplicates and uninstalled apps included).
    static std::optional<std::vector<std::string>> lockedAppIdentifiers();

    // Removes apps that are no longer installed (their bundle is gone); false when the
    // list could not be locked or written, and when the home-screen services cannot
    // list the installed apps (then nothing is removed, logged). Sends no message.
    static bool clearUninstalledAppsFromLockList();
    // Appends, writes, and sends "LockedAppsChanged" whatever the write's result. False
    // (logged) when the list could not be locked or written. Every change writes only
    // identifiers that can name an app (SpringBoardServices::isValidDisplayIdentifier):
    // one that is not UTF-8 text or holds a control character is left out before the
    // write, with an error line saying why, and fails nothing.
    static bool saveAddedAppsToLock(const AppList& apps);
    // Removes every occurrence, writes, and sends "LockedAppsChanged" whatever the
    // write's result; with no stored list it does nothing at all and returns true.
    // False (logged) when the list could not be locked or written.
    static bool removeLockedApp(const QVAppInfo& app);
    // Deletes the encrypted list and sends "LockedAppsChanged". False (logged) when the
    // list could not be locked or deleted.
    static bool resetLockedApps();

    // Runs the migration steps of the bundle versions passed over (version 9: the
    // plain list becomes the encrypted one).
    static void onUpgradeToFrom(std::int64_t currentVersion, std::int64_t lastVersion);
    static bool upgradeToEncryptedVersion();

    // Sends "OpenApp" with the app's identifier, then asks the home screen to launch it.
    // False, with an error line naming the launch's status, when the launch failed.
    static bool openApp(const QVAppInfo& app);
    static bool isAppInstalledWithBundleId(const std::string& identifier);

    // Starts making what the picker's first list needs on the global queue of low
    // priority, so that the list finds it ready: the pinyin converter, the home-screen
    // services' index of the installed apps with the syllables of their names, and the
    // decrypted locked-apps list. The app calls it once, shortly after its first screen
    // (QVAppDelegate::kPickerWarmUpDelaySeconds after launch).
    static void prepareForPicker();

    // Runs `work` inside the serial context (for other users of the context's state,
    // such as the string scrambler's cached values).
    static void performInSerialContext(const std::function<void()>& work);

    // The bundle version at which the plain list is migrated.
    static constexpr std::int64_t kEncryptedListBundleVersion = 9;
};

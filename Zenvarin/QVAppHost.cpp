#include "Zenvarin/QVAppHost.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "ProductCommon/QVLockedAppsFile.h"
#include "ProductCommon/QVPinyin.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "Zenvarin/QVRpcClient.h"

namespace SBS = SpringBoardServices;
namespace LAF = QVLockedAppsFile;

namespace {

constexpr const char* kNoAppName = "Fail to get app name for bundle {}!";
constexpr const char* kInstalledAppsCount = "installed apps count: {}";
constexpr const char* kNoIdentifiers = "Fail to get applications identifiers";
constexpr const char* kAppGone = "App {} does not exist, remove it from locked app list.";
constexpr const char* kCannotListApps =
    "Keeping every app in the locked app list: the installed apps cannot be listed (the Applications folder is "
    "missing or unreadable)";
constexpr const char* kCannotTellApps =
    "Keeping every app in the locked app list: the installed apps cannot all be told apart: {}: {}{}";
constexpr const char* kMoreUnreadable = " (and {} more such folder(s))";
constexpr const char* kAddApp = "add app {}:{}";
constexpr const char* kRemoveFileFailed = "Remove locked apps preference file failed, {}";
constexpr const char* kErrorLine = "{}";
constexpr const char* kKeepNewerList = "The encrypted locked apps list is newer than the plain one; keeping it";

constexpr const char* kLaunchFailed = "Opening app {} failed: launch status {}";
constexpr const char* kBadIdentifier = "Leaving \"{}\" out of the locked apps list: it is no app identifier ({})";

std::mutex& serialContext() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

// One change of the list: this process's serial context, then the lock that keeps
// other processes' changes out.
class Change {
public:
    explicit Change(bool createFolder) : context_(serialContext()), file_(createFolder) {}
    LAF::ChangeLock::State state() const { return file_.state(); }

private:
    std::lock_guard<std::mutex> context_;
    LAF::ChangeLock file_;
};

// Inside the serial context.
std::optional<std::vector<std::string>> readList() {
    auto password = LAF::lockedAppsPassword();
    if (!password) return std::nullopt;
    return LAF::lockedAppsArray(*password);
}

// Identifiers that can name no app (not UTF-8 text, a control character) are left out
// before the write, each with an error line saying why: the file could not hold the
// one, a row that shows it would be split by the other.
bool writeList(std::vector<std::string> apps) {
    std::erase_if(apps, [](const std::string& identifier) {
        const auto fault = SBS::displayIdentifierFault(identifier);
        if (fault) ZLOG_ERROR(kBadIdentifier, SBS::printableDisplayIdentifier(identifier), *fault);
        return fault.has_value();
    });
    auto password = LAF::lockedAppsPassword();
    if (!password) return false;
    return LAF::saveLockedAppsArrayToFile(apps, *password);
}

std::string ownBundleIdentifier() {
    if (auto bundle = Foundation::Bundle::mainBundle()) {
        if (auto id = bundle->bundleIdentifier()) return *id;
    }
    return QVSettings::kDomain;
}

void removeAll(std::vector<std::string>& list, const std::string& identifier) {
    list.erase(std::remove(list.begin(), list.end(), identifier), list.end());
}

}  // namespace

void QVAppHost::performInSerialContext(const std::function<void()>& work) {
    std::lock_guard lock(serialContext());
    work();
}

// The home-screen services name every installed app (a fallback name when its name
// files give none): no name means no app of that identifier is installed.
QVAppHost::AppInfoPtr QVAppHost::buildAppInfoWithIdentifier(const std::string& identifier) {
    auto name = SBS::SBSCopyLocalizedApplicationNameForDisplayIdentifier(identifier);
    if (!name) {
        ZLOG_WARN(kNoAppName, identifier);
        return nullptr;
    }
    return QVAppInfo::create(identifier, *name);
}

std::optional<QVAppHost::AppList> QVAppHost::installedApps() {
    auto identifiers = SBS::SBSCopyApplicationDisplayIdentifiers(false, false);
    if (!identifiers) return std::nullopt;
    ZLOG_INFO(kInstalledAppsCount, identifiers->size());
    AppList apps;
    for (const auto& identifier : *identifiers) {
        if (auto app = buildAppInfoWithIdentifier(identifier)) apps.push_back(std::move(app));
    }
    return apps;
}

std::optional<QVAppHost::AppList> QVAppHost::nonlockedAppsWithLockedAppsCount(std::size_t* count) {
    const std::string own = ownBundleIdentifier();
    std::optional<std::vector<std::string>> stored;
    {
        std::lock_guard lock(serialContext());
        stored = readList();
    }
    if (count) *count = stored ? stored->size() : 0;
    const std::unordered_set<std::string> locked = stored ? std::unordered_set<std::string>(stored->begin(), stored->end())
                                                          : std::unordered_set<std::string>();

    auto identifiers = SBS::SBSCopyApplicationDisplayIdentifiers(false, false);
    if (!identifiers) {
        ZLOG_ERROR(kNoIdentifiers);
        return std::nullopt;
    }
    ZLOG_INFO(kInstalledAppsCount, identifiers->size());
    AppList apps;
    for (const auto& identifier : *identifiers) {
        if (identifier == own || locked.count(identifier)) continue;
        if (auto app = buildAppInfoWithIdentifier(identifier)) apps.push_back(std::move(app));
    }
    // Each key is computed once, before sorting.
    for (auto& app : apps) app->alphabetName();
    std::stable_sort(apps.begin(), apps.end(), QVAppInfo::alphabeticallyBefore);
    return apps;
}

std::string QVAppHost::lockedAppsConfigFilePath_v1() { return LAF::lockedAppsConfigFilePath_v1(); }
std::string QVAppHost::lockedAppsConfigFilePath_v2() { return LAF::lockedAppsConfigFilePath_v2(); }

std::optional<std::vector<std::string>> QVAppHost::lockedAppIdentifiers() {
    std::lock_guard lock(serialContext());
    return readList();
}

std::optional<QVAppHost::AppList> QVAppHost::lockedApps() {
    auto stored = lockedAppIdentifiers();
    if (!stored) return std::nullopt;
    AppList apps;
    for (const auto& identifier : *stored) {
        if (auto app = buildAppInfoWithIdentifier(identifier)) apps.push_back(std::move(app));
    }
    return apps;
}

bool QVAppHost::clearUninstalledAppsFromLockList() {
    Change change(false);
    if (change.state() == LAF::ChangeLock::State::Failed) return false;
    auto stored = readList();
    if (!stored) return true;
    // The services name every installed app, so an app they neither list nor name is
    // gone; but only when they could tell every app folder: when the Applications folder
    // cannot be listed, or a bundle's Info.plist cannot be read at this moment (an app
    // being updated), any locked app may be there, and nothing is removed this time.
    const auto installed = SBS::SBSCopyInstalledAppsListing();
    if (!installed) {
        ZLOG_ERROR(kCannotListApps);
        return false;
    }
    if (!installed->unreadableBundles.empty()) {
        const auto& first = installed->unreadableBundles.front();
        const std::size_t more = installed->unreadableBundles.size() - 1;
        ZLOG_ERROR(kCannotTellApps, Foundation::printableText(first.bundlePath), first.why,
                   more == 0 ? std::string() : fmt::format(kMoreUnreadable, more));
        return false;
    }
    const std::unordered_set<std::string> listed(installed->identifiers.begin(), installed->identifiers.end());
    std::vector<std::string> kept = *stored;
    bool removed = false;
    for (const auto& identifier : *stored) {
        if (std::find(kept.begin(), kept.end(), identifier) == kept.end()) continue;  // already gone
        if (!listed.count(identifier) && !isAppInstalledWithBundleId(identifier)) {
            ZLOG_INFO(kAppGone, identifier);
            removeAll(kept, identifier);
            removed = true;
        }
    }
    return removed ? writeList(kept) : true;
}

bool QVAppHost::saveAddedAppsToLock(const AppList& apps) {
    bool written = false;
    {
        Change change(true);
        if (change.state() == LAF::ChangeLock::State::Locked) {
            std::vector<std::string> list = readList().value_or(std::vector<std::string>{});
            for (const auto& app : apps) {
                if (!app) continue;
                ZLOG_VERBOSE(kAddApp, app->name(), app->identifier());
                if (!app->identifier().empty()) list.push_back(app->identifier());
            }
            written = writeList(list);
        }
    }
    QVRpcClient::sendMessageOfLockedAppsChanged();
    return written;
}

bool QVAppHost::removeLockedApp(const QVAppInfo& app) {
    bool written = false;
    {
        Change change(false);
        if (change.state() == LAF::ChangeLock::State::NoFolder) return true;
        if (change.state() == LAF::ChangeLock::State::Locked) {
            auto stored = readList();
            if (!stored) return true;
            removeAll(*stored, app.identifier());
            written = writeList(*stored);
        }
    }
    QVRpcClient::sendMessageOfLockedAppsChanged();
    return written;
}

bool QVAppHost::resetLockedApps() {
    bool removed = false;
    {
        Change change(false);
        if (change.state() != LAF::ChangeLock::State::Failed) {
            removed = true;
            const std::string v2 = lockedAppsConfigFilePath_v2();
            if (Foundation::Files::isRegularFile(v2)) {
                std::string error;
                removed = Foundation::Files::removeItem(v2, &error);
                if (!removed) ZLOG_ERROR(kRemoveFileFailed, error);
            }
        }
    }
    QVRpcClient::sendMessageOfLockedAppsChanged();
    return removed;
}

void QVAppHost::onUpgradeToFrom(std::int64_t currentVersion, std::int64_t lastVersion) {
    if (currentVersion <= lastVersion) return;
    for (std::int64_t version = lastVersion + 1; version <= currentVersion; ++version) {
        if (version == kEncryptedListBundleVersion && !upgradeToEncryptedVersion()) return;
    }
}

bool QVAppHost::upgradeToEncryptedVersion() {
    Change change(false);
    if (change.state() == LAF::ChangeLock::State::Failed) return false;
    const std::string v1 = lockedAppsConfigFilePath_v1();
    if (!Foundation::Files::isRegularFile(v1)) return true;
    std::string error;
    auto plain = Foundation::PropertyList::readFile(v1, &error);
    auto apps = plain ? plain->stringArray() : std::nullopt;
    if (!apps) {
        ZLOG_ERROR(kErrorLine, plain ? "the plain locked-apps list is not an array of strings" : error);
        return false;
    }
    // Every encrypted list written while the plain one is there started from the plain
    // one's content, so an encrypted list that reads is the newer one: it is kept, and
    // only the plain list goes. One that does not read is replaced by the plain list.
    if (Foundation::Files::isRegularFile(lockedAppsConfigFilePath_v2()) && readList()) {
        ZLOG_INFO(kKeepNewerList);
    } else if (!writeList(*apps)) {
        return false;
    }
    if (!Foundation::Files::removeItem(v1, &error)) {
        ZLOG_ERROR(kErrorLine, error);
        return false;
    }
    return true;
}

bool QVAppHost::openApp(const QVAppInfo& app) {
    QVRpcClient::sendMessageOfOpenAppWithBundleId(app.identifier());
    const int status = SBS::SBSLaunchApplicationWithIdentifier(app.identifier(), false);
    if (status != SBS::kSBSLaunchSucceeded) {
        ZLOG_ERROR(kLaunchFailed, SBS::printableDisplayIdentifier(app.identifier()), status);
        return false;
    }
    return true;
}

// As buildAppInfoWithIdentifier: a name is given exactly when the app is installed.
bool QVAppHost::isAppInstalledWithBundleId(const std::string& identifier) {
    return SBS::SBSCopyLocalizedApplicationNameForDisplayIdentifier(identifier).has_value();
}

void QVAppHost::prepareForPicker() {
    Foundation::DispatchQueue::global(Foundation::QueuePriority::Low).async([] {
        QVPinyin::prepare();
        // The home-screen services' index of the apps, every name's syllables and the
        // decrypted list are kept by the process; the picker's list then only looks up.
        if (auto identifiers = SBS::SBSCopyApplicationDisplayIdentifiers(false, false)) {
            for (const auto& identifier : *identifiers) {
                if (auto name = SBS::SBSCopyLocalizedApplicationNameForDisplayIdentifier(identifier)) {
                    QVPinyin::sortKeyForName(*name);
                }
            }
        }
        lockedAppIdentifiers();
    });
}

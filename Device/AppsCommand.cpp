// `apps`: the app picker's list. `locked-apps [list | add ID... | remove ID | reset]`:
// the locked-apps list, changed through the app's own store, so the file is written
// and the change announced exactly as the app does it.

#include <cstdio>
#include <string>

#include "Device/DeviceCommands.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "Zenvarin/QVAppHost.h"

namespace Device {
namespace {

constexpr const char* kLockedAppsUsage = "usage: zenvarin-device locked-apps [list | add ID... | remove ID | reset]\n";
constexpr const char* kNotWritten = "zenvarin-device: the locked-apps list could not be written\n";

int usage() {
    std::fputs(kLockedAppsUsage, stderr);
    return 2;
}

// A field of a tab-separated row: a control character (an app's name may hold one)
// is shown escaped, so that it cannot split the row.
std::string field(const std::string& text) { return SpringBoardServices::printableDisplayIdentifier(text); }

// An identifier the user typed: refused, with a message saying why, when it cannot
// name an app (empty, not UTF-8 text, or holding a control character).
bool acceptable(const std::string& identifier) {
    const auto fault = SpringBoardServices::displayIdentifierFault(identifier);
    if (!fault) return true;
    std::fprintf(stderr, "zenvarin-device: \"%s\" is no app identifier: %.*s\n", field(identifier).c_str(),
                 static_cast<int>(fault->size()), fault->data());
    return false;
}

int list() {
    // The store leaves out stored identifiers that could not name an app (logged).
    auto stored = QVAppHost::lockedAppIdentifiers();
    if (!stored) {
        std::printf("(no list)\n");
        return 0;
    }
    for (const auto& identifier : *stored) {
        auto app = QVAppHost::buildAppInfoWithIdentifier(identifier);
        std::printf("%s\t%s\n", field(identifier).c_str(), app ? field(app->name()).c_str() : "(not installed)");
    }
    return 0;
}

int add(const Args& identifiers) {
    if (identifiers.empty()) return usage();
    QVAppHost::AppList apps;
    int status = 0;
    for (const auto& identifier : identifiers) {
        if (!acceptable(identifier)) {
            status = 1;
        } else if (auto app = QVAppHost::buildAppInfoWithIdentifier(identifier)) {
            apps.push_back(app);
        } else {
            std::fprintf(stderr, "zenvarin-device: %s is not installed\n", field(identifier).c_str());
            status = 1;
        }
    }
    if (!apps.empty() && !QVAppHost::saveAddedAppsToLock(apps)) {
        std::fputs(kNotWritten, stderr);
        status = 1;
    }
    return status;
}

int removeApp(const Args& args) {
    if (args.size() != 1) return usage();
    if (!acceptable(args[0])) return 1;
    if (!QVAppHost::lockedAppIdentifiers()) {
        std::fprintf(stderr, "zenvarin-device: no locked-apps list is stored\n");
        return 1;
    }
    if (!QVAppHost::removeLockedApp(QVAppInfo(args[0], ""))) {
        std::fputs(kNotWritten, stderr);
        return 1;
    }
    return 0;
}

int resetList(const Args& args) {
    if (!args.empty()) return usage();
    if (!QVAppHost::resetLockedApps()) {
        std::fputs("zenvarin-device: the locked-apps list could not be deleted\n", stderr);
        return 1;
    }
    return 0;
}

}  // namespace

int runApps(const Args& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "zenvarin-device: apps takes no arguments\n");
        return 2;
    }
    adoptSettingsAppContext();
    std::size_t lockedCount = 0;
    auto apps = QVAppHost::nonlockedAppsWithLockedAppsCount(&lockedCount);
    if (!apps) {
        std::fprintf(stderr, "zenvarin-device: the installed apps cannot be listed (run init first)\n");
        return 1;
    }
    for (const auto& app : *apps) {
        std::printf("%s\t%s\t%s\t%s\n", field(app->identifier()).c_str(), field(app->name()).c_str(),
                    field(app->alphabetName()).c_str(), field(app->nameFlag()).c_str());
    }
    return 0;
}

int runLockedApps(const Args& args) {
    adoptSettingsAppContext();
    const std::string verb = args.empty() ? "list" : args[0];
    const Args rest = args.empty() ? Args{} : Args(args.begin() + 1, args.end());
    if (verb == "list") return rest.empty() ? list() : usage();
    if (verb == "add") return add(rest);
    if (verb == "remove") return removeApp(rest);
    if (verb == "reset") return resetList(rest);
    return usage();
}

}  // namespace Device

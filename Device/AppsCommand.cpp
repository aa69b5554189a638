// `apps`: the app picker's list. `locked-apps [list | add ID... | remove ID | reset]`:
// the locked-apps list, changed through the app's own store, so the file is written
// and the change announced exactly as the app does it.

#include <cstdio>
#include <string>

#include "Device/DeviceCommands.h"
#include "Zenvarin/QVAppHost.h"

namespace Device {
namespace {

constexpr const char* kLockedAppsUsage = "usage: zenvarin-device locked-apps [list | add ID... | remove ID | reset]\n";

int usage() {
    std::fputs(kLockedAppsUsage, stderr);
    return 2;
}

int list() {
    auto stored = QVAppHost::lockedAppIdentifiers();
    if (!stored) {
        std::printf("(no list)\n");
        return 0;
    }
    for (const auto& identifier : *stored) {
        auto app = QVAppHost::buildAppInfoWithIdentifier(identifier);
        std::printf("%s\t%s\n", identifier.c_str(), app ? app->name().c_str() : "(not installed)");
    }
    return 0;
}

int add(const Args& identifiers) {
    if (identifiers.empty()) return usage();
    QVAppHost::AppList apps;
    int status = 0;
    for (const auto& identifier : identifiers) {
        if (auto app = QVAppHost::buildAppInfoWithIdentifier(identifier)) {
            apps.push_back(app);
        } else {
            std::fprintf(stderr, "zenvarin-device: %s is not installed\n", identifier.c_str());
            status = 1;
        }
    }
    if (!apps.empty()) QVAppHost::saveAddedAppsToLock(apps);
    return status;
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
        std::printf("%s\t%s\t%s\t%s\n", app->identifier().c_str(), app->name().c_str(), app->alphabetName().c_str(),
                    app->nameFlag().c_str());
    }
    return 0;
}

int runLockedApps(const Args& args) {
    adoptSettingsAppContext();
    const std::string verb = args.empty() ? "list" : args[0];
    const Args rest = args.empty() ? Args{} : Args(args.begin() + 1, args.end());
    if (verb == "list") return rest.empty() ? list() : usage();
    if (verb == "add") return add(rest);
    if (verb == "remove") {
        if (rest.size() != 1) return usage();
        QVAppInfo app(rest[0], "");
        if (!QVAppHost::lockedAppIdentifiers()) {
            std::fprintf(stderr, "zenvarin-device: no locked-apps list is stored\n");
            return 1;
        }
        QVAppHost::removeLockedApp(app);
        return 0;
    }
    if (verb == "reset") {
        if (!rest.empty()) return usage();
        QVAppHost::resetLockedApps();
        return 0;
    }
    return usage();
}

}  // namespace Device

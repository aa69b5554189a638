#pragma once
// The addresses of the usage reports: a server's base address followed by the
// report's path. Two servers (the user server takes the install and upgrade reports,
// the product server the locked-apps reports), each with a production and a staging
// base address, chosen by the process-wide URL mode.
//
// The base addresses are entries of the app's Configuration.plist (QVConfiguration's
// report-server keys) and must be https. A server that is not named (no entry, or an
// empty one: the shipped state) gives no report address, and the process says so
// once, at info level; an entry that is not an https address with a host is refused
// with an error. Each one is read at its first use in its mode and
// kept for the life of the process, so switching the mode back and forth reads
// nothing twice. The mode is set on the main thread and read from any thread.

#include <cstdint>
#include <optional>
#include <string>

class ZRUrlHelper {
public:
    static constexpr std::uint64_t kUrlModeProduction = 0;
    static constexpr std::uint64_t kUrlModeStaging = 1;

    static constexpr const char* kInstallPath = "/track/app_action/install";
    static constexpr const char* kUpgradePath = "/track/app_action/upgrade";
    static constexpr const char* kAddLockedAppsPath = "/zenvarin/add_lock_apps";
    static constexpr const char* kRemoveLockedAppsPath = "/zenvarin/remove_lock_apps";

    // 0 production (the mode at process start), 1 staging; any other mode names no
    // server. Takes effect for the next address asked for.
    static void updateUrlMode(std::uint64_t mode);
    static std::uint64_t urlMode();

    // The report addresses in the current mode; nothing (logged) in a mode other than
    // 0 or 1, or when the server's base address is missing or refused.
    static std::optional<std::string> UTRInstallUrl();
    static std::optional<std::string> UTRUpgradeUrl();
    static std::optional<std::string> UTRAddLockedAppsUrl();
    static std::optional<std::string> UTRRemoveLockedAppsUrl();

    // Whether the current mode's user (install, upgrade) or product (locked apps) server
    // is not named in the configuration: its reports are not sent, and that is no
    // failure. False in a mode other than 0 or 1.
    static bool userServerUnnamed();
    static bool productServerUnnamed();

    // Back to the start state: mode 0 and no base address read (for tests, whose
    // configuration changes within one process).
    static void reset();
};

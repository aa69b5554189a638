/*
 * Maps the simulated device's paths onto one host directory, the device root. The root is chosen
 * once per process and cached under a mutex, unless setDeviceRoot replaces it. It comes from
 * ZENVARIN_ROOT, else XDG_DATA_HOME, else the user's home plus .local/share, the last two followed
 * by zenvarin/device. Each directory accessor joins a fixed relative path onto the root or home;
 * the temporary and run folders are also created with mode 0700 on every call.
 */
#include "Platform/Foundation/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"

namespace Foundation::Paths {
namespace {

constexpr const char* kRootVariable = "ZENVARIN_ROOT";
constexpr const char* kDataHomeVariable = "XDG_DATA_HOME";
constexpr const char* kHomeVariable = "HOME";
constexpr const char* kDefaultDataHome = ".local/share";
constexpr const char* kDeviceUnderDataHome = "zenvarin/device";

constexpr const char* kHome = "var/mobile";
constexpr const char* kDocuments = "Documents";
constexpr const char* kPhotoLibrary = "Media/DCIM";
constexpr const char* kPreferences = "Library/Preferences";
constexpr const char* kTemporary = "tmp";
constexpr const char* kRun = "var/run";
constexpr const char* kApplications = "Applications";
constexpr const char* kInjection = "Library/MobileSubstrate/DynamicLibraries";
constexpr const char* kSettingsAppBundle = "Applications/Zenvarin.app";
constexpr const char* kDeviceFacts = "System/Library/DeviceFacts.plist";

constexpr unsigned kPrivateFolderMode = 0700;

constexpr const char* kLogPrivateFolderFailed = "Cannot prepare the private folder {}";

struct RootState {
    std::mutex mutex;
    bool set = false;
    std::string root;
};

// Allocated and never freed, so the root stays readable from static destructors and from other
// threads while the process exits.
RootState& rootState() {
    static RootState* state = new RootState();
    return *state;
}

constexpr char kSeparator = '/';

// A lone "/" is kept: "/data//" becomes "/data", and "/" stays "/".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == kSeparator) path.pop_back();
    return path;
}

// $HOME when it is set and non-empty, else the password entry for the real user id; an empty
// string when neither has a directory.
std::string userHome() {
    const char* home = std::getenv(kHomeVariable);
    if (home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

// A failure is only logged; the path is still returned, so a caller may get a folder that does not
// exist.
std::string privateFolder(const std::string& path) {
    if (!Files::createDirectories(path, kPrivateFolderMode)) ZLOG_ERROR(kLogPrivateFolderFailed, path);
    return path;
}

}  // namespace

std::string defaultDeviceRoot() {
    // Only a root taken from ZENVARIN_ROOT has trailing slashes removed; the XDG-derived path is
    // used as built.
    if (const char* root = std::getenv(kRootVariable); root && *root) return withoutTrailingSlashes(root);
    std::string dataHome;
    if (const char* xdg = std::getenv(kDataHomeVariable); xdg && *xdg) {
        dataHome = xdg;
    } else {
        dataHome = Files::appendingPathComponent(userHome(), kDefaultDataHome);
    }
    return Files::appendingPathComponent(dataHome, kDeviceUnderDataHome);
}

std::string deviceRoot() {
    auto& state = rootState();
    {
        std::lock_guard lock(state.mutex);
        if (state.set) return state.root;
    }
    // The default is computed outside the lock. If another thread or setDeviceRoot stored a root
    // in the meantime, that value wins and this one is dropped.
    std::string root = defaultDeviceRoot();
    std::lock_guard lock(state.mutex);
    if (!state.set) {
        state.root = std::move(root);
        state.set = true;
    }
    return state.root;
}

// Replaces any cached root, even one already handed to callers.
void setDeviceRoot(std::string root) {
    auto& state = rootState();
    std::lock_guard lock(state.mutex);
    state.root = withoutTrailingSlashes(std::move(root));
    state.set = true;
}

std::string resolve(std::string_view devicePath) {
    const std::string root = deviceRoot();
    // A path already under the root stays as it is.
    if (devicePath == root) return root;
    // With root "/r", "/r/a" is returned as it is, while "/rx/a" is joined under the root because
    // the character after the prefix is not '/'. A root of "/" never takes this branch.
    if (root.size() > 1 && devicePath.size() > root.size() && devicePath.starts_with(root) &&
        devicePath[root.size()] == kSeparator)
        return std::string(devicePath);
    return Files::appendingPathComponent(root, std::string(devicePath));
}

std::string homeDirectory() { return Files::appendingPathComponent(deviceRoot(), kHome); }
std::string documentsDirectory() { return Files::appendingPathComponent(homeDirectory(), kDocuments); }
std::string preferencesDirectory() { return Files::appendingPathComponent(homeDirectory(), kPreferences); }
std::string temporaryDirectory() { return privateFolder(Files::appendingPathComponent(homeDirectory(), kTemporary)); }
std::string runDirectory() { return privateFolder(Files::appendingPathComponent(deviceRoot(), kRun)); }
std::string applicationsDirectory() { return Files::appendingPathComponent(deviceRoot(), kApplications); }
std::string injectionDirectory() { return Files::appendingPathComponent(deviceRoot(), kInjection); }
std::string settingsAppBundlePath() { return Files::appendingPathComponent(deviceRoot(), kSettingsAppBundle); }
std::string photoLibraryDirectory() { return Files::appendingPathComponent(homeDirectory(), kPhotoLibrary); }
std::string deviceFactsPath() { return Files::appendingPathComponent(deviceRoot(), kDeviceFacts); }

}  // namespace Foundation::Paths

#pragma once
// The driver's commands. Each takes its arguments (after the command word) and
// returns the process's exit status; errors go to standard error.

#include <string>
#include <vector>

namespace Device {

using Args = std::vector<std::string>;

int runInit(const Args& args);
int runDefaults(const Args& args);
int runSettings(const Args& args);
int runApps(const Args& args);
int runLockedApps(const Args& args);
int runPasscode(const Args& args);
int runPattern(const Args& args);
int runBoot(const Args& args);
int runRemoteConfig(const Args& args);
int runPhoto(const Args& args);
int runAccounts(const Args& args);

// Copies the built injected library into the device's injection folder through a
// temporary file created exclusively beside it, then renamed over it
// (Device/FileInstall.h: nothing planted in the folder is written through, and a
// running home screen keeps the copy it loaded). False, with the reason on standard
// error, when it cannot be copied, or is not built and `required`.
bool installInjectedLibrary(bool required);

// Points the process at the settings domain as the app sees it (standard defaults
// of "com.halvendor.Zenvarin", app bundle as main bundle, device facts loaded).
void adoptSettingsAppContext();

}  // namespace Device

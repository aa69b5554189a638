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

// Points the process at the settings domain as the app sees it (standard defaults
// of "com.halvendor.Zenvarin", app bundle as main bundle, device facts loaded).
void adoptSettingsAppContext();

}  // namespace Device

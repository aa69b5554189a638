// The driver's commands library's entry (Device/DriverEntry.h): sets the device root
// and runs the command that the front has checked.

#include <cstdio>
#include <string>
#include <type_traits>

#include "Device/DeviceCommands.h"
#include "Device/DriverEntry.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"

extern "C" __attribute__((visibility("default"))) int zenvarinDeviceRun(const char* root, int count, char** args) {
    static_assert(std::is_same_v<decltype(zenvarinDeviceRun), Device::CommandsEntry>);
    Foundation::Paths::setDeviceRoot(root && *root ? std::string(root) : Foundation::Paths::defaultDeviceRoot());

    const std::string command = args[0];
    const Device::Args rest(args + 1, args + count);
    int status;
    if (command == "init") {
        status = Device::runInit(rest);
    } else if (command == "defaults") {
        status = Device::runDefaults(rest);
    } else if (command == "settings") {
        status = Device::runSettings(rest);
    } else if (command == "apps") {
        status = Device::runApps(rest);
    } else if (command == "locked-apps") {
        status = Device::runLockedApps(rest);
    } else if (command == "passcode") {
        status = Device::runPasscode(rest);
    } else if (command == "pattern") {
        status = Device::runPattern(rest);
    } else if (command == "remote-config") {
        status = Device::runRemoteConfig(rest);
    } else if (command == "photo") {
        status = Device::runPhoto(rest);
    } else if (command == "boot") {
        status = Device::runBoot(rest);
    } else {
        std::fprintf(stderr, "zenvarin-device: unknown command '%s'\n", command.c_str());
        status = 2;
    }
    Log::flush();
    return status;
}

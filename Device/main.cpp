// zenvarin-device: creates and drives a simulated device.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Device/DeviceCommands.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"

namespace {

constexpr const char* kUsage =
    "usage: zenvarin-device [--root DIR] COMMAND [ARGS...]\n"
    "\n"
    "commands:\n"
    "  init                         create (or refresh) the device root with sample apps\n"
    "  settings                     print every setting as the settings store reads it\n"
    "  defaults read DOMAIN [KEY]   print a settings domain or one of its keys\n"
    "  defaults write DOMAIN KEY [-bool|-int|-string|-array] VALUE...\n"
    "  defaults delete DOMAIN [KEY] remove a key, or the whole domain\n"
    "  apps                         the app picker's list: identifier, name, sort key, section\n"
    "  locked-apps [list | add ID... | remove ID | reset]\n"
    "                               the locked-apps list, changed as the app changes it\n"
    "  passcode set DIGITS          store a four-digit passcode (its digest) and lock with it\n"
    "  pattern set DOTS             store a pattern (dots 0-8 in drawing order, at least 4)\n"
    "                               and lock with it\n"
    "  remote-config set KEY -int|-string VALUE\n"
    "  remote-config delete KEY     write the settings app's remote configuration as its server would\n"
    "  photo add FILE               copy a PNG picture into the device's photo library (DCIM)\n"
    "  boot [--ios 6|7|8] [--idiom phone|pad] [--virtual-clock] [SCRIPT]\n"
    "                               start the home screen with the lock agent and run device\n"
    "                               commands, one a line, from SCRIPT or standard input:\n"
    "      tap-icon ID, switch-to ID, activate ID, home, lock, unlock, finger match|other,\n"
    "      wifi join NAME, wifi leave, type DIGITS, draw DOTS, tap TEXT, wait SECONDS,\n"
    "      send NAME [KEY VALUE], screen, screenshot FILE, back, fetch, tap-notification,\n"
    "      open-url URL, tap-logo N, quit\n"
    "\n"
    "The device root is --root DIR, else $ZENVARIN_ROOT, else $XDG_DATA_HOME/zenvarin/device.\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::string root;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--root") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zenvarin-device: --root needs a folder\n");
                return 2;
            }
            root = argv[++i];
        } else if (arg.rfind("--root=", 0) == 0) {
            root = arg.substr(7);
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    if (root.empty()) root = Foundation::Paths::defaultDeviceRoot();
    Foundation::Paths::setDeviceRoot(root);

    const std::string command = args[0];
    const Device::Args rest(args.begin() + 1, args.end());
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
        std::fprintf(stderr, "zenvarin-device: unknown command '%s'\n\n%s", command.c_str(), kUsage);
        status = 2;
    }
    Log::flush();
    return status;
}

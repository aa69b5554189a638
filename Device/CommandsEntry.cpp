// The driver's commands library's entry (Device/DriverEntry.h): sets the device root
// and runs the command that the front has checked. The platform's log lines go to
// standard error as before, their text shown as Foundation::printableText shows it, so
// that a path or a name a line repeats keeps it one line of UTF-8 text, as the
// commands' own messages are.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include <spdlog/sinks/stdout_sinks.h>

#include "Device/DeviceCommands.h"
#include "Device/DriverEntry.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PrintableText.h"

extern "C" __attribute__((visibility("default"))) int zenvarinDeviceRun(const char* root, int count, char** args) {
    static_assert(std::is_same_v<decltype(zenvarinDeviceRun), Device::CommandsEntry>);
    Log::configure({std::make_shared<spdlog::sinks::stderr_sink_mt>()}, Log::plainFormatter());
    Foundation::Paths::setDeviceRoot(root && *root ? std::string(root) : Foundation::Paths::defaultDeviceRoot());

    // The commands by their words; the front hands on only the words of kCommandWords.
    struct Command {
        const char* word;
        int (*run)(const Device::Args&);
    };
    static constexpr Command kCommands[] = {
        {"init", Device::runInit},       {"defaults", Device::runDefaults},
        {"settings", Device::runSettings}, {"apps", Device::runApps},
        {"locked-apps", Device::runLockedApps}, {"passcode", Device::runPasscode},
        {"pattern", Device::runPattern}, {"remote-config", Device::runRemoteConfig},
        {"photo", Device::runPhoto},     {"accounts", Device::runAccounts},
        {"boot", Device::runBoot},
    };
    static_assert(std::size(kCommands) == std::size(Device::kCommandWords));

    const std::string command = args[0];
    const Device::Args rest(args + 1, args + count);
    int status = 2;
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const Command& c) { return command == c.word; });
    if (found != std::end(kCommands)) {
        status = found->run(rest);
    } else {
        std::fprintf(stderr, "zenvarin-device: unknown command '%s'\n", Foundation::printableText(command).c_str());
    }
    Log::flush();
    return status;
}

#pragma once
// How the driver's front (main.cpp) reaches its commands.
//
// The front is a small program that depends on the C library alone: it answers help
// and usage errors itself, and only for a real command loads the commands, a shared
// library beside it (with the platform, the settings app's stores and everything they
// link), and calls its entry. This header is the whole contract between the two; it
// includes nothing, so that the front stays free of the C++ library.

namespace Device {

// The commands library's file name, in the folder of the front's executable.
inline constexpr const char* kCommandsLibraryName = "libzenvarin-device-commands.so";

// The entry's symbol name and type: `root` is the --root folder (null or empty: the
// default device root), `args` the command word and its arguments (`count` of them, at
// least one). Returns the process's exit status.
inline constexpr const char* kCommandsEntryName = "zenvarinDeviceRun";
using CommandsEntry = int(const char* root, int count, char** args);

// The exit statuses every command and the front give: done, failed, and a usage error.
inline constexpr int kExitOK = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The command words the front hands on; any other word is a usage error.
inline constexpr const char* kCommandWords[] = {"init",     "defaults", "settings",      "apps",  "locked-apps",
                                                "passcode", "pattern",  "remote-config", "photo", "accounts",
                                                "boot"};

}  // namespace Device

// zenvarin-device: creates and drives a simulated device.
//
// This is the driver's front. It reads --root, answers help and usage errors by itself,
// and loads the commands (Device/DriverEntry.h) only for a real command, so that help
// and a mistyped command cost no more than a bare process start. It uses the C library
// alone: no C++ library, no platform.

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Device/DriverEntry.h"
#include "Platform/Foundation/UTF8Bytes.h"

namespace {

using Device::kExitFailed;
using Device::kExitUsage;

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
    "  accounts [list | mail on|off | social add SERVICE... | social remove SERVICE]\n"
    "                               the device's mail and social accounts (read at boot)\n"
    "  boot [--ios 6|7|8] [--idiom phone|pad] [--virtual-clock] [SCRIPT]\n"
    "                               start the home screen with the lock agent and run device\n"
    "                               commands, one a line, from SCRIPT or standard input:\n"
    "      tap-icon ID, switch-to ID, activate ID, home, lock, unlock, finger match|other,\n"
    "      wifi join NAME, wifi leave, type DIGITS, draw DOTS, tap TEXT, wait SECONDS,\n"
    "      send NAME [KEY VALUE], screen, screenshot FILE, back, fetch, tap-notification,\n"
    "      open-url URL, tap-logo N, quit\n"
    "\n"
    "The device root is --root DIR, else $ZENVARIN_ROOT, else $XDG_DATA_HOME/zenvarin/device.\n";


// Writes `text` as Foundation::printableText writes it, with the C library alone: a
// control character as \n, \t, \r or \xNN for each of its bytes, each byte that is not
// part of a UTF-8 character as \xNN. A word the user typed cannot split the message or
// make it other than UTF-8 text.
void putPrintable(const char* text, std::FILE* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t size = std::strlen(text); size > 0;) {
        const std::size_t character = Foundation::UTF8Bytes::characterLength(s, size);
        const std::size_t length = character == 0 ? 1 : character;
        if (character != 0 && Foundation::UTF8Bytes::controlCharacterLength(s, size) == 0) {
            std::fwrite(s, 1, length, out);
        } else {
            for (std::size_t i = 0; i < length; ++i) {
                if (s[i] == '\n') {
                    std::fputs("\\n", out);
                } else if (s[i] == '\t') {
                    std::fputs("\\t", out);
                } else if (s[i] == '\r') {
                    std::fputs("\\r", out);
                } else {
                    std::fprintf(out, "\\x%02x", s[i]);
                }
            }
        }
        s += length;
        size -= length;
    }
}

bool isCommandWord(const char* word) {
    for (const char* known : Device::kCommandWords) {
        if (std::strcmp(word, known) == 0) return true;
    }
    return false;
}

// The commands library's path: beside this program's executable (symbolic links
// followed). Empty when it cannot be told.
bool commandsLibraryPath(char (&path)[PATH_MAX]) {
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) return false;
    const std::size_t folderLength = static_cast<std::size_t>(slash - path) + 1;
    if (folderLength + std::strlen(Device::kCommandsLibraryName) >= sizeof path) return false;
    std::strcpy(slash + 1, Device::kCommandsLibraryName);
    return true;
}

int runCommand(const char* root, int count, char** args) {
    char path[PATH_MAX];
    if (!commandsLibraryPath(path)) {
        std::fprintf(stderr, "zenvarin-device: cannot find its own executable\n");
        return kExitFailed;
    }
    // Never closed: the commands' static objects live until the process exits.
    void* library = ::dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        std::fputs("zenvarin-device: cannot load its commands: ", stderr);
        putPrintable(::dlerror(), stderr);
        std::fputc('\n', stderr);
        return kExitFailed;
    }
    auto* entry = reinterpret_cast<Device::CommandsEntry*>(::dlsym(library, Device::kCommandsEntryName));
    if (!entry) {
        std::fputs("zenvarin-device: ", stderr);
        putPrintable(path, stderr);
        std::fprintf(stderr, " has no %s\n", Device::kCommandsEntryName);
        return kExitFailed;
    }
    return entry(root, count, args);
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments other than --root, gathered at the front of argv.
    const char* root = nullptr;
    int count = 0;
    char** args = argv + 1;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--root") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zenvarin-device: --root needs a folder\n");
                return kExitUsage;
            }
            root = argv[++i];
        } else if (std::strncmp(arg, "--root=", 7) == 0) {
            root = arg + 7;
        } else {
            args[count++] = argv[i];
        }
    }
    if (count == 0) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const char* command = args[0];
    if (std::strcmp(command, "help") == 0 || std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!isCommandWord(command)) {
        std::fputs("zenvarin-device: unknown command '", stderr);
        putPrintable(command, stderr);
        std::fprintf(stderr, "'\n\n%s", kUsage);
        return kExitUsage;
    }
    return runCommand(root, count, args);
}

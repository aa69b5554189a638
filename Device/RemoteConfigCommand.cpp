// `remote-config set KEY -int|-string VALUE` and `remote-config delete KEY`: write the
// settings app's remote configuration container (QVRemoteConfigContainer.h) key by
// key, as its configuration server would (Platform/Services/RemoteConfigStore.h).

#include <charconv>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <string>

#include "Device/DeviceCommands.h"
#include "Device/DriverEntry.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Services/RemoteConfigStore.h"
#include "ProductCommon/QVRemoteConfigContainer.h"

namespace Device {
namespace {

// Printed to stderr by usage() when the command form or the type flag is not recognised.
constexpr const char* kUsage =
    "usage: zenvarin-device remote-config set KEY -int|-string VALUE\n"
    "       zenvarin-device remote-config delete KEY\n";
constexpr const char* kTypeInt = "-int";
constexpr const char* kTypeString = "-string";

int usage() {
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// Accepts only a whole base-10 number that fits in int64. from_chars must consume every byte, so
// "12x", " 5", "+5" and "" give nullopt. "-7" gives -7, and a number too large for int64 fails
// with result_out_of_range.
std::optional<std::int64_t> parseInteger(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int runRemoteConfig(const Args& args) {
    // Both set and delete act on the one container named by QVRemoteConfig::kContainerId.
    const std::string container = QVRemoteConfig::kContainerId;
    // set needs exactly four words. Any other count falls through to the delete check and then to
    // usage.
    if (args.size() == 4 && args[0] == "set") {
        const std::string& key = args[1];
        bool written = false;
        if (args[2] == kTypeInt) {
            auto value = parseInteger(args[3]);
            // A value that does not parse is reported, with the text escaped by printableText, and
            // nothing is written.
            if (!value) {
                std::fprintf(stderr, "zenvarin-device: remote-config: '%s' is not an integer\n",
                             Foundation::printableText(args[3]).c_str());
                return kExitUsage;
            }
            written = Services::RemoteConfigStore::setInteger(container, key, *value);
        } else if (args[2] == kTypeString) {
            written = Services::RemoteConfigStore::setString(container, key, args[3]);
        } else {
            // A type flag other than -int or -string is a usage error.
            return usage();
        }
        // A false from the store gives kExitFailed, which is distinct from kExitUsage for a
        // malformed command line.
        if (!written) {
            std::fprintf(stderr, "zenvarin-device: remote-config: cannot write %s\n", Foundation::printableText(key).c_str());
            return kExitFailed;
        }
        return kExitOK;
    }
    // delete takes exactly one KEY after the word; a false from removeKey also exits with
    // kExitFailed.
    if (args.size() == 2 && args[0] == "delete") {
        if (!Services::RemoteConfigStore::removeKey(container, args[1])) {
            std::fprintf(stderr, "zenvarin-device: remote-config: cannot delete %s\n",
                         Foundation::printableText(args[1]).c_str());
            return kExitFailed;
        }
        return kExitOK;
    }
    return usage();
}

}  // namespace Device

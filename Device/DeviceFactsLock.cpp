#include "Device/DeviceFactsLock.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PrintableText.h"

namespace Device {
namespace {

// Beside the facts file; never deleted, so that every process locks the same file.
constexpr const char* kLockSuffix = ".lock";

// Why the thing in the lock file's place cannot serve, when it is no regular file.
std::optional<std::string> notRegular(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
    return std::string("it is ") + Foundation::Files::kindOfFile(st.st_mode) + ", not a regular file";
}

}  // namespace

DeviceFactsLock::DeviceFactsLock() {
    const std::string facts = Foundation::Paths::deviceFactsPath();
    const std::string folder = Foundation::Files::deletingLastPathComponent(facts);
    if (!Foundation::Files::isDirectory(folder) && !Foundation::Files::createDirectories(folder)) {
        outcome_ = Outcome::failure("cannot create the folder " + Foundation::printableText(folder));
        return;
    }
    const std::string path = facts + kLockSuffix;
    lock_.emplace(path, LOCK_EX);
    if (lock_->locked()) return;
    // The lock file is never opened through a link, and only a regular file serves.
    const auto why = notRegular(path);
    outcome_ = Outcome::failure("cannot lock " + Foundation::printableText(path) + ": " +
                                (why ? *why : Foundation::Files::reasonText(lock_->error())));
}

}  // namespace Device

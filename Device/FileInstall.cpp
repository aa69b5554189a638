#include "Device/FileInstall.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Platform/Foundation/ScopedFD.h"

namespace fs = std::filesystem;

namespace Device {
namespace {

constexpr const char* kTemporaryInfix = ".tmp-";
constexpr int kTemporaryNameAttempts = 16;
constexpr std::size_t kRandomBytes = 6;
constexpr std::size_t kCopyChunk = 64 * 1024;

std::string randomSuffix() {
    unsigned char bytes[kRandomBytes] = {};
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    std::string text;
    char hex[3];
    for (unsigned char byte : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the rest of `from` into `to`; errno tells why when false.
bool copyContents(int from, int to) {
    std::vector<char> chunk(kCopyChunk);
    for (;;) {
        const ssize_t n = ::read(from, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!writeAll(to, chunk.data(), static_cast<std::size_t>(n))) return false;
    }
}

// A new file in `folder` named after `name`, created by this call and by no one
// else: O_EXCL refuses any name that exists, a link included, and O_NOFOLLOW says so
// once more. Another name is tried when one is taken.
Foundation::ScopedFD createTemporary(int folder, const std::string& name, std::string* temporaryName) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        *temporaryName = name + kTemporaryInfix + randomSuffix();
        const int fd = ::openat(folder, temporaryName->c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return Foundation::ScopedFD(fd);
        if (errno != EEXIST && errno != ELOOP) break;
    }
    return Foundation::ScopedFD();
}

}  // namespace

Outcome installFile(const std::string& from, const std::string& to, mode_t mode) {
    auto failure = [&](const std::string& why) {
        return Outcome::failure("cannot install " + from + " as " + to + ": " + why);
    };
    const fs::path destination(to);
    const std::string name = destination.filename().string();
    const std::string folderPath = destination.has_parent_path() ? destination.parent_path().string() : ".";
    if (name.empty()) return failure("no file name");

    Foundation::ScopedFD source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) return failure(std::strerror(errno));
    struct stat sourceState {};
    if (::fstat(source.get(), &sourceState) != 0) return failure(std::strerror(errno));
    if (!S_ISREG(sourceState.st_mode)) return failure(from + " is not a regular file");

    Foundation::ScopedFD folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return failure(folderPath + ": " + std::strerror(errno));

    std::string temporaryName;
    Foundation::ScopedFD temporary = createTemporary(folder.get(), name, &temporaryName);
    if (!temporary) return failure("no temporary file in " + folderPath + ": " + std::strerror(errno));

    auto abandon = [&](const std::string& why) {
        temporary.reset();
        ::unlinkat(folder.get(), temporaryName.c_str(), 0);
        return failure(why);
    };
    if (!copyContents(source.get(), temporary.get())) return abandon(std::strerror(errno));
    if (::fchmod(temporary.get(), mode) != 0) return abandon(std::strerror(errno));
    if (::close(temporary.release()) != 0) return abandon(std::strerror(errno));
    if (::renameat(folder.get(), temporaryName.c_str(), folder.get(), name.c_str()) != 0) {
        return abandon(std::strerror(errno));
    }
    return Outcome::success();
}

}  // namespace Device

/*
 * Installs one file by copying it into a freshly created temporary file in the destination's
 * folder and renaming that over the destination. installFile opens the source and the folder once,
 * then does every later step relative to the folder's descriptor. alreadyInstalled compares an
 * existing destination byte for byte and rewinds the source, so the copy that may follow starts at
 * its first byte. createTemporary draws random names from randomSuffix and retries on a collision;
 * writeAll, readFully and copyContents loop over short reads and writes and retry on EINTR.
 */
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

#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/ScopedFD.h"

namespace fs = std::filesystem;

namespace Device {
namespace {

constexpr const char* kTemporaryInfix = ".tmp-";
// After this many taken names the attempt fails, with the last errno left for the message.
constexpr int kTemporaryNameAttempts = 16;
// Six bytes give twelve hex digits in the temporary name.
constexpr std::size_t kRandomBytes = 6;
constexpr std::size_t kCopyChunk = 64 * 1024;

// Bytes that getrandom does not fill stay zero, so the suffix always has twelve hex digits.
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
        // hex holds two digits and the terminator; %02x pads, so the byte 0x0a gives "0a".
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns zero counts as a failure, so the loop cannot spin on it.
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
        // Reading zero bytes means the end of the source: the copy is complete.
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
        // EEXIST (a name taken) and ELOOP (a link at the name) lead to a fresh name; any other
        // error stops the attempts, leaving errno for the caller's message.
        if (errno != EEXIST && errno != ELOOP) break;
    }
    return Foundation::ScopedFD();
}

// Reads up to `size` bytes (fewer only at the end of the file); -1 on an error.
ssize_t readFully(int fd, char* data, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n = ::read(fd, data + filled, size - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // A short count means the end of the file, which lets alreadyInstalled compare the two
        // files chunk by chunk.
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(filled);
}

// Whether `name` in `folder` already is a copy of `source` (a regular file, not a
// link, of this user, with `mode`, holding the same bytes). Leaves `source` at its
// start.
bool alreadyInstalled(int folder, const std::string& name, int source, const struct stat& sourceState, mode_t mode) {
    struct stat state {};
    // The cheap checks come first: the type without following a link, the size, the permission
    // bits and the owner; only when all match are the bytes compared.
    if (::fstatat(folder, name.c_str(), &state, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(state.st_mode) ||
        state.st_size != sourceState.st_size || (state.st_mode & 07777) != (mode & 07777) ||
        state.st_uid != ::geteuid()) {
        return false;
    }
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the file's place since the
    // fstatat.
    Foundation::ScopedFD installed(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!installed) return false;
    std::vector<char> ours(kCopyChunk), theirs(kCopyChunk);
    bool same = true;
    for (;;) {
        const ssize_t a = readFully(source, ours.data(), ours.size());
        const ssize_t b = readFully(installed.get(), theirs.data(), theirs.size());
        // Both sides read full chunks until their end, so equal files give equal counts each
        // round; a different count, a read error or differing bytes ends the comparison.
        if (a < 0 || a != b || std::memcmp(ours.data(), theirs.data(), static_cast<std::size_t>(a)) != 0) {
            same = false;
            break;
        }
        // Both files ended in the same round with every byte equal.
        if (a == 0) break;
    }
    ::lseek(source, 0, SEEK_SET);
    // The source was rewound just above whatever the comparison found, so copyContents reads it
    // from its start.
    return same;
}

}  // namespace

// Every failure names both paths through failure(); once the temporary exists, abandon also closes
// and removes it, so no half-written temporary stays in the folder.
Outcome installFile(const std::string& from, const std::string& to, mode_t mode) {
    auto failure = [&](const std::string& why) {
        return Outcome::failure("cannot install " + Foundation::printableText(from) + " as " +
                                Foundation::printableText(to) + ": " + why);
    };
    const fs::path destination(to);
    const std::string name = destination.filename().string();
    // A bare name such as "lib.so" has no parent and goes into the current folder; a path ending
    // in a slash has an empty file name and is refused below.
    const std::string folderPath = destination.has_parent_path() ? destination.parent_path().string() : ".";
    if (name.empty()) return failure("no file name");

    // The source is opened without O_NOFOLLOW, so it may be a link; fstat then checks the file it
    // leads to.
    Foundation::ScopedFD source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) return failure(std::strerror(errno));
    struct stat sourceState {};
    if (::fstat(source.get(), &sourceState) != 0) return failure(std::strerror(errno));
    if (!S_ISREG(sourceState.st_mode)) return failure(Foundation::printableText(from) + " is not a regular file");

    // Opening the folder once makes every later lookup, creation and rename happen in this same
    // folder, even if its path is changed meanwhile.
    Foundation::ScopedFD folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return failure(Foundation::printableText(folderPath) + ": " + std::strerror(errno));
    // An identical copy stays: nothing to write (a full disk cannot fail it).
    if (alreadyInstalled(folder.get(), name, source.get(), sourceState, mode)) return Outcome::success();

    std::string temporaryName;
    Foundation::ScopedFD temporary = createTemporary(folder.get(), name, &temporaryName);
    if (!temporary) {
        return failure("no temporary file in " + Foundation::printableText(folderPath) + ": " + std::strerror(errno));
    }

    auto abandon = [&](const std::string& why) {
        temporary.reset();
        ::unlinkat(folder.get(), temporaryName.c_str(), 0);
        return failure(why);
    };
    if (!copyContents(source.get(), temporary.get())) return abandon(std::strerror(errno));
    // fchmod acts on the open descriptor, so the mode lands on this temporary and no other file,
    // and unlike the creation mode it is not filtered by the umask.
    if (::fchmod(temporary.get(), mode) != 0) return abandon(std::strerror(errno));
    // release hands the descriptor to close, so a failing close is reported and the ScopedFD does
    // not close it a second time.
    if (::close(temporary.release()) != 0) return abandon(std::strerror(errno));
    // Both names are in the same folder, so the rename never crosses file systems.
    if (::renameat(folder.get(), temporaryName.c_str(), folder.get(), name.c_str()) != 0) {
        return abandon(std::strerror(errno));
    }
    return Outcome::success();
}

}  // namespace Device

#include "Platform/Foundation/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/Foundation/UTF8.h"

namespace Foundation::Files {
namespace {

constexpr char kSeparator = '/';
constexpr const char* kTemporaryPrefix = ".";
constexpr const char* kTemporarySuffix = ".XXXXXX";
constexpr char kTemporarySeparator = '.';
// mkostemp's six letters or digits.
constexpr std::size_t kTemporaryRandomLength = 6;
// What of a name its temporary file's name has room for: ".<name>.XXXXXX" fits a name.
constexpr std::size_t kTemporaryNameRoom = kMaxNameBytes - 2 - kTemporaryRandomLength;
// A cleaner may take a temporary file between its creation and its writer's lock;
// the writer then starts again with a new one, a few times at most.
constexpr int kTemporaryAttempts = 8;
constexpr unsigned kLockFileMode = 0600;

constexpr const char* kLogOpenFailed = "Cannot open {}: {}";
constexpr const char* kLogReadFailed = "Cannot read {}: {}";
constexpr const char* kLogNotRegular = "Refusing to read {}: not a regular file";
constexpr const char* kLogTooLarge = "Refusing to read {}: larger than {} bytes";
constexpr const char* kLogNameTooLong = "Cannot write {}: its name is longer than {} bytes";
constexpr const char* kLogCreateTemporaryFailed = "Cannot create a temporary file for {}: {}";
constexpr const char* kLogWriteFailed = "Cannot write {}: {}";
constexpr const char* kLogRenameFailed = "Cannot move the new {} into place: {}";
constexpr const char* kLogCreateDirectoryFailed = "Cannot create the folder {}: {}";
constexpr const char* kLogNotADirectory = "Cannot create the folder {}: a file is in the way";
constexpr const char* kLogChmodFailed = "Cannot set the mode of {}: {}";
constexpr const char* kLogStaleRemoved = "Removed the temporary file {} left by an interrupted write";
constexpr const char* kLogLockNotRegular = "Refusing the lock file {}: not a regular file";
constexpr const char* kLogLockNotPrivate = "Cannot make the lock file {} private: {}";

constinit std::atomic<WriteFault> gWriteFault{nullptr};

std::string errorText(int error) { return std::strerror(error); }

bool isFilesystemRoot(const std::string& path) { return path.size() == 1 && path[0] == kSeparator; }

std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == kSeparator) path.pop_back();
    return path;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// What of `name` its temporary files carry: all of it, or as many whole characters as
// fit (a byte that is no UTF-8 counts as one). Two long names alike in their first
// bytes share a cut stem, so a temporary file under one is not known to be this file's:
// the clean-up of what interrupted writes left covers only names carried whole.
std::string temporaryStem(const std::string& name) {
    if (name.size() <= kTemporaryNameRoom) return name;
    std::size_t end = 0;
    while (end < name.size()) {
        const std::size_t length = std::max<std::size_t>(1, validUTF8CharacterLength(name, end));
        if (end + length > kTemporaryNameRoom) break;
        end += length;
    }
    return name.substr(0, end);
}

// Whether `entry` is a temporary file of ours for the file `name`: ".<name>.XXXXXX".
bool isTemporaryNameOf(const std::string& entry, const std::string& name) {
    const std::string prefix = kTemporaryPrefix + name + kTemporarySeparator;
    if (entry.size() != prefix.size() + kTemporaryRandomLength || entry.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Removes the temporary files of `name` that interrupted writes left in `folder`. A
// writer holds the lock of its temporary file while it lives: a file whose lock can be
// taken has no writer any more. Only regular files of this user, never through a link.
void removeStaleTemporaries(const std::string& folder, const std::string& name) {
    ScopedFD folderFd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) return;
    const int listFd = ::dup(folderFd.get());
    if (listFd < 0) return;
    DIR* listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(listing)) {
        if (isTemporaryNameOf(entry->d_name, name)) candidates.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    for (const std::string& candidate : candidates) {
        ScopedFD fd(::openat(folderFd.get(), candidate.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
            continue;
        }
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a live writer's
        // Still that file under that name (and not yet renamed into place).
        struct stat named {};
        if (::fstatat(folderFd.get(), candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
            continue;
        }
        if (::unlinkat(folderFd.get(), candidate.c_str(), 0) == 0) {
            ZLOG_INFO(kLogStaleRemoved, appendingPathComponent(folder, candidate));
        }
    }
}

// A new temporary file for `path`, locked by this writer; its name in `temporary`.
ScopedFD createLockedTemporary(const std::string& path, std::string& temporary) {
    const std::string pattern = appendingPathComponent(
        deletingLastPathComponent(path), kTemporaryPrefix + temporaryStem(lastPathComponent(path)) + kTemporarySuffix);
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ScopedFD fd(::mkostemp(buffer.data(), O_CLOEXEC));
        if (!fd) return fd;
        temporary.assign(buffer.data());
        int rc;
        while ((rc = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat st {};
        if (rc != 0 || ::fstat(fd.get(), &st) != 0) {
            const int error = errno;
            ::unlink(temporary.c_str());
            errno = error;
            return ScopedFD();
        }
        // A cleaner took it before the lock (and removed it): start again.
        if (st.st_nlink > 0) return fd;
    }
    errno = EAGAIN;
    return ScopedFD();
}

bool writeAtomicallyImpl(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces,
                         const WriteOptions& options) {
    auto fail = [&options](int error) {
        if (options.errorNumber) *options.errorNumber = error;
        return false;
    };
    if (options.errorNumber) *options.errorNumber = 0;
    const std::string name = lastPathComponent(path);
    if (name.size() > kMaxNameBytes) {
        ZLOG_ERROR(kLogNameTooLong, path, kMaxNameBytes);
        return fail(ENAMETOOLONG);
    }
    if (options.staleTemporaries == StaleTemporaries::Remove && temporaryStem(name) == name) {
        removeStaleTemporaries(deletingLastPathComponent(path), name);
    }
    std::string temporary;
    ScopedFD fd = createLockedTemporary(path, temporary);
    if (!fd) {
        const int error = errno;
        ZLOG_ERROR(kLogCreateTemporaryFailed, path, errorText(error));
        return fail(error);
    }
    const unsigned mode = options.mode;
    const Persistence persistence = options.persistence;
    FileIdentity* const written = options.written;
    bool ok = true;
    int savedErrno = 0;
    if (const WriteFault fault = gWriteFault.load(); fault) {
        if (const int injected = fault(path); injected != 0) {
            ok = false;
            savedErrno = injected;
        }
    }
    for (const auto& piece : pieces) {
        if (ok && !writeAll(fd.get(), piece.data(), piece.size())) ok = false;
    }
    if (ok && persistence == Persistence::Durable && ::fsync(fd.get()) != 0) ok = false;
    if (ok && ::fchmod(fd.get(), static_cast<mode_t>(mode & 07777)) != 0) ok = false;
    struct stat st {};
    if (ok && written && ::fstat(fd.get(), &st) != 0) ok = false;
    if (!ok && savedErrno == 0) savedErrno = errno;
    // The lock stays with a second descriptor until the file is renamed into place, so
    // that no cleaner takes it in between; the first is closed here, not by its owner,
    // so that a failing close fails the write.
    ScopedFD lockHolder(::dup(fd.get()));
    if (::close(fd.release()) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ZLOG_ERROR(kLogWriteFailed, path, errorText(savedErrno));
        ::unlink(temporary.c_str());
        return fail(savedErrno);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ZLOG_ERROR(kLogRenameFailed, path, errorText(error));
        ::unlink(temporary.c_str());
        return fail(error);
    }
    if (written) *written = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

// What a file of `mode` is, for a reason given to the user.
bool statPath(const std::string& path, struct stat& st) { return !path.empty() && ::stat(path.c_str(), &st) == 0; }

}  // namespace

ScopedFD openRegularFile(const std::string& path, int* errorNumber) {
    auto fail = [&](int error) {
        if (errorNumber) *errorNumber = error;
        return ScopedFD();
    };
    // Looked at before it is opened: opening a FIFO or a device can block or act.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // Non-blocking, in case another file took its place since.
    ScopedFD fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return fail(errno);
    if (::fstat(fd.get(), &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (errorNumber) *errorNumber = 0;
    return fd;
}

bool readExactly(int fd, std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // ended early
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<Data> readFile(const std::string& path, int* errorNumber, std::size_t maxBytes) {
    if (errorNumber) *errorNumber = 0;
    enum Step { Opening, Reading };
    auto fail = [&](int error, Step step) -> std::optional<Data> {
        if (errorNumber) *errorNumber = error;
        if (error == EINVAL || error == EISDIR) {
            ZLOG_ERROR(kLogNotRegular, path);
        } else if (error == EFBIG) {
            ZLOG_ERROR(kLogTooLarge, path, maxBytes);
        } else if (error != ENOENT && step == Opening) {
            ZLOG_ERROR(kLogOpenFailed, path, errorText(error));
        } else if (error != ENOENT) {
            ZLOG_ERROR(kLogReadFailed, path, errorText(error));
        }
        return std::nullopt;
    };
    int openError = 0;
    ScopedFD fd = openRegularFile(path, &openError);
    if (!fd) return fail(openError, Opening);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(errno, Reading);
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return fail(EFBIG, Opening);
    Data data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t chunk[65536];
    for (;;) {
        // One byte past the limit tells a file that grew over it.
        const std::size_t room = maxBytes - std::min(maxBytes, data.size()) + 1;
        ssize_t n = ::read(fd.get(), chunk, std::min(sizeof chunk, room));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno, Reading);
        }
        if (n == 0) break;
        data.insert(data.end(), chunk, chunk + n);
        if (data.size() > maxBytes) return fail(EFBIG, Reading);
    }
    return data;
}

bool writeAtomically(const std::string& path, const Data& bytes, const WriteOptions& options) {
    const std::span<const std::uint8_t> pieces[] = {bytes};
    return writeAtomicallyImpl(path, pieces, options);
}

bool writeAtomically(const std::string& path, const Data& bytes, unsigned mode, Persistence persistence,
                     FileIdentity* written) {
    return writeAtomically(path, bytes, {.mode = mode, .persistence = persistence, .written = written});
}

bool writeAtomically(const std::string& path, std::string_view bytes, unsigned mode, Persistence persistence) {
    const std::span<const std::uint8_t> pieces[] = {
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}};
    return writeAtomicallyImpl(path, pieces, {.mode = mode, .persistence = persistence});
}

bool writeAtomically(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces, unsigned mode,
                     Persistence persistence, FileIdentity* written) {
    return writeAtomicallyImpl(path, pieces, {.mode = mode, .persistence = persistence, .written = written});
}

std::optional<std::string> replaceableFile(const std::string& path, std::string* why) {
    auto refuse = [why](std::string reason) -> std::optional<std::string> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    struct stat own {};
    if (path.empty()) return refuse(errorText(ENOENT));
    if (::lstat(path.c_str(), &own) != 0) {
        // Nothing there: the write creates it (or fails for its folder, saying why).
        // Nothing that can be reached either: the write meets the same error.
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case EACCES:
        case ELOOP:
        case ENAMETOOLONG:
            return path;
        default:
            return refuse(reasonText(errno));
        }
    }
    if (S_ISREG(own.st_mode)) return path;
    if (!S_ISLNK(own.st_mode)) return refuse(std::string("it is ") + kindOfFile(own.st_mode) + ", not a regular file");
    // A link: what it finally leads to, which must be there and be a regular file. A
    // link that leads nowhere is refused too: writing through it would create a file
    // wherever it points.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        if (errno == ENOENT) return refuse("it is a symbolic link to nothing");
        return refuse(std::string("it is a symbolic link that cannot be followed: ") + reasonText(errno));
    }
    std::string target(resolved);
    std::free(resolved);
    struct stat led {};
    if (::stat(target.c_str(), &led) != 0) return refuse("it is a symbolic link to nothing");
    if (!S_ISREG(led.st_mode)) {
        return refuse(std::string("it is a symbolic link to ") + kindOfFile(led.st_mode) + ", not to a regular file");
    }
    return target;
}

const char* kindOfFile(unsigned mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

std::string reasonText(int error) {
    std::string text = errorText(error);
    // The C library's texts start with a capital, as a sentence does.
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1]))) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

void setWriteFaultForTesting(WriteFault fault) { gWriteFault.store(fault); }

FileLock::FileLock(const std::string& path, int operation) {
    ScopedFD fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, kLockFileMode));
    if (!fd) {
        error_ = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ZLOG_ERROR(kLogLockNotRegular, path);
        error_ = EINVAL;
        return;
    }
    if ((st.st_mode & 07777) != kLockFileMode && ::fchmod(fd.get(), kLockFileMode) != 0) {
        ZLOG_WARN(kLogLockNotPrivate, path, errorText(errno));
    }
    while (::flock(fd.get(), operation) != 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return;
    }
    fd_ = std::move(fd);
}

FileLock::~FileLock() {
    if (fd_) ::flock(fd_.get(), LOCK_UN);
}

bool exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return statPath(path, st) && S_ISREG(st.st_mode);
}

bool removeItem(const std::string& path, std::string* error) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return true;
    const int rc = S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
    if (rc != 0 && errno != ENOENT) {
        if (error) *error = errorText(errno);
        return false;
    }
    return true;
}

bool createDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    // Every missing parent first, with the usual mode.
    std::size_t position = 0;
    while ((position = path.find(kSeparator, position + 1)) != std::string::npos) {
        const std::string parent = path.substr(0, position);
        if (parent.empty() || parent.back() == kSeparator) continue;
        if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) {
            ZLOG_ERROR(kLogCreateDirectoryFailed, parent, errorText(errno));
            return false;
        }
    }
    const std::string last = withoutTrailingSeparators(path);
    if (::mkdir(last.c_str(), static_cast<mode_t>(mode & 07777)) != 0 && errno != EEXIST) {
        ZLOG_ERROR(kLogCreateDirectoryFailed, last, errorText(errno));
        return false;
    }
    struct stat st {};
    if (::stat(last.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        ZLOG_ERROR(kLogNotADirectory, last);
        return false;
    }
    // mkdir applies the umask; the folder must end up with exactly `mode`. A link in
    // the folder's place is not followed for that: what it leads to is not ours to change.
    struct stat own {};
    if (::lstat(last.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
        ZLOG_WARN("The folder {} is a link; the mode of what it leads to is left as it is", last);
        return true;
    }
    ScopedFD folder(::open(last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        ZLOG_ERROR(kLogChmodFailed, last, errorText(errno));
        return false;
    }
    if ((st.st_mode & 07777) != (mode & 07777) && ::fchmod(folder.get(), static_cast<mode_t>(mode & 07777)) != 0) {
        ZLOG_ERROR(kLogChmodFailed, last, errorText(errno));
        return false;
    }
    return true;
}

std::string lastPathComponent(const std::string& path) {
    const std::string trimmed = withoutTrailingSeparators(path);
    if (isFilesystemRoot(trimmed)) return trimmed;
    const auto slash = trimmed.rfind(kSeparator);
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string deletingLastPathComponent(const std::string& path) {
    const std::string trimmed = withoutTrailingSeparators(path);
    if (isFilesystemRoot(trimmed)) return trimmed;
    const auto slash = trimmed.rfind(kSeparator);
    if (slash == std::string::npos) return {};
    if (slash == 0) return std::string(1, kSeparator);
    return withoutTrailingSeparators(trimmed.substr(0, slash));
}

std::string appendingPathComponent(const std::string& path, const std::string& component) {
    std::size_t start = 0;
    while (start < component.size() && component[start] == kSeparator) ++start;
    const std::string tail = component.substr(start);
    if (path.empty()) return tail;
    const std::string head = withoutTrailingSeparators(path);
    if (tail.empty()) return head;
    return isFilesystemRoot(head) ? head + tail : head + kSeparator + tail;
}

}  // namespace Foundation::Files

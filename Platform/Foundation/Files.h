#pragma once
// Plain file helpers. Paths are real paths (already resolved under the device root).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Platform/Foundation/ScopedFD.h"
#include "Platform/Foundation/Value.h"

namespace Foundation::Files {

// What readFile takes at most unless told otherwise: generous for any picture.
inline constexpr std::size_t kDefaultMaxReadBytes = std::size_t{64} << 20;

// The contents of a regular file (or of a link to one), at most `maxBytes` long.
// nullopt when the file cannot be read; `errorNumber` (when given) receives the errno:
// ENOENT for a missing file, EISDIR for a folder, EINVAL for anything else that is not
// a regular file (a FIFO, a device, a socket: refused unread), EFBIG for a file over
// `maxBytes`. A missing file is not logged; other failures are.
std::optional<Data> readFile(const std::string& path, int* errorNumber = nullptr,
                             std::size_t maxBytes = kDefaultMaxReadBytes);
// Opens a regular file for reading, as readFile does: a FIFO, device or folder is
// refused (EINVAL, EISDIR) before anything opens it. Invalid on failure, with the
// errno value in *errorNumber; nothing is logged.
ScopedFD openRegularFile(const std::string& path, int* errorNumber = nullptr);
// Reads `size` bytes exactly; false (errno set, EIO if the file ended first) otherwise.
bool readExactly(int fd, std::uint8_t* bytes, std::size_t size);
// Writes to a temporary file in the same folder, fsyncs it, then renames it over `path`.
// The user's files are private: mode 0600 unless told otherwise. False (logged) when
// anything fails (a full disk, say): the file at `path` is then the one it was. A name
// longer than kMaxNameBytes fails at once (ENAMETOOLONG), before anything is made.
//
// The temporary file is ".<name>.XXXXXX" (six letters or digits) beside `path`, and its
// writer holds an advisory lock (flock) on it until it is renamed into place or removed.
// When that would pass kMaxNameBytes, <name> is cut short (after a whole UTF-8
// character) to fit. A writer killed midway leaves it behind; the next write of `path`
// removes every such file whose lock nobody holds (a live writer's is left alone), and
// nothing else, unless told to keep them (`StaleTemporaries::Keep`). A name cut short
// could be another long name's too, so those are kept as well.
//
// `Persistence::Scratch` leaves out the fsync, for files that are made again when lost
// (a picture one process hands to another): a reader still sees the old file or the
// new one whole, but a crash of the machine may leave neither.
//
// `written` (when given) receives the identity of the file written, taken from the file
// itself before it is renamed into place: another process can tell that very file from
// whatever takes its place later.
enum class Persistence { Durable, Scratch };
// Whether a write first removes what interrupted writes of the same file left. The
// device's own files, in its own folders, have no other files of that shape beside
// them; a file the user names lies among the user's files, where ".<name>.backup" is
// the user's own: writing it keeps them, and removes nothing the write did not make.
enum class StaleTemporaries { Remove, Keep };
// The longest file name (one path component, in bytes) a write makes.
inline constexpr std::size_t kMaxNameBytes = 255;
// Which file a file is: its device and inode numbers.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
struct WriteOptions {
    unsigned mode = 0600;
    Persistence persistence = Persistence::Durable;
    StaleTemporaries staleTemporaries = StaleTemporaries::Remove;
    FileIdentity* written = nullptr;
    // Receives the errno value of a write that fails (0 when it succeeds): ENOENT for
    // a missing folder, EACCES for one that may not be written, ENAMETOOLONG, ENOSPC...
    int* errorNumber = nullptr;
};
bool writeAtomically(const std::string& path, const Data& bytes, const WriteOptions& options);
bool writeAtomically(const std::string& path, const Data& bytes, unsigned mode = 0600,
                     Persistence persistence = Persistence::Durable, FileIdentity* written = nullptr);
bool writeAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0600,
                     Persistence persistence = Persistence::Durable);
// The pieces one after the other, as one file.
bool writeAtomically(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces,
                     unsigned mode = 0600, Persistence persistence = Persistence::Durable,
                     FileIdentity* written = nullptr);

// The file that an atomic write meant for `path` may replace, so that nothing but a
// regular file is ever replaced: `path` itself when nothing is there or a regular file
// is; when `path` is a symbolic link to a regular file, that file (the path with every
// link resolved), so the write goes through the link and the link stays. Anything else
// is refused, looked at and never opened (a FIFO or device is not even opened to be
// checked): nothing is returned and `why` receives the reason ("it is a FIFO, not a
// regular file", "it is a symbolic link to nothing"). Nothing is logged.
// When `path` itself cannot be reached (its folder is missing or may not be searched,
// its name is too long), nothing can be there to replace: `path` is returned, and the
// write fails for the same reason and says it.
std::optional<std::string> replaceableFile(const std::string& path, std::string* why);

// What a file of `mode` (st_mode) is, in words: "a folder", "a symbolic link", "a FIFO",
// "a device", "a socket", "a regular file" ("no regular file" for any other kind).
const char* kindOfFile(unsigned mode);

// The system's words for an errno value, as the tail of a reason ("permission denied",
// "too many levels of symbolic links").
std::string reasonText(int error);

// Tests: a fault in the way of every atomic write. Given the destination, it answers 0
// to let the write go on, or an errno value (ENOSPC, say) that the write of the
// temporary file then fails with. nullptr takes it away.
using WriteFault = int (*)(const std::string& path);
void setWriteFaultForTesting(WriteFault fault);

// An advisory lock (flock) on the lock file `path`, held until destroyed. The lock file
// is created 0600 when missing, never opened through a link, and only a regular file
// serves (a FIFO or device in its place is refused unopened for blocking); one found
// with another mode is made 0600. Lock files are never deleted, so that every process
// locks the same one.
class FileLock {
public:
    // `operation`: LOCK_SH or LOCK_EX (waits while another holds it).
    FileLock(const std::string& path, int operation);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return fd_.valid(); }
    // Why it is not locked (an errno value; EINVAL for a lock file that is no regular file).
    int error() const { return error_; }

private:
    ScopedFD fd_;
    int error_ = 0;
};
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);
// Removes a file (or an empty folder); true when it is gone afterwards.
bool removeItem(const std::string& path, std::string* error = nullptr);
// Creates the folder and its parents; the last one gets `mode` (and is chmod-ed to it).
bool createDirectories(const std::string& path, unsigned mode = 0755);
std::string lastPathComponent(const std::string& path);
std::string deletingLastPathComponent(const std::string& path);
std::string appendingPathComponent(const std::string& path, const std::string& component);

}  // namespace Foundation::Files

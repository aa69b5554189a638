/*
 * Binds a Unix socket to a file, removing only a stale socket that refuses connections before
 * binding once more. After binding it records the file's device and inode, so that close() unlinks
 * the path only while it is still this socket and not a file another server put there.
 */
#include "Platform/Foundation/UnixSocketBinder.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UnixSocketAddress.h"

namespace Foundation {
namespace {

constexpr mode_t kSocketFileMode = 0600;

std::string errnoText(int error) { return std::strerror(error); }

enum class Occupant { None, LiveServer, DeadSocket, NotASocket, Unknown };

// What holds `path` when a bind found the address in use.
Occupant occupantOf(const std::string& path, const UnixSocketAddress& address, int type) {
    struct stat st {};
    // A missing file means the name was freed between the failed bind and this check; any other
    // lstat error leaves the occupant unknown.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Occupant::None : Occupant::Unknown;
    if (!S_ISSOCK(st.st_mode)) return Occupant::NotASocket;
    // The probe is non-blocking, so connect answers at once instead of waiting on a listener.
    ScopedFD probe(::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe) return Occupant::Unknown;
    if (::connect(probe.get(), address.get(), address.length()) == 0) return Occupant::LiveServer;
    // A listening socket with a full backlog answers EAGAIN: alive too.
    if (errno == EAGAIN || errno == EINPROGRESS) return Occupant::LiveServer;
    // ECONNREFUSED means a socket file with no listener behind it; any other error leaves the file
    // alone.
    return errno == ECONNREFUSED ? Occupant::DeadSocket : Occupant::Unknown;
}

}  // namespace

std::optional<BoundUnixSocket> BoundUnixSocket::bind(const std::string& folder, const std::string& fileName,
                                                     int type, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<BoundUnixSocket> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    const std::string path = folder + "/" + fileName;
    UnixSocketAddress address;
    std::string addressError;
    if (!address.set(folder, fileName, &addressError)) return fail(addressError);
    ScopedFD fd(::socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return fail("socket: " + errnoText(errno));

    if (::bind(fd.get(), address.get(), address.length()) != 0) {
        // errno is saved because occupantOf makes calls of its own that overwrite it.
        int e = errno;
        if (e != EADDRINUSE) return fail("bind " + path + ": " + errnoText(e));
        switch (occupantOf(path, address, type)) {
            case Occupant::LiveServer:
                return fail("another server is serving " + path);
            case Occupant::NotASocket:
                return fail(path + " exists and is no socket");
            case Occupant::Unknown:
                return fail("bind " + path + ": " + errnoText(e));
            case Occupant::DeadSocket:
                ZLOG_WARN("Removing stale socket {}", path);
                ::unlink(path.c_str());
                break;
            case Occupant::None:
                break;
        }
        if (::bind(fd.get(), address.get(), address.length()) != 0) {
            return fail("bind " + path + ": " + errnoText(errno) + " (after removing a stale socket)");
        }
    }
    // A failing chmod only logs a warning; the bound socket is still returned.
    if (::chmod(path.c_str(), kSocketFileMode) != 0) {
        ZLOG_WARN("Cannot set the mode of socket {}: {}", path, errnoText(errno));
    }
    struct stat st {};
    // This device and inode are what fileIsOurs compares the path against later.
    if (::lstat(path.c_str(), &st) != 0) return fail(path + " vanished after bind");

    BoundUnixSocket bound;
    bound.fd_ = std::move(fd);
    bound.path_ = path;
    bound.device_ = st.st_dev;
    bound.inode_ = st.st_ino;
    return bound;
}

// The moved-from object is left with an empty path and no descriptor, so its destructor returns
// early and never unlinks the file it handed over.
BoundUnixSocket::BoundUnixSocket(BoundUnixSocket&& other) noexcept
    : fd_(std::move(other.fd_)),
      path_(std::exchange(other.path_, std::string())),
      device_(other.device_),
      inode_(other.inode_) {}

BoundUnixSocket& BoundUnixSocket::operator=(BoundUnixSocket&& other) noexcept {
    if (this != &other) {
        // The socket held until now is closed, and its file removed if still ours, before the
        // other's is taken over.
        close();
        fd_ = std::move(other.fd_);
        path_ = std::exchange(other.path_, std::string());
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

BoundUnixSocket::~BoundUnixSocket() { close(); }

bool BoundUnixSocket::fileIsOurs() const {
    if (path_.empty()) return false;
    struct stat st {};
    return ::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == device_ && st.st_ino == inode_;
}

void BoundUnixSocket::close() {
    // No descriptor and an empty path mean the object is already closed or moved from.
    if (!fd_ && path_.empty()) return;
    fd_.reset();
    // The unlink is skipped when the path now holds another server's socket or anything else.
    if (fileIsOurs()) ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace Foundation

#pragma once
// The one binder of Unix sockets for every server of the device (the messaging
// centre, the home-screen services): a socket file in a folder, stale-socket check
// included. The bound socket owns its descriptor and, while it is still the file at
// its path, the socket file: closing it removes the file.

#include <sys/types.h>

#include <optional>
#include <string>

#include "Platform/Foundation/ScopedFD.h"

namespace Foundation {

class BoundUnixSocket {
public:
    // Binds a new non-blocking, close-on-exec socket of `type` (SOCK_DGRAM,
    // SOCK_SEQPACKET, ...) to `fileName` in `folder` (through the folder's descriptor
    // when the path is too long for a socket address) and sets the socket file to mode
    // 0600. A socket file left by a dead server (connecting to it is refused) is
    // removed, with a log line, and bound again. A live server, or a file in the way
    // that is no socket, makes it fail, as any other error does: nullopt, with the
    // reason in `error`.
    static std::optional<BoundUnixSocket> bind(const std::string& folder, const std::string& fileName, int type,
                                               std::string* error);

    BoundUnixSocket(BoundUnixSocket&& other) noexcept;
    BoundUnixSocket& operator=(BoundUnixSocket&& other) noexcept;
    BoundUnixSocket(const BoundUnixSocket&) = delete;
    BoundUnixSocket& operator=(const BoundUnixSocket&) = delete;
    ~BoundUnixSocket();

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    // Whether the file at path() is still the socket bound here (not removed, not
    // replaced by another server's).
    bool fileIsOurs() const;
    // Closes the socket and removes its file if it is still ours.
    void close();

private:
    BoundUnixSocket() = default;

    ScopedFD fd_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace Foundation

#pragma once
// A Unix socket address for a file in a folder. A socket path is limited to 107
// bytes and device roots can be deep: when the plain path does not fit, the address
// goes through an O_PATH descriptor of the folder ("/proc/self/fd/<fd>/<file>"),
// which this object keeps open for as long as it lives.

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

#include "Platform/Foundation/ScopedFD.h"

namespace Foundation {

class UnixSocketAddress {
public:
    UnixSocketAddress() = default;
    UnixSocketAddress(const UnixSocketAddress&) = delete;
    UnixSocketAddress& operator=(const UnixSocketAddress&) = delete;

    // False, with the reason in `error`, when the folder cannot be opened or the file
    // name alone is too long.
    bool set(const std::string& folder, const std::string& fileName, std::string* error);
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t length() const { return length_; }

private:
    sockaddr_un address_{};
    socklen_t length_ = 0;
    ScopedFD folder_;
};

}  // namespace Foundation

/*
 * Fills a sockaddr_un for a file in a folder, using the plain path when it fits and a
 * /proc/self/fd path through an O_PATH descriptor of the folder otherwise.
 */
#include "Platform/Foundation/UnixSocketAddress.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace Foundation {
namespace {

constexpr char kProcSelfFdPrefix[] = "/proc/self/fd/";
// One byte of sun_path stays free for the terminating NUL, which the zeroed address supplies.
constexpr std::size_t kMaxSocketPathLength = sizeof(sockaddr_un::sun_path) - 1;

}  // namespace

bool UnixSocketAddress::set(const std::string& folder, const std::string& fileName, std::string* error) {
    // Each call starts over: a failed call leaves length 0 and drops any folder descriptor an
    // earlier call kept.
    std::memset(&address_, 0, sizeof(address_));
    address_.sun_family = AF_UNIX;
    length_ = 0;
    folder_.reset();
    std::string path = folder + "/" + fileName;
    if (path.size() > kMaxSocketPathLength) {
        folder_.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder_) {
            if (error) *error = "cannot open folder " + folder + ": " + std::strerror(errno);
            return false;
        }
        path = kProcSelfFdPrefix + std::to_string(folder_.get()) + "/" + fileName;
        if (path.size() > kMaxSocketPathLength) {
            if (error) *error = "socket file name " + fileName + " is too long";
            return false;
        }
    }
    std::memcpy(address_.sun_path, path.data(), path.size());
    length_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

}  // namespace Foundation

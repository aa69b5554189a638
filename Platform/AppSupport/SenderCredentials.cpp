/*
 * Reads from a Unix socket together with what the kernel reports about the writer.
 * receiveWithCredentials makes one recvmsg with room for a credentials record and up to 16 passed
 * descriptors. It then walks the control records it got: it copies the credentials out, and it
 * counts and closes every passed descriptor at once.
 */
#include "Platform/AppSupport/SenderCredentials.h"

#include <cerrno>
#include <cstring>

#include "Platform/Foundation/ScopedFD.h"

namespace AppSupport {
namespace {

// Descriptors a message may carry that are made room for (and closed).
constexpr std::size_t kMaxPassedDescriptors = 16;

}  // namespace

bool passSenderCredentials(int socket) {
    int on = 1;
    return ::setsockopt(socket, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0;
}

ReceivedBytes receiveWithCredentials(int socket, void* buffer, std::size_t size, int flags, sockaddr_un* from) {
    iovec io{};
    io.iov_base = buffer;
    io.iov_len = size;
    union {
        cmsghdr header;
        // The union gives the byte buffer cmsghdr alignment. If more descriptors arrive than it
        // holds, MSG_CTRUNC is left in flags, where the caller sees it.
        char bytes[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * kMaxPassedDescriptors)];
    } control;
    std::memset(&control, 0, sizeof control);
    msghdr message{};
    if (from) {
        message.msg_name = from;
        message.msg_namelen = sizeof *from;
    }
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control.bytes;
    message.msg_controllen = sizeof control.bytes;

    ReceivedBytes got;
    do {
        // MSG_CMSG_CLOEXEC marks the passed descriptors close-on-exec for the short time before
        // they are closed below.
        got.count = ::recvmsg(socket, &message, flags | MSG_CMSG_CLOEXEC);
    } while (got.count < 0 && errno == EINTR);
    if (got.count < 0) return got;
    got.flags = message.msg_flags;
    got.fromLength = from ? message.msg_namelen : 0;
    if (message.msg_controllen < sizeof(cmsghdr)) return got;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        const std::size_t room =
            message.msg_controllen - static_cast<std::size_t>(reinterpret_cast<char*>(c) - control.bytes);
        // A record shorter than a bare header, or one that runs past the bytes received, ends the
        // walk, so no read goes beyond the buffer.
        if (c->cmsg_len < CMSG_LEN(0) || c->cmsg_len > room) break;
        if (c->cmsg_level != SOL_SOCKET) continue;
        const std::size_t dataLength = c->cmsg_len - CMSG_LEN(0);
        if (c->cmsg_type == SCM_CREDENTIALS && dataLength >= sizeof(ucred)) {
            ucred credentials{};
            // The bytes are copied out because CMSG_DATA need not be aligned for ucred.
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            got.sender = credentials;
        } else if (c->cmsg_type == SCM_RIGHTS) {
            for (std::size_t i = 0; i < dataLength / sizeof(int); ++i) {
                int passed = -1;
                std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                Foundation::ScopedFD closed(passed);
                ++got.passedDescriptors;
            }
        }
    }
    return got;
}

}  // namespace AppSupport

#pragma once
// Who wrote what arrives on a Unix socket, as the kernel tells it: the messaging
// centre's datagrams and the app channel's stream (UIKit/AppControlChannel.h).
//
// With SO_PASSCRED on the receiving socket (passSenderCredentials) every read gets
// the writer's pid, user and group (SCM_CREDENTIALS); on a stream the kernel then
// never hands out in one read bytes of two writers, so one read's bytes are all of
// the process named. A writer cannot give another process's pid, except one with
// CAP_SYS_ADMIN (root): root can fake them.
//
//   AppSupport::passSenderCredentials(fd);          // before anything can arrive
//   auto got = AppSupport::receiveWithCredentials(fd, buffer, size, MSG_DONTWAIT);
//   if (got.count > 0 && got.sender && got.sender->pid == expected) ...
//
// Bytes written while neither end had SO_PASSCRED carry no writer: they arrive with
// pid 0.

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <optional>

namespace AppSupport {

// Sets SO_PASSCRED on `socket`; false (errno set) when it cannot.
bool passSenderCredentials(int socket);

struct ReceivedBytes {
    ssize_t count = -1;                 // recvmsg's result: -1 with errno set
    int flags = 0;                      // msg_flags: MSG_TRUNC, MSG_CTRUNC
    std::optional<ucred> sender;        // as the kernel gave them
    std::size_t passedDescriptors = 0;  // descriptors that came along (SCM_RIGHTS), closed at once
    socklen_t fromLength = 0;           // of `from`, when asked for
};

// One recvmsg on `socket` into `buffer` with `flags` (MSG_CMSG_CLOEXEC is added),
// retried on EINTR. `from`, when given, receives the sender's address.
ReceivedBytes receiveWithCredentials(int socket, void* buffer, std::size_t size, int flags,
                                     sockaddr_un* from = nullptr);

}  // namespace AppSupport

#pragma once
// Who sent a message: the check the messaging centre's server runs on each datagram
// as it arrives. Internal to AppSupport.
//
// The kernel gives the sender's pid and user with the datagram (SCM_CREDENTIALS);
// the sender puts its exec token (MessageWire.h) in the datagram. A sender is trusted
// when, read in this order through one open /proc/<pid> folder:
//   1. its executable ("exe", compared by device and inode) is one of the trusted
//      executables, and not deleted or replaced since it started;
//   2. the token of the image it runs now ("auxv") equals the one in the datagram;
//   3. it runs with address-space randomisation (when "personality" is readable).
// (2) read after (1) proves that the image that sent the datagram is the one whose
// executable was read: a process that execs another program after sending has a new
// token, whatever the timing, and cannot foretell it before the exec; nor can a
// process that took over a dead sender's pid. (3) keeps that token unforeseeable.
//
// The trusted executables are opened once (O_PATH, so that their inode numbers stay
// theirs) when set; only when a sender's executable matches none are their paths
// resolved again, in case one was reinstalled.

#include <sys/types.h>

#include <string>
#include <vector>

#include "Platform/AppSupport/MessageWire.h"
#include "Platform/Foundation/ScopedFD.h"

namespace AppSupport {

class SenderCheck {
public:
    void setTrustedExecutables(std::vector<std::string> paths);
    const std::vector<std::string>& trustedExecutables() const { return paths_; }

    // Empty when `pid`, running now the image that made `token`, is a trusted sender;
    // otherwise why not.
    std::string refusal(pid_t pid, const wire::ExecToken& token);

private:
    struct Trusted {
        std::string path;
        Foundation::ScopedFD file;  // O_PATH
        dev_t device = 0;
        ino_t inode = 0;
    };
    bool matches(dev_t device, ino_t inode) const;
    // Opens again the trusted paths whose file changed; whether any did.
    bool refresh();

    std::vector<std::string> paths_;
    std::vector<Trusted> trusted_;
};

}  // namespace AppSupport

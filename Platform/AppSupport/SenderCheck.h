#pragma once
// Who sent a message: the check the messaging centre's server runs on each datagram
// as it arrives (and the settings app on the home screen at the other end of its
// control channel, UIApplicationHostChannel.h).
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
//
// A sender's next datagrams cost one read: its "stat" file stays open, and the
// layout it shows of the image that runs (where code and stack begin and end, placed
// anew by every exec) is compared with the one read between (1) and (2). While they
// agree and the token is the same, the datagram comes from the image verified; once
// the process execs, or ends (the file then reads nothing), it is checked in full
// again. At most kMaxKnownSenders are kept; setting the trusted executables forgets
// them.

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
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

    static constexpr std::size_t kMaxKnownSenders = 16;

private:
    using Layout = std::array<std::uint64_t, 3>;  // start of code, end of code, start of stack
    struct Known {
        wire::ExecToken token;
        Foundation::ScopedFD stat;  // the process's "stat"
        Layout layout;              // of the verified image
    };
    // The image layout that an open "stat" file shows now; nullopt when it cannot be read.
    static std::optional<Layout> layoutOf(int statFile);
    std::string verify(pid_t pid, const wire::ExecToken& token, Known* known);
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
    std::map<pid_t, Known> known_;
};

}  // namespace AppSupport

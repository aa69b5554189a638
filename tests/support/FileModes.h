#pragma once
// Root reads, writes and searches any file whatever its mode, and the tests run as root.
// These make the modes bind a test as they bind any other user, so that a case such as
// "a file the user may not read" runs as root too, rather than being skipped.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zvtest {

// While alive, the calling thread works without the capabilities that override file
// modes (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH): they leave its effective set and stay
// permitted, and come back when it goes. Capabilities are per thread, so only what this
// thread does is bound.
class FileModesBindThisThread {
public:
    FileModesBindThisThread() {
        if (::geteuid() != 0) return;
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            ADD_FAILURE() << "capget failed";
            return;
        }
        __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
        if (::syscall(SYS_capset, &header_, lowered) != 0) {
            ADD_FAILURE() << "capset failed";
            return;
        }
        lowered_ = true;
    }
    ~FileModesBindThisThread() {
        if (lowered_ && ::syscall(SYS_capset, &header_, saved_) != 0) ADD_FAILURE() << "capset (restore) failed";
    }
    FileModesBindThisThread(const FileModesBindThisThread&) = delete;
    FileModesBindThisThread& operator=(const FileModesBindThisThread&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3] = {};
    bool lowered_ = false;
};

// The words that run a program, and every program it starts, without those capabilities
// (they leave the bounding set, so no exec brings them back): put before its path.
inline std::vector<std::string> fileModesBindCommand() {
    if (::geteuid() != 0) return {};
    return {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"};
}

}  // namespace zvtest

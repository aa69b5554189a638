#pragma once
// The lock that every change of the device facts file holds from its read of the file
// to its write (`init` writing the defaults where no file is, `accounts` changing an
// account), so that no change that was reported done is written over.

#include <optional>
#include <string>

#include "Device/Outcome.h"
#include "Platform/Foundation/Files.h"

namespace Device {

class DeviceFactsLock {
public:
    // Creates the facts file's folder when missing and takes the lock on the file beside
    // the facts (DeviceFacts.plist.lock), waiting while another process holds it.
    DeviceFactsLock();

    // Held, or why not, naming the lock file: "cannot lock PATH: it is a folder, not a
    // regular file" (a symbolic link, a FIFO...), or the system's reason.
    const Outcome& outcome() const { return outcome_; }

private:
    std::optional<Foundation::Files::FileLock> lock_;
    Outcome outcome_ = Outcome::success();
};

}  // namespace Device

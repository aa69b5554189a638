#pragma once
// The outcome of a device command: success, or a failure with the reason a person
// reads ("the device is locked").

#include <string>
#include <utility>

namespace SpringBoard {

class SBResult {
public:
    static SBResult success() { return SBResult(true, {}); }
    static SBResult failure(std::string reason) { return SBResult(false, std::move(reason)); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // Empty on success.
    const std::string& error() const { return error_; }

private:
    SBResult(bool ok, std::string error) : ok_(ok), error_(std::move(error)) {}
    bool ok_;
    std::string error_;
};

}  // namespace SpringBoard

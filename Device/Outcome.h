#pragma once
// The outcome of one of the driver's steps: done, or failed with the reason a person
// reads ("cannot start ...: No such file or directory").

#include <string>
#include <utility>

namespace Device {

class Outcome {
public:
    static Outcome success() { return Outcome(true, {}); }
    static Outcome failure(std::string reason) { return Outcome(false, std::move(reason)); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // Empty on success.
    const std::string& error() const { return error_; }

private:
    Outcome(bool ok, std::string error) : ok_(ok), error_(std::move(error)) {}
    bool ok_;
    std::string error_;
};

}  // namespace Device

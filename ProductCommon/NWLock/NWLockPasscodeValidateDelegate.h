#pragma once
// Judges the passcodes entered on the passcode lock screen (and on its recovery
// screen), so that the kit never knows the right code. Held weakly: the caller keeps
// it alive. Without one, every entry counts as wrong.

#include <string>

class NWLockPasscodeValidateDelegate {
public:
    virtual ~NWLockPasscodeValidateDelegate() = default;

    // Required: whether `passcode`, exactly four decimal digits, is right. Asked once
    // each time the fourth digit has been entered; false counts one failed attempt.
    virtual bool isInputedPasscodeCorrect(const std::string& passcode) = 0;

    // Optional: stores the default passcode and returns it. Answering it (with a
    // non-empty recovery address on the screen) makes the forgotten-passcode button
    // appear; the recovery screen calls it after the e-mailed code has matched.
    virtual bool respondsToResetPasscode() const { return false; }
    virtual std::string resetPasscode() { return {}; }
};

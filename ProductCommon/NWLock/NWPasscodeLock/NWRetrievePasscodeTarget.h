#pragma once
// What the passcode lock screen hands to its recovery screen over the segue
// "showRetrievePasscodeSegue": the recovery address and the validate delegate that
// performs the reset. The recovery screen (NWRetrievePasscodeViewController) adopts
// this interface; the lock screen's prepareForSegue fills in any destination that
// does.

#include <memory>
#include <string>

#include "ProductCommon/NWLock/NWLockPasscodeValidateDelegate.h"

class NWRetrievePasscodeTarget {
public:
    virtual ~NWRetrievePasscodeTarget() = default;
    virtual void setAuthMailAddress(std::string address) = 0;
    virtual void setPasscodeValidateDelegate(std::weak_ptr<NWLockPasscodeValidateDelegate> delegate) = 0;
};

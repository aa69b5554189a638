#pragma once
// What the pattern lock screen hands to its recovery screen over the segue
// "showRetrievePatternSegue": the recovery address and the validate delegate that
// performs the reset. The recovery screen (NWRetrievePatternViewController) adopts
// this interface; the lock screen's prepareForSegue fills in any destination that
// does.

#include <memory>
#include <string>

#include "ProductCommon/NWLock/NWPatternLockPatternValidateDelegate.h"

class NWRetrievePatternTarget {
public:
    virtual ~NWRetrievePatternTarget() = default;
    virtual void setAuthMailAddress(std::string address) = 0;
    virtual void setPatternValidateDelegate(std::weak_ptr<NWPatternLockPatternValidateDelegate> delegate) = 0;
};

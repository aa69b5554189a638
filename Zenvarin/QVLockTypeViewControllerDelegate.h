#pragma once
// Told when the lock-type screen has stored a new lock type (after its credential).

#include <cstdint>

class QVLockTypeViewController;

class QVLockTypeViewControllerDelegate {
public:
    virtual ~QVLockTypeViewControllerDelegate() = default;
    virtual void QVLockTypeViewControllerLockTypeDidChange(QVLockTypeViewController& controller,
                                                           std::int64_t lockType) = 0;
};

#pragma once
// Told the outcome of a passcode lock screen. Both operations are optional: a
// delegate that answers one overrides its `respondsTo...` query (false by default)
// and the operation; the screen asks before each call. Whether the delegate answers
// the cancel operation decides whether the screen offers a Cancel button at all.
// Calls come on the main thread, within the touch, timer or sensor event that caused
// them. The screen never closes itself: the delegate removes it.

#include <memory>

class NWPasscodeLockViewController;

class NWLockViewControllerDelegate {
public:
    virtual ~NWLockViewControllerDelegate() = default;

    // The validate delegate accepted the four digits, or the screen's own fingerprint
    // watch reported a match (the watch has been stopped first). Reported once per
    // screen.
    virtual bool respondsToNWLockViewControllerDidEnterPasscode() const { return false; }
    virtual void NWLockViewControllerDidEnterPasscode(const std::shared_ptr<NWPasscodeLockViewController>& controller) {
        (void)controller;
    }

    // The user tapped the bottom button while it read Cancel (no digit entered).
    virtual bool respondsToNWLockViewControllerDidCancel() const { return false; }
    virtual void NWLockViewControllerDidCancel(const std::shared_ptr<NWPasscodeLockViewController>& controller) {
        (void)controller;
    }
};

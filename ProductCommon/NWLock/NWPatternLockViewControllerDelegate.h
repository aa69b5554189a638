#pragma once
// Told the outcome of a pattern lock screen. Both operations are optional (see
// NWLockViewControllerDelegate.h for the pattern of `respondsTo...` queries); the
// screen shows its cancel buttons only when the delegate answers the cancel
// operation. The delegate removes the screen.

#include <memory>

class NWPatternLockViewController;

class NWPatternLockViewControllerDelegate {
public:
    virtual ~NWPatternLockViewControllerDelegate() = default;

    // The validate delegate accepted the pattern, or the screen's own fingerprint
    // watch reported a match.
    virtual bool respondsToNWPatternLockViewControllerDidDrawPattern() const { return false; }
    virtual void NWPatternLockViewControllerDidDrawPattern(
        const std::shared_ptr<NWPatternLockViewController>& controller) {
        (void)controller;
    }

    // The user tapped one of the screen's cancel buttons.
    virtual bool respondsToNWPatternLockViewControllerDidCancel() const { return false; }
    virtual void NWPatternLockViewControllerDidCancel(const std::shared_ptr<NWPatternLockViewController>& controller) {
        (void)controller;
    }
};

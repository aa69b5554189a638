#pragma once
// Told the outcome of the set-pattern screen. Every operation is optional: a delegate
// that answers one overrides its `respondsTo...` query (false by default) and the
// operation; the screen asks before each call and a missing delegate hears nothing.
// Calls come on the main thread. The screen never closes itself: the delegate
// dismisses it in each callback, and may read the screen's requestCode to tell its
// flows apart.

#include <memory>
#include <string>

class NWSetPatternViewController;

class NWSetPatternViewControllerDelegate {
public:
    virtual ~NWSetPatternViewControllerDelegate() = default;

    // The user tapped Cancel, in any stage.
    virtual bool respondsToNWSetPatternViewControllerDidCancel() const { return false; }
    virtual void NWSetPatternViewControllerDidCancel(const std::shared_ptr<NWSetPatternViewController>& controller) {
        (void)controller;
    }

    // Validate action: the current pattern was accepted.
    virtual bool respondsToNWSetPatternViewControllerDidValidate() const { return false; }
    virtual void NWSetPatternViewControllerDidValidate(const std::shared_ptr<NWSetPatternViewController>& controller) {
        (void)controller;
    }

    // Set and change actions: one second after the new pattern was confirmed, the
    // confirmed pattern code in plain (the delegate stores its digest).
    virtual bool respondsToNWSetPatternViewControllerDidSetPattern() const { return false; }
    virtual void NWSetPatternViewControllerDidSetPattern(const std::shared_ptr<NWSetPatternViewController>& controller,
                                                         const std::string& patternCode) {
        (void)controller;
        (void)patternCode;
    }
};

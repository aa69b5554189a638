#pragma once
// Registers the forgotten-code screens with the storyboard stand-in
// (UIKit::UIStoryboard::registerClass), so that the lock storyboards can make them by
// class name:
//
//   "NWRetrievePasscodeViewController"   the scene "retrievePasscode" of "LSPon" / "LSPad"
//   "NWRetrievePatternViewController"    the scene "retrievePattern" of "NWPatternLock"
//   "NWPatternHasResetViewController"    the scene "patternHasResetViewController" of "NWPatternLock"
//
// and the cell class "QVTableViewCell" for their static rows. Idempotent and cheap;
// NWLockKit::registerClasses calls it.

class NWRecoveryKit {
public:
    static void registerClasses();
};

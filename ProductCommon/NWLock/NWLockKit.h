#pragma once
// Registers the lock-screen kit's view-controller classes with the storyboard stand-in
// (UIKit::UIStoryboard::registerClass), so that the kit's storyboards can make them by
// class name:
//
//   "NWLockNavController"            the lock storyboards' initial scene
//   "NWPasscodeLockViewController"   the passcode lock screen of "LSPon" / "LSPad"
//   "NWPatternLockViewController"    the pattern lock screen of "NWPatternLock"
//   and the recovery screens (NWRecoveryKit): "NWRetrievePasscodeViewController",
//   "NWRetrievePatternViewController", "NWPatternHasResetViewController"
//
// Registration is explicit (no static initialisers, which a static library may drop):
// `registerClasses()` is idempotent and cheap, and the kit's storyboardWithBundle
// operations call it before they load a storyboard, so a caller that obtains the
// storyboard through them need not call it. The set-pattern flow registers its own
// class (NWSetPatternKit) when its storyboard is loaded.

class NWLockKit {
public:
    static constexpr const char* kNavControllerClass = "NWLockNavController";
    static constexpr const char* kPasscodeLockClass = "NWPasscodeLockViewController";

    static void registerClasses();
};

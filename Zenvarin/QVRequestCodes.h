#pragma once
// The request codes the app's screens hand to the passcode-entry screen (and the
// kit's set-pattern screen) and read back in their delegate methods. One integer
// space; -1 asks for nothing beyond the screen's own action.

inline constexpr int QVRequestCodeNone = -1;
// A set action before the lock is switched on: on success the caller stores the
// passcode and switches the lock on.
inline constexpr int QVRequestCodeSetPasscodeBeforeLock = 27;
// An enter action from the lock-type row: on success the caller opens the lock-type screen.
inline constexpr int QVRequestCodeVerifyLockTypeChange = 28;

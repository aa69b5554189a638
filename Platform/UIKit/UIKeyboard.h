#pragma once
// The system keyboard stand-in: it is up while a text field is the first responder
// (editing), showing that field's keyboard type (the number pad for a number-pad
// field). It comes and goes on the turn of the main run loop after the change, as the
// platform's keyboard does once its slide has finished, so that a field handing the
// first-responder status to another field keeps it up. Each coming posts
// UIKeyboardWillShowNotification then UIKeyboardDidShowNotification on the default
// notification centre; each going UIKeyboardWillHideNotification then
// UIKeyboardDidHideNotification. Keys reach the editing field through its keyboard
// methods (UITextField::insertText and friends), which the automation interface drives.
// Main thread only.

#include "Platform/UIKit/UITextField.h"

namespace UIKit {

inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";

class UIKeyboard {
public:
    // Whether the keyboard is up (as of the last run-loop turn that settled it).
    static bool isVisible();
    // The type of the keyboard that is up (Default when none is).
    static UIKeyboardType visibleKeyboardType();
    // Told by text fields whenever one begins or ends editing: the keyboard settles on
    // the next turn of the main run loop.
    static void editingChanged();
    // Down, with nothing pending and no notification (tests).
    static void reset();
};

}  // namespace UIKit

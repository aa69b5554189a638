#pragma once
// The alert every screen shows when a change could not be written (a full disk, say):
// "DIALOG_TITLE_SAVE_FAILED", "DIALOG_MESSAGE_SAVE_FAILED", one button "OK". The screen
// that shows it puts its controls back to what is stored and stays where it was.

#include <memory>

namespace UIKit {
class UIAlertView;
}

namespace QVSaveFailedAlert {

constexpr const char* kTitle = "DIALOG_TITLE_SAVE_FAILED";
constexpr const char* kMessage = "DIALOG_MESSAGE_SAVE_FAILED";

// Shows the alert (no delegate) and returns it.
std::shared_ptr<UIKit::UIAlertView> show();

}  // namespace QVSaveFailedAlert

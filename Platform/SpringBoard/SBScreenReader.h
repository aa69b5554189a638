#pragma once
// Reads the screen the way DeviceControl.h's `screen` prints it:
//
//   front: ID | front: home
//   lock: "TITLE" passcode level N | lock: "TITLE" pattern level N | lock: none
//   prompt: TEXT                        (only while a lock window shows)
//   status: ITEM IMAGE                  (each visible status-bar item)
//
// A lock window is the frontmost visible window above the normal level holding a
// view with the kit's dial-pad identifier (passcode) or pattern-pad identifier
// (pattern). Its title is the navigation title (else the title) of the top view
// controller of the window's root navigation controller (else of the root view
// controller); the prompt is the text of the view with the kit's prompt identifier.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UIKit {
class UIWindow;
}

namespace SpringBoard {

class SBScreenReader {
public:
    enum class LockKind { Passcode, Pattern };
    struct LockWindow {
        std::shared_ptr<UIKit::UIWindow> window;
        LockKind kind = LockKind::Passcode;
        std::string title;
        std::string prompt;
        double level = 0;
    };

    static std::optional<LockWindow> findLockWindow();
    static std::vector<std::string> screenLines(const std::optional<std::string>& frontApp);
    // "990" for a whole level, else the shortest decimal form ("990.5").
    static std::string formatLevel(double level);
};

}  // namespace SpringBoard

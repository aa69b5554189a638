#pragma once
// The app's side of what the home screen's device commands do inside an app
// process (UIApplicationHostChannel.h hands them over): the app's own `screen`
// lines, and `tap`, `type`, `draw` and `back` on the app's top-most screen.
//
// Screen lines, in this order (only those that apply):
//   app: "TITLE"             the top-most screen: the key window's controller, through
//                            presented controllers, a navigation controller's top and a
//                            tab bar controller's selected one; its navigation title,
//                            else its title, else its class name
//   tab: "NAME"              the selected tab, else the selected row of a side bar
//   self-lock: passcode|pattern, then prompt: TEXT   while the kit's lock screen shows
//   alert: "TITLE" "MESSAGE" "BUTTON"...             the frontmost shown alert
//   sheet: "TITLE" "BUTTON"...                       the frontmost shown action sheet,
//                            its buttons in index order (cancel last)
//   row: "TEXT"[ on|off| checked]   each visible table row, in reading order; on/off
//                            for a row whose accessory is a switch, checked for one
//                            whose accessory is a checkmark
//   cell: "NAME"             each visible collection cell, in reading order: the
//                            first text shown inside it
//   mail: TO "SUBJECT"       each mail composer on screen (TO: the recipients, joined
//                            by commas)
//   web: "TITLE"             each visible web view showing a loaded page
//   mail: TO "SUBJECT" sent  each mail sent in this process, oldest first
//   posted: SERVICE "TEXT"   each social post made in this process (SERVICE: the
//                            service type, e.g. com.apple.social.twitter)
//   shared: "TEXT"           each share made in this process (the items' texts)
// A quote or backslash inside a quoted text is written with a backslash before it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UIKit {

class UIView;
class UIWindow;

class UIApplicationHostScreen {
public:
    struct Outcome {
        bool ok = true;
        std::string error;  // why not, when !ok
        std::string note;   // something the user should know although it worked
    };

    static std::vector<std::string> screenLines();

    // Taps what shows TEXT on the top-most window that has it (an alert's or action
    // sheet's window before the screen below it); several: the first in reading
    // order, with a note. On a table row whose accessory is a switch, toggles the switch.
    // When nothing shows TEXT, a table scrolls, as a user would, to a row that does.
    static Outcome tapText(const std::string& text);
    // Into the text field being edited; else digits on the screen's dial pad.
    static Outcome typeText(const std::string& text);
    // Dots 0 to 8 on the pattern pad of `window` (null: the top-most one that has one):
    // a lock screen's, else the set-pattern screen's.
    static Outcome drawPattern(const std::string& dots, const std::shared_ptr<UIWindow>& window = nullptr);
    // The navigation bar's back button.
    static Outcome back();
    // `count` quick taps on the About screen's logo (DeviceControl::kAboutLogoId); when
    // the logo gets covered (the door's alert), the taps left do not reach it (a note).
    static Outcome tapLogo(int count);

    // "TEXT" as every `screen` line quotes a text (Foundation::quotedText): quotes and
    // backslashes escaped, control characters written as escapes.
    static std::string quoted(const std::string& text);
};

}  // namespace UIKit

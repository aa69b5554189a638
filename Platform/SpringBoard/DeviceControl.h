#pragma once
// How the device driver (zenvarin-device boot) talks to the home-screen process.
//
// The driver starts the process as
//
//   SpringBoard --root DIR [--ios 6|7|8] [--idiom phone|pad] [--virtual-clock]
//
// with pipes on its standard input and output (its log goes to standard error). The
// process sets up the device (profile facts, home screen, status bar, services,
// messaging), loads every library of the injection folder, lets the main run loop
// settle (the libraries' deferred start-up runs), then writes the reply of a "ready"
// and serves device commands read from standard input, one a line, on its main run
// loop. End of input is "quit".
//
// Every command gets one reply: zero or more lines of output, then a line that is
// exactly kReplyEnd. A line starting with kErrorPrefix says why the command failed;
// the driver prints it (without the prefix) on its standard error and goes on.
// Everything else is output for the driver's standard output. No text splits a line:
// every text a reply shows (names, titles, configuration values, errors) has its
// control characters written as escapes (Foundation/PrintableText.h), and the texts
// `screen` quotes have their quotes and backslashes escaped as well.
//
// Commands (the home-screen process's side):
//   tap-icon ID        tap the app's icon on the home screen (the home screen shows
//                      first: the front app is sent away as by Home, without a press)
//   switch-to ID       open the app switcher and choose the app (it lists the apps that
//                      ran since the device started, the front one included)
//   activate ID        the app comes to the front by a notification (activation path)
//   home               a press of the Home button (down, then up)
//   lock / unlock      the device locks / unlocks ("com.apple.springboard.lockstate")
//   finger match|other a finger on the sensor, matching or not
//   wifi join NAME     join the named Wi-Fi network (reachable) / wifi leave
//   type DIGITS        tap the digits on the screen's dial pad (in the app: type TEXT
//                      into the text field being edited, else digits on its dial pad)
//   draw DOTS          draw a pattern through dots 0 to 8 on the screen's pattern pad
//   tap TEXT           tap the topmost visible view showing TEXT (a button's title);
//                      in the app an ambiguous TEXT taps the first in reading order
//                      and the reply carries a kNotePrefix line saying so
//   back               tap the navigation bar's back button
//   fetch              the system runs the app's background fetch ("fetch: RESULT")
//   tap-notification   tap the newest notification banner not yet tapped
//   open-url URL       the system opens URL: in the app that claims its scheme, else
//                      it is recorded ("opened: URL")
//   tap-logo N         N quick taps (1 to kMaxLogoTaps) on the settings app's About
//                      screen logo, each within the multi-tap interval
//   wait SECONDS       under the virtual clock, move it forward at once; on the real
//                      clock the driver waits itself and never sends it
//   screen             print the screen (below)
//   screenshot FILE    save the screen as a PNG
//   quit               end the process (reply first)
// `send` is the driver's own: it sends the message from its own process.
//
// `screen` prints, in this order:
//   front: ID                     (or "front: home")
//   lock: "TITLE" passcode level N  /  lock: "TITLE" pattern level N  (or "lock: none")
//   prompt: TEXT                  (only while a lock window shows)
//   status: ITEM IMAGE            (each visible status-bar item)
// then, while the app process is in front, its own lines (Platform/UIKit/
// UIApplicationHostScreen.h: app, tab, self-lock, prompt, alert, row), then at any time
//   notification: "BODY"          (each banner not yet tapped, oldest first)
//   badge: ID N                   (each app with a non-zero icon badge)
//   opened: URL                   (the last URL recorded as opened)
// Device input (tap, type, draw, back) goes to the app process while it is in front
// and no switcher or lock window covers it; the device lock makes it resign active.
// A lock window is the frontmost visible window above the normal level that holds a
// lock screen of the kit (found by its views' accessibility identifiers); N is its
// level, printed without decimals when whole.
//
// A command line never holds a NUL byte: a line with one is refused as a whole. It is
// UTF-8 text: a line that is not is refused as a whole too, by the driver (which says
// so and goes on with the script) and by the process (an error reply), so that no
// text an app could not be handed reaches it. A command line is at most
// kMaxCommandBytes long (a URL for `open-url`, a text for `type` included): the driver
// refuses a longer one whole, with a message, and so does the process, so that no
// command sends the app more than its channel's frame holds.
// Logs never carry what `type` and `draw` enter (a passcode, a pattern): loggableLine
// masks it.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace DeviceControl {

inline constexpr const char* kReplyEnd = ".";
inline constexpr const char* kErrorPrefix = "error: ";
// A line for the user's standard error that is no failure.
inline constexpr const char* kNotePrefix = "note: ";
inline constexpr const char* kReady = "ready";

inline constexpr const char* kOptionRoot = "--root";
inline constexpr const char* kOptionIOS = "--ios";
inline constexpr const char* kOptionIdiom = "--idiom";
inline constexpr const char* kOptionVirtualClock = "--virtual-clock";
// With --virtual-clock: the device time to start from (seconds since 1970), so that a
// restarted home screen goes on from where the one before it stopped.
inline constexpr const char* kOptionVirtualTime = "--virtual-time";

// A respring (the settings app asked the home-screen services for one): the process
// ends the apps it runs, writes a line "respring" ("respring SECONDS" under the
// virtual clock: the device time then) as the last output line of the command
// during which it was asked (or on its own between commands), reads no further
// command and exits with kExitRespring. The driver starts it again on the same
// device (the injected libraries load anew) and goes on with the script; a command
// it sent that got no reply is sent again to the new process.
inline constexpr const char* kRespring = "respring";
inline constexpr int kExitRespring = 75;

inline constexpr const char* kCommandTapIcon = "tap-icon";
inline constexpr const char* kCommandSwitchTo = "switch-to";
inline constexpr const char* kCommandActivate = "activate";
inline constexpr const char* kCommandHome = "home";
inline constexpr const char* kCommandLock = "lock";
inline constexpr const char* kCommandUnlock = "unlock";
inline constexpr const char* kCommandFinger = "finger";
inline constexpr const char* kCommandWifi = "wifi";
inline constexpr const char* kCommandType = "type";
inline constexpr const char* kCommandDraw = "draw";
inline constexpr const char* kCommandTap = "tap";
inline constexpr const char* kCommandWait = "wait";
inline constexpr const char* kCommandSend = "send";
inline constexpr const char* kCommandScreen = "screen";
inline constexpr const char* kCommandScreenshot = "screenshot";
inline constexpr const char* kCommandQuit = "quit";
inline constexpr const char* kCommandBack = "back";
inline constexpr const char* kCommandFetch = "fetch";
inline constexpr const char* kCommandTapNotification = "tap-notification";
inline constexpr const char* kCommandOpenURL = "open-url";
inline constexpr const char* kCommandTapLogo = "tap-logo";
// The longest command line, in bytes: 1 MB, a quarter of the app channel's frame (4 MB,
// Platform/UIKit/AppControlChannel.h), so that a command and its reply always fit in
// one, and far above any URL or text a user types.
inline constexpr std::size_t kMaxCommandBytes = std::size_t{1} << 20;
inline constexpr int kMaxLogoTaps = 100;

// The taps of `tap-logo N`: a decimal number from 1 to kMaxLogoTaps, else nothing.
inline std::optional<int> parseLogoTaps(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < 1 || value > kMaxLogoTaps) return std::nullopt;
    return value;
}

// The longest `wait`, one day: enough for any delay or lockout, and far from where
// a clock's arithmetic overflows.
inline constexpr double kMaxWaitSeconds = 24 * 60 * 60;

// The seconds of `wait SECONDS`: a decimal number ("2", "0.5", "1e3") from 0 to
// kMaxWaitSeconds; nothing for anything else (a sign, hexadecimal, "inf", "nan",
// trailing characters, too large).
inline std::optional<double> parseWaitSeconds(std::string_view text) {
    if (text.empty() || text.front() == '-') return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                              std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(value) || value < 0 || value > kMaxWaitSeconds) return std::nullopt;
    return value;
}

// What stands in a log for the argument of `type` and `draw`.
inline constexpr const char* kMaskedArgument = "****";

// The command line as a log may show it: `type` and `draw` keep their command word
// and lose their argument ("type ****"); every other line is unchanged.
inline std::string loggableLine(std::string_view line) {
    constexpr std::string_view whitespace = " \t\r\n";
    const auto first = line.find_first_not_of(whitespace);
    if (first == std::string_view::npos) return std::string(line);
    const auto wordEnd = line.find_first_of(whitespace, first);
    const std::string_view command = line.substr(first, wordEnd == std::string_view::npos ? wordEnd : wordEnd - first);
    if (command != kCommandType && command != kCommandDraw) return std::string(line);
    if (wordEnd == std::string_view::npos || line.find_first_not_of(whitespace, wordEnd) == std::string_view::npos) {
        return std::string(command);
    }
    return std::string(command) + " " + kMaskedArgument;
}

// The accessibility identifiers by which `screen`, `type` and `draw` find the kit's lock
// screens (the kit sets them).
inline constexpr const char* kPasscodePromptId = "NWLock.prompt";
inline constexpr const char* kPasscodeDialpadId = "NWLock.dialpad";
inline constexpr const char* kPatternPromptId = "NWPatternLock.prompt";
inline constexpr const char* kPatternpadId = "NWPatternLock.patternpad";
// The settings app's About screen logo, which `tap-logo` taps (the app sets it).
inline constexpr const char* kAboutLogoId = "QVAbout.logo";
// The kit's set-pattern screen's pad (the settings app's `draw` when no lock screen shows).
inline constexpr const char* kSetPatternpadId = "NWSetPattern.patternpad";
// The pad's dots: this prefix and the dot's number, 0 to 8.
inline constexpr const char* kPatternDotIdPrefix = "NWPatternpad.dot";

}  // namespace DeviceControl

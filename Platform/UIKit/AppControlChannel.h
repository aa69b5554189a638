#pragma once
// The control channel between the home-screen process and an app it started: one
// Unix stream socket pair. The home screen makes it, keeps one end and hands the
// other to the app it spawns at descriptor kChannelDescriptor, whose number the
// environment gives (kChannelVariable). No socket file exists, so no other program
// can take the channel's place or listen in; an app started with a channel of
// another program refuses it (UIApplicationHostChannel.h checks the peer).
//
// Each end takes only what its peer process wrote: the kernel names the writer of
// every read (SO_PASSCRED, SCM_CREDENTIALS; AppSupport/SenderCredentials.h), and bytes
// of any other process (one that got hold of a copy of the socket), or of none named,
// are dropped (logged, a few lines at most every kDropWarningIntervalSeconds). The
// home screen expects the app it spawned; the app, its parent. Both turn the
// credentials on before anything can arrive: the home screen before it spawns the
// app, the app as it takes its end.
//
// Frames: a 4-byte big-endian length, then a binary property-list dictionary of at
// most kMaxFrameBytes. Every dictionary has "message" (kKeyMessage). A frame that does
// not read as a dictionary is dropped (logged) and the channel goes on: the app
// answers it with an error reply, and the home screen, waiting for a reply, takes it
// as a failed one. A message that cannot be encoded (text that is not UTF-8) is not
// sent (logged): the home screen's request fails with the reason, the app answers
// with an error reply instead. A frame over the limit ends the connection (logged):
// the stream cannot be followed past it.
//
//   app -> home   hello {pid}                   once, right after starting
//   home -> app   welcome {facts, token, time?}  the device facts; the exec token of
//                                                the home screen's image (MessageWire.h)
//                                                as kTokenValues integers; "time" under
//                                                the device's virtual clock
//   home -> app   a command (below); the app answers each with one reply
//                 {message: "reply", ok, error?, note?, lines?, result?, snapshot?,
//                 path?, device?, inode?}
//   app -> home   events at any time: badge {number}, notification {notification},
//                 openURL {url}
//
// Commands: launch {url?, sourceApplication?, notification?, background?},
// activate {url?, notification?}, resign, becomeActive, background (the app renders
// its screen into its tmp folder, answers with the file as "snapshot", then
// suspends), terminate, advance {time}, fetch, screen, render (the app writes its
// screen into its tmp folder and answers with the file as "path"), tap {text},
// type {text}, draw {dots}, back, wifi {ssid?, reachable} (the device's Wi-Fi
// changed: the app's Wi-Fi monitors hear of it), tapLogo {number} (that many quick
// taps on the About screen's logo), finger {matches} (a finger on the sensor while
// the app is in front: the app's own fingerprint monitor hears of it). The input
// commands (tap, type, draw, back, tapLogo) are refused while the app is not active,
// and while its own lock screen is up they reach only that lock.
//
// A picture named in a reply ("snapshot", "path") comes with the identity of the file
// the app wrote, "device" and "inode" (its st_dev and st_ino, as integers, the bits of
// the unsigned numbers): the home screen takes only that file, at the one place it
// knows (AppPictureFile.h). A render the app cannot hand over is answered not ok, with
// the reason; a background without a picture carries no "snapshot".
//
// Both ends use AppChannelConnection on a non-blocking socket.

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Platform/AppSupport/WarningLimiter.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/Foundation/Value.h"

namespace UIKit::AppChannel {

inline constexpr const char* kChannelVariable = "ZENVARIN_APP_CHANNEL";
// Where the app finds its end of the channel.
inline constexpr int kChannelDescriptor = 3;
inline constexpr std::size_t kTokenValues = 4;
inline constexpr std::size_t kMaxFrameBytes = 4 * 1024 * 1024;

inline constexpr const char* kKeyMessage = "message";
inline constexpr const char* kKeyPid = "pid";
inline constexpr const char* kKeyFacts = "facts";
inline constexpr const char* kKeyTime = "time";
inline constexpr const char* kKeyURL = "url";
inline constexpr const char* kKeySourceApplication = "sourceApplication";
inline constexpr const char* kKeyNotification = "notification";
inline constexpr const char* kKeyBackground = "background";
inline constexpr const char* kKeyText = "text";
inline constexpr const char* kKeyDots = "dots";
inline constexpr const char* kKeyNumber = "number";
inline constexpr const char* kKeyOK = "ok";
inline constexpr const char* kKeyError = "error";
inline constexpr const char* kKeyNote = "note";
inline constexpr const char* kKeyLines = "lines";
inline constexpr const char* kKeyResult = "result";
inline constexpr const char* kKeySnapshot = "snapshot";
inline constexpr const char* kKeyPath = "path";
inline constexpr const char* kKeyDevice = "device";
inline constexpr const char* kKeyInode = "inode";
inline constexpr const char* kKeySSID = "ssid";
inline constexpr const char* kKeyReachable = "reachable";
inline constexpr const char* kKeyMatches = "matches";
inline constexpr const char* kKeyToken = "token";

inline constexpr const char* kHello = "hello";
inline constexpr const char* kWelcome = "welcome";
inline constexpr const char* kReply = "reply";
inline constexpr const char* kLaunch = "launch";
inline constexpr const char* kActivate = "activate";
inline constexpr const char* kResign = "resign";
inline constexpr const char* kBecomeActive = "becomeActive";
inline constexpr const char* kBackground = "background";
inline constexpr const char* kTerminate = "terminate";
inline constexpr const char* kAdvance = "advance";
inline constexpr const char* kFetch = "fetch";
inline constexpr const char* kScreen = "screen";
inline constexpr const char* kRender = "render";
inline constexpr const char* kTap = "tap";
inline constexpr const char* kType = "type";
inline constexpr const char* kDraw = "draw";
inline constexpr const char* kBack = "back";
inline constexpr const char* kWiFi = "wifi";
inline constexpr const char* kTapLogo = "tapLogo";
inline constexpr const char* kFinger = "finger";
inline constexpr const char* kEventBadge = "badge";
inline constexpr const char* kEventNotification = "notification";
inline constexpr const char* kEventOpenURL = "openURL";

// A dictionary's string entry, or nothing.
std::optional<std::string> stringEntry(const Foundation::Dictionary& message, const char* key);
// The "message" entry, or empty.
std::string messageName(const Foundation::Dictionary& message);
// {message: name}.
Foundation::Dictionary makeMessage(const char* name);

class AppChannelConnection {
public:
    // At most this many dropped reads are logged in a window of this many seconds;
    // the next line logged tells how many were not.
    static constexpr std::size_t kDropWarningBurst = 5;
    static constexpr double kDropWarningIntervalSeconds = 10;

    AppChannelConnection() = default;
    // Takes the connected socket and makes it non-blocking. With `peer`, only what
    // that process wrote is taken (the credentials are turned on here as well, too
    // late for what has arrived already: see above).
    explicit AppChannelConnection(Foundation::ScopedFD socket, std::optional<pid_t> peer = std::nullopt);

    // The clock of the drop warnings' windows, in seconds: the steady clock unless a
    // test sets its own.
    void setDropWarningClock(std::function<double()> secondsNow) { dropClock_ = std::move(secondsNow); }

    int fd() const { return socket_.get(); }
    bool isOpen() const { return socket_.valid() && !closed_; }
    // Closes the socket.
    void close();

    enum class SendStatus {
        Sent,
        NotEncodable,  // nothing was written; the channel goes on
        NotRead,       // the peer did not read within the time
        Gone,          // the peer is gone; the channel is closed
    };
    // Writes one frame, waiting while the socket is full (at most `timeoutSeconds`).
    // Not sent: logged; `why` (when given) says why a message cannot be encoded.
    SendStatus sendMessage(const Foundation::Dictionary& message, double timeoutSeconds = 30,
                           std::string* why = nullptr);
    // sendMessage(...) == Sent.
    bool send(const Foundation::Dictionary& message, double timeoutSeconds = 30) {
        return sendMessage(message, timeoutSeconds) == SendStatus::Sent;
    }

    enum class Status {
        Message,
        Unreadable,  // a whole frame arrived that is no dictionary (dropped, logged)
        Closed,
        TimedOut,
    };
    // The next message, waiting up to `timeoutSeconds` of real time for it (0: only
    // what has arrived). Closed once the peer has gone (or sent a frame over the
    // limit) and every whole frame before that was taken.
    Status receive(Foundation::Dictionary* message, double timeoutSeconds);

private:
    enum class Taken { Message, Incomplete, Unreadable, Closed };
    // Reads what is there without waiting; false at the end of the stream.
    bool fill();
    // Bytes the peer did not write: logged, within the warnings' bound.
    void dropRead(std::size_t bytes, const std::optional<ucred>& writer);
    // A whole frame from the buffer; closes the connection on one over the limit.
    Taken take(Foundation::Dictionary* message);

    Foundation::ScopedFD socket_;
    std::optional<pid_t> peer_;
    std::string buffer_;
    bool closed_ = false;
    AppSupport::WarningLimiter dropWarnings_{kDropWarningBurst, kDropWarningIntervalSeconds};
    std::function<double()> dropClock_;  // empty: the steady clock
};

}  // namespace UIKit::AppChannel

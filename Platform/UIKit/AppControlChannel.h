#pragma once
// The control channel between the home-screen process and an app it started: one
// Unix stream socket pair. The home screen makes it, keeps one end and hands the
// other to the app it spawns at descriptor kChannelDescriptor, whose number the
// environment gives (kChannelVariable). No socket file exists, so no other program
// can take the channel's place or listen in; an app started with a channel of
// another program refuses it (UIApplicationHostChannel.h checks the peer).
//
// Frames: a 4-byte big-endian length, then a binary property-list dictionary of at
// most kMaxFrameBytes. Every dictionary has "message" (kKeyMessage). A frame that is
// oversized or no dictionary ends the connection (logged): the peer is not the
// program it should be.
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

#include <cstddef>
#include <optional>
#include <string>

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
    AppChannelConnection() = default;
    // Takes the connected socket and makes it non-blocking.
    explicit AppChannelConnection(Foundation::ScopedFD socket);

    int fd() const { return socket_.get(); }
    bool isOpen() const { return socket_.valid() && !closed_; }
    // Closes the socket.
    void close();

    // Writes one frame, waiting while the socket is full (at most `timeoutSeconds`).
    // False (logged) when the peer is gone or does not read.
    bool send(const Foundation::Dictionary& message, double timeoutSeconds = 30);

    enum class Status { Message, Closed, TimedOut };
    // The next message, waiting up to `timeoutSeconds` of real time for it (0: only
    // what has arrived). Closed once the peer has gone (or sent a bad frame) and
    // every whole message before that was taken.
    Status receive(Foundation::Dictionary* message, double timeoutSeconds);

private:
    // Reads what is there without waiting; false at the end of the stream.
    bool fill();
    // A whole frame from the buffer; sets closed_ on a bad one.
    std::optional<Foundation::Dictionary> take();

    Foundation::ScopedFD socket_;
    std::string buffer_;
    bool closed_ = false;
};

}  // namespace UIKit::AppChannel

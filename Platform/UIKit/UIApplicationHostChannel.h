#pragma once
// The app's side of the control channel to the home-screen process that started it
// (AppControlChannel.h). When the environment names a channel, UIApplicationMain
// takes it before anything else, takes the device facts and (under the device's
// virtual clock) the device time from the home screen, and launches as the home
// screen asks; from then on the home screen's commands become the application's
// system events (UIApplication::handleSystemEvent and its kin), and what the app
// shows outside itself (badge, notification banners, opened URLs) goes back as events.
//
// The channel is taken only from the home screen that started the app: the
// environment must name the descriptor the app inherited (kChannelDescriptor), a Unix
// stream socket whose peer (its kernel credentials) is the app's parent, of the same
// user; and that peer must be, as the messaging centre checks its senders
// (Platform/AppSupport/SenderCheck.h), running the home screen's executable
// (homeScreenExecutablePath) in the very image whose exec token its welcome carries.
// Otherwise the app logs why and does not launch. From the first byte on, only what
// the parent writes is taken: what any other process writes into the channel (one
// that holds a copy of the home screen's end) is dropped and logged. A command that
// cannot be read is answered with an error reply; so is one whose reply cannot be
// encoded (text that is not UTF-8 on the app's screen).
//
// Input (tap, type, draw, back, tapLogo) is taken only while the app is active, and
// while its own lock screen is up (a passcode or pattern prompt shows) only what lands
// on that lock or on what shows in front of it (its alerts) is taken: a tap on text
// the lock shows, typing into the lock's field or onto its dial pad, a pattern on its
// pad; never back or the logo.
//
// In the background the app is suspended: its run loop stands still and only the
// channel is served (a fetch wakes it for the fetch's length). The end of the
// channel (the home screen gone) ends the app.
//
//   if (UIApplicationHostChannel::requested()) {
//       auto request = UIApplicationHostChannel::connectAndAwaitLaunch();
//       ...  UIApplicationLaunch(delegateClassName, *request) ...
//       UIApplicationHostChannel::didLaunch(ok);
//       UIApplicationHostChannel::run();
//   }

#include <optional>
#include <string>

#include "Platform/UIKit/UIApplicationMain.h"

namespace UIKit {

class UIApplicationHostChannel {
public:
    // The file names in the app's tmp folder: its window as it entered the
    // background (the switcher's picture) and its screen when the home screen asks.
    static constexpr const char* kSnapshotFileName = "UIApplicationSnapshot.png";
    static constexpr const char* kScreenFileName = "UIApplicationScreen.pixels";

    // Whether the environment names a channel.
    static bool requested();
    // Takes the inherited channel, greets the home screen, checks it, applies the
    // facts and the time it sends and waits for its launch command. Nothing (logged)
    // when the channel fails or is not the home screen's.
    static std::optional<UIApplicationLaunchRequest> connectAndAwaitLaunch();
    // Answers the launch command; on success watches the channel on the main run loop
    // and tells the home screen what the app shows outside itself.
    static void didLaunch(bool launched);
    // Runs the app until it is terminated or the channel ends: the main run loop
    // while the app is not suspended, only the channel while it is.
    static void run();

    // The home screen's executable: the SpringBoard program installed with the
    // platform library ("SpringBoard/SpringBoard" beside it).
    static std::string homeScreenExecutablePath();
    // Why the app takes no input command (tap, type, draw, back, tapLogo: the
    // command's name and its text or dots) now, or nothing when it takes it.
    static std::optional<std::string> inputRefusal(const std::string& command, const std::string& text);
};

}  // namespace UIKit

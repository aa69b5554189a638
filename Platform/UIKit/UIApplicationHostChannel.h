#pragma once
// The app's side of the control channel to the home-screen process that started it
// (AppControlChannel.h). When the environment names a channel, UIApplicationMain
// connects before anything else, takes the device facts and (under the device's
// virtual clock) the device time from the home screen, and launches as the home
// screen asks; from then on the home screen's commands become the application's
// system events (UIApplication::handleSystemEvent and its kin), and what the app
// shows outside itself (badge, notification banners, opened URLs) goes back as events.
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
    static constexpr const char* kScreenFileName = "UIApplicationScreen.png";

    // Whether the environment names a channel.
    static bool requested();
    // Connects, greets the home screen, applies the facts and the time it sends and
    // waits for its launch command. Nothing (logged) when the channel fails.
    static std::optional<UIApplicationLaunchRequest> connectAndAwaitLaunch();
    // Answers the launch command; on success watches the channel on the main run loop
    // and tells the home screen what the app shows outside itself.
    static void didLaunch(bool launched);
    // Runs the app until it is terminated or the channel ends: the main run loop
    // while the app is not suspended, only the channel while it is.
    static void run();
};

}  // namespace UIKit

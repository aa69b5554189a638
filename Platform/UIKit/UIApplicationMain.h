#pragma once
// The app's entry: makes the shared application and its delegate (by the class name
// registered here), loads the main storyboard that the main bundle's Info.plist names
// ("UIMainStoryboardFile", on an iPad "UIMainStoryboardFile~ipad" when present): a
// new window given to the delegate and the storyboard's initial view controller,
// finishes launching with the launch options, then puts that controller into the
// window (so its view loads after the app's launch work, as on the phone), shows the
// window, makes the app active (unless launched into the background) and runs the
// main run loop until the app is terminated (UIApplication.h).
//
//   UIKit::registerApplicationDelegateClass("QVAppDelegate",
//                                           [] { return std::make_shared<QVAppDelegate>(); });
//   return UIKit::UIApplicationMain(argc, argv, std::nullopt, "QVAppDelegate");
//
// A missing or broken storyboard is logged and the app launches without a window.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UIApplicationDelegate.h"

namespace UIKit {

using UIApplicationDelegateFactory = std::function<std::shared_ptr<UIApplicationDelegate>()>;

// Registers (or replaces) the factory of a delegate class name.
void registerApplicationDelegateClass(const std::string& className, UIApplicationDelegateFactory factory);
bool isApplicationDelegateClassRegistered(const std::string& className);

// How the system starts the app.
struct UIApplicationLaunchRequest {
    UIApplicationLaunchOptions options;
    // Launched into the background (a fetch): it stays in the background.
    bool inBackground = false;

    // From the process arguments: "--launch-url URL", "--launch-source-application ID",
    // "--launch-in-background"; other arguments are left to the app.
    static UIApplicationLaunchRequest fromArguments(int argc, char* argv[]);
};

inline constexpr const char* kInfoKeyMainStoryboardFile = "UIMainStoryboardFile";
inline constexpr const char* kInfoKeyMainStoryboardFilePad = "UIMainStoryboardFile~ipad";

// Everything up to the running loop: the delegate made, the window loaded, launching
// finished, the app active (or in the background). False when the delegate class is
// unknown or its factory makes nothing, or the app was launched already (logged).
bool UIApplicationLaunch(const std::string& delegateClassName, const UIApplicationLaunchRequest& request);

// Launches, then runs the main run loop until the app terminates. 0 then; 1 when the
// launch failed. `principalClassName` must be none or "UIApplication".
int UIApplicationMain(int argc, char* argv[], const std::optional<std::string>& principalClassName,
                      const std::string& delegateClassName);

}  // namespace UIKit

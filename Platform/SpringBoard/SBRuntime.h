#pragma once
// The home screen's private classes in the object runtime (SpringBoardRuntime.h):
// registering the running profile's classes and methods with the device's own
// implementations, and the calls through them that the device's roads make.
//
// Every call goes by selector, so a method that a library replaced (Substrate's
// MSHookMessageEx) runs in place of the home screen's own.

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Runtime.h"
#include "Platform/SpringBoard/SBProfile.h"

namespace SpringBoard {

class SBDevice;

class SBRuntime {
public:
    // Registers the classes of the device's profile (and idiom: the gesture snapshot is
    // the iPad's) and installs the device's implementation of each of their methods,
    // replacing whatever was installed before (a previous device's, a library's).
    // Classes of other profiles are not registered. False, logged, when a class cannot
    // be registered.
    static bool install(const std::shared_ptr<SBDevice>& device);

    // ---- calls through the runtime ----
    // The class's "sharedInstance", or null when the class is absent.
    static std::shared_ptr<Foundation::Object> sharedInstance(const std::string& className);
    // SBApplicationController's application for the app (by bundle identifier on iOS 8,
    // by display identifier before), or null.
    static std::shared_ptr<Foundation::Object> application(SBProfile profile, const std::string& bundleId);
    // SBApplicationIcon's "initWithApplication:", or null.
    static std::shared_ptr<Foundation::Object> newIcon(const std::shared_ptr<Foundation::Object>& application);
    // The application's "bundleIdentifier".
    static std::optional<std::string> bundleIdentifierOf(const std::shared_ptr<Foundation::Object>& application);
    // The activation path: iOS 8 the application's "willActivate", iOS 6 and 7 the
    // workspace's "workspace:applicationActivated:". False when the class or the app
    // is missing.
    static bool takeActivationPath(SBProfile profile, const std::string& bundleId);
    // An iOS 8 display layout holding one display item of type "App".
    static std::shared_ptr<Foundation::Object> makeDisplayLayout(const std::string& bundleId);
    static std::shared_ptr<Foundation::Object> makeDisplayItem(const std::string& bundleId);

    // Value helpers for the std::any arguments and results.
    static std::shared_ptr<Foundation::Object> objectOf(const std::any& value);
    static std::optional<std::string> stringOf(const std::any& value);

    // The instance variables of the home screen's objects.
    static constexpr const char* kIvarBundleIdentifier = "_bundleIdentifier";
    static constexpr const char* kIvarApplication = "_application";
    static constexpr const char* kIvarDisplayItems = "_displayItems";
    static constexpr const char* kIvarDisplayIdentifier = "_displayIdentifier";
    static constexpr const char* kIvarType = "_type";
};

}  // namespace SpringBoard

/*
 * Turns a delegate class name into a running app. Names map to factories in a process-wide
 * registry guarded by a mutex. UIApplicationLaunch makes the delegate, loads the main storyboard's
 * window, finishes launching, installs the storyboard's root controller unless the delegate set
 * one, shows the window and moves the app to active or background. UIApplicationMain then either
 * hands the app to the host channel or reads the launch arguments and reruns the main run loop
 * until termination.
 */
#include "Platform/UIKit/UIApplicationMain.h"

#include <map>
#include <mutex>
#include <string_view>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationHostChannel.h"
#include "Platform/UIKit/TextDrawing.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

namespace {

constexpr const char* kPrincipalClass = "UIApplication";
constexpr std::string_view kArgLaunchURL = "--launch-url";
constexpr std::string_view kArgSourceApplication = "--launch-source-application";
constexpr std::string_view kArgInBackground = "--launch-in-background";

struct DelegateRegistry {
    std::mutex mutex;
    std::map<std::string, UIApplicationDelegateFactory> factories;
};

DelegateRegistry& registry() {
    // Made on first use and never deleted, so registrations from other files' static initializers
    // find it, and lookups during exit never meet a destroyed map.
    static DelegateRegistry* r = new DelegateRegistry();
    return *r;
}

UIApplicationDelegateFactory factoryNamed(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(name);
    // Returns a copy, so the factory can be called after the lock is released. It is empty for an
    // unknown name.
    return it == r.factories.end() ? UIApplicationDelegateFactory{} : it->second;
}

// The main storyboard's name from the main bundle, or empty.
std::string mainStoryboardName() {
    auto bundle = Foundation::Bundle::mainBundle();
    if (!bundle) return {};
    auto named = [&](const char* key) -> std::string {
        const auto* v = bundle->objectForInfoDictionaryKey(key);
        if (!v) return {};
        if (!v->stringValue()) {
            ZLOG_ERROR("Info.plist entry {} is a {}, not a string", key, v->typeName());
            return {};
        }
        return *v->stringValue();
    };
    if (Foundation::Device::current().idiom == Foundation::UserInterfaceIdiom::Pad) {
        if (auto pad = named(kInfoKeyMainStoryboardFilePad); !pad.empty()) return pad;
    }
    return named(kInfoKeyMainStoryboardFile);
}

// Makes the main storyboard's window and gives it to the delegate; returns the
// initial view controller, which goes into the window once launching has finished.
std::shared_ptr<UIViewController> loadMainWindow(UIApplicationDelegate& delegate) {
    const auto name = mainStoryboardName();
    if (name.empty()) {
        ZLOG_INFO("No main storyboard named in Info.plist; the app makes its own window");
        return nullptr;
    }
    auto storyboard = UIStoryboard::storyboardWithName(name, nullptr);
    auto root = storyboard ? storyboard->instantiateInitialViewController() : nullptr;
    if (!root) {
        ZLOG_ERROR("Could not load the main storyboard {}; the app launches without a window", name);
        return nullptr;
    }
    auto window = std::make_shared<UIWindow>();
    delegate.setWindow(window);
    // The window counts as kept only if the delegate's window() gives back the same pointer.
    // Otherwise null is returned, so no root controller is installed.
    if (delegate.window() != window) {
        ZLOG_ERROR("The app delegate does not keep its window; the main storyboard's window is lost");
        return nullptr;
    }
    return root;
}

}  // namespace

void registerApplicationDelegateClass(const std::string& className, UIApplicationDelegateFactory factory) {
    if (className.empty() || !factory) {
        ZLOG_ERROR("Application delegate class registered without a name or factory");
        return;
    }
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Replaces any factory already registered under this name.
    r.factories[className] = std::move(factory);
}

bool isApplicationDelegateClassRegistered(const std::string& className) { return bool(factoryNamed(className)); }

UIApplicationLaunchRequest UIApplicationLaunchRequest::fromArguments(int argc, char* argv[]) {
    UIApplicationLaunchRequest request;
    // argv[0] is skipped. A value flag in the last position has no value and is ignored, and a
    // repeated flag keeps its last value. Example: "--launch-url x" sets the URL to "x", while a
    // trailing "--launch-url" alone changes nothing.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == kArgLaunchURL && hasValue) {
            request.options.url = argv[++i];
        } else if (arg == kArgSourceApplication && hasValue) {
            request.options.sourceApplication = argv[++i];
        } else if (arg == kArgInBackground) {
            request.inBackground = true;
        }
    }
    return request;
}

// The delegate is set on the app before the storyboard loads, so the delegate exists during window
// loading. The return value of finishLaunching is not checked.
bool UIApplicationLaunch(const std::string& delegateClassName, const UIApplicationLaunchRequest& request) {
    auto& app = UIApplication::sharedApplication();
    if (app.isLaunched()) {
        ZLOG_ERROR("The application has been launched already");
        return false;
    }
    auto factory = factoryNamed(delegateClassName);
    if (!factory) {
        ZLOG_ERROR("Unable to instantiate the application delegate: no class named {}", delegateClassName);
        return false;
    }
    auto delegate = factory();
    if (!delegate) {
        ZLOG_ERROR("The factory of application delegate {} made nothing", delegateClassName);
        return false;
    }
    app.setDelegate(delegate);
    auto root = loadMainWindow(*delegate);
    app.finishLaunching(request.options);
    // This is the storyboard's window, or one the delegate made while launching.
    if (auto window = delegate->window()) {
        // Unless the delegate put a controller of its own there.
        if (root && !window->rootViewController()) window->setRootViewController(root);
        if (window->isHidden()) window->makeKeyAndVisible();
    }
    if (request.inBackground) {
        // From Inactive after launching, EnterBackground does not pass through Active.
        app.handleSystemEvent(UIApplicationSystemEvent::EnterBackground);
    } else {
        app.handleSystemEvent(UIApplicationSystemEvent::BecomeActive);
    }
    return true;
}

int UIApplicationMain(int argc, char* argv[], const std::optional<std::string>& principalClassName,
                      const std::string& delegateClassName) {
    // Any other principal class only warns; the shared UIApplication is used regardless.
    if (principalClassName && *principalClassName != kPrincipalClass) {
        ZLOG_WARN("Principal class {} is not supported; using {}", *principalClassName, kPrincipalClass);
    }
    // The fonts' set-up goes on while the app starts and waits for its launch.
    TextDrawing::prepareFonts();
    // The host supplies the launch request. No request means exit code 1, and a failed launch is
    // reported to the host before returning 1.
    if (UIApplicationHostChannel::requested()) {
        // Started by the home screen: it says how to launch and drives the app's life.
        auto request = UIApplicationHostChannel::connectAndAwaitLaunch();
        if (!request) return 1;
        const bool launched = UIApplicationLaunch(delegateClassName, *request);
        UIApplicationHostChannel::didLaunch(launched);
        if (!launched) return 1;
        UIApplicationHostChannel::run();
        return 0;
    }
    if (!UIApplicationLaunch(delegateClassName, UIApplicationLaunchRequest::fromArguments(argc, argv))) return 1;
    auto& app = UIApplication::sharedApplication();
    while (!app.isTerminated()) Foundation::RunLoop::main().run();
    return 0;
}

}  // namespace UIKit

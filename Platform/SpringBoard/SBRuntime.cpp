/*
 * Installs the home screen's implementations into the object runtime's classes, and offers helpers
 * that call back through that runtime. install registers each class the profile has and replaces
 * its methods with closures that forward to the SBDevice. The helpers (sharedInstance,
 * application, newIcon, takeActivationPath and the display builders) send selectors instead of
 * calling the device directly. Because of this they go through whatever implementation is
 * installed at the time, so a later replacement of a method changes their result. They return null
 * or false when a class they need is not registered.
 */
#include "Platform/SpringBoard/SBRuntime.h"

#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/SpringBoard/SBDevice.h"
#include "Platform/SpringBoard/SpringBoardRuntime.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIView.h"

namespace SpringBoard {
namespace {

namespace R = SpringBoardRuntime;
using Foundation::Args;
using Foundation::Class;
using Foundation::Method;
using Foundation::Object;
using ObjectList = std::vector<std::shared_ptr<Object>>;

constexpr const char* kLogNoClass = "The home screen cannot register its class {}";
constexpr const char* kLogNoApp = "No application {} for the activation path";

// An implementation that runs only while its device lives (a class keeps the methods
// of a device that has gone until the next device installs its own).
using DeviceMethod = std::function<std::any(SBDevice& device, Object& self, const Args& args)>;

// The closure holds only a weak reference, so a class never keeps a destroyed device alive. Once
// the device is gone, every call returns an empty value without touching it.
Method bound(const std::weak_ptr<SBDevice>& weak, DeviceMethod body) {
    return [weak, body = std::move(body)](Object& self, const Args& args) -> std::any {
        auto device = weak.lock();
        if (!device) return {};
        return body(*device, self, args);
    };
}

// A null object becomes an empty any, so the caller's result has no value at all instead of
// holding a null pointer.
std::any anyObject(std::shared_ptr<Object> object) {
    if (!object) return {};
    return object;
}

// The bundle identifier is kept in the object's kIvarBundleIdentifier ivar; nullopt when that ivar
// is absent.
std::optional<std::string> ownBundleId(const Object& self) {
    return self.ivarAs<std::string>(SBRuntime::kIvarBundleIdentifier);
}

// Gathers class registration and method replacement for one device. A failed registration is
// logged and remembered in ok_, and method calls on that null class are skipped, so install
// carries on and reports false at the end.
class Installer {
public:
    explicit Installer(const std::shared_ptr<SBDevice>& device) : weak_(device) {}

    Class* cls(const char* name) {
        Class* c = Class::registerClass(name);
        if (!c) {
            ZLOG_ERROR(kLogNoClass, name);
            ok_ = false;
        }
        return c;
    }
    void method(Class* c, const char* selector, DeviceMethod body) {
        if (c) c->replaceMethod(selector, bound(weak_, std::move(body)));
    }
    void classMethod(Class* c, const char* selector, DeviceMethod body) {
        if (c) c->metaClass()->replaceMethod(selector, bound(weak_, std::move(body)));
    }
    // The class method returns the device's object for this class name, so every sharedInstance
    // call reaches the same object while the device lives.
    void sharedInstance(Class* c) {
        if (!c) return;
        const std::string name = c->name();
        classMethod(c, R::kSharedInstance,
                    [name](SBDevice& device, Object&, const Args&) { return anyObject(device.sharedObject(name)); });
    }
    bool ok() const { return ok_; }

private:
    std::weak_ptr<SBDevice> weak_;
    bool ok_ = true;
};

// Used for bundleIdentifier and, before iOS 8, for displayIdentifier, so both selectors read the
// same ivar and always agree.
std::any bundleIdAny(SBDevice&, Object& self, const Args&) {
    auto id = ownBundleId(self);
    if (!id) return {};
    return *id;
}

}  // namespace

bool SBRuntime::install(const std::shared_ptr<SBDevice>& device) {
    if (!device) return false;
    const SBProfile profile = device->profile();
    const bool ios8 = profile == SBProfile::iOS8;
    const bool ios7 = profile == SBProfile::iOS7;
    const bool ios6 = profile == SBProfile::iOS6;
    Installer in(device);

    // SpringBoard: the Home button.
    Class* springBoard = in.cls(R::kSpringBoard);
    in.sharedInstance(springBoard);
    // Pressing the button does nothing. The work happens on release, which sends clickedMenuButton
    // to the SBUIController shared instance, so a replacement of that method takes effect.
    auto menuDown = [](SBDevice&, Object&, const Args&) -> std::any { return {}; };
    auto menuUp = [](SBDevice&, Object&, const Args&) -> std::any {
        if (auto ui = sharedInstance(R::kSBUIController)) ui->performSelector(R::kClickedMenuButton);
        return {};
    };
    // iOS 6 uses the public selectors; iOS 7 and 8 use the underscored ones.
    in.method(springBoard, ios6 ? R::kMenuButtonDown : R::kMenuButtonDownPrivate, menuDown);
    in.method(springBoard, ios6 ? R::kMenuButtonUp : R::kMenuButtonUpPrivate, menuUp);

    // SBApplication.
    Class* application = in.cls(R::kSBApplication);
    in.method(application, R::kBundleIdentifier, bundleIdAny);
    if (!ios8) in.method(application, R::kDisplayIdentifier, bundleIdAny);
    // On iOS 7 and 8 icons launch through the application. The result is 1 when the activation
    // path was taken, and 0 when the object has no identifier or the path found no application or
    // workspace.
    if (!ios6) {
        in.method(application, R::kIconLaunchFromLocation, [profile](SBDevice&, Object& self, const Args&) -> std::any {
            auto id = ownBundleId(self);
            const bool launched = id && takeActivationPath(profile, *id);
            return std::int64_t{launched ? 1 : 0};
        });
    }
    if (ios8) {
        // On iOS 8, willActivate is the activation path itself: takeActivationPath sends it, and
        // this implementation brings the app to the front.
        in.method(application, R::kWillActivate, [](SBDevice& d, Object& self, const Args&) -> std::any {
            if (auto id = ownBundleId(self)) d.bringAppToFront(*id);
            return {};
        });
    }

    // SBApplicationIcon.
    Class* icon = in.cls(R::kSBApplicationIcon);
    // Builds the icon on the class object instead of an allocated instance. The application
    // argument is stored in an ivar, which application and generateIconImage read back; a missing
    // or non-object argument gives no icon.
    in.classMethod(icon, R::kInitWithApplication, [](SBDevice&, Object&, const Args& args) -> std::any {
        auto app = objectOf(args.empty() ? std::any() : args[0]);
        Class* iconClass = Class::named(R::kSBApplicationIcon);
        if (!app || !iconClass) return {};
        auto made = std::make_shared<Object>(iconClass);
        made->setIvar(kIvarApplication, app);
        return anyObject(made);
    });
    auto iconApplication = [](Object& self) { return self.ivarAs<std::shared_ptr<Object>>(kIvarApplication).value_or(nullptr); };
    in.method(icon, R::kApplication, [iconApplication](SBDevice&, Object& self, const Args&) -> std::any {
        return anyObject(iconApplication(self));
    });
    // The identifier is asked of the stored application through bundleIdentifier, so a replaced
    // bundleIdentifier changes which icon image comes back.
    in.method(icon, R::kGenerateIconImage, [iconApplication](SBDevice& d, Object& self, const Args&) -> std::any {
        auto id = bundleIdentifierOf(iconApplication(self));
        if (!id) return {};
        return d.iconImage(*id);
    });
    if (ios6) {
        in.method(icon, R::kApplicationBundleID, [iconApplication](SBDevice&, Object& self, const Args&) -> std::any {
            auto id = bundleIdentifierOf(iconApplication(self));
            if (!id) return {};
            return *id;
        });
        // On iOS 6 the icon launches itself, and the activation path's outcome is dropped.
        in.method(icon, R::kLaunch, [iconApplication, profile](SBDevice&, Object& self, const Args&) -> std::any {
            if (auto id = bundleIdentifierOf(iconApplication(self))) takeActivationPath(profile, *id);
            return {};
        });
    }

    // SBApplicationController.
    Class* controller = in.cls(R::kSBApplicationController);
    in.sharedInstance(controller);
    // iOS 8 looks up applications by bundle identifier, and iOS 6 and 7 by display identifier;
    // this matches the selector SBRuntime::application sends.
    in.method(controller, ios8 ? R::kApplicationWithBundleIdentifier : R::kApplicationWithDisplayIdentifier,
              [](SBDevice& d, Object&, const Args& args) -> std::any {
                  auto id = Foundation::argumentAs<std::string>(args, 0);
                  if (!id) return {};
                  return anyObject(d.applicationObject(*id));
              });

    // SBUIController.
    Class* ui = in.cls(R::kSBUIController);
    in.sharedInstance(ui);
    in.method(ui, R::kClickedMenuButton, [](SBDevice& d, Object&, const Args&) -> std::any {
        d.clickMenuButton();
        return {};
    });
    if (ios8) {
        // The layout is the second argument, and the displayIdentifier of its first display item
        // names the app. The switcher closes first, even when no identifier is found.
        in.method(ui, R::kAppSwitcherWantsToActivateDisplayLayout, [profile](SBDevice& d, Object&, const Args& args) -> std::any {
            auto layout = objectOf(args.size() > 1 ? args[1] : std::any());
            std::optional<std::string> id;
            if (layout) {
                auto items = layout->performSelector(R::kDisplayItems);
                if (const auto* list = std::any_cast<ObjectList>(&items); list && !list->empty() && list->front()) {
                    id = stringOf(list->front()->performSelector(R::kDisplayIdentifier));
                }
            }
            d.closeSwitcher();
            if (id) takeActivationPath(profile, *id);
            return {};
        });
    }
    if (ios7) {
        in.method(ui, R::kAppSwitcherWantsToActivateApplication, [profile](SBDevice& d, Object&, const Args& args) -> std::any {
            // On iOS 7 the bundle identifier arrives directly as the second argument.
            auto id = Foundation::argumentAs<std::string>(args, 1);
            d.closeSwitcher();
            if (id) takeActivationPath(profile, *id);
            return {};
        });
    }
    // On iOS 7 and 8 this always allows the system gesture.
    if (!ios6) {
        in.method(ui, R::kAllowSystemGestureTypeAtLocation,
                  [](SBDevice&, Object&, const Args&) -> std::any { return true; });
    }
    // The gesture snapshot method is installed only on an iPad device, whatever the profile; its
    // first argument is the application object.
    if (device->isPad()) {
        in.method(ui, R::kSystemGestureSnapshotForApp, [](SBDevice& d, Object&, const Args& args) -> std::any {
            auto id = bundleIdentifierOf(objectOf(args.empty() ? std::any() : args[0]));
            if (!id) return {};
            return d.makeGestureSnapshotView(*id);
        });
    }

    // SBWorkspace: the activation path on iOS 6 and 7.
    if (!ios8) {
        Class* workspace = in.cls(R::kSBWorkspace);
        in.sharedInstance(workspace);
        // Argument 0 is the workspace itself, as takeActivationPath passes it, and argument 1 is
        // the bundle identifier.
        in.method(workspace, R::kWorkspaceApplicationActivated, [](SBDevice& d, Object&, const Args& args) -> std::any {
            if (auto id = Foundation::argumentAs<std::string>(args, 1)) d.bringAppToFront(*id);
            return {};
        });
    }

    // Switcher pictures.
    if (ios7) {
        // The snapshot view class is only registered here, with no methods; makeSnapshotViewObject
        // builds it by name.
        in.cls(R::kSBAppSliderSnapshotView);
        Class* slider = in.cls(R::kSBAppSliderController);
        in.sharedInstance(slider);
        in.method(slider, R::kSnapshotViewForDisplayIdentifier, [](SBDevice& d, Object&, const Args& args) -> std::any {
            auto id = Foundation::argumentAs<std::string>(args, 0);
            if (!id) return {};
            return anyObject(d.makeSnapshotViewObject(*id, R::kSBAppSliderSnapshotView, R::kIvarSnapshotImage));
        });
    }
    if (ios8) {
        in.cls(R::kSBAppSwitcherSnapshotView);
        Class* switcher = in.cls(R::kSBAppSwitcherController);
        in.sharedInstance(switcher);
        // iOS 8 passes a display item, and its displayIdentifier is asked through the runtime
        // before the snapshot is made.
        in.method(switcher, R::kSnapshotViewForDisplayItem, [](SBDevice& d, Object&, const Args& args) -> std::any {
            auto item = objectOf(args.empty() ? std::any() : args[0]);
            if (!item) return {};
            auto id = stringOf(item->performSelector(R::kDisplayIdentifier));
            if (!id) return {};
            return anyObject(d.makeSnapshotViewObject(*id, R::kSBAppSwitcherSnapshotView, R::kIvarSnapshotImageView));
        });
        Class* layout = in.cls(R::kSBDisplayLayout);
        // Layouts and items keep their data in ivars set by makeDisplayLayout and makeDisplayItem;
        // a layout without that ivar returns an empty list.
        in.method(layout, R::kDisplayItems, [](SBDevice&, Object& self, const Args&) -> std::any {
            return self.ivarAs<ObjectList>(kIvarDisplayItems).value_or(ObjectList{});
        });
        Class* item = in.cls(R::kSBDisplayItem);
        in.method(item, R::kDisplayIdentifier, [](SBDevice&, Object& self, const Args&) -> std::any {
            auto id = self.ivarAs<std::string>(kIvarDisplayIdentifier);
            if (!id) return {};
            return *id;
        });
        in.method(item, R::kType, [](SBDevice&, Object& self, const Args&) -> std::any {
            auto type = self.ivarAs<std::string>(kIvarType);
            if (!type) return {};
            return *type;
        });
    }
    // False when any class failed to register; the methods of the other classes are installed
    // anyway.
    return in.ok();
}

// Goes through the class object's sharedInstance selector, so the result is whatever the installed
// implementation returns. It is null when the class is not registered or the reply is not an
// object.
std::shared_ptr<Foundation::Object> SBRuntime::sharedInstance(const std::string& className) {
    Class* c = Class::named(className);
    if (!c) return nullptr;
    return objectOf(c->classObject()->performSelector(R::kSharedInstance));
}

// Sends the profile's lookup selector to the controller, so a replaced lookup method decides which
// object, if any, comes back.
std::shared_ptr<Foundation::Object> SBRuntime::application(SBProfile profile, const std::string& bundleId) {
    auto controller = sharedInstance(R::kSBApplicationController);
    if (!controller) return nullptr;
    const char* selector =
        profile == SBProfile::iOS8 ? R::kApplicationWithBundleIdentifier : R::kApplicationWithDisplayIdentifier;
    return objectOf(controller->performSelector(selector, {bundleId}));
}

std::shared_ptr<Foundation::Object> SBRuntime::newIcon(const std::shared_ptr<Foundation::Object>& application) {
    Class* c = Class::named(R::kSBApplicationIcon);
    if (!c || !application) return nullptr;
    return objectOf(c->classObject()->performSelector(R::kInitWithApplication, {application}));
}

std::optional<std::string> SBRuntime::bundleIdentifierOf(const std::shared_ptr<Foundation::Object>& application) {
    if (!application) return std::nullopt;
    return stringOf(application->performSelector(R::kBundleIdentifier));
}

// Both branches dispatch through the runtime, so the device is reached only through the installed
// willActivate or workspace:applicationActivated:. True means the message was sent, not that the
// app came to the front.
bool SBRuntime::takeActivationPath(SBProfile profile, const std::string& bundleId) {
    if (profile == SBProfile::iOS8) {
        auto app = application(profile, bundleId);
        if (!app) {
            ZLOG_WARN(kLogNoApp, bundleId);
            return false;
        }
        app->performSelector(R::kWillActivate);
        return true;
    }
    auto workspace = sharedInstance(R::kSBWorkspace);
    if (!workspace) {
        ZLOG_WARN(kLogNoApp, bundleId);
        return false;
    }
    // The workspace passes itself as the first argument, in the position where its installed
    // implementation expects it.
    workspace->performSelector(R::kWorkspaceApplicationActivated, {workspace, bundleId});
    return true;
}

// Builds the item directly with its ivars, without running any installed initializer; null while
// SBDisplayItem is not registered.
std::shared_ptr<Foundation::Object> SBRuntime::makeDisplayItem(const std::string& bundleId) {
    Class* c = Class::named(R::kSBDisplayItem);
    if (!c) return nullptr;
    auto item = std::make_shared<Object>(c);
    item->setIvar(kIvarDisplayIdentifier, bundleId);
    item->setIvar(kIvarType, std::string(R::kDisplayItemTypeApp));
    return item;
}

// Builds a layout with one item for the app, in the shape appSwitcherWantsToActivateDisplayLayout
// reads back; null when either class is not registered.
std::shared_ptr<Foundation::Object> SBRuntime::makeDisplayLayout(const std::string& bundleId) {
    Class* c = Class::named(R::kSBDisplayLayout);
    auto item = makeDisplayItem(bundleId);
    if (!c || !item) return nullptr;
    auto layout = std::make_shared<Object>(c);
    layout->setIvar(kIvarDisplayItems, ObjectList{item});
    return layout;
}

// Only an any that holds exactly shared_ptr<Object> counts; any other stored type gives null.
std::shared_ptr<Foundation::Object> SBRuntime::objectOf(const std::any& value) {
    if (const auto* object = std::any_cast<std::shared_ptr<Object>>(&value)) return *object;
    return nullptr;
}

std::optional<std::string> SBRuntime::stringOf(const std::any& value) {
    if (const auto* text = std::any_cast<std::string>(&value)) return *text;
    return std::nullopt;
}

}  // namespace SpringBoard

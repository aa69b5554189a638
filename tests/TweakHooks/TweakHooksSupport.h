/*
 * Gives the hook tests a shared fixture. TweakHooksTest builds the device root in SetUp and resets
 * every agent singleton before and after each test. Its boot() sets the device facts for a
 * Profile, installs a FakeHomeScreen, starts QVTTweak and keeps the shared controller. Fakes that
 * need the home screen reach it through the static current() pointer rather than a captured
 * object, and they append to events, which takeEvents hands over and clears. The user-action
 * methods call selectors on the fake objects, so whatever implementation the agent installed runs
 * in place of the fake. Log output goes to a ring-buffer sink recreated on each reset, which
 * logText and logged read back.
 */
#pragma once
// The agent's start-up and hooks under test: a fresh device root on a virtual clock
// with the settings app's bundle (so that real lock windows load), a locked app and an
// unlocked one, and a small home screen of each system profile made of fake classes
// registered in the object runtime with the selectors and argument types of
// Platform/SpringBoard/SpringBoardRuntime.h. The fakes record what the home screen did
// ("launch:ID", "front:ID", "switch:ID", "down", "up", "home").
//
// Classes live as long as the process, so the fakes are registered once and every
// method a profile has is set afresh to a fake before each boot (which also removes a
// replacement a previous test left). A method's current implementation tells whether
// the agent replaced it: a fake is a FakeImp, a replacement the agent's function.

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Runtime.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/SpringBoard/SpringBoardRuntime.h"
#include "Platform/Substrate/DarwinNotifications.h"
#include "Platform/Substrate/StatusBarItemService.h"
#include "Platform/UIKit/UIKit.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVLockedAppsFile.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "ZenvarinTweak/QVTConfigHost.h"
#include "ZenvarinTweak/QVTController.h"
#include "ZenvarinTweak/QVTStatusBarItemController.h"
#include "ZenvarinTweak/QVTTweak.h"
#include "support/TestSupport.h"

namespace tweakhookstest {

namespace fs = std::filesystem;
namespace SBR = SpringBoardRuntime;
using Foundation::Args;
using Foundation::Class;
using Foundation::Object;
using ObjectPtr = std::shared_ptr<Foundation::Object>;
using QVTTweak::SystemVersion;

// The only app in the locked list SetUp writes; kOpen is installed too but left unlocked.
inline const std::string kLocked = "com.example.mail";
inline const std::string kLockedName = "Mail";
inline const std::string kOpen = "com.example.notes";
inline const std::string kOpenName = "Notes";
// SetUp stores this only as the digest from NWUtil::sha1WithString under QVSettings::kPasscode.
inline const std::string kPasscode = "1234";
// The generateIconImage fake fills its 60×60 icon with this colour, while every snapshot shows a
// picture filled with kPictureColor.
inline constexpr CoreGraphics::RGBA kIconColor{1, 0, 0, 1};
inline constexpr CoreGraphics::RGBA kPictureColor{0, 0, 1, 1};
inline constexpr std::uint32_t kRed = 0xFFFF0000u;
inline constexpr std::uint32_t kBlue = 0xFF0000FFu;
inline constexpr const char* kOtherItemType = "Web";
// The ivar in which every fake app, icon and display item keeps its identifier; idOf reads it
// back.
inline constexpr const char* kIvarId = "_id";

// One system profile for boot(): foundationVersion goes into the device facts, version picks which
// selectors install() fakes, and pad switches the idiom to Pad.
struct Profile {
    const char* name;
    double foundationVersion;
    SystemVersion version;
    bool pad = false;
};
inline const Profile kIOS6{"iOS 6", Foundation::Device::kFoundationVersionIOS6, SystemVersion::iOS6};
inline const Profile kIOS7{"iOS 7", Foundation::Device::kFoundationVersionIOS7, SystemVersion::iOS7};
inline const Profile kIOS8{"iOS 8", Foundation::Device::kFoundationVersionIOS8, SystemVersion::iOS8};
// Takes the profile by value, so the shared constants stay phone profiles.
inline Profile onPad(Profile p) {
    p.pad = true;
    return p;
}

// A fake implementation: a distinct type, so that a method still holding one is known
// not to be replaced.
struct FakeImp {
    std::function<std::any(Object&, const Args&)> body;
    std::any operator()(Object& self, const Args& args) const { return body(self, args); }
};
using Replacement = std::any (*)(Object&, const Args&);

// True only when the class exists and the selector's current implementation is a FakeImp; an
// unregistered class or missing method gives false.
inline bool isFake(const char* className, const char* selector) {
    Class* cls = Class::named(className);
    if (!cls) return false;
    auto method = cls->methodForSelector(selector);
    // target<FakeImp>() is non-null only when the stored callable's type is exactly FakeImp.
    return method && method.target<FakeImp>() != nullptr;
}
// Compares the stored function pointer with `replacement`; a method holding a FakeImp or a lambda
// gives false because target<Replacement>() is then null.
inline bool isReplacedBy(const char* className, const char* selector, Replacement replacement) {
    Class* cls = Class::named(className);
    if (!cls) return false;
    auto method = cls->methodForSelector(selector);
    const Replacement* held = method ? method.target<Replacement>() : nullptr;
    return held && *held == replacement;
}

// Empty when the object has no `_id` ivar or it holds something other than a string.
inline std::optional<std::string> idOf(const Object& object) { return object.ivarAs<std::string>(kIvarId); }

// The bitmap is `scale` times the point size: 60×60 points at scale 2 gives a 120×120 filled
// image, and fractional sizes are truncated.
inline std::shared_ptr<UIKit::UIImage> solidImage(double width, double height, CoreGraphics::RGBA color,
                                                  double scale = 2.0) {
    return UIKit::UIImage::imageWithCGImage(
        CoreGraphics::Image::filled(static_cast<int>(width * scale), static_cast<int>(height * scale), color), scale);
}

// The pixel of `image` at a point (in points).
inline std::uint32_t pixelAt(const std::shared_ptr<UIKit::UIImage>& image, double x, double y) {
    // Points are multiplied by the image's scale and truncated: (5, 7.3) at scale 2 reads pixel
    // (10, 14). Without an image or bitmap the answer is 0.
    if (!image || !image->CGImage()) return 0;
    return image->CGImage()->pixel(static_cast<int>(x * image->scale()), static_cast<int>(y * image->scale()));
}

// The home screen of one profile.
class FakeHomeScreen {
public:
    // Set by install(); tapIcon, activate, the home-button presses, switchTo and switcherPicture
    // branch on it.
    SystemVersion version = SystemVersion::iOS8;
    // Only fakes append here, so a hooked selector that does not call on to the fake leaves no
    // entry.
    std::vector<std::string> events;
    std::shared_ptr<UIKit::UIImage> picture = solidImage(10, 10, kPictureColor);  // every snapshot shows it
    // iOS 7 snapshot views: whether "_snapshotImageView" holds the image view (else
    // only "_snapshotImage" does).
    bool sliderUsesPrimaryIvar = false;
    // Replaced each time the gesture-snapshot fake builds a container, so a test can compare it
    // with what the agent returned.
    std::shared_ptr<UIKit::UIView> lastGestureSnapshot;
    // Set by the slider and switcher snapshot fakes; switcherPicture clears it first so a view
    // from an earlier call is never returned.
    std::shared_ptr<UIKit::UIImageView> lastSnapshotImageView;

    // A function-local static, so the pointer outlives each test; install() sets it and TearDown
    // clears it, so fakes should only run between the two.
    static FakeHomeScreen*& current() {
        static FakeHomeScreen* home = nullptr;
        return home;
    }

    // Sets every method of the profile (all profiles' methods with `everything`) to a
    // fake; `omit` ("Class selector") stays out. Registers the classes on first use.
    void install(SystemVersion profile, bool everything = false, const std::string& omit = "") {
        version = profile;
        current() = this;
        // With `everything` all three flags are true, so selectors of every profile get fakes at
        // once.
        const bool v6 = everything || profile == SystemVersion::iOS6;
        const bool v7 = everything || profile == SystemVersion::iOS7;
        const bool v8 = everything || profile == SystemVersion::iOS8;
        // install runs before every boot, so each call overwrites the selector, dropping any
        // replacement the agent made earlier. ASSERT_NE returns only from this lambda, so install
        // goes on with the next fake.
        auto def = [&](const char* className, const char* selector, bool present,
                       std::function<std::any(Object&, const Args&)> body) {
            // The key is className + " " + selector, so `omit` leaves out exactly one instance
            // method of one class.
            if (!present || omit == std::string(className) + " " + selector) return;
            Class* cls = Class::registerClass(className);
            ASSERT_NE(cls, nullptr);
            cls->replaceMethod(selector, FakeImp{std::move(body)});
        };
        // Works on the metaclass, for class methods such as the shared-instance getters; unlike
        // def it ignores both `present` and `omit`.
        auto classOp = [&](const char* className, const char* selector, std::function<std::any(Object&, const Args&)> body) {
            Class* cls = Class::registerClass(className);
            ASSERT_NE(cls, nullptr);
            cls->metaClass()->replaceMethod(selector, FakeImp{std::move(body)});
        };
        // Fakes capture this accessor rather than `this`, so a fake still registered from an
        // earlier test acts on whichever home screen is current.
        auto home = [] { return current(); };

        // Fresh singletons on every install, so objects from an earlier test never leak in; apps
        // and icons are rebuilt lazily by app() and icon().
        springBoard = make(SBR::kSpringBoard);
        uiController = make(SBR::kSBUIController);
        workspace = make(SBR::kSBWorkspace);
        applicationController = make(SBR::kSBApplicationController);
        sliderController = make(SBR::kSBAppSliderController);
        switcherController = make(SBR::kSBAppSwitcherController);
        apps.clear();
        icons.clear();

        classOp(SBR::kSpringBoard, SBR::kSharedInstance, [home](Object&, const Args&) { return std::any(home()->springBoard); });
        classOp(SBR::kSBUIController, SBR::kSharedInstance,
                [home](Object&, const Args&) { return std::any(home()->uiController); });
        classOp(SBR::kSBApplicationController, SBR::kSharedInstance,
                [home](Object&, const Args&) { return std::any(home()->applicationController); });
        // Icons are cached per id, so initWithApplication: yields the same icon icon(id) hands
        // out; a missing or null application gives a null icon, one without an id the icon for "".
        classOp(SBR::kSBApplicationIcon, SBR::kInitWithApplication, [home](Object&, const Args& args) {
            auto app = Foundation::argumentAs<ObjectPtr>(args, 0);
            return std::any(app && *app ? home()->icon(idOf(**app).value_or("")) : ObjectPtr());
        });

        // Home button.
        auto down = [home](Object&, const Args&) {
            home()->events.push_back("down");
            return std::any();
        };
        // The release records "up" and then clicks, so an unhooked press on any profile yields
        // down, up, home.
        auto up = [home](Object&, const Args&) {
            home()->events.push_back("up");
            home()->uiController->performSelector(SBR::kClickedMenuButton);
            return std::any();
        };
        // iOS 7 and 8 get the private-named button selectors, iOS 6 the plain ones; pressHomeDown
        // and pressHomeUp choose the same way.
        def(SBR::kSpringBoard, SBR::kMenuButtonDownPrivate, v7 || v8, down);
        def(SBR::kSpringBoard, SBR::kMenuButtonUpPrivate, v7 || v8, up);
        def(SBR::kSpringBoard, SBR::kMenuButtonDown, v6, down);
        def(SBR::kSpringBoard, SBR::kMenuButtonUp, v6, up);
        def(SBR::kSBUIController, SBR::kClickedMenuButton, true, [home](Object&, const Args&) {
            home()->events.push_back("home");
            return std::any();
        });

        // Applications and icons.
        auto identifier = [](Object& self, const Args&) {
            auto id = idOf(self);
            return id ? std::any(*id) : std::any();
        };
        def(SBR::kSBApplication, SBR::kBundleIdentifier, true, identifier);
        def(SBR::kSBApplication, SBR::kDisplayIdentifier, v6 || v7, identifier);
        // Records the launch and then runs the activation path, so an unhooked tap yields
        // launch:ID then front:ID; the result is 1 as an int64.
        def(SBR::kSBApplication, SBR::kIconLaunchFromLocation, v7 || v8, [home](Object& self, const Args&) {
            const std::string id = idOf(self).value_or("");
            home()->events.push_back("launch:" + id);
            home()->bringToFront(id);
            return std::any(std::int64_t{1});
        });
        def(SBR::kSBApplication, SBR::kWillActivate, v8, [home](Object& self, const Args&) {
            home()->events.push_back("front:" + idOf(self).value_or(""));
            return std::any();
        });
        def(SBR::kSBApplicationIcon, SBR::kApplication, true,
            [home](Object& self, const Args&) { return std::any(home()->app(idOf(self).value_or(""))); });
        def(SBR::kSBApplicationIcon, SBR::kApplicationBundleID, v6, identifier);
        // The iOS 6 launch follows the same path but returns nothing, which is what tapIcon hands
        // back on that profile.
        def(SBR::kSBApplicationIcon, SBR::kLaunch, v6, [home](Object& self, const Args&) {
            const std::string id = idOf(self).value_or("");
            home()->events.push_back("launch:" + id);
            home()->bringToFront(id);
            return std::any();
        });
        def(SBR::kSBApplicationIcon, SBR::kGenerateIconImage, true,
            [](Object&, const Args&) { return std::any(solidImage(60, 60, kIconColor)); });
        // Both lookup selectors create the app on demand, so any id, known or not, yields an
        // object; a non-string argument gives null.
        auto appById = [home](Object&, const Args& args) {
            auto id = Foundation::argumentAs<std::string>(args, 0);
            return std::any(id ? home()->app(*id) : ObjectPtr());
        };
        def(SBR::kSBApplicationController, SBR::kApplicationWithBundleIdentifier, v8, appById);
        def(SBR::kSBApplicationController, SBR::kApplicationWithDisplayIdentifier, v6 || v7, appById);
        // The identifier is the second argument; activate and bringToFront pass the workspace as
        // the first.
        def(SBR::kSBWorkspace, SBR::kWorkspaceApplicationActivated, v6 || v7, [home](Object&, const Args& args) {
            home()->events.push_back("front:" + Foundation::argumentAs<std::string>(args, 1).value_or(""));
            return std::any();
        });

        // Switcher and gestures.
        def(SBR::kSBUIController, SBR::kAppSwitcherWantsToActivateApplication, v7, [home](Object&, const Args& args) {
            home()->events.push_back("switch:" + Foundation::argumentAs<std::string>(args, 1).value_or(""));
            return std::any();
        });
        // Reads the layout's display-items ivar directly and reports the first item's id; a
        // missing layout or an empty list records "switch:" with no id.
        def(SBR::kSBUIController, SBR::kAppSwitcherWantsToActivateDisplayLayout, v8, [home](Object&, const Args& args) {
            auto layout = Foundation::argumentAs<ObjectPtr>(args, 1);
            auto items = layout && *layout ? (*layout)->ivarAs<std::vector<ObjectPtr>>(SBR::kDisplayItems) : std::nullopt;
            const std::string id = items && !items->empty() ? idOf(*items->front()).value_or("") : "";
            home()->events.push_back("switch:" + id);
            return std::any();
        });
        def(SBR::kSBDisplayLayout, SBR::kDisplayItems, v8, [](Object& self, const Args&) {
            auto items = self.ivarAs<std::vector<ObjectPtr>>(SBR::kDisplayItems);
            return items ? std::any(*items) : std::any();
        });
        def(SBR::kSBDisplayItem, SBR::kDisplayIdentifier, v8, identifier);
        def(SBR::kSBDisplayItem, SBR::kType, v8, [](Object& self, const Args&) {
            auto type = self.ivarAs<std::string>(SBR::kType);
            return type ? std::any(*type) : std::any();
        });
        // Always answers true, so a false from allowsSwitcherGesture means the fake did not
        // answer.
        def(SBR::kSBUIController, SBR::kAllowSystemGestureTypeAtLocation, v7 || v8,
            [](Object&, const Args&) { return std::any(true); });
        // A 320×480 container holding the picture in a 300×400 image view at (10, 20); the
        // container is also kept in lastGestureSnapshot.
        def(SBR::kSBUIController, SBR::kSystemGestureSnapshotForApp, true, [home](Object&, const Args&) {
            auto container = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 0, 320, 480});
            auto picture = std::make_shared<UIKit::UIImageView>(UIKit::CGRect{10, 20, 300, 400});
            picture->setImage(home()->picture);
            container->addSubview(picture);
            home()->lastGestureSnapshot = container;
            return std::any(container);
        });
        // The image view always goes into the view and snapshot-image ivars; the
        // snapshot-image-view ivar holds it only with sliderUsesPrimaryIvar, otherwise an empty
        // pointer.
        def(SBR::kSBAppSliderController, SBR::kSnapshotViewForDisplayIdentifier, v7, [home](Object&, const Args&) {
            auto view = std::make_shared<Object>(Class::registerClass(SBR::kSBAppSliderSnapshotView));
            auto imageView = std::make_shared<UIKit::UIImageView>(UIKit::CGRect{0, 0, 160, 284});
            imageView->setImage(home()->picture);
            view->setIvar(SBR::kIvarView, std::shared_ptr<UIKit::UIView>(imageView));
            view->setIvar(SBR::kIvarSnapshotImageView,
                          home()->sliderUsesPrimaryIvar ? imageView : std::shared_ptr<UIKit::UIImageView>());
            view->setIvar(SBR::kIvarSnapshotImage, imageView);
            home()->lastSnapshotImageView = imageView;
            return std::any(view);
        });
        // The iOS 8 view sets both the view and the snapshot-image-view ivars to the same 200×300
        // image view.
        def(SBR::kSBAppSwitcherController, SBR::kSnapshotViewForDisplayItem, v8, [home](Object&, const Args&) {
            auto view = std::make_shared<Object>(Class::registerClass(SBR::kSBAppSwitcherSnapshotView));
            auto imageView = std::make_shared<UIKit::UIImageView>(UIKit::CGRect{0, 0, 200, 300});
            imageView->setImage(home()->picture);
            view->setIvar(SBR::kIvarView, std::shared_ptr<UIKit::UIView>(imageView));
            view->setIvar(SBR::kIvarSnapshotImageView, imageView);
            home()->lastSnapshotImageView = imageView;
            return std::any(view);
        });
    }

    // ---- What the user does --------------------------------------------------------

    // An icon tap: the launch method's result (iOS 6: none).
    std::any tapIcon(const std::string& id) {
        // iOS 6 launches through the icon; later profiles call the app's launch-from-location
        // selector with the cached icon and location 0.
        if (version == SystemVersion::iOS6) return icon(id)->performSelector(SBR::kLaunch);
        return app(id)->performSelector(SBR::kIconLaunchFromLocation, {std::any(icon(id)), std::any(std::int64_t{0})});
    }
    // An activation by a notification, a URL or the services' launch.
    void activate(const std::string& id) {
        // Takes the same path as bringToFront without a launch event first, so only front:ID is
        // recorded when unhooked.
        if (version == SystemVersion::iOS8) {
            app(id)->performSelector(SBR::kWillActivate);
        } else {
            workspace->performSelector(SBR::kWorkspaceApplicationActivated, {std::any(workspace), std::any(id)});
        }
    }
    void pressHomeDown() {
        // The single argument, the event, is always a null object pointer.
        springBoard->performSelector(version == SystemVersion::iOS6 ? SBR::kMenuButtonDown : SBR::kMenuButtonDownPrivate,
                                     {std::any(ObjectPtr())});
    }
    void pressHomeUp() {
        springBoard->performSelector(version == SystemVersion::iOS6 ? SBR::kMenuButtonUp : SBR::kMenuButtonUpPrivate,
                                     {std::any(ObjectPtr())});
    }
    // A choice in the app switcher (iOS 7 and 8).
    void switchTo(const std::string& id, const std::string& type = SBR::kDisplayItemTypeApp) {
        if (version == SystemVersion::iOS7) {
            uiController->performSelector(SBR::kAppSwitcherWantsToActivateApplication,
                                          {std::any(switcherController), std::any(id)});
            return;
        }
        // iOS 8 passes a one-item layout built from id and type, plus two empty trailing
        // arguments.
        uiController->performSelector(SBR::kAppSwitcherWantsToActivateDisplayLayout,
                                      {std::any(switcherController), std::any(layout(id, type)), std::any(), std::any()});
    }
    bool allowsSwitcherGesture() {
        // Anything but a bool true in the answer, including an empty one, counts as not allowed.
        std::any answer = uiController->performSelector(
            SBR::kAllowSystemGestureTypeAtLocation,
            {std::any(SBR::kSystemGestureSwitcher), std::any(UIKit::CGPoint{10, 10})});
        const bool* allowed = std::any_cast<bool>(&answer);
        return allowed && *allowed;
    }
    std::shared_ptr<UIKit::UIView> gestureSnapshot(const std::string& id) {
        // Returns null when the answer is not a UIView pointer.
        std::any view = uiController->performSelector(SBR::kSystemGestureSnapshotForApp,
                                                      {std::any(app(id)), std::any(true), std::any(false)});
        auto typed = std::any_cast<std::shared_ptr<UIKit::UIView>>(&view);
        return typed ? *typed : nullptr;
    }
    // The switcher's picture of an app: the image view the switcher shows.
    std::shared_ptr<UIKit::UIImageView> switcherPicture(const std::string& id,
                                                        const std::string& type = SBR::kDisplayItemTypeApp) {
        // Cleared first so that, if no fake runs, the result is null rather than an earlier view.
        lastSnapshotImageView.reset();
        std::any view = version == SystemVersion::iOS7
                            ? sliderController->performSelector(SBR::kSnapshotViewForDisplayIdentifier, {std::any(id)})
                            : switcherController->performSelector(SBR::kSnapshotViewForDisplayItem,
                                                                  {std::any(item(id, type))});
        EXPECT_NE(std::any_cast<ObjectPtr>(&view), nullptr) << "the snapshot view is handed on";
        // Returns the image view the fake built, not one read back from the returned view.
        return lastSnapshotImageView;
    }

    // operator[] inserts an empty pointer for a new id, which is filled once, so repeated calls
    // return the same object until install clears the map.
    ObjectPtr app(const std::string& id) {
        auto& app = apps[id];
        if (!app) {
            app = make(SBR::kSBApplication);
            app->setIvar(kIvarId, id);
        }
        return app;
    }
    ObjectPtr icon(const std::string& id) {
        auto& icon = icons[id];
        if (!icon) {
            icon = make(SBR::kSBApplicationIcon);
            icon->setIvar(kIvarId, id);
        }
        return icon;
    }
    // Unlike app and icon, display items and layouts are new objects on every call.
    ObjectPtr item(const std::string& id, const std::string& type) {
        ObjectPtr item = make(SBR::kSBDisplayItem);
        item->setIvar(kIvarId, id);
        item->setIvar(SBR::kType, type);
        return item;
    }
    ObjectPtr layout(const std::string& id, const std::string& type) {
        ObjectPtr layout = make(SBR::kSBDisplayLayout);
        layout->setIvar(SBR::kDisplayItems, std::vector<ObjectPtr>{item(id, type)});
        return layout;
    }

    // Recreated by each install and handed out by the shared-instance class methods.
    ObjectPtr springBoard, uiController, workspace, applicationController, sliderController, switcherController;

private:
    static ObjectPtr make(const char* className) { return std::make_shared<Object>(Class::registerClass(className)); }

    // The activation path.
    void bringToFront(const std::string& id) {
        // iOS 8 activates through the app's will-activate selector, earlier profiles through the
        // workspace with the id as the second argument.
        if (version == SystemVersion::iOS8) {
            app(id)->performSelector(SBR::kWillActivate);
        } else {
            workspace->performSelector(SBR::kWorkspaceApplicationActivated, {std::any(workspace), std::any(id)});
        }
    }

    // Cleared by install, so cached objects do not outlive a profile.
    std::map<std::string, ObjectPtr> apps, icons;
};

class TweakHooksTest : public zvtest::DeviceRootTest {
protected:
    // The agent is reset before the bundle and apps are laid down, so no state from an earlier
    // test sees the new root.
    void SetUp() override {
        zvtest::DeviceRootTest::SetUp();
        savedMask_ = Log::mask();
        resetAgent();
        UIKit::UIView::setAnimationsEnabled(true);

        // The settings-app bundle is copied recursively from ZV_RESOURCES_DIR, and NWLockUtil's
        // cached bundle is dropped so it loads from this test's root.
        bundlePath = Foundation::Paths::settingsAppBundlePath();
        fs::create_directories(bundlePath);
        fs::copy(ZV_RESOURCES_DIR, bundlePath, fs::copy_options::recursive);
        NWLockUtil::resetCachedBundle();
        QVConfiguration::reset();
        QVLockedAppsFile::resetLockedAppsPassword();
        installApp("Mail", kLocked, kLockedName);
        installApp("Notes", kOpen, kOpenName);

        fs::create_directories(Foundation::Paths::preferencesDirectory());
        // Lock on, status-bar icon on, the passcode digest and only kLocked in the list: the state
        // every test boots into unless it changes it before boot.
        defaults().setBool(QVSettings::kLockStatus, true);
        defaults().setBool(QVSettings::kStatusBarIcon, true);
        defaults().setObject(QVSettings::kPasscode, Foundation::Value(NWUtil::sha1WithString(kPasscode)));
        writeLockedApps({kLocked});
    }

    // Undoes SetUp in roughly reverse order, restoring the saved log mask before the device root
    // goes away.
    void TearDown() override {
        resetAgent();
        FakeHomeScreen::current() = nullptr;
        NWLockUtil::resetCachedBundle();
        QVConfiguration::reset();
        QVLockedAppsFile::resetLockedAppsPassword();
        Log::resetToDefault();
        Log::setMask(savedMask_);
        zvtest::DeviceRootTest::TearDown();
    }

    // Undoes a boot: the agent, the controller, windows, notifications and the log lines.
    void resetAgent() {
        QVTTweak::resetForTesting();
        QVTController::resetForTesting();
        QVTStatusBarItemController::resetForTesting();
        QVTStatusBarItemController::setItemClassNameForTesting({});
        Substrate::StatusBarItemService::setUp();
        Substrate::StatusBarItemService::reset();
        Substrate::DarwinNotifications::reset();
        Foundation::RunLoop::main().reset();
        UIKit::UIApplication::sharedApplication().reset();
        controller.reset();
        // A fresh 4096-line ring buffer on each reset, so logText only shows lines since then; the
        // "%v" pattern keeps just the message text for logged() to search.
        sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096);
        Log::configure({sink_}, std::make_unique<spdlog::pattern_formatter>("%v"));
    }

    // Puts the home screen of `profile` in place and loads the agent into it, as the
    // home-screen process's dlopen does; then lets the deferred start run.
    bool boot(const Profile& profile, bool everything = false, const std::string& omit = "",
              bool runDeferredStart = true) {
        // The device facts are set before install and start, so the agent sees this profile's
        // Foundation version and idiom when it starts.
        Foundation::DeviceFacts facts;
        facts.foundationVersion = profile.foundationVersion;
        facts.idiom = profile.pad ? Foundation::UserInterfaceIdiom::Pad : Foundation::UserInterfaceIdiom::Phone;
        Foundation::Device::setCurrent(facts);
        home.install(profile.version, everything, omit);
        // The same sink is handed to start, so the agent's lines land in the buffer logText reads.
        const bool started = QVTTweak::start({sink_});
        // With runDeferredStart false the deferred work stays queued until a later drain().
        if (runDeferredStart) Foundation::RunLoop::main().drain();
        controller = QVTController::sharedInstance();
        // Returns start's result whether or not the deferred start ran.
        return started;
    }

    static Foundation::UserDefaults defaults() { return Foundation::UserDefaults(QVSettings::kDomain); }

    // Writes the ids as an XML property list at the v1 config path; on failure ASSERT_TRUE ends
    // only this helper.
    static void writeLockedApps(const std::vector<std::string>& apps) {
        ASSERT_TRUE(Foundation::PropertyList::writeFile(QVTConfigHost::lockedAppsConfigFilePath_v1(),
                                                        Foundation::stringArrayValue(apps),
                                                        Foundation::PropertyList::Format::Xml));
    }

    // Creates <folder>.app under the applications directory with an Info.plist holding the bundle
    // id and display name.
    static void installApp(const std::string& folder, const std::string& id, const std::string& name) {
        const fs::path app = fs::path(Foundation::Paths::applicationsDirectory()) / (folder + ".app");
        fs::create_directories(app);
        Foundation::Dictionary info{{"CFBundleIdentifier", Foundation::Value(id)},
                                    {"CFBundleDisplayName", Foundation::Value(name)}};
        ASSERT_TRUE(Foundation::PropertyList::writeFile((app / "Info.plist").string(), Foundation::Value(info)));
    }

    static void drain() { Foundation::RunLoop::main().drain(); }
    // Moves UIKit's automation clock by `seconds`.
    static void advance(double seconds) { UIKit::Automation::advance(seconds); }

    // The device locks (1) or unlocks (0), as the home-screen process tells it.
    static void postLockState(std::uint64_t state) {
        Substrate::DarwinNotifications::postWithState(Substrate::DarwinNotifications::kLockStateName, state);
        // Drains the main run loop so observers of the notification run before this returns.
        drain();
    }

    // Every log line so far.
    std::string logText() {
        // Flushed first so lines still buffered in the logger reach the sink before they are read.
        Log::flush();
        std::string text;
        for (const auto& line : sink_->last_formatted()) text += line + "\n";
        return text;
    }
    bool logged(const std::string& fragment) { return logText().find(fragment) != std::string::npos; }

    // False when no controller was obtained at boot.
    bool showing() const { return controller && controller->isLockWindowShowing(); }
    // Shown and not fading out.
    bool shownSteadily() const { return showing() && !QVTController::isDismissingLockWindow(); }

    std::vector<std::string> takeEvents() {
        // A moved-from vector is only valid, not guaranteed empty, so it is cleared explicitly
        // before new events arrive.
        auto events = std::move(home.events);
        home.events.clear();
        return events;
    }

    FakeHomeScreen home;
    std::shared_ptr<QVTController> controller;
    std::string bundlePath;

private:
    // Replaced by every resetAgent; boot passes it to the agent and logText reads it.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    // Restored in TearDown after Log::resetToDefault, so a test's mask change never reaches the
    // next test.
    int savedMask_ = Log::kMaskDefault;
};

using Events = std::vector<std::string>;

}  // namespace tweakhookstest

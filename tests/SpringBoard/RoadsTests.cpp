// The home screen's roads go through its private classes' methods, per profile: a
// replaced method really changes what the device does.

#include <any>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "Platform/SpringBoard/SBRuntime.h"
#include "Platform/SpringBoard/SBScreens.h"
#include "Platform/SpringBoardServices/ServicesServer.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "SpringBoardFixture.h"

namespace {

using Foundation::Args;
using Foundation::Object;
using SpringBoard::SBProfile;
using namespace sbtest;
namespace R = SpringBoardRuntime;

// Every test in the suite runs once for each profile given to INSTANTIATE_TEST_SUITE_P and boots
// with that profile.
class Roads : public SpringBoardTest, public ::testing::WithParamInterface<SBProfile> {
protected:
    SBProfile profile() const { return GetParam(); }
    bool ios6() const { return profile() == SBProfile::iOS6; }
    bool ios8() const { return profile() == SBProfile::iOS8; }

    // Replaces the activation path with one that only notes the app.
    void holdActivations(std::vector<std::string>& activated) {
        // iOS 8 activates through SBApplication's will-activate method and reads the id from the
        // receiver; the other profiles go through SBWorkspace, whose id is argument 1. Neither
        // replacement calls the earlier implementation, and both capture the vector by reference,
        // so it must outlive the hooks.
        if (ios8()) {
            hook(R::kSBApplication, R::kWillActivate, [&activated](Object& self, const Args&) -> std::any {
                activated.push_back(std::any_cast<std::string>(self.performSelector(R::kBundleIdentifier)));
                return {};
            });
        } else {
            hook(R::kSBWorkspace, R::kWorkspaceApplicationActivated, [&activated](Object&, const Args& args) -> std::any {
                activated.push_back(*Foundation::argumentAs<std::string>(args, 1));
                return {};
            });
        }
    }
};

// Test names are "iOS" followed by the enum's integer value.
INSTANTIATE_TEST_SUITE_P(Profiles, Roads, ::testing::Values(SBProfile::iOS6, SBProfile::iOS7, SBProfile::iOS8),
                         [](const auto& info) { return "iOS" + std::to_string(static_cast<int>(info.param)); });

TEST_P(Roads, IconTapIsHeldBackByTheLaunchMethodAndOpensWhenItsOriginalRuns) {
    boot(profile());
    // iOS 6 launches from the icon object; iOS 7 and 8 launch from the application object with a
    // location.
    const char* cls = ios6() ? R::kSBApplicationIcon : R::kSBApplication;
    const char* selector = ios6() ? R::kLaunch : R::kIconLaunchFromLocation;
    std::function<std::any()> held;
    Foundation::Method original;
    // hook returns the implementation it replaced. The lambda takes original by reference, so it
    // sees that value once the assignment finishes. held keeps the receiver alive through
    // shared_from_this and copies the arguments, so the launch can run later.
    original = hook(cls, selector, [&held, &original](Object& self, const Args& args) -> std::any {
        auto receiver = self.shared_from_this();
        held = [receiver, args, &original] { return original(*receiver, args); };
        // The held-back launch reports 0 to its caller.
        return std::int64_t{0};
    });

    ASSERT_TRUE(device->tapIcon(kNotes));
    EXPECT_EQ(device->frontApp(), std::nullopt) << "a launch that the method holds back opens nothing";
    ASSERT_TRUE(held);

    // Running held calls the original launch with the saved receiver and arguments; only iOS 7 and
    // 8 are checked for a result of 1.
    const std::any result = held();
    EXPECT_EQ(device->frontApp(), std::optional<std::string>(kNotes));
    if (!ios6()) {
        EXPECT_EQ(std::any_cast<std::int64_t>(result), 1);
    }
}

TEST_P(Roads, ActivationNotificationServicesLaunchAndIconTapAllTakeTheActivationPath) {
    boot(profile());
    std::vector<std::string> activated;
    holdActivations(activated);

    // Three entry points: direct activation, a services launch served in this process, and an icon
    // tap. They must be recorded in that order.
    ASSERT_TRUE(device->activate(kNotes));
    EXPECT_EQ(SpringBoardServices::ServicesServer::launchInThisProcess(kMaps, false),
              std::optional<int>(SpringBoardServices::kSBSLaunchSucceeded));
    ASSERT_TRUE(device->tapIcon(kPlain));

    EXPECT_EQ(activated, (std::vector<std::string>{kNotes, kMaps, kPlain}));
    // Nothing reaches the front, because the hooks only record the app.
    EXPECT_EQ(device->frontApp(), std::nullopt) << "only the activation path brings an app to the front";
}

TEST_P(Roads, SwitcherChoiceGoesThroughTheSwitcherMethod) {
    boot(profile());
    ASSERT_TRUE(device->activate(kNotes));
    ASSERT_TRUE(device->activate(kMaps));
    ASSERT_TRUE(device->pressHome());
    // Maps was activated last and is listed first.
    EXPECT_EQ(device->runningApps(), (std::vector<std::string>{kMaps, kNotes}));

    if (ios6()) {
        // No switcher method: the choice takes the activation path.
        std::vector<std::string> activated;
        holdActivations(activated);
        ASSERT_TRUE(device->switchTo(kNotes));
        EXPECT_EQ(activated, std::vector<std::string>{kNotes});
        EXPECT_FALSE(device->isSwitcherOpen());
        return;
    }
    // iOS 8's switcher activates a display layout; iOS 7's activates an application.
    const char* selector = ios8() ? R::kAppSwitcherWantsToActivateDisplayLayout : R::kAppSwitcherWantsToActivateApplication;
    std::function<void()> held;
    Foundation::Method original;
    // Same hold-back pattern as the launch test, except the original's result is dropped.
    original = hook(R::kSBUIController, selector, [&held, &original](Object& self, const Args& args) -> std::any {
        auto receiver = self.shared_from_this();
        held = [receiver, args, &original] { original(*receiver, args); };
        return {};
    });

    ASSERT_TRUE(device->switchTo(kNotes));
    EXPECT_EQ(device->frontApp(), std::nullopt);
    // The switcher closes only when the original choice method runs.
    EXPECT_TRUE(device->isSwitcherOpen()) << "a held-back choice leaves the switcher open";
    ASSERT_TRUE(held);
    held();
    EXPECT_EQ(device->frontApp(), std::optional<std::string>(kNotes));
    EXPECT_FALSE(device->isSwitcherOpen());
}

TEST_P(Roads, SwitcherOpensOnlyWhenTheGestureIsAllowedAndShowsTheSnapshotMethodsPictures) {
    boot(profile());
    ASSERT_TRUE(device->activate(kNotes));
    ASSERT_TRUE(device->pressHome());
    if (ios6()) {
        ASSERT_TRUE(device->openSwitcher());
        auto picture = std::dynamic_pointer_cast<UIKit::UIImageView>(device->switcherPictureView(kNotes));
        ASSERT_TRUE(picture);
        EXPECT_TRUE(picture->image() && picture->image()->CGImage()) << "the app's own picture";
        return;
    }
    // refuse keeps the gesture check it replaced, and the new check always answers false, so
    // switchTo must fail with a message.
    auto refuse = hook(R::kSBUIController, R::kAllowSystemGestureTypeAtLocation,
                       [](Object&, const Args&) -> std::any { return false; });
    auto refused = device->switchTo(kNotes);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
    EXPECT_FALSE(device->isSwitcherOpen());
    // Hooking the kept implementation back restores the gesture check before the snapshot part.
    hook(R::kSBUIController, R::kAllowSystemGestureTypeAtLocation, refuse);

    // A 4×4 red image whose identity marks the hook's work.
    auto marker = UIKit::UIImage::imageWithCGImage(CoreGraphics::Image::filled(4, 4, {1, 0, 0, 1}));
    // iOS 8 uses the switcher controller with display items and an image-view ivar; iOS 7 uses the
    // slider controller with display identifiers and an image ivar.
    const char* cls = ios8() ? R::kSBAppSwitcherController : R::kSBAppSliderController;
    const char* selector = ios8() ? R::kSnapshotViewForDisplayItem : R::kSnapshotViewForDisplayIdentifier;
    const char* ivar = ios8() ? R::kIvarSnapshotImageView : R::kIvarSnapshotImage;
    Foundation::Method original;
    // Calls the original snapshot method, unwraps the returned view's object, and sets the marker
    // image if the profile's ivar is found. The view is returned unchanged.
    original = hook(cls, selector, [&original, marker, ivar](Object& self, const Args& args) -> std::any {
        std::any view = original(self, args);
        auto snapshot = SpringBoard::SBRuntime::objectOf(view);
        if (auto imageView = Substrate::MSHookIvar<std::shared_ptr<UIKit::UIImageView>>(snapshot.get(), ivar)) {
            (*imageView)->setImage(marker);
        }
        return view;
    });
    ASSERT_TRUE(device->openSwitcher());
    auto picture = device->switcherPictureView(kNotes);
    ASSERT_TRUE(picture);
    ASSERT_FALSE(picture->subviews().empty());
    auto imageView = std::dynamic_pointer_cast<UIKit::UIImageView>(picture->subviews().front());
    ASSERT_TRUE(imageView);
    // The picture's first subview must hold exactly the marker image.
    EXPECT_EQ(imageView->image(), marker);
}

TEST_P(Roads, HomeClosesTheSwitcherFirstThenSendsTheAppAwayThroughClickedMenuButton) {
    boot(profile());
    ASSERT_TRUE(device->activate(kNotes));
    ASSERT_TRUE(device->openSwitcher());

    // The first Home only closes the switcher; Notes stays in front.
    ASSERT_TRUE(device->pressHome());
    EXPECT_FALSE(device->isSwitcherOpen());
    EXPECT_EQ(device->frontApp(), std::optional<std::string>(kNotes));

    // With clickedMenuButton turned into a no-op, Home has no effect, which shows Home goes
    // through that method.
    auto original = hook(R::kSBUIController, R::kClickedMenuButton, [](Object&, const Args&) -> std::any { return {}; });
    ASSERT_TRUE(device->pressHome());
    EXPECT_EQ(device->frontApp(), std::optional<std::string>(kNotes)) << "Home acts through clickedMenuButton";

    // Re-hooking with the kept implementation restores Home's normal effect.
    hook(R::kSBUIController, R::kClickedMenuButton, original);
    ASSERT_TRUE(device->pressHome());
    EXPECT_EQ(device->frontApp(), std::nullopt);
}

TEST_P(Roads, IconImageIsTheAppsIconOrAPlaceholder) {
    boot(profile());
    // Builds the profile's application object for the id, creates an icon from it, and asks it to
    // generate an image with argument 2. Returns null when the result is not a UIImage pointer.
    auto iconOf = [this](const char* id) {
        auto icon = SpringBoard::SBRuntime::newIcon(SpringBoard::SBRuntime::application(profile(), id));
        EXPECT_TRUE(icon);
        auto image = icon ? icon->performSelector(R::kGenerateIconImage, {std::int64_t{2}}) : std::any();
        auto* typed = std::any_cast<std::shared_ptr<UIKit::UIImage>>(&image);
        return typed ? *typed : nullptr;
    };
    auto notes = iconOf(kNotes);
    ASSERT_TRUE(notes && notes->CGImage());
    EXPECT_DOUBLE_EQ(notes->size().width, SpringBoard::SBScreens::kIconSide);
    // The reference pixel comes from the same fill call, so both pixels are encoded the same way.
    const std::uint32_t blue = CoreGraphics::Image::filled(1, 1, {0.2, 0.6, 0.9, 1})->pixel(0, 0);
    EXPECT_EQ(notes->CGImage()->pixel(60, 60), blue) << "the app's own icon";
    auto plain = iconOf(kPlain);
    ASSERT_TRUE(plain && plain->CGImage());
    EXPECT_DOUBLE_EQ(plain->size().width, SpringBoard::SBScreens::kIconSide);
    EXPECT_NE(plain->CGImage()->pixel(60, 60), blue);
    // An app that is not installed gets no application object at all.
    EXPECT_FALSE(SpringBoard::SBRuntime::application(profile(), kMissing)) << "no application for an app not installed";
}

// ---- each profile registers its own methods and no others ----

struct Member {
    // Name of the class that should or should not answer the selector.
    const char* cls;
    const char* selector;
    // True when the selector belongs to the metaclass, that is, to the class rather than its
    // instances.
    bool classOperation;
    // Whether the member is expected on iOS 6, 7 and 8 in turn.
    bool on6, on7, on8;
    // Expected only when booted as a pad, and only on the profiles whose flag is set.
    bool padOnly;
};

const std::vector<Member>& members() {
    // Built once on the first call and shared by every test case afterwards.
    static const std::vector<Member> table = {
        {R::kSpringBoard, R::kSharedInstance, true, true, true, true, false},
        {R::kSpringBoard, R::kMenuButtonDownPrivate, false, false, true, true, false},
        {R::kSpringBoard, R::kMenuButtonUpPrivate, false, false, true, true, false},
        {R::kSpringBoard, R::kMenuButtonDown, false, true, false, false, false},
        {R::kSpringBoard, R::kMenuButtonUp, false, true, false, false, false},
        {R::kSBApplication, R::kBundleIdentifier, false, true, true, true, false},
        {R::kSBApplication, R::kDisplayIdentifier, false, true, true, false, false},
        {R::kSBApplication, R::kIconLaunchFromLocation, false, false, true, true, false},
        {R::kSBApplication, R::kWillActivate, false, false, false, true, false},
        {R::kSBApplicationIcon, R::kInitWithApplication, true, true, true, true, false},
        {R::kSBApplicationIcon, R::kApplication, false, true, true, true, false},
        {R::kSBApplicationIcon, R::kApplicationBundleID, false, true, false, false, false},
        {R::kSBApplicationIcon, R::kLaunch, false, true, false, false, false},
        {R::kSBApplicationIcon, R::kGenerateIconImage, false, true, true, true, false},
        {R::kSBApplicationController, R::kSharedInstance, true, true, true, true, false},
        {R::kSBApplicationController, R::kApplicationWithBundleIdentifier, false, false, false, true, false},
        {R::kSBApplicationController, R::kApplicationWithDisplayIdentifier, false, true, true, false, false},
        {R::kSBUIController, R::kSharedInstance, true, true, true, true, false},
        {R::kSBUIController, R::kClickedMenuButton, false, true, true, true, false},
        {R::kSBUIController, R::kAppSwitcherWantsToActivateApplication, false, false, true, false, false},
        {R::kSBUIController, R::kAppSwitcherWantsToActivateDisplayLayout, false, false, false, true, false},
        {R::kSBUIController, R::kAllowSystemGestureTypeAtLocation, false, false, true, true, false},
        {R::kSBUIController, R::kSystemGestureSnapshotForApp, false, true, true, true, true},
        {R::kSBWorkspace, R::kSharedInstance, true, true, true, false, false},
        {R::kSBWorkspace, R::kWorkspaceApplicationActivated, false, true, true, false, false},
        {R::kSBAppSliderController, R::kSharedInstance, true, false, true, false, false},
        {R::kSBAppSliderController, R::kSnapshotViewForDisplayIdentifier, false, false, true, false, false},
        {R::kSBAppSwitcherController, R::kSharedInstance, true, false, false, true, false},
        {R::kSBAppSwitcherController, R::kSnapshotViewForDisplayItem, false, false, false, true, false},
        {R::kSBDisplayLayout, R::kDisplayItems, false, false, false, true, false},
        {R::kSBDisplayItem, R::kDisplayIdentifier, false, false, false, true, false},
        {R::kSBDisplayItem, R::kType, false, false, false, true, false},
    };
    return table;
}

struct ProfileCase {
    SBProfile profile;
    // Boots the device as a pad rather than a phone.
    bool pad;
};

class ProfileMembers : public SpringBoardTest, public ::testing::WithParamInterface<ProfileCase> {
protected:
    // Runs in a fresh process (classes are never unregistered): exits 0 when the
    // runtime holds exactly the profile's members, else lists the differences.
    void checkAndExit() {
        // The child boots from a fresh process, so it sees only what this profile registers.
        boot(GetParam().profile, GetParam().pad);
        int wrong = 0;
        for (const auto& m : members()) {
            const SBProfile p = GetParam().profile;
            // Any profile other than iOS 6 or 7 takes the iOS 8 flag.
            bool expected = p == SBProfile::iOS6 ? m.on6 : p == SBProfile::iOS7 ? m.on7 : m.on8;
            if (m.padOnly && !GetParam().pad) expected = false;
            Foundation::Class* cls = Foundation::Class::named(m.cls);
            bool present = false;
            if (cls) {
                // A class that is missing counts as lacking every member.
                present = m.classOperation ? cls->metaClass()->instancesRespondToSelector(m.selector)
                                           : cls->instancesRespondToSelector(m.selector);
            }
            if (present != expected) {
                // One stderr line per difference, saying whether the member is missing or present
                // when it should not be.
                std::cerr << m.cls << " " << m.selector << (expected ? " missing" : " present") << "\n";
                ++wrong;
            }
        }
        std::cerr.flush();
        // std::_Exit runs no cleanup, so stderr is flushed first, and the exit code is 1 if any
        // member differed.
        std::_Exit(wrong == 0 ? 0 : 1);
    }
};

// Only the iOS 7 case boots as a pad, so it is the one case where pad-only members are expected.
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileMembers,
                         ::testing::Values(ProfileCase{SBProfile::iOS6, false}, ProfileCase{SBProfile::iOS7, true},
                                           ProfileCase{SBProfile::iOS8, false}),
                         [](const auto& info) {
                             return "iOS" + std::to_string(static_cast<int>(info.param.profile)) +
                                    (info.param.pad ? "Pad" : "Phone");
                         });

TEST_P(ProfileMembers, RegistersExactlyItsOwnClassesAndMethods) {
    // The threadsafe style re-executes the test binary for the child, so classes registered by
    // earlier tests are not present.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches any stderr; only exit code 0 passes, and the listed differences
    // show when it fails.
    EXPECT_EXIT(checkAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

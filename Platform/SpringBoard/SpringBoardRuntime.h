#pragma once
// The home-screen process's private classes, as a library loaded into it sees them:
// classes of the object runtime (Platform/Foundation/Runtime.h), found by name, with
// instance methods called by selector. All of the home screen's own behaviour goes
// through these methods, so that a library that replaces one (Substrate's
// MSHookMessageEx) really changes what happens.
//
// Which classes and methods exist depends on the system profile (the Foundation
// version of Foundation::Device): the home screen registers the ones of its profile
// and no others. Arguments and results travel as std::any with the types listed here;
// an empty std::any is nil (or no result).
//
//   object  = std::shared_ptr<Foundation::Object>
//   string  = std::string
//   integer = std::int64_t
//   BOOL    = bool
//   point   = UIKit::CGPoint
//   view    = std::shared_ptr<UIKit::UIView>
//   image   = std::shared_ptr<UIKit::UIImage>
//   objects = std::vector<std::shared_ptr<Foundation::Object>>
//
// The roads through them (what the device does for each user action):
//
//   icon tap, iOS 7 and 8:  SBApplication "icon:launchFromLocation:" on the app, whose
//                           own implementation launches through the activation path.
//   icon tap, iOS 6:        SBApplicationIcon "launch" on the icon, the same.
//   activation path:        iOS 8: SBApplication "willActivate" (its own implementation
//                           brings the app to the front);
//                           iOS 6 and 7: SBWorkspace "workspace:applicationActivated:"
//                           (its own implementation brings the app to the front).
//   switcher choice, iOS 8: SBUIController "appSwitcher:wantsToActivateDisplayLayout:
//                           displayIDsToURLs:displayIDsToActions:", whose own
//                           implementation closes the switcher and takes the activation
//                           path; iOS 7: "appSwitcher:wantsToActivateApplication:", the
//                           same; iOS 6: the activation path only.
//   notification, URL, the services' launch: the activation path only.
//   Home button:            SpringBoard "_menuButtonDown:" then "_menuButtonUp:"
//                           (iOS 6: "menuButtonDown:", "menuButtonUp:"); the press-up's
//                           own implementation calls SBUIController "clickedMenuButton",
//                           which closes the switcher, else sends the front app away.
//   opening the switcher:   only when SBUIController "allowSystemGestureType:atLocation:"
//                           (iOS 7 and 8) answers YES for kSystemGestureSwitcher.
//   switcher pictures:      iOS 8: SBAppSwitcherController "_snapshotViewForDisplayItem:";
//                           iOS 7: SBAppSliderController "_snapshotViewForDisplayIdentifier:",
//                           asked for each app when the switcher opens.
//   iPad gesture snapshot:  SBUIController "systemGestureSnapshotForApp:includeStatusBar:
//                           decodeImage:", asked when an app is sent away by the
//                           four-finger gesture (iPad only).

#include <cstdint>

namespace SpringBoardRuntime {

// ---- Class names ----
inline constexpr const char* kSpringBoard = "SpringBoard";
inline constexpr const char* kSBApplication = "SBApplication";
inline constexpr const char* kSBApplicationIcon = "SBApplicationIcon";
inline constexpr const char* kSBApplicationController = "SBApplicationController";
inline constexpr const char* kSBUIController = "SBUIController";
inline constexpr const char* kSBWorkspace = "SBWorkspace";                          // iOS 6, 7
inline constexpr const char* kSBAppSliderController = "SBAppSliderController";      // iOS 7
inline constexpr const char* kSBAppSwitcherController = "SBAppSwitcherController";  // iOS 8
inline constexpr const char* kSBDisplayLayout = "SBDisplayLayout";                  // iOS 8
inline constexpr const char* kSBDisplayItem = "SBDisplayItem";                      // iOS 8
inline constexpr const char* kSBAppSwitcherSnapshotView = "SBAppSwitcherSnapshotView";  // iOS 8
inline constexpr const char* kSBAppSliderSnapshotView = "SBAppSliderSnapshotView";      // iOS 7

// ---- Class operations (on Class::classObject()) ----
// SpringBoard, SBUIController, SBApplicationController, SBWorkspace,
// SBAppSwitcherController / SBAppSliderController: "sharedInstance" -> object.
inline constexpr const char* kSharedInstance = "sharedInstance";
// SBApplicationIcon: "initWithApplication:" (object: the SBApplication) -> object, a new icon.
inline constexpr const char* kInitWithApplication = "initWithApplication:";

// ---- SpringBoard ----
// (object event, may be nil) -> nothing. iOS 7 and 8.
inline constexpr const char* kMenuButtonDownPrivate = "_menuButtonDown:";
inline constexpr const char* kMenuButtonUpPrivate = "_menuButtonUp:";
// The same, iOS 6.
inline constexpr const char* kMenuButtonDown = "menuButtonDown:";
inline constexpr const char* kMenuButtonUp = "menuButtonUp:";

// ---- SBApplication ----
// () -> string. Every profile.
inline constexpr const char* kBundleIdentifier = "bundleIdentifier";
// () -> string, the same identifier. iOS 6 and 7.
inline constexpr const char* kDisplayIdentifier = "displayIdentifier";
// (object icon, integer location) -> integer (1 when it launched the app). iOS 7 and 8.
inline constexpr const char* kIconLaunchFromLocation = "icon:launchFromLocation:";
// () -> nothing; brings the app to the front. iOS 8.
inline constexpr const char* kWillActivate = "willActivate";

// ---- SBApplicationIcon ----
// () -> object, its SBApplication. Every profile.
inline constexpr const char* kApplication = "application";
// () -> string. iOS 6.
inline constexpr const char* kApplicationBundleID = "applicationBundleID";
// () -> nothing; launches through the activation path. iOS 6.
inline constexpr const char* kLaunch = "launch";
// (integer format) -> image, the icon (format 2: the home screen's icon size, 60 points
// square at the screen's scale). Every profile.
inline constexpr const char* kGenerateIconImage = "generateIconImage:";

// ---- SBApplicationController ----
// (string) -> object (SBApplication) or nil. iOS 8.
inline constexpr const char* kApplicationWithBundleIdentifier = "applicationWithBundleIdentifier:";
// (string) -> object (SBApplication) or nil. iOS 6 and 7.
inline constexpr const char* kApplicationWithDisplayIdentifier = "applicationWithDisplayIdentifier:";

// ---- SBUIController ----
// () -> nothing: what a press of the Home button does. Every profile.
inline constexpr const char* kClickedMenuButton = "clickedMenuButton";
// (object switcher, string bundle identifier) -> nothing. iOS 7.
inline constexpr const char* kAppSwitcherWantsToActivateApplication = "appSwitcher:wantsToActivateApplication:";
// (object switcher, object SBDisplayLayout, nil, nil) -> nothing. iOS 8.
inline constexpr const char* kAppSwitcherWantsToActivateDisplayLayout =
    "appSwitcher:wantsToActivateDisplayLayout:displayIDsToURLs:displayIDsToActions:";
// (integer gesture type, point location) -> BOOL. iOS 7 and 8.
inline constexpr const char* kAllowSystemGestureTypeAtLocation = "allowSystemGestureType:atLocation:";
// (object SBApplication, BOOL includeStatusBar, BOOL decodeImage) -> view: a container
// whose first subview shows the app's picture. iPad only, every profile.
inline constexpr const char* kSystemGestureSnapshotForApp = "systemGestureSnapshotForApp:includeStatusBar:decodeImage:";
// The gesture types the home screen asks about.
inline constexpr std::int64_t kSystemGestureSwitcher = 1;
inline constexpr std::int64_t kSystemGestureControlCentre = 2;
inline constexpr std::int64_t kSystemGestureNotificationCentre = 3;

// ---- SBWorkspace (iOS 6, 7) ----
// (object workspace, string bundle identifier of the activated app) -> nothing; brings
// the app to the front.
inline constexpr const char* kWorkspaceApplicationActivated = "workspace:applicationActivated:";

// ---- Switcher pictures ----
// SBAppSwitcherController, iOS 8: (object SBDisplayItem) -> object, a snapshot view.
inline constexpr const char* kSnapshotViewForDisplayItem = "_snapshotViewForDisplayItem:";
// SBAppSliderController, iOS 7: (string bundle identifier) -> object, a snapshot view.
inline constexpr const char* kSnapshotViewForDisplayIdentifier = "_snapshotViewForDisplayIdentifier:";
// A snapshot view is an object of class SBAppSwitcherSnapshotView (iOS 8) or
// SBAppSliderSnapshotView (iOS 7) with these instance variables:
//   "_view": view, the container the switcher shows;
//   iOS 8 "_snapshotImageView", iOS 7 "_snapshotImage": std::shared_ptr<UIKit::UIImageView>,
//   the app's picture inside the container (its image is what the switcher shows).
inline constexpr const char* kIvarView = "_view";
inline constexpr const char* kIvarSnapshotImageView = "_snapshotImageView";
inline constexpr const char* kIvarSnapshotImage = "_snapshotImage";

// ---- SBDisplayLayout / SBDisplayItem (iOS 8) ----
// SBDisplayLayout: "displayItems" () -> objects (SBDisplayItem).
inline constexpr const char* kDisplayItems = "displayItems";
// SBDisplayItem: "displayIdentifier" () -> string (see above), "type" () -> string.
inline constexpr const char* kType = "type";
inline constexpr const char* kDisplayItemTypeApp = "App";

}  // namespace SpringBoardRuntime

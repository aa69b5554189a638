#pragma once
// The home screen's windows and their contents: the home screen of icons, an app's
// placeholder screen, the app switcher, the status bar and the device's lock screen.
// Plain views only; what a tap does is the caller's (the device's) business.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/Geometry.h"

namespace UIKit {
class UIImage;
class UIView;
class UIWindow;
}  // namespace UIKit

namespace SpringBoard {

class SBScreens {
public:
    static constexpr double kIconSide = 60;
    // The switcher's cards are the screen scaled by this.
    static constexpr double kSwitcherCardScale = 0.4;

    struct Icon {
        std::string bundleId;
        std::string name;
        std::shared_ptr<UIKit::UIImage> image;
        std::function<void()> onTap;
    };
    // The home screen, as a phone's: icon buttons (identifier kIconIdPrefix + bundle id)
    // with the apps' names below. The first kDockCapacity icons (at most one row) sit in
    // the dock at the foot of the screen, on every page; the others fill pages of rows
    // under the status bar, in order, the next page taking what one page cannot hold.
    // One page shows at a time (the first when made); with more than one, a row of page
    // dots over the dock tells which.
    static std::shared_ptr<UIKit::UIWindow> makeHomeWindow(const std::vector<Icon>& icons);
    // The home screen's pages (at least one), the one shown, and turning to one (a page
    // out of range changes nothing and answers false).
    static std::size_t homePageCount(const UIKit::UIWindow& home);
    static std::size_t shownHomePage(const UIKit::UIWindow& home);
    static bool showHomePage(UIKit::UIWindow& home, std::size_t page);
    // The page that holds the app's icon; nothing when the icon is in the dock or not
    // on the home screen.
    static std::optional<std::size_t> homePageOfIcon(const UIKit::UIWindow& home, const std::string& bundleId);
    // How many icons the dock holds, and a page of the home screen (on this screen).
    static std::size_t dockCapacity();
    static std::size_t iconsPerHomePage();
    static constexpr std::size_t kDockCapacity = 4;
    static constexpr const char* kHomePageIdPrefix = "SBHome.page.";  // + the page's number from 1
    static constexpr const char* kDockId = "SBHome.dock";
    static constexpr const char* kPageDotsId = "SBHome.pageDots";

    // An app's placeholder screen: its name and icon on a plain background, covering
    // `frame`.
    static std::shared_ptr<UIKit::UIView> makeAppScreenView(const std::string& name,
                                                            const std::shared_ptr<UIKit::UIImage>& icon,
                                                            const UIKit::CGRect& frame);
    static std::shared_ptr<UIKit::UIWindow> makeAppWindow(const std::string& name,
                                                          const std::shared_ptr<UIKit::UIImage>& icon);

    // The screen of an app that runs as its own process: a picture of what the app
    // rendered (kAppPictureId), blank until it is given one.
    static std::shared_ptr<UIKit::UIWindow> makeAppPictureWindow();
    static void showAppPicture(UIKit::UIWindow& window, const std::shared_ptr<UIKit::UIImage>& picture);
    static constexpr const char* kAppPictureId = "SBApp.picture";

    struct Card {
        std::string bundleId;
        std::string name;
        std::shared_ptr<UIKit::UIView> picture;  // placed at the card's size
        std::function<void()> onChoose;
    };
    static UIKit::CGSize switcherCardSize();
    // The switcher: one card per app (its picture, its name, and a button over the
    // picture with the identifier kSwitcherCardIdPrefix + bundle id).
    static std::shared_ptr<UIKit::UIWindow> makeSwitcherWindow(const std::vector<Card>& cards);

    // The status bar: a strip at the top at UIWindowLevelStatusBar.
    static std::shared_ptr<UIKit::UIWindow> makeStatusBarWindow();
    // Time on the left, the Wi-Fi name in the middle, the visible items' image names
    // on the right.
    static void updateStatusBar(UIKit::UIWindow& window, const std::string& time, const std::string& wifi,
                                const std::vector<std::string>& items);

    // The device's lock screen (hidden until shown).
    static std::shared_ptr<UIKit::UIWindow> makeDeviceLockWindow();

    // A plain grey icon for an app without one (kIconSide at the screen's scale).
    static std::shared_ptr<UIKit::UIImage> placeholderIcon();

    static constexpr const char* kStatusTimeId = "SBStatusBar.time";
    static constexpr const char* kStatusWiFiId = "SBStatusBar.wifi";
    static constexpr const char* kStatusItemId = "SBStatusBar.item";
    static constexpr const char* kDeviceLockId = "SBDeviceLock";
};

}  // namespace SpringBoard

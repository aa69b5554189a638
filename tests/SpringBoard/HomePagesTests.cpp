// The home screen's pages: more apps than one page holds go on to the next pages, the
// dock stays on every page, `tap-icon` turns to the icon's page first, and Home on the
// home screen goes back to the first page.

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/SpringBoard/SBScreens.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "Platform/UIKit/Automation.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"
#include "SpringBoardFixture.h"
#include "support/Pixels.h"

namespace {

using namespace sbtest;
using SpringBoard::SBDevice;
using SpringBoard::SBProfile;
using SpringBoard::SBScreens;

// Each app's icon has a colour of its own, so a picture tells which icon shows where.
CoreGraphics::RGBA iconColour(std::size_t index) {
    return {static_cast<double>(index * 6) / 255.0, 0.5, 0.2, 1};
}

class HomePages : public SpringBoardTest {
protected:
    // 34 more apps (37 in all), named so that they come first, in this order.
    void SetUp() override {
        SpringBoardTest::SetUp();
        for (int i = 0; i < 34; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "A%02d", i);
            writeApp(std::string(name) + ".app", std::string("com.example.") + name, name, false);
        }
    }

    // Gives every installed app, in the home screen's order, its own icon colour.
    static std::vector<std::string> colourIcons() {
        auto ids = SpringBoardServices::SBSCopyApplicationDisplayIdentifiers(false, false).value_or(std::vector<std::string>{});
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto path = SpringBoardServices::SBSCopyBundlePathForDisplayIdentifier(ids[i]);
            EXPECT_TRUE(path);
            auto image = CoreGraphics::Image::filled(120, 120, iconColour(i));
            EXPECT_TRUE(path && image && image->writePNG(*path + "/Icon.png"));
        }
        return ids;
    }

    std::shared_ptr<UIKit::UIView> shownIcon(const std::string& id) const {
        return UIKit::Automation::findViewWithIdentifier(SBDevice::kIconIdPrefix + id, device->homeWindow());
    }
};

TEST_F(HomePages, TapIconReachesAnAppOnAnyPage) {
    boot(SBProfile::iOS6);
    const auto ids = SpringBoardServices::SBSCopyApplicationDisplayIdentifiers(false, false).value_or(std::vector<std::string>{});
    ASSERT_EQ(ids.size(), 37u);
    const std::size_t dock = SBScreens::dockCapacity(), perPage = SBScreens::iconsPerHomePage();
    ASSERT_GT(ids.size(), dock + perPage) << "more apps than the first page holds";
    const std::size_t pages = (ids.size() - dock + perPage - 1) / perPage;
    EXPECT_EQ(SBScreens::homePageCount(*device->homeWindow()), pages);
    EXPECT_EQ(SBScreens::shownHomePage(*device->homeWindow()), 0u);
    EXPECT_TRUE(shownIcon(ids[dock])) << "the first page shows";
    EXPECT_FALSE(shownIcon(ids.back())) << "the last app is on a later page";

    // Every app, in the dock or on any page, opens from its icon; a page icon is shown
    // inside the screen, above the dock.
    const double dockTop = UIKit::Automation::findViewWithIdentifier(SBScreens::kDockId, device->homeWindow())
                               ->frame().origin.y;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        ASSERT_TRUE(device->tapIcon(ids[i]));
        EXPECT_EQ(device->frontApp(), std::optional<std::string>(ids[i]));
        if (i >= dock) {
            EXPECT_EQ(SBScreens::shownHomePage(*device->homeWindow()), (i - dock) / perPage);
            auto icon = shownIcon(ids[i]);
            ASSERT_TRUE(icon);
            EXPECT_LE(icon->frame().origin.y + icon->frame().size.height, dockTop);
        }
        ASSERT_TRUE(device->pressHome());
    }
}

TEST_F(HomePages, TheSecondPageLooksRightAndHomeGoesBackToTheFirst) {
    const auto ids = colourIcons();
    boot(SBProfile::iOS6);
    const std::size_t dock = SBScreens::dockCapacity(), perPage = SBScreens::iconsPerHomePage();
    const std::size_t firstOnPage2 = dock + perPage;
    ASSERT_LT(firstOnPage2, ids.size());
    const UIKit::CGPoint dockIcon = UIKit::Automation::screenCenterOfView(*shownIcon(ids[0]));
    const UIKit::CGPoint firstSlot = UIKit::Automation::screenCenterOfView(*shownIcon(ids[dock]));

    // Opened from page 2, then Home: the home screen is back on page 2, as a phone's.
    ASSERT_TRUE(device->tapIcon(ids[firstOnPage2]));
    ASSERT_TRUE(device->pressHome());
    EXPECT_EQ(SBScreens::shownHomePage(*device->homeWindow()), 1u);
    EXPECT_FALSE(shownIcon(ids[dock])) << "page 1's icons are not shown";
    const std::string path = zvtest::makeTempDir("home-pages") + "/page2.png";
    ASSERT_TRUE(device->screenshot(path));
    const auto picture = zvtest::Picture::fromPNGFile(path);
    ASSERT_TRUE(picture);
    auto expectColour = [&picture](UIKit::CGPoint at, std::size_t index, const char* what) {
        const CoreGraphics::RGBA c = iconColour(index);
        EXPECT_TRUE(zvtest::sameColor(picture.at(at.x, at.y), UIKit::UIColor::colorWithRed(c.red, c.green, c.blue)))
            << what;
    };
    expectColour(firstSlot, firstOnPage2, "the first place shows page 2's first icon");
    expectColour(dockIcon, 0, "the dock stays");
    // The page dots: the second is the bright one.
    auto dots = UIKit::Automation::findViewWithIdentifier(SBScreens::kPageDotsId, device->homeWindow());
    ASSERT_TRUE(dots);
    ASSERT_GE(dots->subviews().size(), 2u);
    const auto dotAt = [&](std::size_t page) {
        const UIKit::CGPoint centre = UIKit::Automation::screenCenterOfView(*dots->subviews()[page]);
        return zvtest::brightnessOf(picture.at(centre.x, centre.y));
    };
    EXPECT_EQ(dotAt(1), 3u * 255u);
    EXPECT_LT(dotAt(0), dotAt(1));

    // Home on the home screen: back to the first page.
    ASSERT_TRUE(device->pressHome());
    EXPECT_EQ(SBScreens::shownHomePage(*device->homeWindow()), 0u);
    EXPECT_TRUE(shownIcon(ids[dock]));
}

}  // namespace

// The app shell as the main storyboard makes it: three tabs on the iPhone, a side bar
// with one content area on the iPad, and the launch work run once at the first
// appearance on both.

#include "App/AppTestSupport.h"
#include "Platform/UIKit/UIImage.h"
#include "Zenvarin/QVLeftSideBarTableViewCell.h"
#include "Zenvarin/QVLeftSideBarViewController.h"
#include "Zenvarin/QVMainPadViewController.h"
#include "Zenvarin/QVMainPhoneViewController.h"
#include "Zenvarin/QVNavigationController.h"
#include "support/Pixels.h"

namespace apptest {
namespace {

// The grey that every unselected glyph and tab title is compared against. Glyph checks allow a
// distance of 3 through sameColor, while title colours must match exactly.
const UIKit::UIColor kGrey = UIKit::UIColor::colorWithWhite(146.0 / 255);

// Adds three helpers to AppTest: one reaches the launched root controller as a given type, one
// samples a glyph's colour, and one reads the title of a tab's first screen.
class ShellTest : public AppTest {
protected:
    template <typename T>
    std::shared_ptr<T> launchRoot() {
        // Returns null when the launch gives no delegate or window, or when the root is not a T.
        // Callers ASSERT on the result, so a wrong root type fails the test instead of crashing
        // it.
        auto delegate = launch();
        if (!delegate || !delegate->window()) return nullptr;
        return std::dynamic_pointer_cast<T>(delegate->window()->rootViewController());
    }
    // The colour of an image's glyph: the middle of the lock's body and of the gear's
    // ring below its hole, the middle dot of "more".
    static std::uint32_t glyphColour(const std::shared_ptr<UIKit::UIImage>& image, bool dots = false) {
        // A missing image, or one without a CGImage, yields 0. The later colour comparison then
        // fails instead of reading through null.
        if (!image || !image->CGImage()) return 0;
        zvtest::Picture picture(image->CGImage(), image->scale());
        const auto size = image->size();
        // The sample point is in the point units of size(), and the scale goes to Picture with the
        // pixels. Example: a 30×30 glyph is read at (15, 20.4), or at (15, 15) for the dots.
        return picture.at(size.width * 0.5, size.height * (dots ? 0.5 : 0.68));
    }
    static std::string navigationTitle(const std::shared_ptr<UIKit::UIViewController>& controller) {
        auto nav = std::dynamic_pointer_cast<QVNavigationController>(controller);
        // Gives "" when the controller is not a QVNavigationController or its stack is empty.
        // Otherwise it gives the title of the root screen (front), not of whatever is pushed on
        // top.
        if (!nav || nav->viewControllers().empty()) return "";
        return nav->viewControllers().front()->title();
    }
};

TEST_F(ShellTest, PhoneHasThreeTabsWithTheirOwnColouredImagesAndRunsTheLaunchWorkOnce) {
    auto main = launchRoot<QVMainPhoneViewController>();
    ASSERT_TRUE(main);
    const auto& tabs = main->viewControllers();
    ASSERT_EQ(tabs.size(), 3u);
    // The expected titles, in tab order. Index 2 ("More") is the glyph made of dots, so it is
    // sampled at its centre.
    const char* titles[] = {"Protect", "Settings", "More"};
    const UIKit::UIColor theme(NWUtil::themeColor());
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(navigationTitle(tabs[i]), titles[i]);
        auto item = tabs[i]->tabBarItem();
        EXPECT_EQ(item->title(), titles[i]);
        ASSERT_TRUE(item->image());
        ASSERT_TRUE(item->selectedImage());
        // AlwaysOriginal stops the tab bar from tinting the images, so the grey and theme colours
        // drawn into them are what appears.
        EXPECT_EQ(item->image()->renderingMode(), UIKit::UIImageRenderingMode::AlwaysOriginal);
        EXPECT_EQ(item->selectedImage()->renderingMode(), UIKit::UIImageRenderingMode::AlwaysOriginal);
        EXPECT_TRUE(zvtest::sameColor(glyphColour(item->image(), i == 2), kGrey, 3));
        EXPECT_TRUE(zvtest::sameColor(glyphColour(item->selectedImage(), i == 2), theme, 3));
        // On this system profile the items use image and selectedImage. The iOS 6 test expects the
        // finished images instead.
        EXPECT_FALSE(item->finishedSelectedImage());
        EXPECT_EQ(item->titleColor(false, UIKit::UIColor::blackColor()), kGrey);
        EXPECT_EQ(item->titleColor(true, UIKit::UIColor::blackColor()), theme);
    }
    // The default look has no selection indicator and no border, unlike the iOS 6 bar with its 0.5
    // border.
    EXPECT_FALSE(main->tabBar()->drawsSelectionIndicator());
    EXPECT_EQ(main->tabBar()->layer()->borderWidth(), 0);

    ASSERT_TRUE(main->mainHelper());
    // The launch status is back to None, and the counters show the launch work ran exactly once by
    // this point.
    EXPECT_EQ(main->mainHelper()->launchStatus(), QVMainViewControllerHelper::kLaunchStatusNone);
    EXPECT_EQ(QVConfigHost::lastBundleVersion(), 12) << "the fresh install's work ran at the first appearance";
    EXPECT_EQ(QVConfigHost::openCount(), 1);

    // Switching tabs and leaving the app do not run it again.
    ASSERT_TRUE(UIKit::Automation::tap("More"));
    event(UIKit::UIApplicationSystemEvent::EnterBackground);
    event(UIKit::UIApplicationSystemEvent::BecomeActive);
    EXPECT_EQ(QVConfigHost::openCount(), 1);
    EXPECT_EQ(main->selectedViewController(), tabs[2]);
}

TEST_F(ShellTest, PhoneOnTheIOS6LookUsesFinishedImagesAndNoSelectionIndicator) {
    // The system is set before launchRoot, so the shell is built with the iOS 6 look from the
    // start.
    setSystem(Foundation::Device::kFoundationVersionIOS6);
    auto main = launchRoot<QVMainPhoneViewController>();
    ASSERT_TRUE(main);
    ASSERT_EQ(main->viewControllers().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto item = main->viewControllers()[i]->tabBarItem();
        ASSERT_TRUE(item->finishedSelectedImage());
        ASSERT_TRUE(item->finishedUnselectedImage());
        EXPECT_TRUE(zvtest::sameColor(glyphColour(item->finishedUnselectedImage(), i == 2), kGrey, 3));
        EXPECT_TRUE(zvtest::sameColor(glyphColour(item->finishedSelectedImage(), i == 2),
                                      UIKit::UIColor(NWUtil::themeColor()), 3));
    }
    auto bar = main->tabBar();
    EXPECT_FALSE(bar->drawsSelectionIndicator());
    // On this look the bar clips to its bounds and draws a 0.5 border over a light grey
    // background.
    EXPECT_TRUE(bar->clipsToBounds());
    EXPECT_EQ(bar->layer()->borderWidth(), 0.5);
    EXPECT_EQ(bar->barBackgroundColor(), UIKit::UIColor::colorWithWhite(248.0 / 255));
    auto nav = std::dynamic_pointer_cast<QVNavigationController>(main->viewControllers()[0]);
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->navigationBar()->tintColor(), UIKit::UIColor(NWUtil::themeColor()));
}

TEST_F(ShellTest, PadSideBarSwitchesLazilyMadeContentAreasAndKeepsThem) {
    // An iOS 8 iPad profile, set before launch, makes the root a QVMainPadViewController instead
    // of the phone tab controller.
    setSystem(Foundation::Device::kFoundationVersionIOS8, Foundation::UserInterfaceIdiom::Pad);
    auto main = launchRoot<QVMainPadViewController>();
    ASSERT_TRUE(main);
    auto bar = main->sideBar();
    ASSERT_TRUE(bar);
    auto content = main->contentView();
    ASSERT_TRUE(content);

    // After launch only the protected apps exist, shown and loaded before the
    // classification; the launch work has run once.
    auto first = main->firstContentViewController();
    ASSERT_TRUE(first);
    // The second and third areas stay null until their rows are chosen, which shows they are made
    // lazily.
    EXPECT_FALSE(main->secondContentViewController());
    EXPECT_FALSE(main->thirdContentViewController());
    EXPECT_EQ(main->currentContentViewController(), first);
    EXPECT_EQ(navigationTitle(first), "Protect");
    EXPECT_EQ(main->mainHelper()->launchStatus(), QVMainViewControllerHelper::kLaunchStatusNone);
    EXPECT_EQ(QVConfigHost::lastBundleVersion(), 12);

    ASSERT_EQ(bar->items().size(), 3u);
    EXPECT_EQ(bar->items()[0]->name(), "Protect");
    EXPECT_EQ(bar->items()[1]->name(), "Settings");
    EXPECT_EQ(bar->items()[2]->name(), "More");
    // Row 0 starts selected, matching the first content area that is shown.
    EXPECT_EQ(bar->tableView()->indexPathForSelectedRow(), std::optional(UIKit::NSIndexPath::indexPathForRowInSection(0, 0)));

    // Laying out the table first makes the cells exist, because cellForRowAtIndexPath returns only
    // cells that are on screen.
    bar->tableView()->layoutIfNeeded();
    // Looks up the cell again on every call. It is null when the row has no cell or the cell is
    // another type.
    auto cell = [&](long row) {
        return std::dynamic_pointer_cast<QVLeftSideBarTableViewCell>(
            bar->tableView()->cellForRowAtIndexPath(UIKit::NSIndexPath::indexPathForRowInSection(row, 0)));
    };
    ASSERT_TRUE(cell(0) && cell(1));
    EXPECT_TRUE(cell(0)->icon()->isHighlighted());
    EXPECT_TRUE(cell(0)->name()->isHighlighted());
    EXPECT_FALSE(cell(1)->name()->isHighlighted());
    EXPECT_EQ(cell(1)->name()->textColor(), kGrey);
    EXPECT_EQ(cell(1)->name()->highlightedTextColor(), std::optional(UIKit::UIColor(NWUtil::themeColor())));

    struct Step {
        long row;
        std::size_t shown;  // content index expected afterwards
    };
    // Each step gives a row to tap and the area expected afterwards. The second tap on row 0
    // checks that choosing the area already shown keeps the same screen.
    for (const Step step : {Step{1, 1}, Step{0, 0}, Step{0, 0}, Step{2, 2}}) {
        SCOPED_TRACE(testing::Message() << "row " << step.row);
        ASSERT_TRUE(UIKit::Automation::tap(cell(step.row)));
        settle();
        // Read after every tap, because a tap can create an area that was null before.
        const std::shared_ptr<UIKit::UIViewController> areas[] = {main->firstContentViewController(),
                                                                   main->secondContentViewController(),
                                                                   main->thirdContentViewController()};
        EXPECT_EQ(main->currentContentViewController(), areas[step.shown]);
        EXPECT_EQ(bar->selectedIndex(), step.shown);
        EXPECT_EQ(bar->tableView()->indexPathForSelectedRow(),
                  std::optional(UIKit::NSIndexPath::indexPathForRowInSection(step.row, 0)));
        // Only one subview is allowed, so the previous area's view must have been taken out.
        ASSERT_EQ(content->subviews().size(), 1u) << "one content screen at a time";
        EXPECT_EQ(content->subviews()[0], areas[step.shown]->view());
        main->view()->layoutIfNeeded();
        EXPECT_EQ(content->frame().origin.x, bar->view()->frame().size.width) << "beside the side bar";
        // The shown area fills the content view, and it is a child of main only while shown.
        EXPECT_EQ(areas[step.shown]->view()->frame(), content->bounds());
        EXPECT_EQ(areas[step.shown]->parentViewController(), main);
    }
    // The loop ends on area 2. Area 0 is the same object as at launch, kept rather than made
    // again, but it is no longer a child of main.
    EXPECT_EQ(main->firstContentViewController(), first) << "the same protected-apps screen as before";
    EXPECT_EQ(first->parentViewController(), nullptr);

    // No area 3: the shown screen goes and the area stays empty.
    auto third = main->thirdContentViewController();
    EXPECT_FALSE(main->navgateToViewAtIndex(3));
    EXPECT_TRUE(content->subviews().empty());
    // The third area, captured before the call, still exists but is no longer a child.
    EXPECT_EQ(third->parentViewController(), nullptr);
    EXPECT_EQ(main->currentContentViewController(), nullptr) << "the hidden screen is not the current one";
    // Choosing the emptied area again shows its screen.
    EXPECT_TRUE(main->navgateToViewAtIndex(2));
    EXPECT_EQ(main->currentContentViewController(), third);
    ASSERT_EQ(content->subviews().size(), 1u);
    EXPECT_EQ(content->subviews()[0], third->view());
    EXPECT_EQ(third->parentViewController(), main);
    // Area 1 was already made during the loop, so switching to it makes it current again.
    EXPECT_TRUE(main->navgateToViewAtIndex(1));
    EXPECT_EQ(main->currentContentViewController(), main->secondContentViewController());
}

TEST_F(ShellTest, TheAppsImagesAreDrawnIntoTheBundle) {
    // Every name the shell and the self-lock use loads from the bundle.
    for (const auto& name : QVAppImages::imageNames()) {
        SCOPED_TRACE(name);
        auto image = UIKit::UIImage::imageNamed(name);
        ASSERT_TRUE(image);
        EXPECT_GT(image->size().width, 0);
        // Names ending in "_h" are the highlighted glyphs, expected in the theme colour. All
        // others are expected in kGrey.
        const bool highlighted = name.ends_with("_h");
        // The tab and side-bar glyphs (the app icon, the grid's pictures and the
        // passcode-entry screen's are checked on their own).
        if (name != "MyIcon" && name != "AddAppButton" && name != "DefaultAppIcon" && name != "ic_heart" &&
            !name.starts_with("QVKQPasscode_")) {
            // Names starting with "more" are the dots glyph and are sampled at its centre.
            EXPECT_TRUE(zvtest::sameColor(glyphColour(image, name.starts_with("more")),
                                          highlighted ? UIKit::UIColor(NWUtil::themeColor()) : kGrey, 3));
        }
    }
    auto icon = UIKit::UIImage::imageNamed("MyIcon");
    zvtest::Picture picture(icon->CGImage(), icon->scale());
    // Four points in from the left at mid-height lies on the icon's background, which must be the
    // theme colour. The glyph sample point lies on the lock's body, which must be white.
    EXPECT_TRUE(zvtest::sameColor(picture.at(4, icon->size().height / 2), UIKit::UIColor(NWUtil::themeColor()), 3));
    EXPECT_TRUE(zvtest::sameColor(glyphColour(icon), UIKit::UIColor::whiteColor(), 3)) << "a white lock on the theme colour";
}

}  // namespace
}  // namespace apptest

// The tab bar controller and its bar: one child shown at a time with the appearance
// calls, a tap on an item selects its tab (the delegate may refuse), new controller
// sets keep the selection; the bar's look: title colours per state from the
// appearance, images in their own colours or tinted, the iOS 6 look's background and
// selection indicator. Also the containment an iPad container builds on: a child's
// view pinned to a content area by four edge constraints.

#include <gtest/gtest.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/UIKit/Automation.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/Renderer.h"
#include "Platform/UIKit/UITabBar.h"
#include "Platform/UIKit/UITabBarController.h"
#include "Platform/UIKit/UITabBarItem.h"
#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;
using Lines = std::vector<std::string>;

// Logs the title of every controller it is asked about and every controller selected. It refuses
// only the controller whose title equals refuse.
class TabsDelegate : public UITabBarControllerDelegate {
public:
    bool tabBarControllerShouldSelectViewController(UITabBarController&,
                                                    const std::shared_ptr<UIViewController>& c) override {
        asked.push_back(c->title());
        return c->title() != refuse;
    }
    void tabBarControllerDidSelectViewController(UITabBarController&,
                                                 const std::shared_ptr<UIViewController>& c) override {
        selected.push_back(c->title());
    }
    std::string refuse;
    Lines asked, selected;
};

// The appearance proxies are shared by every bar and item, so TearDown resets them. Otherwise
// colours or indicator images set in one test would persist into the next.
class TabBarTest : public UIKitTest {
protected:
    void TearDown() override {
        UITabBarItem::appearance().reset();
        UITabBar::appearance().reset();
        UIKitTest::TearDown();
    }

    // The LoggingController writes its lifecycle calls to the shared log under its name. Its title
    // also becomes the tab bar item's title, which Automation::tap finds and the delegate records.
    std::shared_ptr<LoggingController> controller(const std::string& name) {
        auto c = std::make_shared<LoggingController>(name, log);
        c->setTitle(name);
        return c;
    }

    // The colour of a pixel of the rendered screen at a point (in points).
    static std::uint32_t pixelAt(const std::shared_ptr<CoreGraphics::Image>& image, CGPoint p) {
        // Points are turned into pixel indices by multiplying by the image scale and truncating:
        // at scale 2, point (10.7, 3) reads pixel (21, 6).
        const double scale = image->scale();
        return image->pixel(static_cast<int>(p.x * scale), static_cast<int>(p.y * scale));
    }
    // Whether some pixel of `rect` (points) has the colour, give or take a little.
    static bool rectHasColor(const std::shared_ptr<CoreGraphics::Image>& image, const CGRect& rect,
                             const UIColor& color) {
        // Scans every pixel in rect and compares all four 8-bit ARGB channels, accepting a
        // difference of up to 6 each to absorb blending. For example, want 0xFF48ADEC and got
        // 0xFF4BA9EC differ by 3, 4 and 0, which counts as a match. It returns at the first match,
        // and returns false for an empty rect.
        const double s = image->scale();
        const std::uint32_t want = color.argb();
        for (int y = static_cast<int>(rect.minY() * s); y < static_cast<int>(rect.maxY() * s); ++y) {
            for (int x = static_cast<int>(rect.minX() * s); x < static_cast<int>(rect.maxX() * s); ++x) {
                const std::uint32_t got = image->pixel(x, y);
                bool near = true;
                for (int shift = 0; shift < 32; shift += 8) {
                    const int a = static_cast<int>((got >> shift) & 0xff), b = static_cast<int>((want >> shift) & 0xff);
                    near = near && std::abs(a - b) <= 6;
                }
                if (near) return true;
            }
        }
        return false;
    }

    Log log = makeLog();
};

TEST_F(TabBarTest, ATapSelectsItsTabWithAppearanceCallsAndTheDelegateMayRefuse) {
    auto a = controller("A"), b = controller("B"), c = controller("C");
    auto tabs = std::make_shared<UITabBarController>();
    auto delegate = std::make_shared<TabsDelegate>();
    tabs->setDelegate(delegate);
    tabs->setViewControllers({a, b, c});
    // Setting the controllers selects index 0 and makes each child's parent the tab bar
    // controller, before any view is shown.
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_EQ(b->parentViewController(), tabs);
    EXPECT_EQ(b->tabBarController(), tabs);
    ASSERT_EQ(tabs->tabBar()->items().size(), 3u);
    EXPECT_EQ(tabs->tabBar()->items()[1]->title(), "B");
    EXPECT_EQ(tabs->tabBar()->selectedItem(), a->tabBarItem());

    auto window = showWindow(tabs);
    // Only the selected tab loads and appears; the views of B and C stay unloaded until they are
    // chosen.
    EXPECT_EQ(take(log), (Lines{"A.viewDidLoad", "A.viewWillAppear", "A.viewDidAppear"}));  // only the selected tab
    // The selected child's view fills the 375 x 667 screen except for the bar's height at the
    // bottom.
    EXPECT_EQ(a->view()->frame(), CGRectMake(0, 0, 375, 667 - UITabBar::kHeight));

    ASSERT_TRUE(Automation::tap("B"));
    // B loads first, then both will-calls come before both did-calls, with the outgoing
    // controller's call first in each pair.
    EXPECT_EQ(take(log), (Lines{"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear",
                                "B.viewDidAppear"}));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(tabs->selectedViewController(), b);
    EXPECT_EQ(tabs->tabBar()->selectedItem(), b->tabBarItem());
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(b->view()->window(), window);
    EXPECT_EQ(delegate->selected, Lines{"B"});

    delegate->refuse = "C";
    // The tap itself succeeds but the refused tab is not selected. Selection stays on B, nothing
    // appears or disappears, and the delegate was still asked about C.
    ASSERT_TRUE(Automation::tap("C"));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(tabs->tabBar()->selectedItem(), b->tabBarItem());
    EXPECT_EQ(delegate->asked, (Lines{"B", "C"}));
    EXPECT_EQ(take(log), Lines{});

    // In code: nobody is asked; a bad index changes nothing.
    tabs->setSelectedIndex(7);
    // Index 2 switches to C with the same lifecycle order as a tap. The log is read only after
    // drain lets the switch finish.
    tabs->setSelectedIndex(2);
    drain();
    EXPECT_EQ(take(log), (Lines{"C.viewDidLoad", "B.viewWillDisappear", "C.viewWillAppear", "B.viewDidDisappear",
                                "C.viewDidAppear"}));
    EXPECT_EQ(delegate->asked.size(), 2u);

    // A new set keeps the selected controller where it is; one without it keeps the index.
    auto d = controller("D");
    // C was at index 2. In the new set {D, C} it sits at index 1, and the selection follows it; A,
    // no longer in the set, loses its parent.
    tabs->setViewControllers({d, c});
    EXPECT_EQ(tabs->selectedViewController(), c);
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(a->parentViewController(), nullptr);
    EXPECT_EQ(tabs->tabBar()->items()[0]->title(), "D");
    // The set {A, B} lacks C, so index 1 is kept and now selects B. C is unparented and its view
    // is removed from the hierarchy.
    tabs->setViewControllers({a, b});
    drain();
    EXPECT_EQ(tabs->selectedViewController(), b);
    EXPECT_EQ(c->parentViewController(), nullptr);
    EXPECT_EQ(c->view()->superview(), nullptr);
    // An empty set leaves nothing selected, which is reported as NSNotFound.
    tabs->setViewControllers({});
    EXPECT_EQ(tabs->selectedIndex(), UITabBarController::NSNotFound);
}

TEST_F(TabBarTest, TitlesTakeTheAppearanceColoursAndOriginalImagesAreNeverTinted) {
    const UIColor grey = UIColor::colorWithWhite(146.0 / 255);
    const UIColor theme(72.0 / 255, 173.0 / 255, 236.0 / 255);
    // Appearance attributes apply to every item that has none of its own; the nullopt member is
    // left unset.
    UITabBarItem::appearance().setTitleTextAttributesForState({grey, std::nullopt}, UIControlStateNormal);
    UITabBarItem::appearance().setTitleTextAttributesForState({theme, std::nullopt}, UIControlStateSelected);

    auto red = UIImage::imageWithCGImage(CoreGraphics::Image::filled(24, 24, {1, 0, 0, 1}));
    auto a = controller("Lock"), b = controller("Setting");
    // Tab 0: original images; tab 1: the same red square left to the bar, so tinted.
    a->tabBarItem()->setImage(red->imageWithRenderingMode(UIImageRenderingMode::AlwaysOriginal));
    a->tabBarItem()->setSelectedImage(red->imageWithRenderingMode(UIImageRenderingMode::AlwaysOriginal));
    // B's image keeps the default rendering mode, so the bar tints it: blue when selected, the
    // default unselected colour otherwise. A's original images stay red in both states.
    b->tabBarItem()->setImage(red);
    auto tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({a, b});
    tabs->tabBar()->setTintColor(UIColor::blueColor());
    auto window = showWindow(tabs);

    auto bar = tabs->tabBar();
    auto centreOfImage = [&](std::size_t i) {
        const CGRect f = bar->frameForItem(i);
        // The image area starts 4 points below the item's top, and its vertical middle is sampled.
        // The point is converted with a null target view, for reading the rendered screen.
        return bar->convertPointToView({f.midX(), 4 + UITabBar::kImageAreaHeight / 2}, nullptr);
    };
    auto titleArea = [&](std::size_t i) {
        return bar->convertRectToView(bar->frameForItem(i), nullptr);
    };
    struct Case {
        std::size_t selected;
        UIColor image0, image1, title0, title1;
    };
    // With tab 0 selected, A's title takes the theme and B's title takes grey, and B's image is in
    // the default unselected colour. With tab 1 selected, B's image turns blue and the title
    // colours swap.
    for (const auto& c : {Case{0, UIColor::redColor(), UITabBar::defaultUnselectedColor(), theme, grey},
                          Case{1, UIColor::redColor(), UIColor::blueColor(), grey, theme}}) {
        SCOPED_TRACE(c.selected);
        tabs->setSelectedIndex(c.selected);
        drain();
        auto screen = Renderer::renderScreen();
        ASSERT_TRUE(screen);
        EXPECT_EQ(pixelAt(screen, centreOfImage(0)), c.image0.argb());
        EXPECT_EQ(pixelAt(screen, centreOfImage(1)), c.image1.argb());
        CGRect t0 = titleArea(0), t1 = titleArea(1);
        // Each item's area is narrowed to a 14-point band starting 34 points below its top, where
        // the title is drawn, so image pixels are not sampled.
        t0 = CGRectMake(t0.minX(), t0.minY() + 34, t0.width(), 14);
        t1 = CGRectMake(t1.minX(), t1.minY() + 34, t1.width(), 14);
        EXPECT_TRUE(rectHasColor(screen, t0, c.title0));
        // Checking that the other state's colour is absent shows that each title is drawn in one
        // state's colour only.
        EXPECT_FALSE(rectHasColor(screen, t0, c.title1));
        EXPECT_TRUE(rectHasColor(screen, t1, c.title1));
        EXPECT_FALSE(rectHasColor(screen, t1, c.title0));
    }
    // An item's own attributes win over the appearance.
    b->tabBarItem()->setTitleTextAttributesForState({UIColor::greenColor(), std::nullopt}, UIControlStateSelected);
    // B's own selected colour wins over the appearance. A has no attributes of its own, so it
    // still takes the appearance's theme, and the black fallback is not used for either.
    EXPECT_EQ(b->tabBarItem()->titleColor(true, UIColor::blackColor()), UIColor::greenColor());
    EXPECT_EQ(a->tabBarItem()->titleColor(true, UIColor::blackColor()), theme);
}

TEST_F(TabBarTest, TheIOS6LookTintsTheBarAndDrawsFinishedImagesAndItsIndicatorUnlessEmptied) {
    auto facts = Foundation::DeviceFacts{};
    facts.foundationVersion = Foundation::Device::kFoundationVersionIOS6;
    Foundation::Device::setCurrent(facts);
    const UIColor barGrey = UIColor::colorWithWhite(248.0 / 255);

    // Each pass resets the appearance before setting it, so the empty indicator from one pass
    // cannot reach the other. An empty UIImage as the selection indicator turns the indicator off.
    auto build = [&](bool emptyIndicator) {
        UITabBar::appearance().reset();
        UITabBar::appearance().setTintColor(barGrey);
        if (emptyIndicator) UITabBar::appearance().setSelectionIndicatorImage(std::make_shared<UIImage>());
        auto a = controller("A"), b = controller("B");
        auto green = UIImage::imageWithCGImage(CoreGraphics::Image::filled(20, 20, {0, 1, 0, 1}));
        auto red = UIImage::imageWithCGImage(CoreGraphics::Image::filled(20, 20, {1, 0, 0, 1}));
        // Finished images are drawn as given: green for the selected item and red for the
        // unselected one, whatever the tint.
        a->tabBarItem()->setFinishedSelectedImageWithFinishedUnselectedImage(green, red);
        b->tabBarItem()->setFinishedSelectedImageWithFinishedUnselectedImage(green, red);
        auto tabs = std::make_shared<UITabBarController>();
        tabs->setViewControllers({a, b});
        return tabs;
    };
    for (bool emptyIndicator : {false, true}) {
        SCOPED_TRACE(emptyIndicator ? "empty indicator image" : "default indicator");
        // Each pass shows its window on a freshly reset application.
        UIApplication::sharedApplication().reset();
        auto tabs = build(emptyIndicator);
        auto window = showWindow(tabs);
        auto bar = tabs->tabBar();
        EXPECT_EQ(bar->barBackgroundColor(), barGrey);
        EXPECT_EQ(bar->drawsSelectionIndicator(), !emptyIndicator);
        auto screen = Renderer::renderScreen();
        auto at = [&](std::size_t item, CGFloat x, CGFloat y) {
            const CGRect f = bar->frameForItem(item);
            return pixelAt(screen, bar->convertPointToView({f.minX() + x, f.minY() + y}, nullptr));
        };
        // Finished images as they are: green when selected, red when not.
        EXPECT_EQ(at(0, bar->frameForItem(0).width() / 2, 4 + 15), UIColor::greenColor().argb());
        EXPECT_EQ(at(1, bar->frameForItem(1).width() / 2, 4 + 15), UIColor::redColor().argb());
        // Beside the image: the indicator behind the selected item, or the bar's grey.
        EXPECT_EQ(at(1, 8, 8), barGrey.argb());
        if (emptyIndicator) {
            EXPECT_EQ(at(0, 8, 8), barGrey.argb());
        } else {
            EXPECT_NE(at(0, 8, 8), barGrey.argb());
        }
    }
}

TEST_F(TabBarTest, AChildViewPinnedByFourEdgeConstraintsFillsTheContentArea) {
    auto parent = std::make_shared<UIViewController>();
    auto content = std::make_shared<UIView>(CGRectMake(120, 20, 200, 300));
    parent->view()->addSubview(content);
    auto child = std::make_shared<LoggingController>("child", log);
    // Containment follows the usual order: add the child, put its view in the content area, then
    // call didMoveToParentViewController.
    parent->addChildViewController(child);
    content->addSubview(child->view());
    child->didMoveToParentViewController(parent);
    // With autoresizing translation off, only the four constraints below size the child's view.
    child->view()->setTranslatesAutoresizingMaskIntoConstraints(false);
    for (auto attribute :
         {NSLayoutAttribute::Top, NSLayoutAttribute::Bottom, NSLayoutAttribute::Left, NSLayoutAttribute::Right}) {
        // The constraints are installed on the parent's view, which contains both the child's view
        // and content. Each edge equals content's edge with multiplier 1 and constant 0.
        parent->view()->addConstraint(NSLayoutConstraint::constraintWithItem(
            child->view(), attribute, NSLayoutRelation::Equal, content, attribute, 1, 0));
    }
    auto window = showWindow(parent);
    // The frame is in content's coordinates, so it equals content's bounds (0, 0, 200, 300) rather
    // than its frame origin (120, 20). Layout has happened by now because the window is shown.
    EXPECT_EQ(child->view()->frame(), CGRectMake(0, 0, 200, 300));
    EXPECT_EQ(take(log), (Lines{"child.viewDidLoad", "child.viewWillAppear", "child.viewDidAppear"}));
    // Removal reverses the adding steps: willMoveToParentViewController(nullptr), remove the view,
    // then remove the child from its parent.
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_TRUE(parent->childViewControllers().empty());
}

}  // namespace
}  // namespace zvtest

// The settings-style table look: when the indented look applies, and what it does to
// the table and to each cell (narrowed frame, rounded section corners, own hairline
// separators), plus the iOS 6 colours. Screens come from a storyboard scene whose
// static rows are QVTableViewCell cells.

#include <gtest/gtest.h>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "ProductCommon/QVTableViewCell.h"
#include "ProductCommon/QVTableViewController.h"
#include "support/TestSupport.h"

namespace zvtest {
namespace {

using namespace UIKit;
using Foundation::Array;
using Foundation::Dictionary;

// Checks, on a QVTableViewController built from a storyboard, when the indented table look
// switches on and what it does. It covers the table's inset and separator style, the narrowed
// cells with rounded or masked section corners and their own hairline layers, and the iOS 6 grey
// and white colours. Before a scene is built, setDevice fixes the idiom and system version.
// makeNavigation wraps the table scene in a navigation scene and keeps its controller in screen.
// show puts that scene in a window and drains the main run loop, so layout has run before cell()
// fetches rows by section and row.
constexpr const char* kScreenClass = "QVLookTestScreen";

// Every static row is declared with class QVTableViewCell, which is why cell() can cast what the
// table hands back to that class.
Dictionary row(const std::string& text) {
    return Dictionary{{"class", "QVTableViewCell"}, {"text", text}};
}

// The fixture keeps screen, window and presenter for the whole test, because nothing else holds
// the scene built by makeNavigation and show.
class TableLookTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        // Maps the scene class name to a factory making QVTableViewController, so the table scene
        // in every storyboard below comes out as that controller; it is registered after the base
        // setup has run.
        UIStoryboard::registerClass(kScreenClass, [] { return std::make_shared<QVTableViewController>(); });
    }
    // Only the pad idiom gets explicit 768 by 1024 dimensions; a phone keeps DeviceFacts' default
    // size. The scale of 2 is what makes the indented hairline 1/2 = 0.5 points high.
    static void setDevice(Foundation::UserInterfaceIdiom idiom, double foundationVersion) {
        Foundation::DeviceFacts facts;
        facts.idiom = idiom;
        facts.foundationVersion = foundationVersion;
        if (idiom == Foundation::UserInterfaceIdiom::Pad) {
            facts.screenWidth = 768;
            facts.screenHeight = 1024;
        }
        facts.screenScale = 2;
        Foundation::Device::setCurrent(facts);
    }
    // A navigation scene around a table scene: one section of one row, one of three.
    std::shared_ptr<UINavigationController> makeNavigation(const char* presentation, const char* tableStyle) {
        // Section 0 holds the single Passcode row and section 1 holds Mail, Send and Reset, so the
        // tests can check a one-row section and a first, middle and last row.
        const Dictionary metrics{
            {"tableStyle", tableStyle},
            {"staticSections", Array{Dictionary{{"rows", Array{row("Passcode")}}},
                                     Dictionary{{"rows", Array{row("Mail"), row("Send"), row("Reset")}}}}}};
        auto storyboard = UIStoryboard::storyboardWithContents(
            "Look", Dictionary{{"initialScene", "nav"},
                               {"scenes", Array{Dictionary{{"identifier", "nav"},
                                                           {"class", "UINavigationController"},
                                                           {"rootScene", "table"},
                                                           {"presentation", presentation}},
                                                Dictionary{{"identifier", "table"},
                                                           {"class", kScreenClass},
                                                           {"metrics", metrics}}}}});
        // When the storyboard cannot be built the helper returns null and leaves screen as it was;
        // callers assert on screen afterwards.
        if (!storyboard) return nullptr;
        auto nav = std::dynamic_pointer_cast<UINavigationController>(storyboard->instantiateInitialViewController());
        // The table scene is the navigation controller's top scene; screen is reassigned only when
        // nav exists, and a scene of another class would set it to null.
        if (nav) screen = std::dynamic_pointer_cast<QVTableViewController>(nav->topViewController());
        return nav;
    }
    // Shows the navigation scene: full screen as the window's root, or presented as a sheet.
    void show(const std::shared_ptr<UINavigationController>& nav) {
        window = std::make_shared<UIWindow>();
        // The presentation string of the nav scene decides this branch. Full screen makes the
        // navigation controller the window's root; any sheet style is presented over a plain
        // presenter, non-animated, which is the only way to get a sheet.
        if (nav->modalPresentationStyle() == UIModalPresentationStyle::FullScreen) {
            window->setRootViewController(nav);
            window->makeKeyAndVisible();
        } else {
            presenter = std::make_shared<UIViewController>();
            window->setRootViewController(presenter);
            window->makeKeyAndVisible();
            presenter->presentViewController(nav, false);
        }
        // Draining lets the presentation and the view loading finish. The explicit layoutIfNeeded
        // then settles the table, so cell frames, insets and separator layers are final before the
        // assertions read them.
        Foundation::RunLoop::main().drain();
        screen->tableView()->layoutIfNeeded();
    }
    // NSIndexPath takes the row before the section. The cast gives null for a cell of another
    // class or a row the table has no cell for, so callers assert non-null before use.
    std::shared_ptr<QVTableViewCell> cell(long section, long row) const {
        return std::dynamic_pointer_cast<QVTableViewCell>(
            screen->tableView()->cellForRowAtIndexPath(NSIndexPath(row, section)));
    }

    std::shared_ptr<QVTableViewController> screen;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> presenter;
};

TEST_F(TableLookTest, IndentationNeedsAnIPadOnIOS7AGroupedTableAndNoFormSheet) {
    using Idiom = Foundation::UserInterfaceIdiom;
    struct Case {
        const char* name;
        Idiom idiom;
        double version;
        const char* presentation;
        const char* tableStyle;
        unsigned long indentationStyle;
        bool indented;
    };
    const double iOS6 = Foundation::Device::kFoundationVersionIOS6;
    const double iOS7 = Foundation::Device::kFoundationVersionIOS7;
    // With style 0, indentation needs an iPad, iOS 7 or later, a grouped table and anything but a
    // form sheet; a page sheet still qualifies. Style 1 forces it even on an iPhone with iOS 6, a
    // plain table and a form sheet. Style 2 refuses it on an otherwise qualifying iPad.
    const Case cases[] = {
        {"iPad, iOS 7, grouped, full screen", Idiom::Pad, iOS7, "fullScreen", "grouped", 0, true},
        {"iPad, iOS 7, grouped, form sheet", Idiom::Pad, iOS7, "formSheet", "grouped", 0, false},
        {"iPad, iOS 7, grouped, page sheet", Idiom::Pad, iOS7, "pageSheet", "grouped", 0, true},
        {"iPad, iOS 7, plain", Idiom::Pad, iOS7, "fullScreen", "plain", 0, false},
        {"iPad, iOS 6 (993.0)", Idiom::Pad, iOS6, "fullScreen", "grouped", 0, false},
        {"iPhone, iOS 7", Idiom::Phone, iOS7, "fullScreen", "grouped", 0, false},
        {"always, on an iPhone in a form sheet", Idiom::Phone, iOS6, "formSheet", "plain", 1, true},
        {"never, on an iPad", Idiom::Pad, iOS7, "fullScreen", "grouped", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDevice(c.idiom, c.version);
        auto nav = makeNavigation(c.presentation, c.tableStyle);
        ASSERT_NE(screen, nullptr);
        // The indentation style is set before show, so it is in place when the table is first laid
        // out.
        screen->setTableViewIndentationStyle(c.indentationStyle);
        show(nav);
        EXPECT_EQ(screen->shouldEnableIndentation(), c.indented);
        auto table = screen->tableView();
        // An indented table gets only a 100-point left content inset. Its width stays the same, so
        // a cell ends up 200 narrower, 100 on each side, as the width check on row 0 of section 1
        // shows.
        EXPECT_EQ(table->contentInset(), c.indented ? UIEdgeInsetsMake(0, 100, 0, 0) : UIEdgeInsets{});
        // The system separators are turned off in the indented look because each cell draws its
        // own hairline layer instead.
        EXPECT_EQ(table->separatorStyle(), c.indented ? UITableViewCellSeparatorStyle::None
                                                      : UITableViewCellSeparatorStyle::SingleLine);
        ASSERT_NE(cell(1, 0), nullptr);
        EXPECT_EQ(cell(1, 0)->indentationTableViewStyle(), c.indented);
        EXPECT_DOUBLE_EQ(cell(1, 0)->frame().width(), table->bounds().width() - (c.indented ? 200 : 0));
        // Resetting the application and the main run loop drops this case's window and
        // presentation before the next case sets its own device and builds its own scene.
        UIApplication::sharedApplication().reset();
        Foundation::RunLoop::main().reset();
    }
}

TEST_F(TableLookTest, IndentedCellsRoundTheirSectionAndDrawTheirOwnHairlines) {
    setDevice(Foundation::UserInterfaceIdiom::Pad, Foundation::Device::kFoundationVersionIOS8);
    show(makeNavigation("fullScreen", "grouped"));
    auto table = screen->tableView();
    ASSERT_TRUE(screen->shouldEnableIndentation());
    // With the 100-point left inset on a 768-wide iPad, the content is 768 − 100 = 668 wide and
    // the table starts scrolled to x = −100, so the inset is on screen.
    EXPECT_DOUBLE_EQ(table->contentSize().width, 768 - 100);
    EXPECT_EQ(table->contentOffset().x, -100);

    // Cells are 200 narrower and sit 100 in from each side of the table.
    auto single = cell(0, 0);
    ASSERT_NE(single, nullptr);
    // The cell's bounds are converted into table coordinates. Measuring against the table's bounds
    // cancels the −100 content offset, which leaves the true 100-point margins on both sides.
    const CGRect onScreen = single->convertRectToView(single->bounds(), table.get());
    EXPECT_DOUBLE_EQ(onScreen.minX() - table->bounds().minX(), 100);
    EXPECT_DOUBLE_EQ(table->bounds().maxX() - onScreen.maxX(), 100);
    EXPECT_TRUE(single->clipsToBounds());

    // A one-row section: all four corners rounded, no mask, no separator.
    EXPECT_TRUE(single->top());
    EXPECT_TRUE(single->bottom());
    EXPECT_EQ(single->layer()->cornerRadius(), 5);
    EXPECT_TRUE(single->layer()->masksToBounds());
    EXPECT_EQ(single->maskLayer(), nullptr);
    EXPECT_TRUE(!single->separatorLayer() || single->separatorLayer()->isHidden());

    // First and last rows are masked at their outer corners only.
    struct Masked {
        long row;
        bool top, bottom;
    };
    // These are rows 0, 1 and 2 of section 1. Only the first and last get a mask layer, and
    // cornerRadius stays 0 on all three because the mask does the rounding.
    for (const Masked m : {Masked{0, true, false}, Masked{1, false, false}, Masked{2, false, true}}) {
        SCOPED_TRACE(m.row);
        auto c = cell(1, m.row);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->top(), m.top);
        EXPECT_EQ(c->bottom(), m.bottom);
        EXPECT_EQ(c->layer()->cornerRadius(), 0);
        // This is an ASSERT because the path checks below dereference the mask; the middle row
        // must have none and skips them.
        ASSERT_EQ(c->maskLayer() != nullptr, m.top || m.bottom);
        if (!c->maskLayer()) continue;
        const UIBezierPath& outline = *c->maskLayer()->path();
        const CGRect b = c->bounds();
        EXPECT_EQ(outline.bounds(), b);
        // A corner point is cut away where the corner is rounded and kept where it is square.
        EXPECT_EQ(outline.containsPoint({b.minX() + 0.5, b.minY() + 0.5}), !m.top);
        EXPECT_EQ(outline.containsPoint({b.maxX() - 0.5, b.minY() + 0.5}), !m.top);
        EXPECT_EQ(outline.containsPoint({b.minX() + 0.5, b.maxY() - 0.5}), !m.bottom);
        EXPECT_EQ(outline.containsPoint({b.maxX() - 0.5, b.maxY() - 0.5}), !m.bottom);
        EXPECT_TRUE(outline.containsPoint(b.center()));
    }

    // Hairlines: 1/scale high at the bottom, from 15 in (60 with an image), in the
    // table's separator colour; none on the last row.
    auto first = cell(1, 0);
    ASSERT_NE(first->separatorLayer(), nullptr);
    EXPECT_FALSE(first->separatorLayer()->isHidden());
    // The cell is 768 − 200 = 568 wide and the row is 44 high at scale 2. That gives a hairline at
    // x 15, y 44 − 0.5 = 43.5, width 568 − 15 = 553 and height 0.5.
    EXPECT_EQ(first->separatorLayer()->frame(), CGRectMake(15, 43.5, 568 - 15, 0.5));
    // The hairline takes the table's separatorColor, both as the layer's background and as the
    // cell's customSeparatorColor.
    EXPECT_EQ(first->separatorLayer()->backgroundColor(), table->separatorColor());
    EXPECT_EQ(first->customSeparatorColor(), table->separatorColor());
    // The last row of a section draws no hairline; its rounded bottom ends the card instead.
    EXPECT_TRUE(!cell(1, 2)->separatorLayer() || cell(1, 2)->separatorLayer()->isHidden());

    // Drawn, the first row's mask cuts its top corners away and keeps its middle.
    auto firstImage = Renderer::renderView(first, 1);
    ASSERT_NE(firstImage, nullptr);
    ASSERT_TRUE(first->backgroundColor().has_value());
    const std::uint32_t cellColour = first->backgroundColor()->argb();
    // The masked top corners render in something other than the cell's colour. The centre and the
    // left edge at half height stay inside the mask.
    EXPECT_NE(firstImage->pixel(0, 0), cellColour);
    EXPECT_NE(firstImage->pixel(firstImage->width() - 1, 0), cellColour);
    EXPECT_EQ(firstImage->pixel(firstImage->width() / 2, firstImage->height() / 2), cellColour);
    EXPECT_EQ(firstImage->pixel(0, firstImage->height() / 2), cellColour);

    auto middle = cell(1, 1);
    // A 30 by 30 image in the middle row moves the hairline's start from 15 to 60. The forced
    // layout recomputes the separator frame, which becomes 568 − 60 = 508 wide.
    middle->imageView()->setImage(UIImage::imageWithCGImage(CoreGraphics::Image::create(30, 30)));
    middle->setNeedsLayout();
    middle->layoutIfNeeded();
    EXPECT_EQ(middle->separatorLayer()->frame(), CGRectMake(60, 43.5, 568 - 60, 0.5));
}

TEST_F(TableLookTest, AnIndentedCardBeginsAndEndsAtItsShownRows) {
    setDevice(Foundation::UserInterfaceIdiom::Pad, Foundation::Device::kFoundationVersionIOS8);
    // The lock-type card with the passcode type: the pattern rows are hidden (height 0),
    // and a hidden row may come first as well.
    auto hidden = [](const std::string& text) {
        Dictionary r = row(text);
        r["height"] = 0;
        return r;
    };
    // Rows 0, 4 and 5 have height 0, so only rows 1 to 3 are shown. The card's top and bottom must
    // follow the shown rows, not the section's first and last index.
    const Dictionary metrics{
        {"tableStyle", "grouped"},
        {"staticSections",
         Array{Dictionary{{"rows", Array{hidden("Touch ID"), row("Lock Type"), row("Change Passcode"),
                                         row("Shuffle Dial Pad"), hidden("Change Pattern"),
                                         hidden("Invisible Pattern")}}}}}};
    auto storyboard = UIStoryboard::storyboardWithContents(
        "Card", Dictionary{{"initialScene", "table"},
                           {"scenes", Array{Dictionary{{"identifier", "table"},
                                                       {"class", kScreenClass},
                                                       {"metrics", metrics}}}}});
    ASSERT_NE(storyboard, nullptr);
    screen = std::dynamic_pointer_cast<QVTableViewController>(storyboard->instantiateInitialViewController());
    ASSERT_NE(screen, nullptr);
    // Here the table scene is the storyboard's initial scene, so the navigation controller around
    // it is made in code.
    show(UINavigationController::withRootViewController(screen));
    ASSERT_TRUE(screen->shouldEnableIndentation());

    // Row 1 is the first shown row, row 3 the last shown, and row 2 lies between them with neither
    // flag set.
    auto first = cell(0, 1), last = cell(0, 3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(first->top());
    EXPECT_FALSE(first->bottom());
    EXPECT_FALSE(last->top());
    EXPECT_TRUE(last->bottom());
    EXPECT_FALSE(cell(0, 2)->top() || cell(0, 2)->bottom());
    EXPECT_TRUE(!last->separatorLayer() || last->separatorLayer()->isHidden()) << "no hairline under the card";

    // Drawn, the last shown row's bottom corners are cut away.
    ASSERT_NE(last->maskLayer(), nullptr);
    auto image = Renderer::renderView(last, 1);
    ASSERT_NE(image, nullptr);
    const std::uint32_t cellColour = last->backgroundColor()->argb();
    // At scale 1 the bottom-left and bottom-right pixels fall in the cut-away corners of the last
    // shown row, while the centre keeps the cell colour.
    EXPECT_NE(image->pixel(0, image->height() - 1), cellColour);
    EXPECT_NE(image->pixel(image->width() - 1, image->height() - 1), cellColour);
    EXPECT_EQ(image->pixel(image->width() / 2, image->height() / 2), cellColour);
}

TEST_F(TableLookTest, IOS6TablesGetTheLightGreyBackgroundAndWhiteCells) {
    setDevice(Foundation::UserInterfaceIdiom::Phone, Foundation::Device::kFoundationVersionIOS6);
    auto nav = makeNavigation("fullScreen", "grouped");
    ASSERT_NE(screen, nullptr);
    show(nav);
    auto table = screen->tableView();
    EXPECT_EQ(table->backgroundView(), nullptr) << "a grouped iOS 6 table's own background is removed";
    // A grouped table on an iOS 6 phone loses its background view and takes white 0.9 at full
    // alpha. Its cells turn white with white highlighted text and keep the table's full width,
    // because indentation does not apply.
    EXPECT_EQ(table->backgroundColor(), UIColor::colorWithWhite(0.9, 1.0));
    auto c = cell(1, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->backgroundColor(), UIColor::whiteColor());
    EXPECT_EQ(c->textLabel()->highlightedTextColor(), UIColor::whiteColor());
    EXPECT_FALSE(c->indentationTableViewStyle());
    EXPECT_EQ(c->frame().width(), table->bounds().width());
}

}  // namespace
}  // namespace zvtest

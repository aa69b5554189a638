// Tables: geometry of plain and grouped sections, rows on screen as subviews with
// reuse as the table scrolls, selection by tapping through the automation interface,
// and static tables described by a storyboard scene.

#include <filesystem>

#include <gtest/gtest.h>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/PropertyList.h"
#include "UIKit/UIKitTestFixture.h"
#include "support/Pixels.h"

namespace zvtest {
namespace {

using namespace UIKit;
using Foundation::Array;
using Foundation::Dictionary;

// Rows named "s<section>r<row>", with optional titles, heights and a selection log.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    // Rows per section. The size of the vector is the number of sections, so the table has none
    // until this is filled.
    std::vector<long> rowCounts;
    // Header and footer titles per section. A section without an entry has no title.
    std::map<long, std::string> headers, footers;
    // Row heights by index path. While this is empty, the table is told the height method is
    // absent and uses its own row height.
    std::map<NSIndexPath, CGFloat> heights;
    std::vector<NSIndexPath> selected;
    std::vector<NSIndexPath> displayed;
    // Cells that were created rather than dequeued, which lets a test measure reuse.
    int cellsMade = 0;

    // at() throws for a section beyond rowCounts.
    long tableViewNumberOfRowsInSection(UITableView&, long section) override { return rowCounts.at(section); }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, const NSIndexPath& ip) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Value1, "row");
            ++cellsMade;
        }
        cell->textLabel()->setText("s" + std::to_string(ip.section()) + "r" + std::to_string(ip.row()));
        return cell;
    }
    bool respondsToNumberOfSectionsInTableView() const override { return true; }
    long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(rowCounts.size()); }
    bool respondsToTableViewTitleForHeaderInSection() const override { return true; }
    std::optional<std::string> tableViewTitleForHeaderInSection(UITableView&, long s) override {
        // count() is checked before operator[] so that a lookup does not insert an empty title.
        return headers.count(s) ? std::optional(headers[s]) : std::nullopt;
    }
    bool respondsToTableViewTitleForFooterInSection() const override { return true; }
    std::optional<std::string> tableViewTitleForFooterInSection(UITableView&, long s) override {
        return footers.count(s) ? std::optional(footers[s]) : std::nullopt;
    }
    bool respondsToTableViewHeightForRowAtIndexPath() const override { return !heights.empty(); }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView& table, const NSIndexPath& ip) override {
        // Rows that are not listed fall back to table.rowHeight(), so only the listed rows differ.
        return heights.count(ip) ? heights[ip] : table.rowHeight();
    }
    bool respondsToTableViewWillDisplayCellForRowAtIndexPath() const override { return true; }
    void tableViewWillDisplayCellForRowAtIndexPath(UITableView&, const std::shared_ptr<UITableViewCell>& cell,
                                                   const NSIndexPath& ip) override {
        EXPECT_EQ(cell->superview(), nullptr) << "told before the cell is added";
        displayed.push_back(ip);
    }
    bool respondsToTableViewDidSelectRowAtIndexPath() const override { return true; }
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& ip) override { selected.push_back(ip); }
};

class TableViewTest : public UIKitTest {
protected:
    // A table filling a shown controller's view (the screen is 375 x 667).
    std::shared_ptr<UITableView> show(UITableViewStyle style) {
        // Each call makes a fresh controller, window, table and Rows, replacing those of any
        // earlier call.
        controller = std::make_shared<UIViewController>();
        window = showWindow(controller);
        auto table = std::make_shared<UITableView>(controller->view()->bounds(), style);
        rows = std::make_shared<Rows>();
        table->setDataSource(rows);
        table->setDelegate(rows);
        controller->view()->addSubview(table);
        return table;
    }
    std::shared_ptr<UIViewController> controller;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<Rows> rows;
};

TEST_F(TableViewTest, SectionsStackHeadersRowsAndFootersByStyle) {
    struct Case {
        UITableViewStyle style;
        // Expected tops of s0r0, s0r1, s1r0 and the content height.
        CGFloat r00, r01, r10, height;
    };
    // Section 0 has a header title, section 1 a footer title; row s0r1 is 60 high.
    const Case cases[] = {
        {UITableViewStyle::Plain, 22, 66, 126, 22 + 44 + 60 + 44 + 22},
        {UITableViewStyle::Grouped, 55.5, 99.5, 214.5, 55.5 + 44 + 60 + 20 + 35 + 44 + 37},
    };
    // Plain: s0r0 sits under a 22-point header, and s0r1 at 22 + 44 = 66. s1r0 follows the
    // 60-point row at 126 because section 1 has no header, and a 22-point footer brings the total
    // to 192. Grouped: 55.5 + 44 = 99.5, then 99.5 + 60 + 20 + 35 = 214.5, then 44 and 37 more.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        auto table = show(c.style);
        // These are set after show, because show creates a fresh Rows.
        rows->rowCounts = {2, 1};
        rows->headers[0] = "Account";
        rows->footers[1] = "We never share it.";
        rows->heights[NSIndexPath(1, 0)] = 60;
        table->reloadData();
        table->layoutIfNeeded();

        EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), CGRectMake(0, c.r00, 375, 44));
        EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), CGRectMake(0, c.r01, 375, 60));
        EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), CGRectMake(0, c.r10, 375, 44));
        // A row that does not exist has a zero rectangle.
        EXPECT_EQ(table->rectForRowAtIndexPath({5, 0}), CGRectZero);
        EXPECT_DOUBLE_EQ(table->contentSize().height, c.height);
        EXPECT_DOUBLE_EQ(table->contentSize().width, 375);
        // Every row is a subview at its rectangle, told to the delegate in order.
        ASSERT_EQ(table->visibleCells().size(), 3u);
        EXPECT_EQ(table->cellForRowAtIndexPath({1, 0})->frame(), table->rectForRowAtIndexPath({1, 0}));
        EXPECT_EQ(table->cellForRowAtIndexPath({1, 0})->superview(), table);
        // Each row is announced once, in layout order.
        EXPECT_EQ(rows->displayed, (std::vector<NSIndexPath>{{0, 0}, {1, 0}, {0, 1}}));
        // Titles are labels the automation interface can read.
        ASSERT_NE(table->headerLabelForSection(0), nullptr);
        EXPECT_EQ(table->headerLabelForSection(1), nullptr);
        EXPECT_NE(Automation::findViewWithText("Account"), nullptr);
        EXPECT_NE(Automation::findViewWithText("We never share it."), nullptr);
        // This window is hidden before the next case shows its own.
        window->setHidden(true);
    }
}

TEST_F(TableViewTest, AFooterWrapsWithinTheTitleWidthAndGrowsToFit) {
    auto table = show(UITableViewStyle::Grouped);
    rows->rowCounts = {1};
    // The footer is long enough to wrap.
    rows->footers[0] = "An app you have unlocked opens without a passcode until this time has passed.";
    table->reloadData();
    table->layoutIfNeeded();
    const CGFloat wideHeight = table->contentSize().height;
    const CGRect wide = table->footerLabelForSection(0)->frame();
    // The footer label ends kSectionTitleInset points before the right edge.
    EXPECT_EQ(wide.maxX(), 375 - UITableView::kSectionTitleInset);

    // Cells that give up 200 points: the footer keeps within them, on more lines.
    table->setSectionTitleWidthReduction(200);
    table->layoutIfNeeded();
    const auto footer = table->footerLabelForSection(0);
    EXPECT_EQ(footer->frame().minX(), UITableView::kSectionTitleInset);
    EXPECT_EQ(footer->frame().maxX(), 375 - 200 - UITableView::kSectionTitleInset);
    EXPECT_GT(footer->frame().height(), wide.height());
    // The content grows by exactly the footer's extra height.
    EXPECT_DOUBLE_EQ(table->contentSize().height - wideHeight, footer->frame().height() - wide.height());
}

TEST_F(TableViewTest, HiddenRowsOfHeightZeroNeitherBeginNorEndASection) {
    auto table = show(UITableViewStyle::Plain);
    // Section 0: a hidden row, two shown rows, two hidden rows (as a screen hides the
    // rows of the lock type it is not using); section 1: one shown row.
    rows->rowCounts = {5, 1};
    // Rows 0, 3 and 4 of section 0 get height 0.
    for (long r : {0, 3, 4}) rows->heights[NSIndexPath(r, 0)] = 0;
    table->reloadData();
    table->layoutIfNeeded();
    struct Case {
        NSIndexPath row;
        bool first, last;
    };
    // Row 1 is the first shown row because row 0 is hidden, and row 2 is the last because rows 3
    // and 4 are hidden. Section 1's only row is both first and last, and row 7 lies beyond its
    // section, so it is neither.
    for (const Case c : {Case{{1, 0}, true, false}, Case{{2, 0}, false, true}, Case{{0, 1}, true, true},
                         Case{{7, 0}, false, false}}) {
        SCOPED_TRACE(c.row.row());
        EXPECT_EQ(table->isFirstShownRowInSection(c.row), c.first);
        EXPECT_EQ(table->isLastShownRowInSection(c.row), c.last);
    }
    // Drawn: a hairline under the first shown row, none under the last one.
    const UIColor separator = table->separatorColor();
    auto bottomLine = [&](long row) {
        auto cell = table->cellForRowAtIndexPath({row, 0});
        EXPECT_NE(cell, nullptr);
        if (!cell) return 0u;
        auto image = Renderer::renderView(cell, 2);  // the hairline is one pixel at scale 2
        // Samples the bottom pixel row at its horizontal middle. An absent cell yields 0 after a
        // failed expectation.
        return image->pixel(image->width() / 2, image->height() - 1);
    };
    // sameColor compares the two colours with a tolerance of 8.
    EXPECT_TRUE(sameColor(bottomLine(1), separator.argb(), 8));
    EXPECT_FALSE(sameColor(bottomLine(2), separator.argb(), 8));
}

TEST_F(TableViewTest, TappingARowSelectsItThroughHitTestingAndTellsTheDelegate) {
    auto table = show(UITableViewStyle::Grouped);
    rows->rowCounts = {3};
    table->reloadData();

    // The tap finds the row by its label text and hit-tests it, and the delegate then hears of row
    // 1.
    ASSERT_TRUE(Automation::tap("s0r1"));
    EXPECT_EQ(rows->selected, (std::vector<NSIndexPath>{{1, 0}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(1, 0));
    EXPECT_TRUE(table->cellForRowAtIndexPath({1, 0})->isSelected());
    // The automation dump marks the selected cell.
    EXPECT_NE(Automation::dump().find("[selected]"), std::string::npos);

    // Selecting another row deselects the first, so only one row is ever selected here.
    ASSERT_TRUE(Automation::tap("s0r2"));
    EXPECT_FALSE(table->cellForRowAtIndexPath({1, 0})->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(2, 0));

    // Sliding off the row, or a cancelled touch, selects nothing and leaves no highlight.
    const CGPoint onRow = Automation::screenCenterOfView(*table->cellForRowAtIndexPath({0, 0}));
    Automation::touchDown(onRow);
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->isHighlighted());
    // Moving 200 points down before lifting ends the touch off the row.
    Automation::touchMove({onRow.x, onRow.y + 200});
    Automation::touchUp({onRow.x, onRow.y + 200});
    Automation::touchDown(onRow);
    Automation::touchCancel();
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->isHighlighted());
    // The count still holds only the two taps above.
    EXPECT_EQ(rows->selected.size(), 2u);

    // A row whose selection style is none still selects; a table that allows no selection does not.
    table->cellForRowAtIndexPath({0, 0})->setSelectionStyle(UITableViewCellSelectionStyle::None);
    ASSERT_TRUE(Automation::tap("s0r0"));
    EXPECT_EQ(rows->selected.back(), NSIndexPath(0, 0));
    table->setAllowsSelection(false);
    // The tap's result is not asserted. With selection off, the delegate is not told, so the count
    // stays at 3.
    Automation::tap("s0r1");
    EXPECT_EQ(rows->selected.size(), 3u);

    // reloadData clears the selection.
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(TableViewTest, OnlyRowsOnScreenAreSubviewsAndCellsAreReusedWhenScrolling) {
    auto table = show(UITableViewStyle::Plain);
    rows->rowCounts = {100};
    table->reloadData();
    table->layoutIfNeeded();
    // 667 / 44: rows 0..15 meet the bounds.
    EXPECT_EQ(table->visibleCells().size(), 16u);
    // A cell was made for every row on screen, since there was nothing to reuse yet.
    EXPECT_EQ(rows->cellsMade, 16);
    EXPECT_EQ(Automation::findViewWithText("s0r40"), nullptr);

    // Putting row 40 at the top gives an offset of 40 * 44 = 1760.
    table->scrollToRowAtIndexPath({40, 0}, UITableViewScrollPosition::Top, false);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 40 * 44);
    table->layoutIfNeeded();
    // Row 0 is now off screen and has no cell.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    // Rows that scroll in dequeue the cells of rows that left, so at most one extra cell is made,
    // 17 in all.
    EXPECT_LE(rows->cellsMade, 17) << "rows coming in reuse the cells of rows that left";
    ASSERT_TRUE(Automation::tap("s0r41"));
    EXPECT_EQ(rows->selected, (std::vector<NSIndexPath>{{41, 0}}));

    // The least scroll that shows a row below puts it at the bottom.
    table->scrollToRowAtIndexPath({99, 0}, UITableViewScrollPosition::None, false);
    // The end of the content, 100 * 44 = 4400, minus the 667-point screen gives 3733.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 100 * 44 - 667);
}

TEST_F(TableViewTest, ContentInsetMovesTheRestingOffsetAndASetContentWidthStays) {
    auto table = show(UITableViewStyle::Grouped);
    rows->rowCounts = {1};
    // A left inset of 100 makes the resting horizontal offset -100.
    table->setContentInset(UIEdgeInsetsMake(0, 100, 0, 0));
    EXPECT_EQ(table->contentOffset(), CGPointMake(-100, 0));
    // A content width set before reloadData stays; the table computes only the height.
    table->setContentSize({275, 0});
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(table->contentSize().width, 275);
    // One grouped section with a single row and no titles: 35 + 44 + 20 = 99.
    EXPECT_DOUBLE_EQ(table->contentSize().height, 35 + 44 + 20);
    // The row is drawn 100 points in from the table's left edge.
    const CGRect inWindow = table->cellForRowAtIndexPath({0, 0})->convertRectToView(
        table->cellForRowAtIndexPath({0, 0})->bounds(), nullptr);
    // The -100 offset shifts the contents 100 points to the right in the window.
    EXPECT_DOUBLE_EQ(inWindow.origin.x, 100);
}

TEST_F(TableViewTest, CellStylesLayOutTextImageAndAccessory) {
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Value1, "x");
    cell->setFrame(CGRectMake(0, 0, 320, 44));
    cell->textLabel()->setText("Passcode");
    cell->detailTextLabel()->setText("On");
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    cell->layoutIfNeeded();
    // The disclosure indicator takes 33 points from the content view's width.
    EXPECT_EQ(cell->contentView()->frame(), CGRectMake(0, 0, 320 - 33, 44));
    EXPECT_DOUBLE_EQ(cell->textLabel()->frame().minX(), 15);
    // The detail label ends 15 points inside the content view: 320 - 33 - 15 = 272.
    EXPECT_DOUBLE_EQ(cell->detailTextLabel()->frame().maxX(), 320 - 33 - 15);
    EXPECT_LT(cell->textLabel()->frame().maxX(), cell->detailTextLabel()->frame().minX());

    auto image = UIImage::imageWithCGImage(CoreGraphics::Image::create(30, 30), 1.0);
    cell->imageView()->setImage(image);
    // setNeedsLayout is called so the next layoutIfNeeded places the newly set image.
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->showsImage());
    // The 30-point image sits at x 15 and y (44 - 30) / 2 = 7, and the text moves to 15 + 30 + 15
    // = 60.
    EXPECT_EQ(cell->imageView()->frame(), CGRectMake(15, 7, 30, 30));
    EXPECT_DOUBLE_EQ(cell->textLabel()->frame().minX(), 60);

    // A default cell has no detail label and shows no image.
    auto plain = std::make_shared<UITableViewCell>();
    EXPECT_EQ(plain->detailTextLabel(), nullptr);
    EXPECT_FALSE(plain->showsImage());
}

class StaticTableTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        // root comes from the fixture. The bundle gets an en.lproj Kit.strings file that maps
        // SEND_CODE to "Send code".
        bundlePath = root + "/Applications/Kit.app";
        ASSERT_TRUE(Foundation::Files::createDirectories(bundlePath + "/en.lproj"));
        ASSERT_TRUE(Foundation::PropertyList::writeFile(bundlePath + "/en.lproj/Kit.strings",
                                                        Dictionary{{"SEND_CODE", "Send code"}},
                                                        Foundation::PropertyList::Format::Xml));
    }
    // Builds a one-scene storyboard named "Kit" whose table controller takes the given metrics,
    // loaded with the bundle so its strings resolve. Returns null if the storyboard cannot be made
    // or its initial controller is not a UITableViewController.
    std::shared_ptr<UITableViewController> make(const Dictionary& metrics) {
        auto storyboard = UIStoryboard::storyboardWithContents(
            "Kit",
            Dictionary{{"initialScene", "t"},
                       {"scenes", Array{Dictionary{{"identifier", "t"}, {"class", "UITableViewController"},
                                                   {"metrics", metrics}}}}},
            Foundation::Bundle::bundleWithPath(bundlePath));
        return storyboard ? std::dynamic_pointer_cast<UITableViewController>(
                                storyboard->instantiateInitialViewController())
                          : nullptr;
    }
    std::string bundlePath;
};

TEST_F(StaticTableTest, SceneMetricsDescribeSectionsRowsAndAField) {
    // Section 1 has a header, a value1 row that cannot be selected, and a 50-point disclosure row
    // whose text is a strings key. Section 2 holds a single number-pad text field.
    auto controller = make(Dictionary{
        {"tableStyle", "grouped"},
        {"stringsTable", "Kit"},
        {"staticSections",
         Array{Dictionary{{"header", "Recovery"},
                          {"rows", Array{Dictionary{{"identifier", "mail"}, {"style", "value1"},
                                                    {"text", "Mail"}, {"detail", "a***b@example.com"},
                                                    {"selection", "none"}},
                                         Dictionary{{"identifier", "send"}, {"text", "SEND_CODE"},
                                                    {"accessory", "disclosureIndicator"}, {"height", 50}}}}},
               Dictionary{{"rows", Array{Dictionary{{"textField", Dictionary{{"identifier", "authcode"},
                                                                             {"placeholder", "Code"},
                                                                             {"keyboard", "numberPad"}}}}}}}}}});
    ASSERT_NE(controller, nullptr);
    auto table = controller->tableView();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->style(), UITableViewStyle::Grouped);
    // Reachable in viewDidLoad already.
    auto field = std::dynamic_pointer_cast<UITextField>(controller->staticViewWithIdentifier("authcode"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->keyboardType(), UIKeyboardType::NumberPad);
    EXPECT_EQ(controller->staticCellForRowAtIndexPath({1, 0})->accessoryType(),
              UITableViewCellAccessoryType::DisclosureIndicator);

    auto window = showWindow(controller);
    // Once shown, the table reports the described sections, rows and heights.
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({1, 0}).height(), 50);
    EXPECT_NE(Automation::findViewWithText("Recovery"), nullptr);
    EXPECT_NE(Automation::findViewWithText("Send code"), nullptr) << "texts go through the strings table";
    EXPECT_NE(Automation::findViewWithIdentifier("authcode"), nullptr);
    ASSERT_TRUE(Automation::tap("Send code"));
    // Tapping the translated text selects row 1.
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(1, 0));
}

TEST_F(StaticTableTest, MalformedEntriesAreSkippedWithDefaults) {
    // Wrong values throughout: an unknown table style, a section that is a string, a row that is a
    // number, and a row with an unknown style, a numeric text and a cell class that does not
    // exist.
    auto controller = make(Dictionary{
        {"tableStyle", "sideways"},
        {"staticSections", Array{Foundation::Value("not a section"),
                                 Dictionary{{"rows", Array{Foundation::Value(7),
                                                           Dictionary{{"style", "fancy"}, {"text", 3},
                                                                      {"class", "NoSuchCell"}}}}}}}});
    ASSERT_NE(controller, nullptr);
    auto table = controller->tableView();
    // The unknown table style falls back to plain.
    EXPECT_EQ(table->style(), UITableViewStyle::Plain);
    // The string entry is skipped, so only the dictionary section counts.
    EXPECT_EQ(table->numberOfSections(), 1);
    // The numeric row is skipped, leaving one row.
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    auto cell = controller->staticCellForRowAtIndexPath({0, 0});
    ASSERT_NE(cell, nullptr);
    // The unknown style falls back to Default, the numeric text becomes empty, and the unknown
    // class still yields a cell.
    EXPECT_EQ(cell->style(), UITableViewCellStyle::Default);
    EXPECT_EQ(cell->textLabel()->text(), "");

    // When staticSections is a string instead of an array, the controller is still made, but
    // without static content and with no rows.
    auto sectionsNotAnArray = make(Dictionary{{"staticSections", "rows"}});
    ASSERT_NE(sectionsNotAnArray, nullptr);
    EXPECT_FALSE(sectionsNotAnArray->hasStaticContent());
    EXPECT_EQ(sectionsNotAnArray->tableView()->numberOfRowsInSection(0), 0);
}

}  // namespace
}  // namespace zvtest

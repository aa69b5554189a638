// The table's section index: a strip of the data source's titles on the right edge,
// each entry tappable through the automation interface, scrolling to its section.

#include <gtest/gtest.h>

#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;

// Sections of ten rows each; an index of `titles`, optionally mapped to other sections.
class IndexedRows : public UITableViewDataSource {
public:
    // Number of sections, each with ten rows.
    long sections = 6;
    std::vector<std::string> titles{"A", "B", "C", "D", "E", "F"};
    // Whether the data source claims to implement the index method. When false, the strip goes
    // away even though titles remain.
    bool answersIndex = true;
    // When set, maps an index position to a section. When empty, the table is told the mapping
    // method is absent and maps entries in title order on its own.
    std::optional<std::map<long, long>> sectionForEntry;
    // Each title and index pair the table asked to map, in order.
    std::vector<std::pair<std::string, long>> asked;

    long tableViewNumberOfRowsInSection(UITableView&, long) override { return 10; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        // A fresh cell is made every time, without reuse.
        auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "row");
        cell->textLabel()->setText("s" + std::to_string(ip.section()) + "r" + std::to_string(ip.row()));
        return cell;
    }
    bool respondsToNumberOfSectionsInTableView() const override { return true; }
    long numberOfSectionsInTableView(UITableView&) override { return sections; }
    bool respondsToTableViewTitleForHeaderInSection() const override { return true; }
    std::optional<std::string> tableViewTitleForHeaderInSection(UITableView&, long s) override {
        return "header " + std::to_string(s);
    }
    bool respondsToSectionIndexTitlesForTableView() const override { return answersIndex; }
    std::vector<std::string> sectionIndexTitlesForTableView(UITableView&) override { return titles; }
    bool respondsToTableViewSectionForSectionIndexTitleAtIndex() const override { return sectionForEntry.has_value(); }
    long tableViewSectionForSectionIndexTitleAtIndex(UITableView&, const std::string& title, long index) override {
        asked.emplace_back(title, index);
        // at() throws for an index that has no mapping.
        return sectionForEntry->at(index);
    }
};

class TableSectionIndexTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        controller = std::make_shared<UIViewController>();
        window = showWindow(controller);
        // The table fills the controller's view and is laid out once, so the strip and the first
        // rows exist before each test begins.
        table = std::make_shared<UITableView>(controller->view()->bounds(), UITableViewStyle::Plain);
        rows = std::make_shared<IndexedRows>();
        table->setDataSource(rows);
        controller->view()->addSubview(table);
        table->layoutIfNeeded();
    }
    // The top of section s: each plain section is a 22-point header and ten 44-point rows.
    static CGFloat sectionTop(long s) { return s * (UITableView::kPlainHeaderHeight + 10 * 44); }

    std::shared_ptr<UIViewController> controller;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<IndexedRows> rows;
};

TEST_F(TableSectionIndexTest, TheStripStandsOnTheRightEdgeWithOneEntryPerTitleAndStaysPutWhileScrolling) {
    auto strip = table->sectionIndexView();
    ASSERT_TRUE(strip);
    EXPECT_EQ(table->sectionIndexTitles(), rows->titles);
    // The strip is the last subview, so it is drawn above the rows.
    EXPECT_EQ(table->subviews().back(), strip) << "the strip is above the rows";
    const CGRect b = table->bounds();
    // The strip spans the full height and is kSectionIndexWidth wide, flush with the right edge.
    EXPECT_EQ(strip->frame(), CGRectMake(b.maxX() - UITableView::kSectionIndexWidth, b.minY(),
                                         UITableView::kSectionIndexWidth, b.height()));
    ASSERT_TRUE(table->cellForRowAtIndexPath(NSIndexPath(0, 0)));
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 0))->frame().width(),
              b.width() - UITableView::kSectionIndexWidth)
        << "rows leave the strip its width";
    ASSERT_EQ(strip->subviews().size(), 6u);
    // Entries are stacked around the strip's middle, in the titles' order.
    const CGFloat stack = 6 * UITableView::kSectionIndexEntryHeight;
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(strip->subviews()[k]->displayedText(), rows->titles[k]);
        // Entry k starts at half the unused height plus k entry heights; for example, entry 0 sits
        // at (height - 6 * entryHeight) / 2.
        EXPECT_DOUBLE_EQ(strip->subviews()[k]->frame().minY(), (b.height() - stack) / 2 + k * UITableView::kSectionIndexEntryHeight);
    }

    table->setContentInset(UIEdgeInsets{64, 0, 0, 0});
    table->setContentOffset({0, 300});
    table->layoutIfNeeded();
    // After a 64-point top inset and a scroll to 300, the strip follows the visible bounds: its
    // top moves to 300 + 64 and its height shrinks by the inset.
    EXPECT_EQ(strip->frame().minY(), 300 + 64) << "pinned below the inset of the visible rectangle";
    EXPECT_EQ(strip->frame().height(), b.height() - 64);
    EXPECT_EQ(table->subviews().back(), strip);
}

TEST_F(TableSectionIndexTest, TouchingAnEntryScrollsItsSectionToTheTop) {
    struct Case {
        const char* title;
        CGFloat offset;
    };
    // The content height equals the top of a seventh section, that is, six full sections.
    const CGFloat content = sectionTop(6);
    const CGFloat lastOffset = content - table->bounds().height();   // the content's end, no further
    // C scrolls to section 2's top and A back to 0. Section 5's top would lie past the end of the
    // content, so F stops at lastOffset. D goes to section 3's top.
    for (const Case& c : {Case{"C", sectionTop(2)}, Case{"A", 0}, Case{"F", lastOffset}, Case{"D", sectionTop(3)}}) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(Automation::tap(c.title));
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.offset);
    }
    // Under a top inset the section's header ends up just below it.
    table->setContentInset(UIEdgeInsets{64, 0, 0, 0});
    ASSERT_TRUE(Automation::tap("B"));
    // The scroll stops so that section 1's header sits directly under the 64-point inset, at
    // sectionTop(1) - 64.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, sectionTop(1) - 64);
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath(0, 1))) << "the section's first row is laid out";
}

TEST_F(TableSectionIndexTest, TheDataSourceMayMapEntriesToOtherSections) {
    rows->titles = {"#", "Z"};
    // Entry 0 ("#") maps to section 4, and entry 1 ("Z") maps to section 99, which the table does
    // not have.
    rows->sectionForEntry = std::map<long, long>{{0, 4}, {1, 99}};
    table->reloadData();
    table->layoutIfNeeded();
    ASSERT_TRUE(Automation::tap("#"));
    EXPECT_DOUBLE_EQ(table->contentOffset().y, sectionTop(4));
    // A section the table does not have scrolls nowhere.
    ASSERT_TRUE(Automation::tap("Z"));
    EXPECT_DOUBLE_EQ(table->contentOffset().y, sectionTop(4));
    // The table asked once per tap, passing each entry's title and position.
    EXPECT_EQ(rows->asked, (std::vector<std::pair<std::string, long>>{{"#", 0}, {"Z", 1}}));
}

TEST_F(TableSectionIndexTest, TheStripFollowsReloadsAndGoesWithoutTitles) {
    rows->titles = {"X", "Y"};
    table->reloadData();
    table->layoutIfNeeded();
    ASSERT_TRUE(table->sectionIndexView());
    EXPECT_EQ(table->sectionIndexView()->subviews().size(), 2u);
    // Only the new titles, X and Y, are shown.
    EXPECT_FALSE(Automation::findViewWithText("A"));

    // Two ways of losing the index: the titles become empty, or the data source stops answering
    // the index method while still holding a title.
    for (auto empty : {std::function<void()>([&] { rows->titles.clear(); }),
                       std::function<void()>([&] { rows->answersIndex = false; rows->titles = {"A"}; })}) {
        // Each round starts from a one-entry strip, so that its removal can be seen.
        rows->titles = {"X"};
        rows->answersIndex = true;
        table->reloadData();
        table->layoutIfNeeded();
        ASSERT_TRUE(table->sectionIndexView());
        empty();
        table->reloadData();
        table->layoutIfNeeded();
        EXPECT_FALSE(table->sectionIndexView());
        EXPECT_TRUE(table->sectionIndexTitles().empty());
        EXPECT_FALSE(Automation::findViewWithText("X"));
        ASSERT_TRUE(table->cellForRowAtIndexPath(NSIndexPath(0, 0)));
        // Without a strip, cells take the table's full width again.
        EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 0))->frame().width(), table->bounds().width());
    }
}

}  // namespace
}  // namespace zvtest

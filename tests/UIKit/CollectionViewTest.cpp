// Collection views: the flow layout's grid, items on screen as subviews with reuse as
// the collection scrolls, cells from storyboard prototypes, selection by tapping,
// batch updates (and their fall-back to a reload when the counts do not add up);
// action sheets; and the app-side screen lines for cells, sheets and table rows.

#include <gtest/gtest.h>

#include "Platform/UIKit/UIActionSheet.h"
#include "Platform/UIKit/UIApplicationHostScreen.h"
#include "Platform/UIKit/UICollectionViewController.h"
#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;
using Foundation::Array;
using Foundation::Dictionary;

// A cell that shows its item's name in a label.
class NameCell : public UICollectionViewCell {
public:
    // The label fills the content view at each layout and takes touches itself, so a tap on it is
    // hit-tested to the label; the selection test checks that the touch still reaches the cell.
    explicit NameCell(std::string reuseIdentifier) : UICollectionViewCell(CGRectZero, std::move(reuseIdentifier)) {
        label = std::make_shared<UILabel>();
        label->setUserInteractionEnabled(true);
        contentView()->addSubview(label);
    }
    void layoutSubviews() override {
        UICollectionViewCell::layoutSubviews();
        label->setFrame(contentView()->bounds());
    }
    // Counts awakeFromNib calls so a test can tell that a cell was made from a storyboard
    // prototype.
    void awakeFromNib() override { ++awakened; }
    std::shared_ptr<UILabel> label;
    int awakened = 0;
};

// Items named by `names` (one section), cells of reuse identifier "c".
class Items : public UICollectionViewDataSource, public UICollectionViewDelegate {
public:
    // names decides the item count and each cell's text; selected records every index path the
    // collection view reports as selected, in order.
    std::vector<std::string> names;
    std::vector<NSIndexPath> selected;

    long collectionViewNumberOfItemsInSection(UICollectionView&, long) override {
        return static_cast<long>(names.size());
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& view,
                                                                             const NSIndexPath& ip) override {
        // The cast yields null when the dequeued cell is not a NameCell, and that null cell is
        // returned as is. names.at throws if the row is past the end of names.
        auto cell = std::dynamic_pointer_cast<NameCell>(view.dequeueReusableCellWithReuseIdentifier("c", ip));
        if (cell) cell->label->setText(names.at(static_cast<std::size_t>(ip.row())));
        return cell;
    }
    // Returning true makes the collection view call the selection method below.
    bool respondsToCollectionViewDidSelectItemAtIndexPath() const override { return true; }
    void collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& ip) override {
        selected.push_back(ip);
    }
};

// numbered(3) gives item0, item1 and item2; numbered(0) gives an empty list.
std::vector<std::string> numbered(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("item" + std::to_string(i));
    return names;
}

class CollectionViewTest : public UIKitTest {
protected:
    // A 375 x `height` collection in a shown window, 60 x 80 items 10 apart in rows 16
    // apart, insets 20 / 15: five items a row, 71.25 points from one to the next.
    void show(int count, CGFloat height = 400) {
        items = std::make_shared<Items>();
        items->names = numbered(count);
        auto layout = std::make_shared<UICollectionViewFlowLayout>();
        layout->setItemSize({60, 80});
        layout->setMinimumInteritemSpacing(10);
        layout->setMinimumLineSpacing(16);
        layout->setSectionInset(UIEdgeInsetsMake(20, 15, 20, 15));
        collection = std::make_shared<UICollectionView>(CGRectMake(0, 0, 375, height), layout);
        collection->registerCellClassForReuseIdentifier(
            [this](const std::string& id) {
                ++cellsMade;
                return std::make_shared<NameCell>(id);
            },
            "c");
        collection->setDataSource(items);
        collection->setDelegate(items);
        auto root = std::make_shared<UIViewController>();
        window = showWindow(root);
        root->view()->addSubview(collection);
        // Laying out here creates the cells for the items in view before the test looks at them.
        window->layoutIfNeeded();
    }
    // The names shown by the cells on screen, in item order.
    std::vector<std::string> shownNames() {
        // Layout first, so the cells reflect the latest offset and data.
        window->layoutIfNeeded();
        std::vector<std::string> names;
        for (const auto& ip : collection->indexPathsForVisibleItems()) {
            auto cell = std::dynamic_pointer_cast<NameCell>(collection->cellForItemAtIndexPath(ip));
            // Each visible cell must sit directly in the collection view.
            EXPECT_EQ(cell->superview(), collection);
            names.push_back(cell->label->text());
        }
        return names;
    }

    std::shared_ptr<Items> items;
    std::shared_ptr<UICollectionView> collection;
    std::shared_ptr<UIWindow> window;
    int cellsMade = 0;
};

TEST(FlowLayout, ItemsWrapInRowsThatSpreadToTheInsets) {
    struct Case {
        const char* name;
        CGFloat width;
        CGSize item;
        CGFloat interitem, line;
        UIEdgeInsets inset;
        long count;
        long probe;
        CGRect expected;
        CGFloat contentHeight;
    };
    // Worked: in the first case item 4 starts at 15 + 4 × 71.25 = 300 and ends at 360, on the
    // right inset, and seven items fill two rows, 20 + 80 + 16 + 80 + 20 = 216. In the exact fit,
    // three 100-wide items and two 10 gaps make 320, so item 2 is at 220. An item wider than 100
    // points gets a row of its own, so item 1 is at 50 + 10 = 60 and the height is 110.
    const Case cases[] = {
        {"five a row, the last touches the right inset", 375, {60, 80}, 10, 16, {20, 15, 20, 15}, 7, 4,
         CGRectMake(300, 20, 60, 80), 216},
        {"the sixth starts the second row", 375, {60, 80}, 10, 16, {20, 15, 20, 15}, 7, 5,
         CGRectMake(15, 116, 60, 80), 216},
        {"an exact fit keeps the minimum spacing", 320, {100, 40}, 10, 5, {}, 3, 2, CGRectMake(220, 0, 100, 40), 40},
        {"an item wider than the room stands alone at the left", 100, {120, 50}, 10, 10, {}, 2, 1,
         CGRectMake(0, 60, 120, 50), 110},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto items = std::make_shared<Items>();
        items->names = numbered(static_cast<int>(c.count));
        auto layout = std::make_shared<UICollectionViewFlowLayout>();
        layout->setItemSize(c.item);
        layout->setMinimumInteritemSpacing(c.interitem);
        layout->setMinimumLineSpacing(c.line);
        layout->setSectionInset(c.inset);
        auto view = std::make_shared<UICollectionView>(CGRectMake(0, 0, c.width, 300), layout);
        view->setDataSource(items);
        // The view is never shown or laid out here; the attributes come from the data source and
        // the layout on request.
        auto attributes = view->layoutAttributesForItemAtIndexPath(NSIndexPath(c.probe, 0));
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->frame, c.expected);
        EXPECT_EQ(view->contentSize().height, c.contentHeight);
        // An index equal to the count is one past the end and gives no attributes.
        EXPECT_FALSE(view->layoutAttributesForItemAtIndexPath(NSIndexPath(c.count, 0))) << "past the last item";
    }
    // No items: the insets alone.
    auto empty = std::make_shared<Items>();
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setSectionInset(UIEdgeInsetsMake(20, 0, 20, 0));
    auto view = std::make_shared<UICollectionView>(CGRectMake(0, 0, 320, 300), layout);
    view->setDataSource(empty);
    // With no items there is no row, so the height is just 20 + 20.
    EXPECT_EQ(view->contentSize().height, 40);
}

TEST_F(CollectionViewTest, OnlyVisibleItemsHaveCellsAndScrollingReusesThem) {
    show(30, 200);
    // Rows start at 20 and 116 within the 200 points; the third (212) is below.
    EXPECT_EQ(collection->indexPathsForVisibleItems().size(), 10u);
    EXPECT_EQ(cellsMade, 10);
    // Item 7 is the third item of the second row: x = 15 + 2 × 71.25 = 157.5.
    EXPECT_EQ(collection->cellForItemAtIndexPath(NSIndexPath(7, 0))->frame(), CGRectMake(157.5, 116, 60, 80));
    // Item 10 opens the third row at 212, below the 200 visible points, so it has no cell.
    EXPECT_EQ(collection->cellForItemAtIndexPath(NSIndexPath(10, 0)), nullptr);

    collection->setContentOffset({0, 400});  // rows at 404 and 500: items 20 to 29
    const auto names = shownNames();
    // The row at 308 ends at 388, above the offset, and item 29 is the last item, so exactly ten
    // items show.
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), "item20");
    EXPECT_EQ(names.back(), "item29");
    EXPECT_EQ(cellsMade, 10) << "the cells that left were reused";
    // An identifier that was never registered dequeues nothing.
    EXPECT_EQ(collection->dequeueReusableCellWithReuseIdentifier("unknown", NSIndexPath(0, 0)), nullptr);
}

TEST_F(CollectionViewTest, TappingACellSelectsItsItemAndShowsTheSelectedBackground) {
    show(6);
    auto cell = std::dynamic_pointer_cast<NameCell>(collection->cellForItemAtIndexPath(NSIndexPath(3, 0)));
    auto background = std::make_shared<UIView>();
    // The selected background stays out of the cell until the cell is selected.
    cell->setSelectedBackgroundView(background);
    EXPECT_EQ(background->superview(), nullptr);

    ASSERT_TRUE(Automation::tap(cell->label)) << "the name passes the touch on to its cell";
    EXPECT_EQ(items->selected, std::vector<NSIndexPath>{NSIndexPath(3, 0)});
    EXPECT_TRUE(cell->isSelected());
    // Selecting puts the background into the cell, sized to its bounds and behind the content
    // view.
    EXPECT_EQ(background->superview(), cell);
    EXPECT_EQ(background->frame(), cell->bounds());
    EXPECT_EQ(cell->subviews().back(), cell->contentView()) << "the content stays in front";

    // Deselecting in code clears the cell's selected state and takes the background out again.
    collection->deselectItemAtIndexPath(NSIndexPath(3, 0), true);
    EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(background->superview(), nullptr);
    EXPECT_TRUE(collection->indexPathsForSelectedItems().empty());
    EXPECT_EQ(items->selected.size(), 1u) << "deselecting does not tell the delegate";
}

TEST_F(CollectionViewTest, BatchUpdatesMoveCellsOrReloadWhenTheCountsDoNotAddUp) {
    struct Case {
        const char* name;
        std::vector<std::string> newNames;
        std::vector<NSIndexPath> deletes, inserts;
        bool matches;
    };
    // Count rule: the old count of 6, minus deletes, plus inserts, must equal the new count. "Two
    // gone, one deleted" gives 5 against 4, and "nothing gone" gives 5 against 6. Index 9 lies
    // past the six items. The duplicate delete adds up to 4 but names index 1 twice. Each mismatch
    // is logged and the collection reloads.
    const Case cases[] = {
        {"one deleted", {"item0", "item1", "item3", "item4", "item5"}, {NSIndexPath(2, 0)}, {}, true},
        {"one inserted", {"new", "item0", "item1", "item2", "item3", "item4", "item5"}, {}, {NSIndexPath(0, 0)},
         true},
        {"two gone, one deleted", {"item0", "item1", "item4", "item5"}, {NSIndexPath(2, 0)}, {}, false},
        {"nothing gone, one deleted", numbered(6), {NSIndexPath(5, 0)}, {}, false},
        {"a deleted item that never was", {"item0", "item1", "item2", "item3", "item4"}, {NSIndexPath(9, 0)}, {},
         false},
        {"the same item deleted twice", {"item0", "item1", "item2", "item3"}, {NSIndexPath(1, 0), NSIndexPath(1, 0)},
         {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(6);
        // Item3's cell is kept to see whether the update moves it.
        auto third = collection->cellForItemAtIndexPath(NSIndexPath(3, 0));
        LogCapture log;
        bool finished = false;
        collection->performBatchUpdates(
            [&] {
                items->names = c.newNames;
                collection->deleteItemsAtIndexPaths(c.deletes);
                collection->insertItemsAtIndexPaths(c.inserts);
            },
            [&finished](bool done) { finished = done; });
        EXPECT_FALSE(finished) << "the completion comes on the next turn";
        EXPECT_EQ(log.contains("does not match its data"), !c.matches);
        // Whatever the verdict, the collection ends with the new data's count and shows the new
        // names.
        EXPECT_EQ(collection->numberOfItemsInSection(0), static_cast<long>(c.newNames.size()));
        EXPECT_EQ(shownNames(), c.newNames) << "the cells show the data as it is now";
        if (c.matches) {
            // After deleting index 2, item3 is at index 2; after inserting at 0, it is at index 4.
            const long now = c.deletes.empty() ? 4 : 2;
            EXPECT_EQ(collection->cellForItemAtIndexPath(NSIndexPath(now, 0)), third) << "the same cell moved";
        }
        // drain runs the next turn, which delivers the completion with true.
        drain();
        EXPECT_TRUE(finished);
        // Resets the shared application before the next case calls show again.
        UIApplication::sharedApplication().reset();
    }
}

// Three items minus one delete equals the two names, so no mismatch is logged.
TEST_F(CollectionViewTest, ADeleteOutsideABatchIsABatchOfItsOwn) {
    show(3);
    LogCapture log;
    items->names = {"item0", "item2"};
    collection->deleteItemsAtIndexPaths({NSIndexPath(1, 0)});
    EXPECT_FALSE(log.contains("does not match"));
    EXPECT_EQ(shownNames(), items->names);
}

// A separate subclass lets the cast below show that the storyboard's class was used.
class PrototypeCell : public NameCell {
public:
    using NameCell::NameCell;
};

TEST_F(CollectionViewTest, AStoryboardSceneGivesTheLayoutAndTheCellPrototypes) {
    // The storyboard names cell classes by string; this registers the factory under
    // "PrototypeCell".
    UICollectionViewCell::registerCellClass("PrototypeCell", [](const std::string& id) {
        return std::make_shared<PrototypeCell>(id);
    });
    LogCapture log;
    // The scene's metrics set the flow layout: itemWidth and itemHeight give the item size, and
    // sectionInset lists top, left, bottom, right. Of the three prototypes only the first is
    // usable; the unknown class and the bare string are each logged.
    auto storyboard = UIStoryboard::storyboardWithContents(
        "Grid",
        Dictionary{{"initialScene", "grid"},
                   {"scenes",
                    Array{Dictionary{
                        {"identifier", "grid"},
                        {"class", "UICollectionViewController"},
                        {"metrics",
                         Dictionary{{"itemWidth", 70},
                                    {"itemHeight", 90.5},
                                    {"minimumLineSpacing", 4},
                                    {"sectionInset", Array{Foundation::Value(1), Foundation::Value(2),
                                                           Foundation::Value(3), Foundation::Value(4)}},
                                    {"cellPrototypes",
                                     Array{Dictionary{{"reuseIdentifier", "app"}, {"class", "PrototypeCell"}},
                                           Dictionary{{"reuseIdentifier", "ghost"}, {"class", "NoSuchCell"}},
                                           Foundation::Value("not a prototype")}}}}}}}});
    ASSERT_TRUE(storyboard);
    auto controller = std::dynamic_pointer_cast<UICollectionViewController>(storyboard->instantiateInitialViewController());
    ASSERT_TRUE(controller);
    auto view = controller->collectionView();
    ASSERT_TRUE(view);
    // The collection view is the controller's view, and the controller is its data source.
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(view->dataSource(), controller);
    const auto& layout = *view->collectionViewLayout();
    EXPECT_EQ(layout.itemSize(), (CGSize{70, 90.5}));
    EXPECT_EQ(layout.minimumLineSpacing(), 4);
    // Interitem spacing is not in the metrics, so the layout keeps its default.
    EXPECT_EQ(layout.minimumInteritemSpacing(), UICollectionViewFlowLayout::kDefaultSpacing);
    EXPECT_EQ(layout.sectionInset(), UIEdgeInsetsMake(1, 2, 3, 4));

    // An empty index path is passed; the reuse identifier alone picks the prototype.
    auto cell = std::dynamic_pointer_cast<PrototypeCell>(view->dequeueReusableCellWithReuseIdentifier("app", {}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "app");
    EXPECT_EQ(cell->awakened, 1) << "made from the prototype";
    // "ghost" names a class that is not registered, and dequeuing it gives null.
    EXPECT_EQ(view->dequeueReusableCellWithReuseIdentifier("ghost", {}), nullptr);
    EXPECT_TRUE(log.contains("unknown cell class NoSuchCell"));
    EXPECT_TRUE(log.contains("a cell prototype without a reuse identifier"));
}

// ---- action sheets ----

class SheetWatcher : public UIActionSheetDelegate {
public:
    // Records each delegate call with its button index, in the order the calls arrive.
    std::vector<std::string> calls;
    void actionSheetClickedButtonAtIndex(UIActionSheet&, long index) override {
        calls.push_back("clicked " + std::to_string(index));
    }
    void actionSheetWillDismissWithButtonIndex(UIActionSheet&, long index) override {
        calls.push_back("will " + std::to_string(index));
    }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet&, long index) override {
        calls.push_back("did " + std::to_string(index));
    }
};

TEST_F(CollectionViewTest, AnActionSheetNumbersItsButtonsAsUIKitDoesAndTellsWhichWasTapped) {
    show(2);
    auto watcher = std::make_shared<SheetWatcher>();
    // Numbering puts the destructive button first, then the other titles, then cancel last, so
    // "Open" is 1 and "Cancel" is 2.
    auto sheet = UIActionSheet::actionSheetWithTitle("Notes", watcher, "Cancel", "Unprotect", {"Open"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Cancel");

    sheet->showInView(window);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->shownFromScreenRect());
    EXPECT_TRUE(window->isKeyWindow()) << "the screen below stays the key window";
    const CGRect frame = sheet->frame();
    // A sheet shown in a view spans the screen width less a margin on each side and ends one
    // margin above the bottom of the 667-point screen.
    EXPECT_EQ(frame.maxY(), 667 - UIActionSheet::kMargin) << "along the bottom of the screen";
    EXPECT_EQ(frame.width(), 375 - 2 * UIActionSheet::kMargin);
    const auto lines = UIApplicationHostScreen::screenLines();
    // The screen line lists the title and then the button titles in index order.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "sheet: \"Notes\" \"Unprotect\" \"Open\" \"Cancel\""), lines.end());

    // Tapping "Open" sends index 1 to the click, will-dismiss and did-dismiss calls in that order,
    // and then the sheet is gone.
    ASSERT_TRUE(UIApplicationHostScreen::tapText("Open").ok);
    EXPECT_EQ(watcher->calls, (std::vector<std::string>{"clicked 1", "will 1", "did 1"}));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(UIActionSheet::shownActionSheets().empty());
    EXPECT_FALSE(UIApplicationHostScreen::tapText("Unprotect").ok) << "the sheet has gone";
}

TEST_F(CollectionViewTest, OnAnIPadTheSheetStandsBesideTheRectangleItCameFrom) {
    show(2);
    struct Case {
        const char* name;
        CGRect from;
        bool below;
    };
    // The first rectangle ends at 180, with room under it; the second ends at 640 on a 667-point
    // screen, so the sheet goes above it.
    const Case cases[] = {{"room below", CGRectMake(200, 100, 60, 80), true},
                          {"at the bottom", CGRectMake(300, 560, 60, 80), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = UIActionSheet::actionSheetWithTitle("Notes", {}, "Cancel", "Unprotect", {"Open"});
        sheet->showFromRectInViewAnimated(c.from, collection, true);
        ASSERT_TRUE(sheet->shownFromScreenRect());
        // The remembered rectangle equals the given one because the collection view sits at the
        // window's origin.
        EXPECT_EQ(*sheet->shownFromScreenRect(), c.from);
        const CGRect f = sheet->frame();
        EXPECT_EQ(f.width(), UIActionSheet::kPopoverWidth);
        if (c.below) {
            EXPECT_EQ(f.minY(), c.from.maxY() + UIActionSheet::kMargin);
            EXPECT_EQ(f.midX(), c.from.midX());
        } else {
            EXPECT_EQ(f.maxY(), c.from.minY() - UIActionSheet::kMargin);
            // Above the rectangle, the sheet's right edge is kept at least a margin inside the
            // screen.
            EXPECT_LE(f.maxX(), 375 - UIActionSheet::kMargin) << "kept on the screen";
        }
        // Dismissing with cancel and then draining clears the sheet before the next case.
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
        drain();
    }
}

// ---- screen lines ----

// Two rows: "Notes" with a checkmark, "Vibrate" with a switch.
class TwoRows : public UITableViewDataSource {
public:
    // Each call to the cell method makes a new cell, but they all share this one switch, kept as a
    // member so the test can read it after tapping its row.
    std::shared_ptr<UISwitch> toggle = std::make_shared<UISwitch>();
    long tableViewNumberOfRowsInSection(UITableView&, long) override { return 2; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        auto cell = std::make_shared<UITableViewCell>();
        if (ip.row() == 0) {
            cell->textLabel()->setText("Notes");
            cell->setAccessoryType(UITableViewCellAccessoryType::Checkmark);
        } else {
            cell->textLabel()->setText("Vibrate");
            cell->setAccessoryView(toggle);
        }
        return cell;
    }
};

TEST_F(CollectionViewTest, ScreenLinesListCellsAndCheckedRowsAndATapOnASwitchRowToggles) {
    // The collection is moved to y 300, below the 200-point table, so neither covers the other.
    show(3, 120);
    collection->setFrame(CGRectMake(0, 300, 375, 120));
    auto rows = std::make_shared<TwoRows>();
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 375, 200));
    table->setDataSource(rows);
    window->rootViewController()->view()->addSubview(table);

    auto lines = UIApplicationHostScreen::screenLines();
    auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    // A checkmark row reads "checked", and a row with a switch reads the switch's state, off here.
    EXPECT_TRUE(has("row: \"Notes\" checked"));
    EXPECT_TRUE(has("row: \"Vibrate\" off"));
    // The last three lines are the collection's cells.
    const std::vector<std::string> cells(lines.end() - 3, lines.end());
    EXPECT_EQ(cells, (std::vector<std::string>{"cell: \"item0\"", "cell: \"item1\"", "cell: \"item2\""}))
        << "the cells come last, in reading order";

    // Tapping the row's text flips its switch.
    ASSERT_TRUE(UIApplicationHostScreen::tapText("Vibrate").ok);
    EXPECT_TRUE(rows->toggle->isOn());
    // Tapping a cell's text selects its item through the delegate.
    ASSERT_TRUE(UIApplicationHostScreen::tapText("item1").ok);
    EXPECT_EQ(items->selected, std::vector<NSIndexPath>{NSIndexPath(1, 0)});
}

}  // namespace
}  // namespace zvtest

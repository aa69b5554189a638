// Table editing (the Edit button, delete controls, "Delete"), row deletes and section
// reloads that keep the other rows' cells, header views and heights, indentation,
// static-row segues; the photo library and the photo picker.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/UIKit/UIImagePickerController.h"
#include "Platform/UIKit/UIPhotoLibrary.h"
#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;
using Foundation::Array;
using Foundation::Dictionary;

// Section 0: the entries (editable); section 1: two fixed rows (not editable).
class Entries : public UITableViewController {
public:
    // Rows of section 0, in order. The commit handler erases from it, so both the row count and
    // the cell texts follow each delete.
    std::vector<std::string> entries{"alpha", "beta", "gamma"};
    // Row count of section 1. A test raises it without telling the table, so that a delete no
    // longer agrees with the data source.
    long fixedRows = 2;
    // Every index path handed to the commit handler, in call order, so a test can check which row
    // a tap on "Delete" committed.
    std::vector<NSIndexPath> committed;
    // Header views and heights per section. A section missing from a map gets no view and the
    // automatic height.
    std::map<long, std::shared_ptr<UIView>> headerViews;
    std::map<long, CGFloat> headerHeights;
    // Indentation level per row. Rows that are not listed stay at level 0.
    std::map<NSIndexPath, long> indentation;
    // Counts every cellForRow call, including calls that reuse a cell, so a test can tell how many
    // rows were asked again after a reload.
    int cellsAsked = 0;

    long numberOfSectionsInTableView(UITableView&) override { return 2; }
    long tableViewNumberOfRowsInSection(UITableView&, long section) override {
        return section == 0 ? static_cast<long>(entries.size()) : fixedRows;
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, const NSIndexPath& ip) override {
        ++cellsAsked;
        // Both sections share the reuse identifier "c", so a dequeued cell may come from either
        // section. The text is therefore reset below on every call.
        auto cell = table.dequeueReusableCellWithIdentifier("c");
        if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "c");
        // at() throws for a row beyond entries, so a request for a stale row of section 0 fails
        // loudly instead of reading past the end.
        cell->textLabel()->setText(ip.section() == 0 ? entries.at(ip.row()) : "fixed" + std::to_string(ip.row()));
        return cell;
    }
    bool respondsToTableViewCanEditRowAtIndexPath() const override { return true; }
    bool tableViewCanEditRowAtIndexPath(UITableView&, const NSIndexPath& ip) override { return ip.section() == 0; }
    bool respondsToTableViewCommitEditingStyleForRowAtIndexPath() const override { return true; }
    // The entry is erased before deleteRows is called, so the row count the table reads afterwards
    // is already one lower and agrees with the delete.
    void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& table, UITableViewCellEditingStyle style,
                                                      const NSIndexPath& ip) override {
        // Only the delete style is expected. Any other style fails the test but is still recorded
        // and applied.
        EXPECT_EQ(style, UITableViewCellEditingStyle::Delete);
        committed.push_back(ip);
        entries.erase(entries.begin() + ip.row());
        table.deleteRowsAtIndexPathsWithRowAnimation({ip}, UITableViewRowAnimation::None);
    }
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long s) override {
        // count() is checked before operator[] so that looking up a missing section does not
        // insert a null entry into the map.
        return headerViews.count(s) ? headerViews[s] : nullptr;
    }
    CGFloat tableViewHeightForHeaderInSection(UITableView&, long s) override {
        // Returning UITableViewAutomaticDimension leaves the height to the table, which the header
        // test relies on after it clears the map.
        return headerHeights.count(s) ? headerHeights[s] : UITableViewAutomaticDimension;
    }
    long tableViewIndentationLevelForRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        return indentation.count(ip) ? indentation[ip] : 0;
    }
};

class TableEditingTest : public UIKitTest {
protected:
    // The controller is wrapped in a navigation controller so its editButtonItem appears in the
    // bar as "Edit", which the tests tap by its text.
    void SetUp() override {
        UIKitTest::SetUp();
        entries = std::make_shared<Entries>();
        nav = UINavigationController::withRootViewController(entries);
        entries->navigationItem()->setRightBarButtonItem(entries->editButtonItem());
        window = showWindow(nav);
        table = entries->tableView();
    }
    // Returns the cell the table holds for that row right now, or null. Equality checks therefore
    // compare the very same cell objects across updates.
    std::shared_ptr<UITableViewCell> cell(long row, long section) {
        return table->cellForRowAtIndexPath(NSIndexPath(row, section));
    }
    std::shared_ptr<Entries> entries;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
};

TEST_F(TableEditingTest, EditShowsDeleteControlsOnEditableRowsAndDeleteCommitsTheRow) {
    ASSERT_NE(Automation::findViewWithText("Edit"), nullptr);
    ASSERT_TRUE(Automation::tap("Edit"));
    EXPECT_TRUE(entries->isEditing());
    EXPECT_TRUE(table->isEditing());
    EXPECT_NE(Automation::findViewWithText("Done"), nullptr);
    EXPECT_EQ(Automation::findViewWithText("Edit"), nullptr);
    EXPECT_TRUE(cell(0, 0)->isEditing());
    // Only rows of section 0 can be edited, so the first fixed row must show no delete control
    // once editing starts.
    EXPECT_FALSE(cell(0, 1)->isEditing()) << "the data source refuses section 1";
    EXPECT_EQ(Automation::findViewWithText("Delete"), nullptr) << "nothing to confirm yet";

    // The control reveals the row's "Delete"; a tap on another row moves it there.
    ASSERT_TRUE(Automation::tap("Delete beta"));
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), NSIndexPath(1, 0));
    // While the confirmation is on beta, tapping gamma's row moves the confirmation to row 2
    // instead of selecting the row.
    ASSERT_TRUE(Automation::tap("gamma"));
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), NSIndexPath(2, 0));
    // At most one confirmation exists at a time.
    EXPECT_EQ(Automation::findViewsWithText("Delete").size(), 1u);
    EXPECT_FALSE(table->indexPathForSelectedRow()) << "no selection while editing";
    // Tapping beta's row moves the confirmation back to row 1, so the "Delete" tapped next commits
    // beta.
    ASSERT_TRUE(Automation::tap("beta"));

    // The cells are captured before the delete so their identity can be compared once the rows
    // have shifted.
    auto alpha = cell(0, 0);
    auto gamma = cell(2, 0);
    auto fixed = cell(0, 1);
    ASSERT_TRUE(Automation::tap("Delete"));
    // The commit happens during the tap itself. Settling and laying out afterwards let the table
    // finish moving the remaining rows.
    ASSERT_EQ(entries->committed, std::vector<NSIndexPath>{NSIndexPath(1, 0)});
    Automation::settle();
    window->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(cell(0, 0), alpha) << "rows kept keep their cells";
    EXPECT_EQ(cell(1, 0), gamma) << "and move up";
    EXPECT_EQ(cell(0, 1), fixed);
    // gamma's cell now sits at the rectangle of row 1, one row higher than before.
    EXPECT_DOUBLE_EQ(gamma->frame().minY(), table->rectForRowAtIndexPath(NSIndexPath(1, 0)).minY());
    EXPECT_EQ(Automation::findViewWithText("beta"), nullptr);
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());

    // A confirmation is revealed on alpha, and then editing is left with Done.
    ASSERT_TRUE(Automation::tap("Delete alpha"));
    ASSERT_TRUE(Automation::tap("Done"));
    EXPECT_FALSE(table->isEditing());
    EXPECT_FALSE(cell(0, 0)->isEditing());
    EXPECT_EQ(Automation::findViewWithText("Delete"), nullptr) << "leaving editing hides the confirmation";
    EXPECT_NE(Automation::findViewWithText("Edit"), nullptr);
}

TEST_F(TableEditingTest, DeletesAndReloadsThatDisagreeWithTheDataSourceReloadEverything) {
    LogCapture log;
    // Section 0 drops to 2 rows, which matches deleting row 2. Section 1, however, grows from 2 to
    // 3 rows with no insert, so the update as a whole disagrees with the data source.
    entries->entries.pop_back();
    entries->fixedRows = 3;  // changed behind the table's back
    table->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath(2, 0)}, UITableViewRowAnimation::Fade);
    Automation::settle();
    // Instead of applying the delete, the table logs and reloads all of its data, and that reload
    // is how the third fixed row comes to appear.
    EXPECT_TRUE(log.contains("reloading"));
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_NE(Automation::findViewWithText("fixed2"), nullptr);

    // Row 9 does not exist. The data source is unchanged, so the table still reports 2 rows.
    table->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath(9, 0)}, UITableViewRowAnimation::Fade);
    Automation::settle();
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
}

TEST_F(TableEditingTest, ReloadingASectionAsksOnlyItsRowsAgain) {
    // Section 1's first cell is held so the test can check that it survives the reload of section
    // 0.
    auto fixed = cell(0, 1);
    entries->entries = {"one"};
    const int asked = entries->cellsAsked;
    // Before this reload, section 0 has gone from 3 rows to 1.
    table->reloadSectionsWithRowAnimation({0}, UITableViewRowAnimation::Fade);
    Automation::settle();
    window->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_NE(Automation::findViewWithText("one"), nullptr);
    EXPECT_EQ(Automation::findViewWithText("beta"), nullptr);
    EXPECT_EQ(cell(0, 1), fixed) << "the other section keeps its cells";
    // There is exactly one new cellForRow call, for the single remaining row of section 0. The two
    // rows of section 1 are not asked again.
    EXPECT_EQ(entries->cellsAsked - asked, 1);
    // The kept cell is placed where section 1's first row lies now that section 0 has shrunk.
    EXPECT_DOUBLE_EQ(fixed->frame().minY(), table->rectForRowAtIndexPath(NSIndexPath(0, 1)).minY());
}

TEST_F(TableEditingTest, HeaderViewsHeightsAndIndentationComeFromTheDelegate) {
    auto header = std::make_shared<UIView>();
    header->setAccessibilityIdentifier("header");
    // Section 1 gets a custom 40-point header view and section 0 only a 6-point height. Row 1 of
    // section 0 is indented two levels.
    entries->headerViews[1] = header;
    entries->headerHeights[1] = 40;
    entries->headerHeights[0] = 6;
    entries->indentation[NSIndexPath(1, 0)] = 2;
    // reloadData makes the table ask the delegate again, so the new header and indentation values
    // take effect.
    table->reloadData();
    Automation::settle();
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(table->heightForHeaderInSection(0), 6);
    EXPECT_DOUBLE_EQ(table->heightForHeaderInSection(1), 40);
    EXPECT_EQ(table->headerViewForSection(1), header);
    // Section 1's header starts exactly where section 0's last row, row 2, ends.
    EXPECT_DOUBLE_EQ(header->frame().minY(), table->rectForRowAtIndexPath(NSIndexPath(2, 0)).maxY());
    EXPECT_DOUBLE_EQ(header->frame().height(), 40);
    // Row 0 starts at 6, directly below section 0's 6-point header.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(NSIndexPath(0, 0)).minY(), 6);
    cell(0, 0)->layoutIfNeeded();
    cell(1, 0)->layoutIfNeeded();
    // Two indentation levels move the label 20 points relative to the unindented row 0, which is
    // 10 points per level.
    EXPECT_DOUBLE_EQ(cell(1, 0)->textLabel()->frame().minX() - cell(0, 0)->textLabel()->frame().minX(), 20);

    // Automatic: the table's own height again.
    entries->headerHeights.clear();
    entries->headerViews.clear();
    table->reloadData();
    // The height is read right after reloadData, before settling.
    EXPECT_DOUBLE_EQ(table->heightForHeaderInSection(1), 0) << "a plain section without a title has no header";
    Automation::settle();
    // Once settled, the old header view has been taken out of the table.
    EXPECT_EQ(header->superview(), nullptr);
}

TEST_F(UIKitTest, StaticRowsPerformTheirSegueWhenTapped) {
    // The navigation root "list" is a static table with two rows: "Next" carries segue "next" to
    // the "detail" scene, and "Stay" has no segue.
    auto storyboard = UIStoryboard::storyboardWithContents(
        "Rows",
        Dictionary{{"initialScene", "nav"},
                   {"scenes",
                    Array{Dictionary{{"identifier", "nav"}, {"class", "UINavigationController"}, {"rootScene", "list"}},
                          Dictionary{{"identifier", "list"},
                                     {"class", "UITableViewController"},
                                     {"metrics", Dictionary{{"staticSections",
                                                             Array{Dictionary{{"rows", Array{Dictionary{
                                                                                           {"text", "Next"},
                                                                                           {"segue", "next"}},
                                                                                       Dictionary{{"text", "Stay"}}}}}}}}},
                                     {"segues", Array{Dictionary{{"identifier", "next"}, {"destination", "detail"}}}}},
                          Dictionary{{"identifier", "detail"}, {"class", "UIViewController"}, {"title", "Detail"}}}}});
    ASSERT_TRUE(storyboard);
    auto nav = std::dynamic_pointer_cast<UINavigationController>(storyboard->instantiateInitialViewController());
    ASSERT_TRUE(nav);
    auto window = showWindow(nav);
    // Tapping a row without a segue pushes nothing.
    ASSERT_TRUE(Automation::tap("Stay"));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // The segue pushes the detail scene, which is recognised by its title.
    ASSERT_TRUE(Automation::tap("Next"));
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController()->title(), "Detail");
}

// ---- the photo library and the picker ----

class Picks : public UIImagePickerControllerDelegate {
public:
    // Every info dictionary the delegate received, in order.
    std::vector<UIImagePickerMediaInfo> picked;
    int cancelled = 0;
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                            const UIImagePickerMediaInfo& info) override {
        picked.push_back(info);
        // The delegate dismisses the picker itself, and the picker test checks that the presenter
        // has nothing presented afterwards.
        picker.dismissViewControllerAnimated(false);
    }
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override {
        ++cancelled;
        picker.dismissViewControllerAnimated(false);
    }
};

class PhotoPickerTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        dcim = Foundation::Paths::photoLibraryDirectory();
        // The directory is created here so that writeBands and the other writes can put files into
        // it.
        std::filesystem::create_directories(dcim);
    }
    // A picture 300 x 200: red left third, green middle, blue right third.
    void writeBands(const std::string& name) {
        auto image = CoreGraphics::Image::create(300, 200);
        ASSERT_TRUE(image);
        for (int band = 0; band < 3; ++band) {
            // The components are ordered red, green, blue, alpha. Band 0 gets red 1, band 1 green
            // 1 and band 2 blue 1, all of them opaque.
            auto part = CoreGraphics::Image::filled(100, 200, {band == 0 ? 1.0 : 0, band == 1 ? 1.0 : 0,
                                                                band == 2 ? 1.0 : 0, 1});
            ASSERT_TRUE(part);
            // Each band is drawn at x = 0, 100 or 200, which together cover the 300-point width.
            paint(*image, *part, band * 100);
        }
        // The file is written straight into the library directory under the given name, which may
        // be any byte string, including one that is not UTF-8.
        ASSERT_TRUE(image->writePNG(dcim + "/" + name));
    }
    static void paint(CoreGraphics::Image& target, const CoreGraphics::Image& part, int x);
    std::string dcim;
};

}  // namespace
}  // namespace zvtest

#include <cairo.h>

namespace zvtest {
namespace {

void PhotoPickerTest::paint(CoreGraphics::Image& target, const CoreGraphics::Image& part, int x) {
    // part is drawn onto target with its top-left corner at (x, 0) through a temporary cairo
    // context. The final flush completes the drawing on the target surface before its pixels are
    // written or read.
    cairo_t* cr = cairo_create(target.surface());
    cairo_set_source_surface(cr, part.surface(), x, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target.surface());
}

TEST_F(PhotoPickerTest, TheLibraryListsRegularPNGFilesByNameAndRefusesLinksAndBadPictures) {
    // The directory ends up holding: two valid PNGs whose extensions differ in case, a text file,
    // an invalid PNG, and a directory, a symlink and a FIFO that all have .png names, plus a valid
    // PNG whose name is not UTF-8.
    writeBands("b.png");
    writeBands("A.PNG");
    ASSERT_TRUE(Foundation::Files::writeAtomically(dcim + "/notes.txt", std::string_view("x")));
    ASSERT_TRUE(Foundation::Files::writeAtomically(dcim + "/broken.png", std::string_view("not a png")));
    std::filesystem::create_directories(dcim + "/100APPLE.png");
    ASSERT_EQ(::symlink((dcim + "/b.png").c_str(), (dcim + "/link.png").c_str()), 0);
    ASSERT_EQ(::mkfifo((dcim + "/fifo.png").c_str(), 0600), 0);
    writeBands("Caf\xe9.png");   // a name that is not UTF-8 text, which the picker cannot show

    {
        LogCapture listing;
        // The regular files with a .png extension in either case are listed in sorted order,
        // including broken.png despite its bad content. The directory, the link, the FIFO, the
        // text file and the non-UTF-8 name are all left out.
        EXPECT_EQ(UIPhotoLibrary::pictureNames(), (std::vector<std::string>{"A.PNG", "b.png", "broken.png"}));
        const auto lines = listing.lines();
        // The non-UTF-8 name produces exactly one log line during the listing.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.find("not UTF-8") != std::string::npos; }),
                  1)
            << ::testing::PrintToString(lines);
    }
    EXPECT_TRUE(UIPhotoLibrary::pictureNamed("b.png"));
    LogCapture log;
    // broken.png is listed but cannot be loaded, and the failed load produces the "not a readable
    // PNG" log line.
    EXPECT_FALSE(UIPhotoLibrary::pictureNamed("broken.png"));
    EXPECT_FALSE(UIPhotoLibrary::pictureNamed("link.png")) << "a link is not followed";
    EXPECT_FALSE(UIPhotoLibrary::pictureNamed("fifo.png"));
    // A name that leads outside the library directory is refused.
    EXPECT_FALSE(UIPhotoLibrary::pictureNamed("../b.png"));
    EXPECT_TRUE(log.contains("not a readable PNG"));

    // With the directory removed, the listing comes back empty instead of failing.
    std::filesystem::remove_all(dcim);
    EXPECT_TRUE(UIPhotoLibrary::pictureNames().empty());
}

TEST_F(PhotoPickerTest, CentreCropKeepsTheMiddleWithTheGivenProportions) {
    writeBands("bands.png");
    auto picture = UIPhotoLibrary::pictureNamed("bands.png");
    ASSERT_TRUE(picture);
    struct Case {
        double w, h;
        int width, height;
    } cases[] = {{1, 2, 100, 200}, {3, 2, 300, 200}, {3, 1, 300, 100}, {320, 568, 113, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto cropped = UIPhotoLibrary::centreCropped(picture, c.w, c.h);
        ASSERT_TRUE(cropped);
        EXPECT_EQ(cropped->width(), c.width);
        EXPECT_EQ(cropped->height(), c.height);
        // The centre pixel of every crop lies in the green middle band.
        EXPECT_EQ(cropped->pixel(c.width / 2, c.height / 2), 0xFF00FF00u) << "the middle band";
    }
    // The 100-wide 1:2 crop is exactly the middle third, so even its top-left pixel belongs to the
    // middle band.
    EXPECT_EQ(UIPhotoLibrary::centreCropped(picture, 1, 2)->pixel(0, 0), 0xFF00FF00u) << "only the middle third";
    // Zero proportions or a null picture yield no image.
    EXPECT_FALSE(UIPhotoLibrary::centreCropped(picture, 0, 2));
    EXPECT_FALSE(UIPhotoLibrary::centreCropped(nullptr, 1, 2));
}

TEST_F(PhotoPickerTest, TappingAPictureHandsItOverEditedToTheScreensProportionsAndCancelCancels) {
    writeBands("bands.png");
    writeBands("other.png");
    auto presenter = std::make_shared<UIViewController>();
    auto window = showWindow(presenter);
    auto picks = std::make_shared<Picks>();
    auto picker = std::make_shared<UIImagePickerController>();
    picker->setDelegate(picks);
    picker->setAllowsEditing(true);
    // No camera is available here, so asking for the camera source leaves the picker on the photo
    // library.
    EXPECT_FALSE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera));
    picker->setSourceType(UIImagePickerControllerSourceType::Camera);
    EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceType::PhotoLibrary);
    presenter->presentViewController(picker, false);
    Automation::settle();
    // The picker shows a list titled "Photos" with one entry per picture name.
    EXPECT_EQ(picker->topViewController()->title(), "Photos");
    ASSERT_NE(Automation::findViewWithText("other.png"), nullptr);

    ASSERT_TRUE(Automation::tap("bands.png"));
    Automation::settle();
    ASSERT_EQ(picks->picked.size(), 1u);
    const auto& info = picks->picked[0];
    ASSERT_TRUE(info.count(UIImagePickerControllerOriginalImage));
    // The original image is the full 300-wide picture.
    EXPECT_EQ(info.at(UIImagePickerControllerOriginalImage)->CGImage()->width(), 300);
    ASSERT_TRUE(info.count(UIImagePickerControllerEditedImage));
    auto edited = info.at(UIImagePickerControllerEditedImage)->CGImage();
    const CGRect screen = UIScreen::mainScreen()->bounds();
    EXPECT_EQ(edited->height(), 200);
    // With editing on, the picture is centre-cropped to the screen's proportions: height 200 and
    // width 200 * screen width / screen height, within one pixel of rounding.
    EXPECT_NEAR(edited->width(), 200 * screen.width() / screen.height(), 1);
    EXPECT_EQ(edited->pixel(edited->width() / 2, 100), 0xFF00FF00u);
    EXPECT_EQ(presenter->presentedViewController(), nullptr) << "the delegate dismissed it";

    // The same picker is presented again, and cancelling it calls only the cancel method.
    presenter->presentViewController(picker, false);
    Automation::settle();
    ASSERT_TRUE(Automation::tap("Cancel"));
    Automation::settle();
    EXPECT_EQ(picks->cancelled, 1);
    EXPECT_EQ(picks->picked.size(), 1u);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);

    // Without a delegate the picker dismisses itself; without editing there is no
    // edited picture.
    auto bare = std::make_shared<UIImagePickerController>();
    presenter->presentViewController(bare, false);
    Automation::settle();
    // pickPictureNamed picks a picture by name as a tap would and returns whether that name
    // exists. The second call below names no picture in the library.
    EXPECT_TRUE(bare->pickPictureNamed("other.png"));
    Automation::settle();
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_FALSE(bare->pickPictureNamed("missing.png"));
}

}  // namespace
}  // namespace zvtest

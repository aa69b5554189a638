// The screen inspector on small screens made for each of its checks: each fault is
// found, and a screen without one (or with one wholly covered) passes.

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "Platform/Foundation/Device.h"
#include "Platform/UIKit/UIKit.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UITabBar.h"
#include "Screens/ScreenInspector.h"
#include "support/TestSupport.h"

namespace screens {
namespace {

using namespace UIKit;

// Gives every section it is asked about `count` rows, each labelled "Row n" from its row number; a
// new cell is made on each call.
class Rows : public UITableViewDataSource {
public:
    explicit Rows(long count) : count_(count) {}
    long tableViewNumberOfRowsInSection(UITableView&, long) override { return count_; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath& path) override {
        auto cell = std::make_shared<UITableViewCell>();
        cell->textLabel()->setText("Row " + std::to_string(path.row()));
        return cell;
    }

private:
    long count_;
};

// A grouped section of white rows whose last row is hidden (height 0), drawn as a card
// a cell at a time: each row as `look` says, by its place among the shown rows.
class Card : public UITableViewDataSource, public UITableViewDelegate {
public:
    // Plain gives white cells only, so the card ends cleanly at row 1. RoundedFirstOnly rounds and
    // clips row 0 alone, so the card's top is rounded but row 1, its last shown row, ends square.
    // LineUnderEvery puts a line under every row, including row 1, where it reads as a separator
    // before a row that never shows.
    enum class Look { Plain, RoundedFirstOnly, LineUnderEvery };
    explicit Card(Look look) : look_(look) {}
    long tableViewNumberOfRowsInSection(UITableView&, long) override { return 3; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath& path) override {
        auto cell = std::make_shared<UITableViewCell>();
        cell->setBackgroundColor(UIColor::whiteColor());
        cell->textLabel()->setText(path.row() == 0 ? "Passcode" : "Shuffle Dial Pad");
        if (look_ == Look::RoundedFirstOnly && path.row() == 0) {
            cell->layer()->setCornerRadius(5);
            cell->setClipsToBounds(true);
        }
        if (look_ == Look::LineUnderEvery) {
            // A 1-point line on the bottom point of a 44-point row (y 43), running from x 15 to
            // the right edge at 320.
            auto line = std::make_shared<UIView>(CGRectMake(15, 43, 305, 1));
            line->setBackgroundColor(UIColor::colorWithWhite(0.6));
            cell->addSubview(line);
        }
        return cell;
    }
    bool respondsToTableViewHeightForRowAtIndexPath() const override { return true; }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath& path) override {
        // Row 2 has height 0, so the inspector must treat row 1 as the section's last row and
        // ignore the hidden row after it.
        return path.row() == 2 ? 0 : 44;
    }

private:
    Look look_;
};

class ScreenInspectorTest : public zvtest::DeviceRootTest {
protected:
    // The device facts are set before the window is made, and every frame in the cases assumes
    // this 320 by 568 screen.
    void SetUp() override {
        DeviceRootTest::SetUp();
        UIApplication::sharedApplication().reset();
        Foundation::DeviceFacts facts;
        facts.screenWidth = 320;
        facts.screenHeight = 568;
        Foundation::Device::setCurrent(facts);
        window = std::make_shared<UIWindow>();
        // The white backdrop is what the light grey label and the covered label are measured
        // against.
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window is hidden before it is released, since the inspector renders every visible
        // window.
        window->setHidden(true);
        window.reset();
        UIApplication::sharedApplication().reset();
        DeviceRootTest::TearDown();
    }

    static std::shared_ptr<UILabel> label(const std::string& text, const CGRect& frame,
                                          const UIColor& color = UIColor::blackColor()) {
        auto l = std::make_shared<UILabel>(frame);
        l->setText(text);
        l->setTextColor(color);
        return l;
    }
    // A custom button with its title colour set for the normal state, the state it is in while
    // inspected.
    static std::shared_ptr<UIButton> button(const std::string& title, const CGRect& frame, const UIColor& color) {
        auto b = UIButton::buttonWithType(UIButtonType::Custom);
        b->setFrame(frame);
        b->setTitle(title, UIControlStateNormal);
        b->setTitleColor(color, UIControlStateNormal);
        return b;
    }

    std::shared_ptr<UIWindow> window;
};

TEST_F(ScreenInspectorTest, FindsEachFaultOnItsOwnScreen) {
    // These components are 0x33, 0x66 and 0xCC, the colour that contrastRatio gives 1 against
    // itself below; the bar case uses it for both the title and the bar.
    const UIColor tint(0.2, 0.5, 0.8, 1);
    std::shared_ptr<Rows> rows = std::make_shared<Rows>(30);
    // 7 rows of 44 points make 308 points in a 300-point table, so it scrolls by only 8 points,
    // less than a row. Its last row stays cut by the table's foot. The 30-row list scrolls far
    // enough to show every row.
    std::shared_ptr<Rows> sevenRows = std::make_shared<Rows>(7);  // 308 points
    auto tableOf = [](const std::shared_ptr<Rows>& source) {
        // The source is captured by value, so the builder keeps its data source alive.
        return [source](UIWindow& w) {
            auto table = std::make_shared<UITableView>(CGRectMake(0, 20, 320, 300));
            table->setDataSource(source);
            w.addSubview(table);
        };
    };
    // Holds the newest Card outside the builders; each build replaces it, and it stays alive while
    // the table is inspected.
    std::shared_ptr<Card> card;
    auto cardOf = [&](Card::Look look) {
        // `look` is copied because cardOf's parameter is gone once cardOf returns; `card` is
        // captured by reference so the build can store into it.
        return [&, look](UIWindow& w) {
            card = std::make_shared<Card>(look);
            auto table = std::make_shared<UITableView>(CGRectMake(0, 20, 320, 300), UITableViewStyle::Grouped);
            // With separators off, the only line under a row is the one LineUnderEvery draws.
            table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
            table->setDataSource(card);
            table->setDelegate(card);
            w.addSubview(table);
        };
    };
    struct Case {
        const char* name;
        std::function<void(UIWindow&)> build;
        std::vector<Check> faults;
    };
    // Each expected list is written in the order of Check's enumerators, because the found checks
    // are sorted before they are compared.
    const Case cases[] = {
        {"whole texts and controls in view",
         [&](UIWindow& w) {
             w.addSubview(label("Protected Apps", CGRectMake(20, 100, 200, 30)));
             w.addSubview(button("Save", CGRectMake(20, 150, 80, 44), tint));
         },
         {}},
        {"a title in the colour of its bar",
         [&](UIWindow& w) {
             auto bar = std::make_shared<UIView>(CGRectMake(0, 20, 320, 44));
             bar->setBackgroundColor(tint);
             bar->addSubview(button("Cancel", CGRectMake(8, 0, 80, 44), tint));
             w.addSubview(bar);
         },
         {Check::LowContrast}},
        {"a light grey label on white",
         [&](UIWindow& w) { w.addSubview(label("Faint", CGRectMake(20, 100, 200, 30), UIColor::colorWithWhite(0.8))); },
         {Check::LowContrast}},
        {"a label too narrow for its text",
         [&](UIWindow& w) { w.addSubview(label("No protected apps yet", CGRectMake(20, 100, 60, 30))); },
         {Check::CutText}},
        {"a label wider than the view that clips it",
         [&](UIWindow& w) {
             auto box = std::make_shared<UIView>(CGRectMake(40, 100, 100, 40));
             box->setClipsToBounds(true);
             // The label, 220 points wide and centred, starts 60 points left of its 100-point
             // clipping box. Its text fits the label, so nothing is cut, but its glyphs run past
             // both sides of the box.
             auto l = label("Tap to add apps", CGRectMake(-60, 0, 220, 40));
             l->setTextAlignment(NSTextAlignment::Center);
             box->addSubview(l);
             w.addSubview(box);
         },
         {Check::ClippedText}},
        {"a label past the screen's edge",
         [&](UIWindow& w) { w.addSubview(label("Copyright", CGRectMake(280, 100, 200, 30))); },
         {Check::ClippedText}},
        {"a character no font has",
         [&](UIWindow& w) { w.addSubview(label("\xEE\x80\x80", CGRectMake(20, 100, 200, 30))); },
         {Check::MissingGlyph}},
        {"a button off the screen",
         [&](UIWindow& w) { w.addSubview(button("Go", CGRectMake(290, 200, 60, 44), tint)); },
         {Check::ClippedText, Check::ControlOutside}},
        {"a button under a navigation bar",
         [&](UIWindow& w) {
             // The button spans y 40 to 84 and the bar spans y 20 to 64. The bar is added
             // afterwards, so it is drawn over the button's top.
             w.addSubview(button("Edit", CGRectMake(20, 40, 60, 44), tint));
             auto bar = std::make_shared<UINavigationBar>();
             bar->setFrame(CGRectMake(0, 20, 320, 44));
             w.addSubview(bar);
         },
         {Check::UnderBar}},
        {"a list whose last rows stay under a tab bar",
         [&](UIWindow& w) {
             // The table fills the screen and the tab bar is drawn over its foot, so its last rows
             // cannot be scrolled out from under the bar.
             auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 568));
             table->setDataSource(rows);
             w.addSubview(table);
             auto tabs = std::make_shared<UITabBar>();
             tabs->setFrame(CGRectMake(0, 568 - UITabBar::kHeight, 320, UITabBar::kHeight));
             w.addSubview(tabs);
         },
         {Check::UnderBar}},
        {"a section card of rows before a hidden one", cardOf(Card::Look::Plain), {}},
        {"a section card rounded at the top, square at its last shown row", cardOf(Card::Look::RoundedFirstOnly),
         {Check::SectionEnd}},
        {"a separator under a section's last shown row", cardOf(Card::Look::LineUnderEvery), {Check::SectionEnd}},
        {"a long list cut at its foot", tableOf(rows), {}},
        {"a list a few points too tall for where it shows", tableOf(sevenRows), {Check::UnderBar}},
        {"a faint label that a view covers",
         [&](UIWindow& w) {
             // At 0.95 white on white this label would fail the contrast check. The black cover
             // over y 90 to 140 hides all of y 100 to 130, so it is not looked at.
             w.addSubview(label("Hidden", CGRectMake(20, 100, 200, 30), UIColor::colorWithWhite(0.95)));
             auto cover = std::make_shared<UIView>(CGRectMake(0, 90, 320, 50));
             cover->setBackgroundColor(UIColor::blackColor());
             w.addSubview(cover);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop runs over a copy of the subviews, since removing a view changes the window's
        // own list; this empties the window between cases.
        for (const auto& sub : std::vector<std::shared_ptr<UIView>>(window->subviews())) sub->removeFromSuperview();
        c.build(*window);
        std::vector<Check> found;
        std::string details;
        for (const Fault& f : inspectScreen()) {
            found.push_back(f.check);
            details += std::string(checkName(f.check)) + ": " + f.detail + "\n";
        }
        // Only which checks failed is compared; sorting and dropping repeats makes one case with
        // two faults of the same kind match a single entry. The details are printed only when the
        // comparison fails.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        EXPECT_EQ(found, c.faults) << details;
    }
}

TEST(ScreenContrast, FollowsTheRelativeLuminanceOfBothColours) {
    // Black and white give 21 in either order, so the ratio does not depend on which colour is the
    // text.
    EXPECT_NEAR(contrastRatio(0xFF000000, 0xFFFFFFFF), 21, 0.01);
    EXPECT_NEAR(contrastRatio(0xFFFFFFFF, 0xFF000000), 21, 0.01);
    EXPECT_NEAR(contrastRatio(0xFF3366CC, 0xFF3366CC), 1, 0.001);
    // A mid grey on white lands at about 4.48, above kMinimumContrast of 3, so such a text would
    // pass the screen check.
    EXPECT_NEAR(contrastRatio(0xFF777777, 0xFFFFFFFF), 4.48, 0.01);
    EXPECT_NEAR(contrastRatio(0xFF007AFF, 0xFFFFFFFF), 4.02, 0.02);
}

}  // namespace
}  // namespace screens

// The app picker: lettered sections with an index, rows with checkmarks, Save enabled
// exactly while something is selected and sent once, Cancel, the empty list, and a
// list that arrives after its picker has gone.

#include <set>

#include "App/AppTestSupport.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UIApplicationHostScreen.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Zenvarin/QVAddAppViewController.h"

namespace apptest {
namespace {

using UIKit::NSIndexPath;
using UIKit::UITableViewCellAccessoryType;

class PickerWatcher : public QVAddAppDelegate {
public:
    // One entry per delegate save call, so its size is how many times Save actually reached the
    // delegate; the save-once checks compare this size against 1.
    std::vector<std::set<std::string>> saves;
    int cancels = 0;

    void addAppViewControllerSaveAddedAppInfos(QVAddAppViewController& controller,
                                               const std::vector<std::shared_ptr<QVAppInfo>>& appInfos) override {
        // Expects the picker to have disabled Save before calling the delegate, so the delegate
        // never sees an enabled button during its own callback.
        EXPECT_FALSE(controller.saveButton()->isEnabled()) << "Save is off before the delegate hears of it";
        std::set<std::string> identifiers;
        for (const auto& app : appInfos) identifiers.insert(app->identifier());
        saves.push_back(identifiers);
    }
    void cancelAddAppViewController(QVAddAppViewController&) override { ++cancels; }
};

class AddAppPickerTest : public AppTest {
protected:
    // Installs eight app bundles and then locks one of them, so the listing tests can check that a
    // locked app is left out. A new watcher is made for each test, so saves and cancels never
    // carry over between tests.
    void SetUp() override {
        AppTest::SetUp();
        installApp("Notes", "com.apple.mobilenotes", "Notes");
        installApp("Maps", "com.apple.Maps", "Maps");
        // This display name has no Latin letter, yet the listing test expects it under the "W"
        // section, after Weather.
        installApp("WeChat", "com.tencent.xin", "微信");
        // A display name that starts with a digit; the listing test expects it under "#", together
        // with the "@" name on the next line.
        installApp("OnePassword", "com.example.1password", "1Password");
        installApp("AtHome", "com.example.athome", "@Home");
        installApp("Mail", "com.apple.mobilemail", "Mail");
        installApp("Weather", "com.apple.weather", "Weather");
        installApp("Alpha", "com.example.alpha", "Alpha");   // locked below
        lock({"com.example.alpha"});
        watcher = std::make_shared<PickerWatcher>();
    }

    // Writes an Info.plist holding the identifier and display name into "<folder>.app" under the
    // applications directory. A failed ASSERT here returns only from this helper, but gtest still
    // records the failure for the test.
    void installApp(const std::string& folder, const std::string& identifier, const std::string& name) {
        const fs::path app = fs::path(Foundation::Paths::applicationsDirectory()) / (folder + ".app");
        fs::create_directories(app);
        Foundation::Dictionary info{{"CFBundleIdentifier", Foundation::Value(identifier)},
                                    {"CFBundleDisplayName", Foundation::Value(name)}};
        ASSERT_TRUE(Foundation::PropertyList::writeFile((app / "Info.plist").string(), Foundation::Value(info)));
    }
    // Replaces the stored locked list with exactly these identifiers. The empty-list case relies
    // on this by passing all eight.
    static void lock(const std::vector<std::string>& identifiers) {
        ASSERT_TRUE(QVLockedAppsFile::saveLockedAppsArrayToFile(identifiers, *QVLockedAppsFile::lockedAppsPassword()));
    }

    // A picker at the top of a navigation controller in a shown window, its list arrived.
    std::shared_ptr<QVAddAppViewController> showPicker() {
        auto picker = std::make_shared<QVAddAppViewController>();
        picker->setDelegate(watcher);
        navigation = UIKit::UINavigationController::withRootViewController(picker);
        window = std::make_shared<UIKit::UIWindow>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Lets the list, built off the main queue and handed back through the main queue, arrive
        // before the table is read.
        settle();
        // Lays out the table so cellForRowAtIndexPath has cells for the visible rows.
        picker->tableView()->layoutIfNeeded();
        return picker;
    }
    static std::vector<std::string> names(const QVAppHost::AppList& apps) {
        std::vector<std::string> out;
        for (const auto& app : apps) out.push_back(app->name());
        return out;
    }
    // When there is no cell, it returns DetailButton, an accessory that no test expects, so a
    // missing cell also fails the comparison and not only the EXPECT_TRUE.
    static UITableViewCellAccessoryType accessoryOf(QVAddAppViewController& picker, long section, long row) {
        auto cell = picker.tableView()->cellForRowAtIndexPath(NSIndexPath(row, section));
        EXPECT_TRUE(cell);
        return cell ? cell->accessoryType() : UITableViewCellAccessoryType::DetailButton;
    }

    std::shared_ptr<PickerWatcher> watcher;
    // The navigation controller and window are held here to keep the picker on screen; the
    // empty-list test resets both between its cases.
    std::shared_ptr<UIKit::UINavigationController> navigation;
    std::shared_ptr<UIKit::UIWindow> window;
};

TEST_F(AddAppPickerTest, ListsTheUnlockedAppsInLetteredSectionsWithAnIndex) {
    // Clears earlier records so the check at the end sees only the screen record from this
    // picker's appearance.
    Foundation::Recorder::clear();
    auto picker = showPicker();
    // Neither the locked app nor the settings app itself; "#" names first, then by letter.
    EXPECT_EQ(names(picker->nonLockedAppInfos()),
              (std::vector<std::string>{"1Password", "@Home", "Mail", "Maps", "Notes", "Weather", "微信"}));
    EXPECT_EQ(picker->sectionIndexTitles(), (std::vector<std::string>{"#", "M", "N", "W"}));
    // Positions are indices into the flat list where each section begins: "1Password" at 0, "Mail"
    // at 2, "Notes" at 4, "Weather" at 5. The row counts below are the gaps between them (2, 2, 1,
    // and 7−5=2).
    EXPECT_EQ(picker->positionForSection(), (std::vector<std::size_t>{0, 2, 4, 5}));

    auto table = picker->tableView();
    ASSERT_EQ(table->numberOfSections(), 4);
    const std::vector<long> rowCounts{2, 2, 1, 2};
    for (long s = 0; s < 4; ++s) {
        EXPECT_EQ(table->numberOfRowsInSection(s), rowCounts[s]);
        ASSERT_TRUE(table->headerLabelForSection(s));
        EXPECT_EQ(table->headerLabelForSection(s)->text(), picker->sectionIndexTitles()[s]);
    }
    EXPECT_EQ(table->sectionIndexTitles(), picker->sectionIndexTitles());
    ASSERT_TRUE(table->sectionIndexView());
    // NSIndexPath takes the row first: this is row 1 of section 3, the second entry under "W".
    auto weChat = table->cellForRowAtIndexPath(NSIndexPath(1, 3));
    ASSERT_TRUE(weChat);
    EXPECT_EQ(weChat->textLabel()->text(), "微信");
    EXPECT_EQ(weChat->reuseIdentifier(), QVAddAppViewController::kCellReuseIdentifier);
    ASSERT_TRUE(weChat->imageView()->image());
    EXPECT_DOUBLE_EQ(weChat->imageView()->image()->size().width, QVAppInfo::kThumbnailSidePoints);
    EXPECT_EQ(accessoryOf(*picker, 3, 1), UITableViewCellAccessoryType::None);

    // Save (right) starts disabled; Cancel (left) is there.
    ASSERT_TRUE(picker->saveButton());
    EXPECT_EQ(picker->saveButton(), picker->navigationItem()->rightBarButtonItem());
    EXPECT_FALSE(picker->saveButton()->isEnabled());
    ASSERT_TRUE(picker->cancelButton());
    EXPECT_EQ(picker->cancelButton(), picker->navigationItem()->leftBarButtonItem());

    const auto screens = Foundation::Recorder::records(Services::Analytics::kRecordScreen);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].detail, QVAddAppViewController::kClassName);
}

TEST_F(AddAppPickerTest, TappingRowsTogglesCheckmarksAndSaveFollowsTheSelection) {
    auto picker = showPicker();
    auto save = picker->saveButton();
    // The device's `tap` says why Save does nothing yet.
    EXPECT_EQ(UIKit::UIApplicationHostScreen::tapText("Save").error, "\"Save\" is disabled");
    // Maps is row 1 of section 1, after Mail, which is why the checks use (1, 1).
    ASSERT_TRUE(UIKit::Automation::tap("Maps"));
    EXPECT_EQ(accessoryOf(*picker, 1, 1), UITableViewCellAccessoryType::Checkmark);
    // The message says the tap deselects the row at once; the checkmark and selectedRows hold the
    // choice instead.
    EXPECT_FALSE(picker->tableView()->indexPathForSelectedRow()) << "the row is deselected at once";
    EXPECT_TRUE(save->isEnabled());
    ASSERT_TRUE(UIKit::Automation::tap("Maps"));
    EXPECT_EQ(accessoryOf(*picker, 1, 1), UITableViewCellAccessoryType::None);
    EXPECT_FALSE(save->isEnabled()) << "deselecting the only selected app disables Save again";

    ASSERT_TRUE(UIKit::Automation::tap("Maps"));
    ASSERT_TRUE(UIKit::Automation::tap("微信"));
    // selectedRows holds flat-list indices: Maps is 3 and the non-Latin name is 6, not section/row
    // pairs.
    EXPECT_EQ(picker->selectedRows(), (std::set<std::size_t>{3, 6}));
    // A reloaded table shows the checkmarks it keeps.
    picker->tableView()->reloadData();
    picker->tableView()->layoutIfNeeded();
    EXPECT_EQ(accessoryOf(*picker, 1, 1), UITableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(accessoryOf(*picker, 3, 1), UITableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(accessoryOf(*picker, 1, 0), UITableViewCellAccessoryType::None);

    ASSERT_TRUE(UIKit::Automation::tap("Save"));
    ASSERT_EQ(watcher->saves.size(), 1u);
    EXPECT_EQ(watcher->saves[0], (std::set<std::string>{"com.apple.Maps", "com.tencent.xin"}));
    // Once the save has been delivered, Save stays disabled. The steps below also show that
    // picking another app does not turn it back on.
    EXPECT_FALSE(save->isEnabled());

    // Save once: a second tap, a direct call, or a new selection changes nothing.
    UIKit::Automation::tap("Save");
    picker->saveButtonClicked();
    ASSERT_TRUE(UIKit::Automation::tap("Notes"));
    EXPECT_FALSE(save->isEnabled());
    picker->saveButtonClicked();
    EXPECT_EQ(watcher->saves.size(), 1u);
    EXPECT_EQ(watcher->cancels, 0);

    // Cancel still reaches the delegate after a completed save.
    ASSERT_TRUE(UIKit::Automation::tap("Cancel"));
    EXPECT_EQ(watcher->cancels, 1);
}

TEST_F(AddAppPickerTest, NothingToListShowsAnEmptyTableWhoseSaveStaysOff) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"every app locked",
         [] {
             // Locks all eight installed identifiers, so nothing is left to list even though the
             // apps folder exists.
             lock({"com.apple.mobilenotes", "com.apple.Maps", "com.tencent.xin", "com.example.1password",
                   "com.example.athome", "com.apple.mobilemail", "com.apple.weather", "com.example.alpha"});
         }},
        {"no apps folder", [] { fs::remove_all(Foundation::Paths::applicationsDirectory()); }},
    };
    for (const auto& [what, arrange] : cases) {
        SCOPED_TRACE(what);
        arrange();
        // Both cases share one watcher, so cancels are reset here; saves are not, since both cases
        // expect it to stay empty.
        watcher->cancels = 0;
        auto picker = showPicker();
        EXPECT_TRUE(picker->nonLockedAppInfos().empty());
        EXPECT_EQ(picker->tableView()->numberOfSections(), 0);
        EXPECT_FALSE(picker->tableView()->sectionIndexView());
        EXPECT_FALSE(picker->saveButton()->isEnabled());
        picker->saveButtonClicked();
        EXPECT_TRUE(watcher->saves.empty());
        ASSERT_TRUE(UIKit::Automation::tap("Cancel"));
        EXPECT_EQ(watcher->cancels, 1);
        // Drops this case's window and navigation before the next case shows a fresh picker.
        window.reset();
        navigation.reset();
    }
}

TEST_F(AddAppPickerTest, WithoutADelegateSaveAndCancelTellNobody) {
    // A null watcher leaves the picker without a delegate; the test passes if Save and Cancel run
    // without a delegate and the selection stays intact.
    watcher.reset();
    auto picker = showPicker();
    ASSERT_TRUE(UIKit::Automation::tap("Maps"));
    ASSERT_TRUE(UIKit::Automation::tap("Save"));
    ASSERT_TRUE(UIKit::Automation::tap("Cancel"));
    EXPECT_EQ(picker->selectedAppInfos().size(), 1u);
}

TEST_F(AddAppPickerTest, AListThatArrivesAfterItsPickerHasGoneIsDropped) {
    zvtest::LogCapture log;
    std::weak_ptr<QVAddAppViewController> gone;
    {
        // Only the weak_ptr outlives this block, so once the block ends the picker can be freed
        // even while its list is still being built.
        auto picker = std::make_shared<QVAddAppViewController>();
        picker->setDelegate(watcher);
        // Calling tableView() loads the view, which is what starts the list work.
        picker->tableView();   // viewDidLoad starts the list on the global queue
        gone = picker;
    }
    ASSERT_TRUE(gone.expired()) << "the list's work holds the picker weakly";
    settle();   // the work builds the list and hands it to the main queue
    EXPECT_TRUE(log.contains("The app picker closed before its list was ready; list dropped"));
    EXPECT_TRUE(watcher->saves.empty());
    EXPECT_EQ(watcher->cancels, 0);
}

TEST_F(AddAppPickerTest, SectionsStartWhereverTheLetterChanges) {
    // Builds an app with id "id.<name>" and sets its section letter directly, so these cases
    // control grouping without going through name sorting.
    auto app = [](const char* name, const char* flag) {
        auto info = QVAppInfo::create(std::string("id.") + name, name);
        info->setNameFlag(flag);
        return info;
    };
    struct Case {
        const char* what;
        QVAppHost::AppList apps;
        std::vector<std::string> titles;
        std::vector<std::size_t> positions;
    };
    // The cases show that a section is a run of equal adjacent letters, not a letter group: a
    // letter that returns opens another section. Null apps are dropped, and positions count
    // entries in the output, so {nullptr, A, nullptr, Ä} gives 0 and 1. "Ä" is kept as a title of
    // its own.
    const std::vector<Case> cases = {
        {"empty", {}, {}, {}},
        {"one", {app("a", "A")}, {"A"}, {0}},
        {"runs", {app("a", "#"), app("b", "#"), app("c", "B"), app("d", "B"), app("e", "B")}, {"#", "B"}, {0, 2}},
        {"a letter that comes back starts another section",
         {app("a", "A"), app("b", "B"), app("c", "A")}, {"A", "B", "A"}, {0, 1, 2}},
        {"missing apps are left out", {nullptr, app("a", "A"), nullptr, app("b", "Ä")}, {"A", "Ä"}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = QVAddAppViewController::sectionedList(c.apps);
        EXPECT_EQ(list.titles, c.titles);
        EXPECT_EQ(list.positions, c.positions);
        for (const auto& entry : list.apps) EXPECT_TRUE(entry);
    }
}

}  // namespace
}  // namespace apptest

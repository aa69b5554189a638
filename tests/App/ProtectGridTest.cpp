// The protected-apps grid: its cells and empty view, the add and unprotect operations
// (with a failing store and a list holding duplicates), a picker's save handled once,
// the first-passcode flow, the Add bar button from 16 apps on, opening an app from its
// sheet, and the sheet shown from the cell on an iPad. Driven through taps where the
// user would tap.

#include <algorithm>
#include <functional>
#include <map>

#include "App/AppTestSupport.h"
#include "App/ReportServer.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Services/Analytics.h"
#include "Platform/SpringBoardServices/ServicesServer.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "Platform/UIKit/UIActionSheet.h"
#include "Platform/UIKit/UIApplicationHostScreen.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Zenvarin/QVAddAppViewController.h"
#include "Zenvarin/QVAppHost.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVPasscodeHost.h"
#include "Zenvarin/QVPasscodeViewController.h"
#include "Zenvarin/QVPromotionController.h"
#include "Zenvarin/QVProtectViewController.h"
#include "Zenvarin/QVProtectedAppCell.h"
#include "Zenvarin/QVRetrievePasscodeViewController.h"
#include "Zenvarin/QVRpcClient.h"
#include "Zenvarin/CustomCellBackground.h"
#include "support/Pixels.h"

namespace apptest {
namespace {

using Foundation::Value;
using Lines = std::vector<std::string>;

// Installed into every test's app directory. Cells, sheets and taps find an app by its display
// name, and the store holds its identifier.
const std::pair<const char*, const char*> kApps[] = {
    {"Maps", "com.apple.Maps"}, {"Notes", "com.apple.mobilenotes"}, {"WeChat", "com.tencent.xin"}};

// Each test installs the three apps, puts the grid scene on a fresh key window, and acts through
// screen taps, reading results back from screen lines, the stored list and the recorder.
class ProtectGridTest : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const auto& [name, identifier] : kApps) installApp(name, identifier);
        // Cleared after installing, so tests see only the records their own steps make.
        Foundation::Recorder::clear();
    }
    void TearDown() override {
        // The window is hidden before it is dropped, so that it leaves the screen before the next
        // test.
        if (window) window->setHidden(true);
        window.reset();
        grid.reset();
        AppTest::TearDown();
    }

    void installApp(const std::string& name, const std::string& identifier) {
        const fs::path app = fs::path(Foundation::Paths::applicationsDirectory()) / (name + ".app");
        fs::create_directories(app);
        // Only the identifier and display name are written, and no icon, so every installed app
        // falls back to the grid's default icon.
        Foundation::Dictionary info{{"CFBundleIdentifier", Value(identifier)}, {"CFBundleDisplayName", Value(name)}};
        ASSERT_TRUE(Foundation::PropertyList::writeFile((app / "Info.plist").string(), Value(info)));
    }
    static void storeLocked(const std::vector<std::string>& identifiers) {
        // Written with the same password the app uses, so the grid reads the list as its locked
        // apps.
        ASSERT_TRUE(QVLockedAppsFile::saveLockedAppsArrayToFile(identifiers, *QVLockedAppsFile::lockedAppsPassword()));
    }
    // A missing or unreadable list reads as empty.
    static std::vector<std::string> stored() { return QVAppHost::lockedAppIdentifiers().value_or(std::vector<std::string>{}); }
    // Makes the list's changes fail: a folder stands where the change lock goes.
    static void breakTheStore() {
        const std::string lock = QVAppHost::lockedAppsConfigFilePath_v2() + QVLockedAppsFile::kLockSuffix;
        // Any existing lock file is removed first, because creating the directory would fail while
        // a file holds that path.
        fs::remove(lock);
        fs::create_directories(lock);
    }
    void tapEmptyViewButton() {
        ASSERT_TRUE(UIKit::Automation::tap(grid->emptyViewButton()));
        // Lets the picker's presentation finish before the caller looks for it.
        settle();
    }

    // The grid scene of "ProtPho" (or "ProtPad") in its navigation controller, on screen.
    void showGrid(const char* storyboard = "ProtPho") {
        auto board = UIKit::UIStoryboard::storyboardWithName(storyboard, nullptr);
        ASSERT_TRUE(board);
        // The storyboard's initial controller must be a navigation controller with the grid on
        // top; the asserts stop the test otherwise.
        navigation = std::dynamic_pointer_cast<UIKit::UINavigationController>(board->instantiateInitialViewController());
        ASSERT_TRUE(navigation);
        grid = std::dynamic_pointer_cast<QVProtectViewController>(navigation->topViewController());
        ASSERT_TRUE(grid);
        window = std::make_shared<UIKit::UIWindow>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        settle();
    }
    static Lines cellLines() {
        Lines cells;
        for (const auto& line : UIKit::UIApplicationHostScreen::screenLines()) {
            // The six-character prefix is cut off, so a line "cell: \"Maps\"" yields "\"Maps\"".
            if (line.starts_with("cell: ")) cells.push_back(line.substr(6));
        }
        return cells;
    }
    static std::string screenLine(const std::string& prefix) {
        for (const auto& line : UIKit::UIApplicationHostScreen::screenLines()) {
            if (line.starts_with(prefix)) return line;
        }
        // An empty string means no line starts with the prefix.
        return {};
    }
    static void tap(const std::string& text) {
        auto outcome = UIKit::UIApplicationHostScreen::tapText(text);
        ASSERT_TRUE(outcome.ok) << outcome.error;
        // Waits for the tap's effects, such as sheets, alerts and presentations, before the next
        // step.
        settle();
    }
    std::shared_ptr<UIKit::UIViewController> presented() const { return navigation->presentedViewController(); }
    std::shared_ptr<QVAddAppViewController> picker() const {
        auto container = std::dynamic_pointer_cast<UIKit::UINavigationController>(presented());
        // Null unless the presented controller is a navigation controller whose top controller is
        // the picker.
        return container ? std::dynamic_pointer_cast<QVAddAppViewController>(container->topViewController()) : nullptr;
    }
    // Opens the picker from the ADD cell, ticks `names` and saves.
    void addThroughThePicker(const std::vector<std::string>& names) {
        // With nothing locked, the grid shows the empty view instead of cells, so the picker opens
        // from the empty view's button. Otherwise it opens from the ADD cell.
        if (grid->lockedApps().empty()) tapEmptyViewButton();
        else tap(QVAppText::localized(QVProtectViewController::kTextAdd));
        ASSERT_TRUE(picker());
        // Tapping an app's name ticks its row in the picker.
        for (const auto& name : names) tap(name);
        tap(UIKit::UIBarButtonItem::kTitleSave);
    }
    static std::size_t recorded(const char* kind) { return Foundation::Recorder::records(kind).size(); }

    std::shared_ptr<UIKit::UINavigationController> navigation;
    std::shared_ptr<QVProtectViewController> grid;
    std::shared_ptr<UIKit::UIWindow> window;
};

TEST_F(ProtectGridTest, TheGridShowsTheLockedAppsThenAddAndTheEmptyViewWhenNoneIs) {
    // Nothing locked: the empty view stands alone.
    showGrid();
    EXPECT_TRUE(cellLines().empty());
    auto button = grid->emptyViewButton();
    auto label = grid->emptyViewLabel();
    ASSERT_TRUE(button && label);
    EXPECT_TRUE(UIKit::Automation::isVisible(*button));
    EXPECT_EQ(label->text(), QVAppText::localized(QVProtectViewController::kTextEmpty));
    EXPECT_TRUE(grid->collectionView()->isHidden());
    // The empty view's button is 100 × 100, with the label placed 15 points below it.
    EXPECT_EQ(button->frame().size, (UIKit::CGSize{100, 100}));
    EXPECT_EQ(label->frame().minY(), button->frame().maxY() + 15);
    EXPECT_EQ(Foundation::Recorder::records(Services::Analytics::kRecordScreen).back().detail,
              QVProtectViewController::kClassName);
    tapEmptyViewButton();
    ASSERT_TRUE(picker()) << "the empty view's button opens the picker";
    tap(UIKit::UIBarButtonItem::kTitleCancel);
    EXPECT_FALSE(presented());
    // The window is hidden before the second showGrid builds a new one.
    window->setHidden(true);

    // Two apps, one of them without an icon: store order, then ADD.
    storeLocked({"com.tencent.xin", "com.apple.Maps"});
    showGrid();
    // Cells follow the stored order, not alphabetical order, and end with the ADD cell.
    EXPECT_EQ(cellLines(), (Lines{"\"WeChat\"", "\"Maps\"", "\"ADD\""}));
    EXPECT_FALSE(UIKit::Automation::isVisible(*grid->emptyViewButton()));
    // The first stored app's cell; having no icon file, it shows the default icon.
    auto cell = std::dynamic_pointer_cast<QVProtectedAppCell>(
        grid->collectionView()->cellForItemAtIndexPath(UIKit::NSIndexPath(0, 0)));
    ASSERT_TRUE(cell && grid->defaultAppIcon());
    EXPECT_EQ(cell->image()->image(), grid->defaultAppIcon()) << "an app without an icon";
    EXPECT_TRUE(std::dynamic_pointer_cast<CustomCellBackground>(cell->selectedBackgroundView()));

    // The pictures: a theme-coloured ring for ADD, a grey square for a missing icon.
    auto add = UIKit::UIImage::imageNamed(QVProtectViewController::kImageAddAppButton);
    ASSERT_TRUE(add);
    zvtest::Picture ring(add->CGImage(), add->scale());
    // The ring is sampled 6% down the image's centre line, where it must match the theme colour.
    EXPECT_TRUE(zvtest::sameColor(ring.at(add->size().width / 2, add->size().height * 0.06),
                                  UIKit::UIColor(NWUtil::themeColor()), 3));
    zvtest::Picture icon(grid->defaultAppIcon()->CGImage(), grid->defaultAppIcon()->scale());
    // The default icon is a light grey (white level 0.8) at (30, 30).
    EXPECT_TRUE(zvtest::sameColor(icon.at(30, 30), UIKit::UIColor::colorWithWhite(0.8), 3));
}

TEST_F(ProtectGridTest, TheEmptyLineWrapsWithinTheScreen) {
    struct Case {
        const char* name;
        double foundationVersion;
        Foundation::UserInterfaceIdiom idiom;
        double width, height;
    };
    using Idiom = Foundation::UserInterfaceIdiom;
    for (const Case& c : {Case{"iPhone 5, iOS 6", Foundation::Device::kFoundationVersionIOS6, Idiom::Phone, 320, 568},
                          Case{"iPhone 6, iOS 8", Foundation::Device::kFoundationVersionIOS8, Idiom::Phone, 375, 667},
                          Case{"iPad, iOS 8", Foundation::Device::kFoundationVersionIOS8, Idiom::Pad, 768, 1024}}) {
        SCOPED_TRACE(c.name);
        // The system and idiom are set before the screen size, and both before showGrid, so the
        // grid lays out for this device.
        setSystem(c.foundationVersion, c.idiom);
        Foundation::DeviceFacts facts = Foundation::Device::current();
        facts.screenWidth = c.width;
        facts.screenHeight = c.height;
        Foundation::Device::setCurrent(facts);
        showGrid(c.idiom == Idiom::Pad ? "ProtPad" : "ProtPho");
        window->layoutIfNeeded();
        auto label = grid->emptyViewLabel();
        ASSERT_TRUE(label);
        EXPECT_EQ(label->numberOfLines(), 0) << "no line limit";
        // Passing nullptr converts the label's bounds into window coordinates.
        const UIKit::CGRect onScreen = label->convertRectToView(label->bounds(), nullptr);
        EXPECT_GE(onScreen.minX(), 0);
        EXPECT_LE(onScreen.maxX(), c.width);
        // The frame holds the whole text as a label with no line limit lays it out at its width.
        const UIKit::CGSize wrapped = UIKit::TextDrawing::measure(label->text(), label->font(), onScreen.width(), 0);
        EXPECT_LE(wrapped.width, onScreen.width() + 0.5);
        // Half a point of slack absorbs rounding between the frame and the measurement.
        EXPECT_GE(onScreen.height(), wrapped.height - 0.5);
        window->setHidden(true);
    }
}

TEST_F(ProtectGridTest, AddAndUnprotectChangeTheCellsAndTheStoredList) {
    struct Case {
        const char* what;
        std::vector<std::string> before;
        bool failingStore;
        std::function<void(ProtectGridTest&)> act;
        Lines cells;
        std::vector<std::string> after;
    };
    // Adds the third app of kApps through the picker.
    const auto addWeChat = [](ProtectGridTest& t) { t.addThroughThePicker({"WeChat"}); };
    // A save that is not written: the picker stays, with its choice and Save, under the
    // save-failed alert; the user can only cancel.
    const auto addWeChatUnsaved = [](ProtectGridTest& t) {
        t.addThroughThePicker({"WeChat"});
        EXPECT_EQ(t.screenLine("alert: "),
                  "alert: \"Not Saved\" \"The change could not be saved: the device may be full. Everything stays as "
                  "it was.\" \"OK\"");
        t.tap("OK");
        auto picker = t.picker();
        ASSERT_TRUE(picker) << "the picker stays";
        // After the failed save, the picker keeps its one ticked row and an enabled Save button.
        EXPECT_EQ(picker->selectedRows().size(), 1u);
        EXPECT_TRUE(picker->saveButton()->isEnabled());
        t.tap(UIKit::UIBarButtonItem::kTitleCancel);
        EXPECT_FALSE(t.presented());
    };
    const auto unprotectNotes = [](ProtectGridTest& t) {
        t.tap("Notes");
        // The sheet is titled with the app's name and offers Unprotect, Open and Cancel, in that
        // order.
        EXPECT_EQ(t.screenLine("sheet: "), "sheet: \"Notes\" \"" + QVAppText::localized("ACTION_SHEET_BUTTON_UNPROTECT") +
                                               "\" \"" + QVAppText::localized("OPEN") + "\" \"" +
                                               QVAppText::localized("CANCEL") + "\"");
        t.tap(QVAppText::localized("ACTION_SHEET_BUTTON_UNPROTECT"));
    };
    // The duplicate case shows that unprotecting removes every copy of an identifier: [Notes,
    // Maps, Notes] becomes [Maps]. A failing store leaves both the cells and the stored list as
    // they were. Unprotecting the last app leaves no cells at all, not even ADD.
    const std::vector<Case> cases = {
        {"add", {"com.apple.Maps"}, false, addWeChat, {"\"Maps\"", "\"WeChat\"", "\"ADD\""},
         {"com.apple.Maps", "com.tencent.xin"}},
        {"add, failing store", {"com.apple.Maps"}, true, addWeChatUnsaved, {"\"Maps\"", "\"ADD\""}, {"com.apple.Maps"}},
        {"unprotect", {"com.apple.Maps", "com.apple.mobilenotes"}, false, unprotectNotes, {"\"Maps\"", "\"ADD\""},
         {"com.apple.Maps"}},
        {"unprotect, failing store", {"com.apple.Maps", "com.apple.mobilenotes"}, true, unprotectNotes,
         {"\"Maps\"", "\"Notes\"", "\"ADD\""}, {"com.apple.Maps", "com.apple.mobilenotes"}},
        {"unprotect an app listed twice", {"com.apple.mobilenotes", "com.apple.Maps", "com.apple.mobilenotes"}, false,
         unprotectNotes, {"\"Maps\"", "\"ADD\""}, {"com.apple.Maps"}},
        {"unprotect the last app", {"com.apple.mobilenotes"}, false, unprotectNotes, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storeLocked(c.before);
        showGrid();
        // The store is broken only after the grid has shown, so its first read succeeds.
        if (c.failingStore) breakTheStore();
        zvtest::LogCapture log;
        c.act(*this);
        EXPECT_EQ(cellLines(), c.cells);
        EXPECT_EQ(stored(), c.after);
        EXPECT_FALSE(log.contains("does not match its data")) << "the grid never asks for a batch that does not add up";
        // The collection view is hidden exactly when no cell, ADD included, is listed.
        EXPECT_EQ(grid->collectionView()->isHidden(), c.cells.empty());
        // No action sheet may remain visible after the action.
        EXPECT_FALSE(UIKit::UIActionSheet::shownActionSheets().size() > 0 && UIKit::UIActionSheet::shownActionSheets().back()->isVisible());
        window->setHidden(true);
        UIKit::UIApplication::sharedApplication().reset();
        // The broken lock directory is removed so that the next case's store works.
        fs::remove_all(QVAppHost::lockedAppsConfigFilePath_v2() + QVLockedAppsFile::kLockSuffix);
        // A passcode is stored after each case, and the first case already has apps locked before,
        // so no case enters the first-passcode flow.
        QVPasscodeHost::storePasscode("0000");  // no first-passcode flow in this table
    }
}

TEST_F(ProtectGridTest, APickersSaveIsHandledOnce) {
    storeLocked({"com.apple.Maps"});
    showGrid();
    auto picker = std::make_shared<QVAddAppViewController>();
    const QVAppHost::AppList wechat{QVAppHost::buildAppInfoWithIdentifier("com.tencent.xin")};
    zvtest::LogCapture log;
    grid->addAppViewControllerSaveAddedAppInfos(*picker, wechat);
    // The same picker saves twice; the second call must change nothing.
    grid->addAppViewControllerSaveAddedAppInfos(*picker, wechat);
    settle();
    EXPECT_EQ(stored(), (std::vector<std::string>{"com.apple.Maps", "com.tencent.xin"}));
    const auto events = Foundation::Recorder::records(Services::Analytics::kRecordEvent);
    ASSERT_EQ(events.size(), 1u);
    // A single usage event, whose trailing number is the locked count after the save: Maps plus
    // one added app.
    EXPECT_EQ(events[0].detail, "usage|apps_locked|2");
    EXPECT_TRUE(log.contains("handled once"));

    // Another picker's save is a new one.
    grid->addAppViewControllerSaveAddedAppInfos(*std::make_shared<QVAddAppViewController>(),
                                                {QVAppHost::buildAppInfoWithIdentifier("com.apple.mobilenotes")});
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_EQ(recorded(Services::Analytics::kRecordEvent), 2u);
}

TEST_F(ProtectGridTest, TheFirstAppsWithoutAPasscodeAskForOneThenSwitchTheLockOnAndOfferTheRecoveryEmail) {
    showGrid();
    addThroughThePicker({"Notes"});
    // The app is stored before any passcode exists.
    EXPECT_EQ(stored(), std::vector<std::string>{"com.apple.mobilenotes"}) << "locked at once";
    EXPECT_EQ(recorded(Services::Analytics::kRecordEvent), 1u);
    auto container = std::dynamic_pointer_cast<UIKit::UINavigationController>(presented());
    ASSERT_TRUE(container);
    auto passcode = std::dynamic_pointer_cast<QVPasscodeViewController>(container->topViewController());
    ASSERT_TRUE(passcode) << "the passcode screen replaced the picker";
    EXPECT_EQ(passcode->passcodeAction(), KQPasscodeAction::Set);
    EXPECT_EQ(passcode->requestCode(), QVRequestCodeSetPasscodeBeforeLock);
    EXPECT_EQ(passcode->message(), QVAppText::localized(QVProtectViewController::kTextSetPasscodeBeforeLock));
    // The grid is the passcode screen's delegate, so it handles the set and cancel callbacks.
    EXPECT_EQ(passcode->delegate(), grid);

    passcode->setPasscode("2580");
    // The delegate callback is called directly instead of typing the passcode twice.
    grid->KQPasscodeViewControllerDidSetPasscode(*passcode);
    settle();
    EXPECT_FALSE(presented());
    EXPECT_TRUE(QVPasscodeHost::isPasscodeCorrect("2580"));
    // Setting the first passcode also switches the lock on.
    EXPECT_TRUE(QVConfigHost::lockStatus());
    EXPECT_EQ(screenLine("alert: "), "alert: \"" + QVAppText::localized("DIALOG_TITLE_LOCK_ENABLED") + "\" \"" +
                                         QVAppText::localized("DIALOG_MESSAGE_LOCK_ENABLED") + "\" \"" +
                                         QVAppText::localized("OK") + "\"");
    // Confirming the alert pushes the recovery e-mail screen onto the grid's navigation stack.
    tap(QVAppText::localized("OK"));
    auto recovery = std::dynamic_pointer_cast<QVRetrievePasscodeViewController>(navigation->topViewController());
    ASSERT_TRUE(recovery) << "the recovery e-mail screen is pushed";
    EXPECT_EQ(recovery->delegate(), grid);
}

TEST_F(ProtectGridTest, NoPasscodeFlowWhenAppsWereLockedOrAPasscodeIsStoredAndCancelKeepsTheApps) {
    struct Case {
        const char* what;
        std::vector<std::string> before;
        bool passcodeStored;
        bool asks;
    };
    const Case cases[] = {{"apps locked before", {"com.apple.Maps"}, false, false},
                          {"a passcode stored", {}, true, false},
                          {"neither", {}, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed every pass, so only the case's own setting decides whether a passcode exists.
        QVConfigHost::userDefaults()->removeObjectForKey(QVSettings::kPasscode);
        if (c.passcodeStored) QVPasscodeHost::storePasscode("1111");
        // With nothing locked before, the file is deleted so that the add is the first one.
        if (c.before.empty()) fs::remove(QVAppHost::lockedAppsConfigFilePath_v2());
        else storeLocked(c.before);
        showGrid();
        addThroughThePicker({"Notes"});
        auto container = std::dynamic_pointer_cast<UIKit::UINavigationController>(presented());
        auto passcode = container ? std::dynamic_pointer_cast<QVPasscodeViewController>(container->topViewController())
                                  : nullptr;
        // The prompt appears only when there are no locked apps and no passcode.
        EXPECT_EQ(passcode != nullptr, c.asks);
        if (passcode) {
            // The cancel callback is called directly; apps added before the prompt stay locked.
            grid->KQPasscodeViewControllerDidCancel(*passcode);
            settle();
            EXPECT_FALSE(presented());
            EXPECT_EQ(stored(), std::vector<std::string>{"com.apple.mobilenotes"}) << "the apps stay locked";
            EXPECT_FALSE(QVConfigHost::lockStatus()) << "the lock switch is unchanged";
            EXPECT_FALSE(QVPasscodeHost::isPasscodeReady());
            EXPECT_TRUE(UIKit::UIAlertView::shownAlerts().empty());
        }
        window->setHidden(true);
        UIKit::UIApplication::sharedApplication().reset();
    }
}

// Adding and unprotecting each report the apps concerned, with the user's facts.
TEST_F(ProtectGridTest, AddAndUnprotectReportTheAppsWithTheUsersFacts) {
    // Two scripted success replies, one for each report this test expects.
    ReportServer reports(bundlePath, std::vector<zvtest::ScriptedReply>(2, zvtest::ScriptedReply::json(200, "{}")));
    QVConfigHost::setAuthEmail("ann@mail.example");
    // A stored passcode keeps the add from opening the first-passcode flow.
    QVPasscodeHost::storePasscode("0000");
    storeLocked({"com.apple.Maps"});
    showGrid();
    std::map<std::string, std::string> fields = {
        {"product_code", "Zenvarin"},
        {"user_track_id", QVConfigHost::userTrackId()},
        {"device_uuid", NWUtil::deviceId()},
        {"email", "ann@mail.example"},
        {"language", NWUtil::preferedLanugage()},
        {"device_model", NWUtil::systemPlatform()},
        {"os_version", UIKit::UIDevice::currentDevice()->systemVersion()},
        {"app_version", "2.1.0"},
    };
    // Guards the comparison: empty values here would let mismatched reports pass.
    EXPECT_FALSE(fields["user_track_id"].empty() || fields["device_uuid"].empty() || fields["os_version"].empty());

    addThroughThePicker({"WeChat", "Notes"});
    const auto after = stored();
    ASSERT_EQ(after.size(), 3u);
    auto received = reports.reports();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, ReportServer::kAddLockedApps);
    fields["locked_apps"] = after[1] + "," + after[2];  // the added apps only, in the order added
    EXPECT_EQ(received[0].fields, fields);

    tap("Maps");
    tap(QVAppText::localized("ACTION_SHEET_BUTTON_UNPROTECT"));
    received = reports.reports();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].path, ReportServer::kRemoveLockedApps);
    // The unprotect report lists only the app removed, with the other fields unchanged.
    fields["locked_apps"] = "com.apple.Maps";
    EXPECT_EQ(received[1].fields, fields);
}

// Locking Photos offers the photo locker once the add flow is over, whichever way it
// ends: at once when apps were locked before, else after the first-passcode prompt is
// cancelled, or after the recovery e-mail screen it leads to is closed.
TEST_F(ProtectGridTest, LockingPhotosOffersThePromotionWhenTheAddFlowEnds) {
    // Photos is installed only for this test; it is the app whose locking leads to the offer.
    installApp("Photos", "com.apple.mobileslideshow");
    const std::string promotion = QVAppText::localized(QVPromotionController::kTextTitle);
    // Counts the shown alerts whose title is the promotion's title.
    const auto offers = [&promotion] {
        std::size_t n = 0;
        for (const auto& alert : UIKit::UIAlertView::shownAlerts()) n += alert->title() == promotion;
        return n;
    };
    struct Road {
        const char* what;
        std::vector<std::string> lockedBefore;
        std::function<void(ProtectGridTest&)> endTheFlow;  // empty: it ended with the save
    };
    const std::vector<Road> roads = {
        {"a save when apps were locked", {"com.apple.Maps"}, nullptr},
        {"the first passcode cancelled", {},
         [](ProtectGridTest& t) {
             // Cancels the first-passcode prompt through its bar button, as a user would.
             auto container = std::dynamic_pointer_cast<UIKit::UINavigationController>(t.presented());
             auto prompt = container ? std::dynamic_pointer_cast<QVPasscodeViewController>(container->topViewController())
                                     : nullptr;
             ASSERT_TRUE(prompt);
             t.tap(UIKit::UIBarButtonItem::kTitleCancel);
             EXPECT_FALSE(t.presented());
         }},
        {"the recovery screen closed", {},
         [&offers](ProtectGridTest& t) {
             auto container = std::dynamic_pointer_cast<UIKit::UINavigationController>(t.presented());
             auto prompt = container ? std::dynamic_pointer_cast<QVPasscodeViewController>(container->topViewController())
                                     : nullptr;
             ASSERT_TRUE(prompt);
             // Sets the passcode through the delegate callback, confirms the lock-enabled alert,
             // then goes back from the recovery screen.
             prompt->setPasscode("2580");
             t.grid->KQPasscodeViewControllerDidSetPasscode(*prompt);
             settle();
             t.tap(QVAppText::localized("OK"));
             ASSERT_TRUE(std::dynamic_pointer_cast<QVRetrievePasscodeViewController>(t.navigation->topViewController()));
             EXPECT_EQ(offers(), 0u) << "not while the recovery screen shows";
             ASSERT_TRUE(UIKit::UIApplicationHostScreen::back().ok);
             settle();
             EXPECT_EQ(t.navigation->topViewController(), t.grid);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        // Preferences are reset each road, so a passcode set on an earlier road cannot skip the
        // prompt.
        QVConfigHost::resetPreferences();
        fs::remove(QVAppHost::lockedAppsConfigFilePath_v2());
        if (!road.lockedBefore.empty()) storeLocked(road.lockedBefore);
        // Forgetting earlier alerts makes offers() count only this road's alerts.
        UIKit::UIAlertView::forgetShownAlerts();
        showGrid();
        addThroughThePicker({"Photos"});
        if (road.endTheFlow) {
            // While the add flow still has a screen open, no offer may show yet.
            EXPECT_EQ(offers(), 0u) << "not while the first-passcode prompt shows";
            road.endTheFlow(*this);
        }
        // Exactly one offer, whichever way the flow ended.
        EXPECT_EQ(offers(), 1u);
        window->setHidden(true);
        UIKit::UIApplication::sharedApplication().reset();
    }
}

TEST_F(ProtectGridTest, TheAddBarButtonShowsFromSixteenLockedApps) {
    std::vector<std::string> identifiers;
    // Seventeen apps are installed but only the first 15 are locked, leaving App15 and App16 free
    // to add.
    for (int i = 0; i < 17; ++i) {
        const std::string id = "com.example.app" + std::to_string(i);
        installApp("App" + std::to_string(i), id);
        if (i < 15) identifiers.push_back(id);
    }
    storeLocked(identifiers);
    QVPasscodeHost::storePasscode("1111");
    showGrid();
    EXPECT_FALSE(grid->navigationItem()->rightBarButtonItem()) << "15 apps";

    grid->addAppViewControllerSaveAddedAppInfos(*std::make_shared<QVAddAppViewController>(),
                                                {QVAppHost::buildAppInfoWithIdentifier("com.example.app15")});
    // Adding App15 brings the count to 16, which puts the Add button in the navigation bar.
    auto item = grid->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(item) << "16 apps";
    EXPECT_EQ(item->systemItem(), UIKit::UIBarButtonSystemItem::Add);
    // Triggers the bar item's action directly, without a screen tap.
    item->performAction();
    settle();
    EXPECT_TRUE(picker()) << "the Add button opens the picker";
    tap(UIKit::UIBarButtonItem::kTitleCancel);

    tap("App15");
    tap(QVAppText::localized("ACTION_SHEET_BUTTON_UNPROTECT"));
    // Unprotecting App15 drops the count back to 15 and removes the button.
    EXPECT_FALSE(grid->navigationItem()->rightBarButtonItem()) << "back to 15";
}

TEST_F(ProtectGridTest, OpeningFromTheSheetSendsOpenAppBeforeTheLaunch) {
    std::vector<std::string> order;
    // server and token come from the base fixture. The handler records each OpenApp message with
    // the identifier it names.
    server->registerForMessageName(QVRpcClient::kMessageOpenApp, token,
                                   [&](const std::string&, const Foundation::Dictionary* info) {
                                       order.push_back("OpenApp " + *info->at(QVRpcClient::kBundleIdKey).stringValue());
                                   });
    // Stands in for the home screen's launcher: it spins the main run loop for 0.05 s, records the
    // launch and reports success.
    SpringBoardServices::ServicesServer homeScreen([&](const std::string& identifier, bool suspended) {
        Foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
        order.push_back("launch " + identifier + (suspended ? " suspended" : ""));
        return SpringBoardServices::kSBSLaunchSucceeded;
    });
    ASSERT_TRUE(homeScreen.start());
    storeLocked({"com.apple.mobilenotes", "com.apple.Maps"});
    showGrid();
    tap("Maps");
    tap(QVAppText::localized("OPEN"));
    // Gives queued messages time to arrive before the order is checked.
    Foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(order, (std::vector<std::string>{"OpenApp com.apple.Maps", "launch com.apple.Maps"}));
    EXPECT_EQ(stored().size(), 2u) << "opening unlocks nothing";

    // An index that has left the list does nothing.
    zvtest::LogCapture log;
    // Index 7 lies past the two-app list, so both sheet buttons must refuse it.
    gSelectedAppIndex = 7;
    auto sheet = UIKit::UIActionSheet::actionSheetWithTitle("Maps", {}, "Cancel", "Unprotect", {"Open"});
    // Button 0 is unprotect and button 1 is open, as the two log lines show.
    grid->actionSheetClickedButtonAtIndex(*sheet, 0);
    grid->actionSheetClickedButtonAtIndex(*sheet, 1);
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(order.size(), 2u);
    EXPECT_TRUE(log.contains("Cannot unprotect the app at grid index 7"));
    EXPECT_TRUE(log.contains("Cannot open the app at grid index 7"));
}

TEST_F(ProtectGridTest, OnAnIPadTheSheetComesFromTheCell) {
    setSystem(Foundation::Device::kFoundationVersionIOS8, Foundation::UserInterfaceIdiom::Pad);
    storeLocked({"com.apple.mobilenotes", "com.apple.Maps"});
    showGrid("ProtPad");
    // The second cell, Maps, as the check of the selected index 1 below confirms.
    auto cell = grid->collectionView()->cellForItemAtIndexPath(UIKit::NSIndexPath(1, 0));
    ASSERT_TRUE(cell);
    // The cell's rectangle in window coordinates; the sheet must be shown from exactly this
    // rectangle.
    const UIKit::CGRect inWindow = cell->convertRectToView(cell->bounds(), window.get());
    tap("Maps");
    auto sheets = UIKit::UIActionSheet::shownActionSheets();
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_TRUE(sheets[0]->shownFromScreenRect());
    EXPECT_EQ(*sheets[0]->shownFromScreenRect(), inWindow);
    // On an iPad the sheet appears as a popover of fixed width.
    EXPECT_EQ(sheets[0]->frame().width(), UIKit::UIActionSheet::kPopoverWidth);
    EXPECT_EQ(gSelectedAppIndex, 1);
}

}  // namespace
}  // namespace apptest

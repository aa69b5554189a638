// View controllers: the lifecycle order across window appearance, presentation,
// dismissal, push and pop, with "did" callbacks and completions on a later turn;
// storyboards made by class name, with segues and prepareForSegue.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "UIKit/UIKitTestFixture.h"
#include "support/Pixels.h"

namespace zvtest {
namespace {

using namespace UIKit;
using Lines = std::vector<std::string>;

// A fixture with nothing added. Each test builds its own log, controllers and window with the
// helpers makeLog, take, drain and showWindow.
class ViewControllerTest : public UIKitTest {};

TEST_F(ViewControllerTest, PresentAndDismissCallBackInOrderAndFinishOnALaterTurn) {
    // take returns the lines logged since the last take and clears them, so each check below sees
    // only what the step just before it caused.
    auto log = makeLog();
    auto a = std::make_shared<LoggingController>("A", log);
    auto b = std::make_shared<LoggingController>("B", log);
    auto window = std::make_shared<UIWindow>();
    // Setting the root loads A's view at once, but no appearance callback comes until the window
    // is made visible.
    window->setRootViewController(a);
    EXPECT_EQ(take(log), Lines{"A.viewDidLoad"});  // loaded, not shown yet
    window->makeKeyAndVisible();
    EXPECT_EQ(take(log), Lines{"A.viewWillAppear"});
    // drain runs the work queued for later turns. viewDidAppear arrives only there, not inside
    // makeKeyAndVisible.
    drain();
    EXPECT_EQ(take(log), Lines{"A.viewDidAppear"});

    bool presented = false;
    // The will-callbacks run inside this call, in the order B loads, A will disappear, B will
    // appear. The did-callbacks and the completion wait for drain.
    a->presentViewController(b, true, [&] { presented = true; });
    EXPECT_EQ(take(log), (Lines{"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear"}));
    EXPECT_FALSE(presented);
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(b->presentingViewController(), a);
    // isBeingPresented holds between this call and the drain that finishes the transition.
    EXPECT_TRUE(b->isBeingPresented());
    drain();
    EXPECT_EQ(take(log), (Lines{"A.viewDidDisappear", "B.viewDidAppear"}));
    EXPECT_TRUE(presented);
    EXPECT_EQ(a->view()->window(), nullptr);  // covered: out of the window
    // B's view takes A's place in the same window.
    EXPECT_EQ(b->view()->window(), window);

    // Presenting again while presenting, or from a controller off screen, does nothing.
    auto c = std::make_shared<LoggingController>("C", log);
    // A already presents B, so this second request is ignored: C never loads and A still presents
    // B.
    a->presentViewController(c, false);
    // A fresh controller that is in no window cannot present either, so the drain below logs
    // nothing for C.
    std::make_shared<UIViewController>()->presentViewController(c, false);
    drain();
    EXPECT_EQ(take(log), Lines{});
    EXPECT_EQ(a->presentedViewController(), b);

    bool dismissed = false;
    b->dismissViewControllerAnimated(false, [&] { dismissed = true; });  // asked of the presented one
    // B dismisses itself because it is the presented one. The will-callbacks come at once even
    // without animation, and the completion waits for drain.
    EXPECT_EQ(take(log), (Lines{"B.viewWillDisappear", "A.viewWillAppear"}));
    EXPECT_TRUE(b->isBeingDismissed());
    EXPECT_FALSE(dismissed);
    drain();
    EXPECT_EQ(take(log), (Lines{"B.viewDidDisappear", "A.viewDidAppear"}));
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(b->view()->window(), nullptr);
    EXPECT_EQ(a->view()->window(), window);

    a->dismissViewControllerAnimated(true, [&] { dismissed = false; });  // nothing to dismiss
    drain();
    // The completion would set dismissed to false. Its staying true shows that with nothing
    // presented the completion is not run, and no callback is logged.
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(take(log), Lines{});
}

TEST_F(ViewControllerTest, DismissingTheMiddleOfAChainDismissesWhatItPresents) {
    auto log = makeLog();
    auto a = std::make_shared<LoggingController>("A", log);
    auto b = std::make_shared<LoggingController>("B", log);
    auto c = std::make_shared<LoggingController>("C", log);
    auto window = showWindow(a);
    a->presentViewController(b, false);
    drain();
    b->presentViewController(c, false);
    drain();
    // Discards the setup callbacks so the check below sees only the dismissal.
    take(log);
    // A is asked to dismiss, which takes down both B and C. All four callbacks arrive within one
    // drain.
    a->dismissViewControllerAnimated(true);
    drain();
    // B, covered by C, is not on screen and hears nothing.
    EXPECT_EQ(take(log), (Lines{"C.viewWillDisappear", "A.viewWillAppear", "C.viewDidDisappear", "A.viewDidAppear"}));
    // Both links of the chain are cleared: B no longer presents C, and C has no presenter.
    EXPECT_EQ(b->presentedViewController(), nullptr);
    EXPECT_EQ(c->presentingViewController(), nullptr);
}

TEST_F(ViewControllerTest, FormSheetOnPadKeepsThePresenterOnScreen) {
    // Copies the current device facts and switches them to a pad with a 768 by 1024 screen, the
    // area the sheet is centred in below.
    auto facts = Foundation::Device::current();
    facts.idiom = Foundation::UserInterfaceIdiom::Pad;
    facts.screenWidth = 768;
    facts.screenHeight = 1024;
    Foundation::Device::setCurrent(facts);
    auto log = makeLog();
    auto a = std::make_shared<LoggingController>("A", log);
    auto sheet = std::make_shared<LoggingController>("S", log);
    // The form-sheet style keeps A's view in the window, so A gets no disappear callbacks and only
    // S is logged.
    sheet->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    auto window = showWindow(a);
    take(log);
    a->presentViewController(sheet, true);
    drain();
    EXPECT_EQ(take(log), (Lines{"S.viewDidLoad", "S.viewWillAppear", "S.viewDidAppear"}));
    // The 540 by 620 sheet is centred on the screen: (768 - 540) / 2 = 114 and (1024 - 620) / 2 =
    // 202.
    EXPECT_EQ(sheet->view()->frame(), CGRectMake(114, 202, 540, 620));
    EXPECT_EQ(a->view()->window(), window);

    // The sheet clips what it holds: a view sliding in from its left (as a passcode
    // screen's next step does) is not drawn over the presenter beside it.
    a->view()->setBackgroundColor(UIColor::whiteColor());
    sheet->view()->setBackgroundColor(UIColor::whiteColor());
    // In the sheet's coordinates this strip spans x from -300 to 300 and y from 100 to 200. In the
    // window it would run from x -186 to 414 and y 302 to 402, partly left of the sheet's edge at
    // 114.
    auto sliding = std::make_shared<UIView>(CGRectMake(-300, 100, 600, 100));
    sliding->setBackgroundColor(UIColor::redColor());
    sheet->view()->addSubview(sliding);
    // Renders the whole window. The ASSERT stops the test here if no picture came back.
    const Picture picture(Renderer::renderWindow(window));
    ASSERT_TRUE(picture);
    // (214, 352) lies in both the strip and the sheet, so the strip's colour must show there.
    EXPECT_TRUE(sameColor(picture.at(114 + 100, 202 + 150), 0xFFFF0000)) << "inside the sheet it shows";
    // (64, 352) lies where the unclipped strip would reach but left of the sheet, so it must not
    // come out in the strip's colour.
    EXPECT_FALSE(sameColor(picture.at(114 - 50, 202 + 150), 0xFFFF0000, 40)) << "beside the sheet it is cut off";
}

TEST_F(ViewControllerTest, NavigationPushAndPopMoveTheTopControllerThroughItsLifecycle) {
    auto log = makeLog();
    auto root = std::make_shared<LoggingController>("R", log);
    // Building the navigation controller does not load R. R.viewDidLoad shows up only once the
    // window shows nav.
    auto nav = UINavigationController::withRootViewController(root);
    // This title is what the back button shows once another controller is pushed above R.
    root->setTitle("Locked Apps");
    auto window = showWindow(nav);
    EXPECT_EQ(take(log), (Lines{"R.viewDidLoad", "R.viewWillAppear", "R.viewDidAppear"}));
    EXPECT_EQ(root->navigationController(), nav);
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 64, 375, 603));  // below status bar and bar

    auto next = std::make_shared<LoggingController>("N", log);
    next->setTitle("Settings");
    nav->pushViewController(next, true);
    // Push runs the will-callbacks synchronously and makes N the top controller at once, before
    // drain delivers the did-callbacks.
    EXPECT_EQ(take(log), (Lines{"N.viewDidLoad", "R.viewWillDisappear", "N.viewWillAppear"}));
    EXPECT_EQ(nav->topViewController(), next);
    drain();
    EXPECT_EQ(take(log), (Lines{"R.viewDidDisappear", "N.viewDidAppear"}));
    // After the push finishes, R's view is taken out of the hierarchy, not just covered.
    EXPECT_EQ(root->view()->superview(), nullptr);

    // The bar shows the title and a back button named after the controller below.
    EXPECT_NE(Automation::findViewWithText("Settings"), nullptr);
    // The back button is found by its fixed identifier, since its text is R's title rather than
    // N's.
    auto back = Automation::findViewWithIdentifier(UINavigationBar::kBackButtonIdentifier);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Automation::textOfView(*back), "Locked Apps");
    // Tapping back pops N. All four callbacks, the did-callbacks included, are logged by the time
    // tap returns, and N loses its parent.
    EXPECT_TRUE(Automation::tap(back));
    EXPECT_EQ(take(log), (Lines{"N.viewWillDisappear", "R.viewWillAppear", "N.viewDidDisappear", "R.viewDidAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(next->parentViewController(), nullptr);

    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);  // the root stays
    auto third = std::make_shared<LoggingController>("T", log);
    // N, popped earlier, can be pushed again. With animation off and one drain, both pushes settle
    // before the log is cleared.
    nav->pushViewController(next, false);
    nav->pushViewController(third, false);
    drain();
    take(log);
    // Pops everything above the root and returns the removed controllers in stack order, bottom
    // first.
    auto popped = nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<UIViewController>>{next, third}));
    drain();
    // Only T, the controller on screen, and R hear the callbacks. N, below T, gets none.
    EXPECT_EQ(take(log), (Lines{"T.viewWillDisappear", "R.viewWillAppear", "T.viewDidDisappear", "R.viewDidAppear"}));
}

TEST_F(ViewControllerTest, PushingOffScreenOnlyChangesTheStack) {
    auto log = makeLog();
    // nav is in no window, so nothing it holds is loaded yet.
    auto nav = UINavigationController::withRootViewController(std::make_shared<LoggingController>("R", log));
    // Pushing off screen sends no callbacks and loads nothing, even with animation and a drain,
    // yet the stack grows to two.
    nav->pushViewController(std::make_shared<LoggingController>("N", log), true);
    drain();
    EXPECT_EQ(take(log), Lines{});
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    auto window = showWindow(nav);
    // When the window shows nav, only the top controller N loads and appears. R, below it, is
    // never loaded.
    EXPECT_EQ(take(log), (Lines{"N.viewDidLoad", "N.viewWillAppear", "N.viewDidAppear"}));
}

// ---- storyboards ----

class Screen : public LoggingController {
public:
    // Every Screen logs under the name "Screen", which the segue test expects in its lines.
    explicit Screen(Log log) : LoggingController("Screen", std::move(log)) {}
    // Records what the segue hands over so the test can check it right after
    // performSegueWithIdentifier returns. It keeps the identifier, whether the sender is this
    // screen, and the destination's logging name when the destination is a LoggingController.
    void prepareForSegue(UIStoryboardSegue& segue, const std::shared_ptr<UIResponder>& sender) override {
        prepared = segue.identifier();
        senderWasSelf = sender.get() == this;
        if (auto detail = std::dynamic_pointer_cast<LoggingController>(segue.destinationViewController())) {
            destinationName = detail->name();
        }
    }
    // Both stay empty until a segue is prepared.
    std::string prepared, destinationName;
    bool senderWasSelf = false;
};

class StoryboardTest : public UIKitTest {
protected:
    // Registers the three class names the storyboard scenes use, then creates an application
    // bundle directory under the fixture's root for storyboard files.
    void SetUp() override {
        UIKitTest::SetUp();
        log = makeLog();
        // The lambdas capture this copy of the log, so each controller a storyboard makes writes
        // into the test's log.
        auto l = log;
        UIStoryboard::registerClass("TestLockNav", [] { return std::make_shared<UINavigationController>(); });
        UIStoryboard::registerClass("TestScreen", [l] { return std::make_shared<Screen>(l); });
        UIStoryboard::registerClass("TestDetail", [l] { return std::make_shared<LoggingController>("Detail", l); });
        bundlePath = root + "/Applications/Test.app";
        std::filesystem::create_directories(bundlePath);
    }
    // Writes the contents as an XML property list, named after the storyboard, inside the bundle.
    // A failed write stops the test.
    void writeStoryboard(const std::string& name, const Foundation::Value& contents) {
        ASSERT_TRUE(Foundation::PropertyList::writeFile(bundlePath + "/" + name + ".storyboard", contents,
                                                        Foundation::PropertyList::Format::Xml));
    }
    static Foundation::Value lockStoryboard() {
        using Foundation::Array;
        using Foundation::Dictionary;
        // Three scenes: the initial "nav" makes a navigation controller whose root is the "screen"
        // scene. "screen" carries a title, two metrics and a push segue "showDetail" to the
        // "detail" scene.
        return Dictionary{
            {"initialScene", "nav"},
            {"scenes",
             Array{Dictionary{{"identifier", "nav"}, {"class", "TestLockNav"}, {"rootScene", "screen"}},
                   Dictionary{{"identifier", "screen"},
                              {"class", "TestScreen"},
                              {"title", "Enter Passcode"},
                              {"metrics", Dictionary{{"dialpadHeightRatio", 0.55}, {"font", "HelveticaNeue-Thin"}}},
                              {"segues", Array{Dictionary{{"identifier", "showDetail"},
                                                          {"destination", "detail"},
                                                          {"kind", "push"}}}}},
                   Dictionary{{"identifier", "detail"}, {"class", "TestDetail"}}}}};
    }
    Log log;
    std::string bundlePath;
};

TEST_F(StoryboardTest, MakesScenesByClassNameAndPerformsSeguesWithPrepare) {
    writeStoryboard("LSPon", lockStoryboard());
    auto storyboard = UIStoryboard::storyboardWithName("LSPon", Foundation::Bundle::bundleWithPath(bundlePath));
    ASSERT_NE(storyboard, nullptr);
    // The initial scene arrives with its root scene already on the stack as its only controller.
    auto nav = std::dynamic_pointer_cast<UINavigationController>(storyboard->instantiateInitialViewController());
    ASSERT_NE(nav, nullptr);
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    auto screen = std::dynamic_pointer_cast<Screen>(nav->topViewController());
    ASSERT_NE(screen, nullptr);
    // A controller made from a storyboard keeps a link to it and takes the scene's title.
    EXPECT_EQ(screen->storyboard(), storyboard);
    EXPECT_EQ(screen->title(), "Enter Passcode");
    // Metrics come from the scene's metrics dictionary. A key whose value has the wrong type, or
    // that has no value, gives back the default passed in.
    EXPECT_DOUBLE_EQ(screen->storyboardMetricNumber("dialpadHeightRatio", 0), 0.55);
    EXPECT_EQ(screen->storyboardMetricString("font", ""), "HelveticaNeue-Thin");
    EXPECT_DOUBLE_EQ(screen->storyboardMetricNumber("font", 7), 7);  // wrong type
    EXPECT_DOUBLE_EQ(screen->storyboardMetricNumber("missing", 3), 3);

    auto window = showWindow(nav);
    take(log);
    // prepareForSegue runs within this call, before the destination is pushed. The push and its
    // callbacks finish on drain.
    screen->performSegueWithIdentifier("showDetail", screen);
    EXPECT_EQ(screen->prepared, "showDetail");
    EXPECT_EQ(screen->destinationName, "Detail");
    EXPECT_TRUE(screen->senderWasSelf);
    drain();
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(take(log), (Lines{"Detail.viewDidLoad", "Screen.viewWillDisappear", "Detail.viewWillAppear",
                                "Screen.viewDidDisappear", "Detail.viewDidAppear"}));

    // An unknown segue identifier changes nothing: the stack stays at two.
    screen->performSegueWithIdentifier("noSuchSegue", nullptr);
    drain();
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Scenes can be made directly by identifier, and the made controller remembers that
    // identifier.
    EXPECT_EQ(storyboard->instantiateViewControllerWithIdentifier("detail")->storyboardIdentifier(), "detail");
}

TEST_F(StoryboardTest, BadStoryboardsAndScenesGiveNothing) {
    using Foundation::Array;
    using Foundation::Dictionary;
    auto bundle = [&] { return Foundation::Bundle::bundleWithPath(bundlePath); };
    // A storyboard file that does not exist gives null.
    EXPECT_EQ(UIStoryboard::storyboardWithName("Missing", bundle()), nullptr);

    std::filesystem::create_directories(bundlePath);
    {
        // The scope closes the stream before the storyboard is read.
        std::ofstream(bundlePath + "/Garbage.storyboard") << "not a property list";
    }
    // A file that is not a property list also gives null.
    EXPECT_EQ(UIStoryboard::storyboardWithName("Garbage", bundle()), nullptr);

    // Each entry breaks one rule: the top must be a dictionary holding scenes, each scene needs a
    // class, identifiers must be unique, and a named initial scene must exist.
    const std::vector<std::pair<const char*, Foundation::Value>> malformed = {
        {"not a dictionary", Array{}},
        {"no scenes", Dictionary{{"initialScene", "a"}}},
        {"scene without class", Dictionary{{"scenes", Array{Dictionary{{"identifier", "a"}}}}}},
        {"duplicate identifier",
         Dictionary{{"scenes", Array{Dictionary{{"identifier", "a"}, {"class", "TestDetail"}},
                                     Dictionary{{"identifier", "a"}, {"class", "TestDetail"}}}}}},
        {"initial scene missing",
         Dictionary{{"initialScene", "b"}, {"scenes", Array{Dictionary{{"identifier", "a"}, {"class", "TestDetail"}}}}}},
    };
    for (const auto& [name, contents] : malformed) {
        SCOPED_TRACE(name);
        // Builds from the given value with no file involved. Every malformed entry must give null.
        EXPECT_EQ(UIStoryboard::storyboardWithContents(name, contents), nullptr);
    }

    // An unknown class name still loads, so the storyboard exists. Making that scene gives null,
    // as does any unknown identifier.
    auto storyboard = UIStoryboard::storyboardWithContents(
        "Unknown", Dictionary{{"initialScene", "a"},
                              {"scenes", Array{Dictionary{{"identifier", "a"}, {"class", "NoSuchClass"}}}}});
    ASSERT_NE(storyboard, nullptr);
    EXPECT_EQ(storyboard->instantiateInitialViewController(), nullptr);
    EXPECT_EQ(storyboard->instantiateViewControllerWithIdentifier("zzz"), nullptr);
}

}  // namespace
}  // namespace zvtest

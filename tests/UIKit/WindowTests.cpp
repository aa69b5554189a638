// Windows: the process's list by level, key status handed back when the key window
// goes, touches to the frontmost window; alerts in their own window.

#include <gtest/gtest.h>

#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;

// Empty fixture: every test here runs on UIKitTest's own setup and teardown.
class WindowTest : public UIKitTest {};

// Writes "become <identifier>" or "resign <identifier>" to the shared log on each key change, so a
// test can check the exact order of key hand-offs between windows.
class KeyLoggingWindow : public UIWindow {
public:
    explicit KeyLoggingWindow(Log log) : log_(std::move(log)) {}
    void becomeKeyWindow() override { log_->push_back("become " + accessibilityIdentifier()); }
    void resignKeyWindow() override { log_->push_back("resign " + accessibilityIdentifier()); }

private:
    Log log_;
};

TEST_F(WindowTest, WindowsAreListedByLevelThenByWhenTheyWereShown) {
    auto log = makeLog();
    // Builds a logging window that is not yet shown. Its accessibility identifier is the name that
    // names() reads back, and its level decides where it sits in the window list.
    auto make = [&](const char* name, double level) {
        auto w = std::make_shared<KeyLoggingWindow>(log);
        w->setAccessibilityIdentifier(name);
        w->setWindowLevel(level);
        return w;
    };
    auto app = make("app", UIWindowLevelNormal);
    auto alert = make("alert", UIWindowLevelAlert - 1);
    auto lock = make("lock", UIWindowLevelStatusBar - 10);
    auto other = make("other", UIWindowLevelNormal);
    EXPECT_TRUE(UIApplication::sharedApplication().windows().empty());  // never shown
    app->makeKeyAndVisible();
    alert->makeKeyAndVisible();
    lock->makeKeyAndVisible();
    // Showing a window by unhiding it gives it a place in the list but no key status, so "other"
    // adds nothing to the log.
    other->setHidden(false);
    auto names = [] {
        std::vector<std::string> n;
        for (const auto& w : UIApplication::sharedApplication().windows()) n.push_back(w->accessibilityIdentifier());
        return n;
    };
    // The list runs from back to front. Levels rise left to right, and within the normal level a
    // window shown later sits further in front: "other" was shown after "app", so it comes after
    // it.
    EXPECT_EQ(names(), (std::vector<std::string>{"app", "other", "lock", "alert"}));
    app->makeKeyAndVisible();  // shown again: in front of its level
    EXPECT_EQ(names(), (std::vector<std::string>{"other", "app", "lock", "alert"}));
    // Each makeKeyAndVisible makes the old key window resign before the new one becomes key, so
    // every "become" but the first follows a "resign".
    EXPECT_EQ(take(log), (std::vector<std::string>{"become app", "resign app", "become alert", "resign alert",
                                                   "become lock", "resign lock", "become app"}));

    // A touch goes to the frontmost window that takes it.
    const int f = Automation::touchDown({10, 10});
    // Hit testing starts with the frontmost window, "alert", the last in the list. Once it stops
    // taking touches, the same point goes to "lock", the next one behind it.
    EXPECT_EQ(Automation::viewForTouch(f), alert);
    Automation::touchUp({10, 10}, f);
    alert->setUserInteractionEnabled(false);
    const int g = Automation::touchDown({10, 10});
    EXPECT_EQ(Automation::viewForTouch(g), lock);
    Automation::touchUp({10, 10}, g);

    // Key status goes back to the window that had it before, when the key one goes.
    lock->makeKeyWindow();
    // Drops the log entries written by makeKeyWindow so only the hand-off below is checked.
    take(log);
    // "app" was key before "lock" took key status, so hiding "lock" hands key status back to
    // "app".
    lock->setHidden(true);
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), app);
    EXPECT_EQ(take(log), (std::vector<std::string>{"resign lock", "become app"}));
    alert->makeKeyWindow();
    take(log);
    // Releasing the last reference while "alert" is key logs no "resign alert", only app's
    // "become", and removes the window from the list.
    alert.reset();  // dropped: the window key before it hears it is key again
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), app);
    EXPECT_EQ(take(log), std::vector<std::string>{"become app"});
    EXPECT_EQ(names(), (std::vector<std::string>{"other", "app", "lock"}));
}

// Hiding runs both disappear callbacks at once. A root set while hidden gets only viewDidLoad, no
// appearance calls, yet its view is still sized to the window's bounds. The old root's view leaves
// the window.
TEST_F(WindowTest, HidingAWindowTakesItsControllersOffScreenAtOnce) {
    auto log = makeLog();
    auto root = std::make_shared<LoggingController>("R", log);
    auto window = showWindow(root);
    take(log);
    window->setHidden(true);
    EXPECT_EQ(take(log), (std::vector<std::string>{"R.viewWillDisappear", "R.viewDidDisappear"}));
    auto replacement = std::make_shared<LoggingController>("S", log);
    window->setRootViewController(replacement);  // hidden: no appearance
    EXPECT_EQ(take(log), std::vector<std::string>{"S.viewDidLoad"});
    EXPECT_EQ(root->view()->window(), nullptr);
    EXPECT_EQ(replacement->view()->frame(), window->bounds());
}

// Records the three delegate callbacks as text with their button index, so one comparison checks
// both their order and their index.
class AlertDelegate : public UIAlertViewDelegate {
public:
    std::vector<std::string> calls;
    void alertViewClickedButtonAtIndex(UIAlertView&, long i) override { calls.push_back("clicked " + std::to_string(i)); }
    void alertViewWillDismissWithButtonIndex(UIAlertView&, long i) override {
        calls.push_back("will dismiss " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(UIAlertView&, long i) override {
        calls.push_back("did dismiss " + std::to_string(i));
    }
};

TEST_F(WindowTest, AlertButtonsAreChosenByTitleThroughTheirWindow) {
    auto window = showWindow(std::make_shared<UIViewController>());
    auto delegate = std::make_shared<AlertDelegate>();
    // The cancel title "OK" gets index 0 and the other titles start at 1. "CANCEL" is an other
    // button with index 1, whatever its title says.
    auto alert = UIAlertView::alertWithTitle("New version", "Version 2.0 is available", delegate, "OK", {"CANCEL"});
    alert->setTag(27);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    // Showing the alert puts it in a window of its own at UIWindowLevelAlert, and that window
    // becomes key.
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), alert->alertWindow());
    EXPECT_EQ(alert->alertWindow()->windowLevel(), UIWindowLevelAlert);
    EXPECT_EQ(Automation::alertTitle(), "New version");
    EXPECT_NE(Automation::findViewWithText("Version 2.0 is available"), nullptr);

    // No button has this title, so the choice fails and no delegate callback runs.
    EXPECT_FALSE(Automation::chooseAlertButton("Later"));
    long handled = -1;
    // A handler set after show still runs on the click: tag 27 gives 27 * 100 + 1 = 2701 for
    // button 1.
    alert->setClickedButtonHandler([&](UIAlertView& a, long i) { handled = a.tag() * 100 + i; });
    // Touch delivery and the next turn both happen inside the automation call.
    EXPECT_TRUE(Automation::chooseAlertButton("CANCEL"));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"clicked 1", "will dismiss 1", "did dismiss 1"}));
    EXPECT_EQ(handled, 2701);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(UIAlertView::shownAlerts().empty());
    // When the alert's window goes, key status returns to the window shown at the start of the
    // test.
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), window);
    // The alert is dismissed and no longer shown, so even its cancel button can no longer be
    // chosen.
    EXPECT_FALSE(Automation::chooseAlertButton("OK"));
}

TEST_F(WindowTest, AlertTextFieldsComeWithTheirStyle) {
    auto alert = UIAlertView::alertWithTitle("E-mail", "", {}, "Cancel", {"Save"});
    alert->setAlertViewStyle(UIAlertViewStyle::PlainTextInput);
    alert->show();
    // PlainTextInput gives exactly one text field: index 0 returns it and index 1 returns null.
    auto field = alert->textFieldAtIndex(0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(alert->textFieldAtIndex(1), nullptr);
    EXPECT_TRUE(Automation::tap(field));
    EXPECT_TRUE(Automation::typeText("me@example.com"));
    EXPECT_EQ(field->text(), "me@example.com");
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    // The dismissal is not animated, but its effects are checked only after drain() has run the
    // pending work.
    drain();
    EXPECT_FALSE(field->isEditing());  // left the screen with its alert
}

}  // namespace
}  // namespace zvtest

// The keyboard stand-in: it follows the editing field a run-loop turn later and says so
// on the notification centre; `type` reaches the field being edited, even a hidden one.

#include <gtest/gtest.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIApplicationHostScreen.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;

// UIKeyboard is reset before and after each test, and the observers on the four show and hide
// notifications are removed in TearDown, so no keyboard state or observer outlives the test.
class KeyboardTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        UIKeyboard::reset();
        for (const char* name : {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification,
                                 UIKeyboardWillHideNotification, UIKeyboardDidHideNotification}) {
            tokens.push_back(Foundation::NotificationCenter::defaultCenter().addObserverForName(
                name, [this](const std::string& n) { heard.push_back(n); }));
        }
        controller = std::make_shared<UIViewController>();
        window = showWindow(controller);
    }
    void TearDown() override {
        for (auto token : tokens) Foundation::NotificationCenter::defaultCenter().removeObserver(token);
        UIKeyboard::reset();
        UIKitTest::TearDown();
    }
    std::shared_ptr<UITextField> field(CGFloat y, bool hidden = false) {
        auto f = std::make_shared<UITextField>(CGRectMake(0, y, 200, 30));
        f->setHidden(hidden);
        controller->view()->addSubview(f);
        return f;
    }
    // Returns what was heard so far and empties the list.
    std::vector<std::string> takeHeard() { return std::exchange(heard, {}); }

    std::vector<Foundation::NotificationCenter::ObserverToken> tokens;
    std::vector<std::string> heard;
    std::shared_ptr<UIViewController> controller;
    std::shared_ptr<UIWindow> window;
};

TEST_F(KeyboardTest, ComesAndGoesWithTheEditingFieldOnTheNextTurn) {
    auto pin = field(100);
    pin->setKeyboardType(UIKeyboardType::NumberPad);
    auto mail = field(200);
    mail->setKeyboardType(UIKeyboardType::EmailAddress);

    // Becoming first responder does not show the keyboard at once. It appears, and both show
    // notifications are posted, only when drain runs the next turn.
    ASSERT_TRUE(pin->becomeFirstResponder());
    EXPECT_FALSE(UIKeyboard::isVisible());
    EXPECT_TRUE(heard.empty());
    drain();
    EXPECT_TRUE(UIKeyboard::isVisible());
    EXPECT_EQ(UIKeyboard::visibleKeyboardType(), UIKeyboardType::NumberPad);
    EXPECT_EQ(takeHeard(), (std::vector<std::string>{UIKeyboardWillShowNotification, UIKeyboardDidShowNotification}));

    // One field hands over to another: the keyboard stays, with the new field's keys.
    ASSERT_TRUE(mail->becomeFirstResponder());
    // Handing over between fields posts no notifications; only the keyboard type changes.
    drain();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(UIKeyboard::visibleKeyboardType(), UIKeyboardType::EmailAddress);

    // Leaving the window resigns the field: the keyboard goes.
    mail->removeFromSuperview();
    // Removing the editing field resigns it, and the keyboard hides on the next turn with both
    // hide notifications.
    drain();
    EXPECT_FALSE(UIKeyboard::isVisible());
    EXPECT_EQ(takeHeard(), (std::vector<std::string>{UIKeyboardWillHideNotification, UIKeyboardDidHideNotification}));
}

TEST_F(KeyboardTest, TypeReachesAHiddenFirstResponderAndAVisibleEditingField) {
    auto hidden = field(100, /*hidden=*/true);
    auto changes = std::make_shared<int>(0);
    // Counts editing-changed events: one per typed character, so "12" gives 2.
    hidden->addTarget(nullptr, [changes](UIControl&) { ++*changes; }, UIControlEventEditingChanged);
    // The field is hidden, yet as first responder it takes the typed text.
    ASSERT_TRUE(hidden->becomeFirstResponder());
    // An empty error string means the typing went through.
    EXPECT_EQ(UIApplicationHostScreen::typeText("12").error, "");
    EXPECT_EQ(hidden->text(), "12");
    EXPECT_EQ(*changes, 2);

    auto mail = field(200);
    ASSERT_TRUE(mail->becomeFirstResponder());
    EXPECT_EQ(UIApplicationHostScreen::typeText("me@example.com").error, "");
    EXPECT_EQ(mail->text(), "me@example.com");
    // Typing reaches only the current first responder, so the hidden field keeps "12".
    EXPECT_EQ(hidden->text(), "12");

    // Nothing edited and no keys: refused.
    ASSERT_TRUE(mail->resignFirstResponder());
    // With no first responder, typing fails with a non-empty error.
    EXPECT_NE(UIApplicationHostScreen::typeText("abc").error, "");
}

}  // namespace
}  // namespace zvtest

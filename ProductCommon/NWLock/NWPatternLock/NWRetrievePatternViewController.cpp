/*
 * Adds a demonstration button to the shared retrieve-code screen and makes the navigation bar
 * visible each time the screen appears. Resets go through the pattern validate delegate that the
 * lock screen handed over. After a reset, or a tap on the demonstration button, it pushes the
 * pattern-has-reset scene: with the new code after a reset, or with no code for the demonstration.
 */
#include "ProductCommon/NWLock/NWPatternLock/NWRetrievePatternViewController.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternHasResetViewController.h"

namespace {
constexpr const char* kLogNoPatternHasReset = "{} cannot make the scene {} of its storyboard";
}  // namespace

NWRetrievePatternViewController::NWRetrievePatternViewController() = default;

NWRetrievePatternViewController::~NWRetrievePatternViewController() = default;

void NWRetrievePatternViewController::viewDidLoad() {
    NWRetrieveCodeViewController::viewDidLoad();
    // The button's block captures only a weak reference, so the bar item does not keep the screen
    // alive; a tap after the screen is gone does nothing.
    std::weak_ptr<NWRetrievePatternViewController> weakSelf = sharedAs<NWRetrievePatternViewController>();
    auto demo = UIKit::UIBarButtonItem::itemWithTitle(
        sceneText(storyboardMetricString(kMetricDemoButtonTitle, kDefaultDemoButtonTitle)),
        UIKit::UIBarButtonItemStyle::Plain, sharedAs<UIKit::UIResponder>(), [weakSelf](UIKit::UIBarButtonItem&) {
            if (auto me = weakSelf.lock()) me->demoButtonDidClick();
        });
    // The identifier is set only when the bar item has a view to carry it.
    if (auto button = demo->view()) button->setAccessibilityIdentifier(kDemoButtonIdentifier);
    navigationItem()->setRightBarButtonItem(demo);
}

void NWRetrievePatternViewController::viewWillAppear(bool animated) {
    NWRetrieveCodeViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void NWRetrievePatternViewController::demoButtonDidClick() { pushPatternHasReset(std::nullopt); }

NWAuthCodeRecovery::ResetResult NWRetrievePatternViewController::performReset(
    const std::optional<std::string>& enteredCode) {
    // The delegate is passed on as the weak reference it is held as; the recovery object decides
    // what an expired one means.
    return authCodeRecovery()->resetPatternCodeWithAuthCode(enteredCode, patternValidateDelegate_);
}

void NWRetrievePatternViewController::didResetWithCode(const std::string& newCode) { pushPatternHasReset(newCode); }

void NWRetrievePatternViewController::pushPatternHasReset(const std::optional<std::string>& code) {
    auto board = storyboard();
    // The cast gives null when the scene is missing or is of another class, and that case joins
    // the check below.
    auto next = board ? std::dynamic_pointer_cast<NWPatternHasResetViewController>(
                            board->instantiateViewControllerWithIdentifier(kPatternHasResetScene))
                      : nullptr;
    auto nav = navigationController();
    if (!next || !nav) {
        // The screen stays where it is, and the reset result is not shown.
        ZLOG_ERROR(kLogNoPatternHasReset, className(), kPatternHasResetScene);
        return;
    }
    // nullopt tells the next screen to demonstrate rather than show a new pattern.
    next->setResetPatternCode(code);
    nav->pushViewController(next, true);
}

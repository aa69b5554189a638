/*
 * Makes the kit's set-pattern screen as the root of its storyboard's initial navigation
 * controller, configures it from a Presentation, and presents the whole navigation controller on
 * the caller.
 */
#include "Zenvarin/QVSetPatternPrompt.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UIDevice.h"
#include "Platform/UIKit/UINavigationController.h"

namespace QVSetPatternPrompt {

std::shared_ptr<NWSetPatternViewController> present(UIKit::UIViewController& presenter,
                                                    const Presentation& presentation) {
    auto board = NWSetPatternViewController::storyboard();
    // A missing storyboard, an initial controller that is not a navigation controller, an empty
    // stack, or a first screen of another type all end in the logged null return.
    auto navigation = std::dynamic_pointer_cast<UIKit::UINavigationController>(
        board ? board->instantiateInitialViewController() : nullptr);
    auto screen = navigation && !navigation->viewControllers().empty()
                      ? std::dynamic_pointer_cast<NWSetPatternViewController>(navigation->viewControllers().front())
                      : nullptr;
    if (!screen) {
        ZLOG_ERROR("Cannot make the set-pattern screen from the storyboard \"{}\"",
                   NWSetPatternViewController::kStoryboardName);
        return nullptr;
    }
    screen->setPatternAction(presentation.action);
    screen->setDelegate(presentation.delegate);
    // The validate delegate is handed over only for validate and change; for set it stays unset.
    if (presentation.action == NWSetPatternViewController::kActionValidate ||
        presentation.action == NWSetPatternViewController::kActionChange) {
        screen->setPatternValidateDelegate(presentation.validateDelegate);
    }
    screen->setRequestCode(presentation.requestCode);
    // Only on an iPad is the presentation style changed; elsewhere the navigation controller keeps
    // its default.
    if (auto device = UIKit::UIDevice::currentDevice();
        device && device->userInterfaceIdiom() == UIKit::UIUserInterfaceIdiom::Pad) {
        navigation->setModalPresentationStyle(UIKit::UIModalPresentationStyle::FormSheet);
    }
    presenter.presentViewController(navigation, true);
    // The return is the configured root screen, not the navigation controller that was presented.
    return screen;
}

}  // namespace QVSetPatternPrompt

/*
 * Sends a screen-view report on each appearance, and builds, configures and presents the passcode
 * screen inside a navigation controller of its own.
 */
#include "Zenvarin/QVPasscodeViewController.h"

#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UIDevice.h"
#include "Zenvarin/KQNavigationController.h"
#include "Zenvarin/QVConfigHost.h"

void QVPasscodeViewController::viewDidAppear(bool animated) {
    KQPasscodeViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

std::shared_ptr<QVPasscodeViewController> QVPasscodeViewController::present(UIKit::UIViewController& presenter,
                                                                            const Presentation& presentation) {
    auto screen = create<QVPasscodeViewController>(presentation.action);
    screen->setDelegate(presentation.delegate);
    // Only actions other than Set get the validate delegate, matching the header's enter and
    // change actions.
    if (presentation.action != KQPasscodeAction::Set) screen->setPasscodeValidateDelegate(presentation.validateDelegate);
    screen->setRequestCode(presentation.requestCode);
    screen->setMessage(presentation.message);
    screen->setVibrationFeedback(QVConfigHost::vibrationFeedback());
    auto navigation = std::make_shared<KQNavigationController>();
    navigation->setViewControllers({screen}, false);
    // Without a current device the default presentation style is kept, as on a phone.
    if (auto device = UIKit::UIDevice::currentDevice();
        device && device->userInterfaceIdiom() == UIKit::UIUserInterfaceIdiom::Pad) {
        navigation->setModalPresentationStyle(UIKit::UIModalPresentationStyle::FormSheet);
    }
    presenter.presentViewController(navigation, true);
    return screen;
}

#pragma once
// The app's passcode-entry screen: KQPasscodeViewController with the screen-view report
// every content screen makes. Callers always create this one, through present().

#include <functional>
#include <memory>
#include <string>

#include "Zenvarin/KQPasscodeViewController.h"

class QVPasscodeViewController : public KQPasscodeViewController {
public:
    static constexpr const char* kClassName = "QVPasscodeViewController";

    void viewDidAppear(bool animated) override;

    struct Presentation {
        KQPasscodeAction action = KQPasscodeAction::Set;
        std::weak_ptr<KQPasscodeViewControllerDelegate> delegate;
        // For the enter and change actions.
        std::weak_ptr<KQPasscodeValidateDelegate> validateDelegate;
        int requestCode = QVRequestCodeNone;
        // Text of the message line (already localized); empty for none.
        std::string message;
    };
    // How every caller shows the screen: a new screen configured from `presentation`
    // and the stored vibration setting, as the root of a new KQNavigationController
    // (form sheet on an iPad), presented animated from `presenter`. Returns the screen.
    static std::shared_ptr<QVPasscodeViewController> present(UIKit::UIViewController& presenter,
                                                             const Presentation& presentation);
};

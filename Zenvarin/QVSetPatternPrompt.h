#pragma once
// How the app's screens ask for a pattern: the first screen of a new navigation
// controller from the kit's "NWSetPattern" storyboard, configured and presented
// modally, animated (a form sheet on an iPad). The presenter is the delegate and
// dismisses it in the callbacks.

#include <cstdint>
#include <memory>

#include "Platform/UIKit/UIViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWSetPatternViewController.h"

namespace QVSetPatternPrompt {

struct Presentation {
    std::int32_t action = NWSetPatternViewController::kActionSet;
    std::weak_ptr<NWSetPatternViewControllerDelegate> delegate;
    // For the validate and change actions only.
    std::weak_ptr<NWSetPatternValidateDelegate> validateDelegate;
    std::int32_t requestCode = 0;
};

// The presented screen, or null (logged) when the storyboard cannot make one.
std::shared_ptr<NWSetPatternViewController> present(UIKit::UIViewController& presenter,
                                                    const Presentation& presentation);

}  // namespace QVSetPatternPrompt

/*
 * Screen geometry is read from the current device facts on each call; the one shared instance
 * keeps no state, so changed facts show at once.
 */
#include "Platform/UIKit/UIScreen.h"

#include "Platform/Foundation/Device.h"
#include "Platform/UIKit/UIApplication.h"

namespace UIKit {

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static const auto screen = std::make_shared<UIScreen>();
    return screen;
}

CGRect UIScreen::bounds() const {
    const auto& facts = Foundation::Device::current();
    return CGRectMake(0, 0, facts.screenWidth, facts.screenHeight);
}

CGRect UIScreen::applicationFrame() const {
    CGRect b = bounds();
    const CGFloat bar = UIApplication::kStatusBarHeight;
    return CGRectMake(0, bar, b.size.width, b.size.height - bar);
}

double UIScreen::scale() const {
    const double s = Foundation::Device::current().screenScale;
    // A zero or negative scale from the device falls back to 1.
    return s > 0 ? s : 1.0;
}

}  // namespace UIKit

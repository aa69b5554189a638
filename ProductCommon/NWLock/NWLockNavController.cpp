/*
 * Styles the navigation bar once the base viewDidLoad has built it. The foundation version decides
 * whether the theme colour goes to the bar tint or to the tint.
 */
#include "ProductCommon/NWLock/NWLockNavController.h"

#include "Platform/Foundation/Device.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "ProductCommon/NWUtil.h"

void NWLockNavController::viewDidLoad() {
    UIKit::UINavigationController::viewDidLoad();
    auto bar = navigationBar();
    const UIKit::UIColor theme(NWUtil::themeColor());
    // Versions above the iOS 6 mark use barTintColor, with white for the bar's items.
    if (Foundation::Device::current().foundationVersion > Foundation::Device::kFoundationVersionIOS6) {
        bar->setBarTintColor(theme);
        bar->setTintColor(UIKit::UIColor::whiteColor());
    } else {
        bar->setTintColor(theme);
    }
    bar->setBarStyle(UIKit::UIBarStyle::Black);
}

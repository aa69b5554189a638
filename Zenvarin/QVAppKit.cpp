#include "Zenvarin/QVAppKit.h"

#include <memory>

#include "Platform/UIKit/UIApplicationMain.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "ProductCommon/NWLock/NWLockKit.h"
#include "Zenvarin/QVAddAppViewController.h"
#include "Zenvarin/QVAppDelegate.h"
#include "Zenvarin/QVDelayLockViewController.h"
#include "Zenvarin/QVDislockInSafeWifiViewController.h"
#include "Zenvarin/QVLeftSideBarViewController.h"
#include "Zenvarin/QVLockScreenViewController.h"
#include "Zenvarin/QVLockTypeViewController.h"
#include "Zenvarin/QVMainPadViewController.h"
#include "Zenvarin/QVMainPhoneViewController.h"
#include "Zenvarin/QVNavigationController.h"
#include "Zenvarin/QVProtectViewController.h"
#include "Zenvarin/QVProtectedAppCell.h"
#include "Zenvarin/QVRetrievePasscodeViewController.h"
#include "Zenvarin/QVSettingsViewController.h"

void QVAppKit::registerClasses() {
    NWLockKit::registerClasses();
    UIKit::registerApplicationDelegateClass(QVAppDelegate::kClassName, [] { return std::make_shared<QVAppDelegate>(); });
    UIKit::UIStoryboard::registerClass(QVMainPhoneViewController::kClassName, [] {
        auto controller = std::make_shared<QVMainPhoneViewController>();
        controller->initWithCoder();
        return controller;
    });
    UIKit::UIStoryboard::registerClass(QVMainPadViewController::kClassName, [] {
        auto controller = std::make_shared<QVMainPadViewController>();
        controller->initWithCoder();
        return controller;
    });
    UIKit::UIStoryboard::registerClass(QVLeftSideBarViewController::kClassName,
                                       [] { return std::make_shared<QVLeftSideBarViewController>(); });
    UIKit::UIStoryboard::registerClass(QVNavigationController::kClassName,
                                       [] { return std::make_shared<QVNavigationController>(); });
    // The app picker.
    UIKit::UIStoryboard::registerClass(QVAddAppViewController::kClassName,
                                       [] { return std::make_shared<QVAddAppViewController>(); });
    // The settings screen and the lock-type screen.
    UIKit::UIStoryboard::registerClass(QVSettingsViewController::kClassName, [] {
        auto controller = std::make_shared<QVSettingsViewController>();
        controller->initWithCoder();
        return controller;
    });
    UIKit::UIStoryboard::registerClass(QVLockTypeViewController::kClassName,
                                       [] { return std::make_shared<QVLockTypeViewController>(); });
    // Settings sub-screens.
    UIKit::UIStoryboard::registerClass(QVDelayLockViewController::kClassName,
                                       [] { return std::make_shared<QVDelayLockViewController>(); });
    UIKit::UIStoryboard::registerClass(QVDislockInSafeWifiViewController::kClassName, [] {
        auto controller = std::make_shared<QVDislockInSafeWifiViewController>();
        controller->initWithCoder();
        return controller;
    });
    UIKit::UIStoryboard::registerClass(QVLockScreenViewController::kClassName,
                                       [] { return std::make_shared<QVLockScreenViewController>(); });
    UIKit::UIStoryboard::registerClass(QVRetrievePasscodeViewController::kClassName,
                                       [] { return std::make_shared<QVRetrievePasscodeViewController>(); });
    // The protected-apps grid and its cell.
    UIKit::UIStoryboard::registerClass(QVProtectViewController::kClassName, [] {
        auto controller = std::make_shared<QVProtectViewController>();
        controller->initWithCoder();
        return controller;
    });
    UIKit::UICollectionViewCell::registerCellClass(QVProtectedAppCell::kClassName, [](const std::string& reuseIdentifier) {
        return std::make_shared<QVProtectedAppCell>(UIKit::CGRectZero, reuseIdentifier);
    });
}

/*
 * Fills the name-to-factory tables that the UIKit layer uses to create the app's objects. There is
 * one application-delegate factory, storyboard factories for the view controllers, and one
 * collection-view cell factory, each keyed by its class's kClassName. Each factory makes a new
 * object per call. Six controllers get initWithCoder run on the new object before it is returned:
 * the two main screens, settings, QVDislockInSafeWifiViewController, the protected-apps grid and
 * More. The other factories return the object straight after construction.
 */
#include "Zenvarin/QVAppKit.h"

#include <memory>

#include "Platform/UIKit/UIApplicationMain.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "ProductCommon/NWLock/NWLockKit.h"
#include "Zenvarin/QVAboutViewController.h"
#include "Zenvarin/QVAddAppViewController.h"
#include "Zenvarin/QVAppDelegate.h"
#include "Zenvarin/QVDelayLockViewController.h"
#include "Zenvarin/QVDevConfigFilesViewConroller.h"
#include "Zenvarin/QVDevLangsViewController.h"
#include "Zenvarin/QVDeveloperViewController.h"
#include "Zenvarin/QVDislockInSafeWifiViewController.h"
#include "Zenvarin/QVLeftSideBarViewController.h"
#include "Zenvarin/QVLockScreenViewController.h"
#include "Zenvarin/QVLockTypeViewController.h"
#include "Zenvarin/QVMainPadViewController.h"
#include "Zenvarin/QVMainPhoneViewController.h"
#include "Zenvarin/QVMoreViewController.h"
#include "Zenvarin/QVNavigationController.h"
#include "Zenvarin/QVProtectViewController.h"
#include "Zenvarin/QVProtectedAppCell.h"
#include "Zenvarin/QVRetrievePasscodeViewController.h"
#include "Zenvarin/QVSettingsViewController.h"
#include "Zenvarin/QVWebViewController.h"

void QVAppKit::registerClasses() {
    // The lock kit registers its own classes before any of this file's names.
    NWLockKit::registerClasses();
    // Each call makes a new delegate; nothing is shared between calls.
    UIKit::registerApplicationDelegateClass(QVAppDelegate::kClassName, [] { return std::make_shared<QVAppDelegate>(); });
    UIKit::UIStoryboard::registerClass(QVMainPhoneViewController::kClassName, [] {
        auto controller = std::make_shared<QVMainPhoneViewController>();
        // initWithCoder runs after make_shared, so the controller is already owned by a shared
        // pointer when this step runs.
        controller->initWithCoder();
        return controller;
    });
    UIKit::UIStoryboard::registerClass(QVMainPadViewController::kClassName, [] {
        auto controller = std::make_shared<QVMainPadViewController>();
        controller->initWithCoder();
        return controller;
    });
    // A plain factory: this controller gets no initWithCoder step.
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
    // Registered plain, while the settings screen above gets initWithCoder; the two factories
    // differ only in that step.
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
    // The developer screens.
    UIKit::UIStoryboard::registerClass(QVDeveloperViewController::kClassName,
                                       [] { return std::make_shared<QVDeveloperViewController>(); });
    UIKit::UIStoryboard::registerClass(QVDevConfigFilesViewConroller::kClassName,
                                       [] { return std::make_shared<QVDevConfigFilesViewConroller>(); });
    UIKit::UIStoryboard::registerClass(QVDevLangsViewController::kClassName,
                                       [] { return std::make_shared<QVDevLangsViewController>(); });
    // Cells are made by reuse identifier, not from a storyboard: the factory takes the identifier
    // it is given and starts the cell with a zero frame.
    UIKit::UICollectionViewCell::registerCellClass(QVProtectedAppCell::kClassName, [](const std::string& reuseIdentifier) {
        return std::make_shared<QVProtectedAppCell>(UIKit::CGRectZero, reuseIdentifier);
    });
    // The More, About and web-page screens.
    UIKit::UIStoryboard::registerClass(QVMoreViewController::kClassName, [] {
        auto controller = std::make_shared<QVMoreViewController>();
        controller->initWithCoder();
        return controller;
    });
    // The About and web-page screens take no initWithCoder step, unlike More above.
    UIKit::UIStoryboard::registerClass(QVAboutViewController::kClassName,
                                       [] { return std::make_shared<QVAboutViewController>(); });
    UIKit::UIStoryboard::registerClass(QVWebViewController::kClassName,
                                       [] { return std::make_shared<QVWebViewController>(); });
}

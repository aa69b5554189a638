/*
 * Registers a factory under each lock-screen class name, but only when that name is not yet taken.
 * Repeated calls therefore keep the first factory. The passcode and pattern controllers get
 * initWithCoder before they are returned, while the navigation controller is returned as built.
 * The recovery classes are registered last, through NWRecoveryKit.
 */
#include "ProductCommon/NWLock/NWLockKit.h"

#include <memory>

#include "Platform/UIKit/UIStoryboard.h"
#include "ProductCommon/NWLock/NWLockNavController.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWPasscodeLockViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLockViewController.h"
#include "ProductCommon/NWLock/NWRecoveryKit.h"

void NWLockKit::registerClasses() {
    if (!UIKit::UIStoryboard::isClassRegistered(kNavControllerClass)) {
        UIKit::UIStoryboard::registerClass(kNavControllerClass, [] { return std::make_shared<NWLockNavController>(); });
    }
    if (!UIKit::UIStoryboard::isClassRegistered(kPasscodeLockClass)) {
        UIKit::UIStoryboard::registerClass(kPasscodeLockClass, [] {
            auto controller = std::make_shared<NWPasscodeLockViewController>();
            controller->initWithCoder();
            return controller;
        });
    }
    if (!UIKit::UIStoryboard::isClassRegistered(NWPatternLockViewController::kClassName)) {
        UIKit::UIStoryboard::registerClass(NWPatternLockViewController::kClassName, [] {
            auto controller = std::make_shared<NWPatternLockViewController>();
            controller->initWithCoder();
            return controller;
        });
    }
    NWRecoveryKit::registerClasses();
}

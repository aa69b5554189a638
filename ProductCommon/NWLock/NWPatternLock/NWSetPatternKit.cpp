/*
 * Registers a factory for the set-pattern screen under its class name, returning early when the
 * name is already known so repeated calls change nothing.
 */
#include "ProductCommon/NWLock/NWPatternLock/NWSetPatternKit.h"

#include <memory>

#include "Platform/UIKit/UIStoryboard.h"
#include "ProductCommon/NWLock/NWPatternLock/NWSetPatternViewController.h"

void NWSetPatternKit::registerClasses() {
    if (UIKit::UIStoryboard::isClassRegistered(NWSetPatternViewController::kClassName)) return;
    UIKit::UIStoryboard::registerClass(NWSetPatternViewController::kClassName,
                                       [] { return std::make_shared<NWSetPatternViewController>(); });
}

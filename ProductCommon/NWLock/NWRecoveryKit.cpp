/*
 * Registers the three forgotten-code controller classes with UIKit::UIStoryboard under their class
 * names, and the cell class for static rows, so that storyboard scenes naming them can be made. A
 * controller class that is already registered keeps its factory.
 */
#include "ProductCommon/NWLock/NWRecoveryKit.h"

#include <memory>

#include "Platform/UIKit/UIStoryboard.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWRetrievePasscodeViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternHasResetViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWRetrievePatternViewController.h"
#include "ProductCommon/QVTableViewCell.h"

namespace {
template <class Controller>
void registerOnce(const char* className) {
    // An existing registration wins, so calling this again never replaces a factory installed
    // elsewhere.
    if (UIKit::UIStoryboard::isClassRegistered(className)) return;
    UIKit::UIStoryboard::registerClass(className, [] { return std::make_shared<Controller>(); });
}
}  // namespace

void NWRecoveryKit::registerClasses() {
    QVTableViewCell::registerForStaticTables();
    registerOnce<NWRetrievePasscodeViewController>(NWRetrievePasscodeViewController::kClassName);
    registerOnce<NWRetrievePatternViewController>(NWRetrievePatternViewController::kClassName);
    registerOnce<NWPatternHasResetViewController>(NWPatternHasResetViewController::kClassName);
}

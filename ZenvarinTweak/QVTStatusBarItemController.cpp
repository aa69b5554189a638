/*
 * Keeps one lazily created controller, guarded by a mutex, that owns the lock-status item of the
 * status-bar item service. Showing and hiding both first call ensureItem. It looks up the item
 * class by name and asks the class object for an item with our identifier and alignment. Until
 * that succeeds, every call retries the lookup and otherwise does nothing.
 */
#include "ZenvarinTweak/QVTStatusBarItemController.h"

#include <any>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Runtime.h"
#include "Platform/Substrate/StatusBarItemService.h"

namespace {

using Service = Substrate::StatusBarItemService;

// Constant-initialised: the library's load-time constructor may reach them before the
// library's own initialisers have run.
constinit std::mutex gInstanceMutex;  // the lock on the class
constinit std::shared_ptr<QVTStatusBarItemController> gInstance;
// A function-local static, so it exists even when reached before other initialisers; empty selects
// the service's own class name.
std::string& itemClassNameOverride() {  // tests only
    static std::string className;
    return className;
}

std::string itemClassName() {
    return itemClassNameOverride().empty() ? std::string(Service::kItemClassName) : itemClassNameOverride();
}

}  // namespace

std::shared_ptr<QVTStatusBarItemController> QVTStatusBarItemController::sharedInstance() {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    // Creation happens once even with concurrent first calls; after resetForTesting the next call
    // makes a fresh instance without an item.
    if (!gInstance) gInstance = std::make_shared<QVTStatusBarItemController>();
    return gInstance;
}

void QVTStatusBarItemController::resetForTesting() {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    gInstance.reset();
}

void QVTStatusBarItemController::setItemClassNameForTesting(const std::string& className) {
    itemClassNameOverride() = className;
}

bool QVTStatusBarItemController::ensureItem() {
    if (statusBarItem_) return true;
    const std::string className = itemClassName();
    Foundation::Class* cls = Foundation::Class::named(className);
    if (!cls) {
        ZLOG_DEBUG("No status-bar item service ({}): no lock-status icon", className);
        return false;
    }
    std::any created = cls->classObject()->performSelector(
        Service::kSelectorItemWithIdentifierAlignment, {std::string(kItemIdentifier), kItemAlignment});
    // Only a non-null object pointer counts as an item; anything else leaves statusBarItem_ unset,
    // so the next call tries again.
    auto* item = std::any_cast<std::shared_ptr<Foundation::Object>>(&created);
    if (!item || !*item) {
        ZLOG_WARN("The status-bar item service gave no item for {}", kItemIdentifier);
        return false;
    }
    statusBarItem_ = *item;
    return true;
}

void QVTStatusBarItemController::showStatusBarItemWithOn(bool on) {
    if (!ensureItem()) return;
    // The image is set before the item is made visible, so it appears already showing the current
    // state.
    statusBarItem_->performSelector(Service::kSelectorSetImageName, {std::string(on ? kImageOn : kImageOff)});
    statusBarItem_->performSelector(Service::kSelectorSetVisible, {true});
}

void QVTStatusBarItemController::hideStatusBarItem() {
    if (!ensureItem()) return;
    statusBarItem_->performSelector(Service::kSelectorSetVisible, {false});
}

#pragma once
// The lock-status icon in the status bar: one item of the status-bar item service,
// "com.halvendor.Zenvarin.lockstatus", whose image is "ZenvarinOn" while apps are
// locked and "ZenvarinOff" while locking is suspended (safe Wi-Fi, delay period).
//
// The service belongs to the jailbreak environment, not to us: its item class is
// found by name in the runtime registry when the item is first needed. Without the
// service there is no item, showing and hiding do nothing, and the next call looks
// for the class again. The item, once created, is kept for the process's life.
//
// Main thread only (QVTController::refreshLockStatusBarItem is the only caller).

#include <memory>
#include <mutex>
#include <string>

namespace Foundation {
class Object;
}

class QVTStatusBarItemController {
public:
    static constexpr const char* kItemIdentifier = "com.halvendor.Zenvarin.lockstatus";
    static constexpr const char* kImageOn = "ZenvarinOn";
    static constexpr const char* kImageOff = "ZenvarinOff";
    // The service's alignment code for our item.
    static constexpr int kItemAlignment = 2;

    // Created on first use.
    static std::shared_ptr<QVTStatusBarItemController> sharedInstance();

    // Sets the image ("ZenvarinOn" for true, "ZenvarinOff" for false), then shows the item.
    void showStatusBarItemWithOn(bool on);
    void hideStatusBarItem();

    // The service's item, once created; nullptr before (or without the service).
    std::shared_ptr<Foundation::Object> statusBarItem() const { return statusBarItem_; }

    // Tests: forget the shared instance (and with it its item), and look the item class
    // up under another name (empty: the service's own name).
    static void resetForTesting();
    static void setItemClassNameForTesting(const std::string& className);

    QVTStatusBarItemController() = default;
    QVTStatusBarItemController(const QVTStatusBarItemController&) = delete;
    QVTStatusBarItemController& operator=(const QVTStatusBarItemController&) = delete;

private:
    // Creates the item when there is none yet; whether there is one now.
    bool ensureItem();

    std::shared_ptr<Foundation::Object> statusBarItem_;
};

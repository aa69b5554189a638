#include "ProductCommon/NWLock/NWLockViewController.h"

#include "Platform/UIKit/UINavigationItem.h"

NWLockViewController::NWLockViewController() : touchIdController_(QVTouchIdController::initWithDelegate({})) {}

NWLockViewController::~NWLockViewController() = default;

void NWLockViewController::initWithCoder() {
    touchIdController_->setDelegate(std::weak_ptr<QVTouchIdControllerDelegate>(sharedAs<NWLockViewController>()));
}

void NWLockViewController::turnOnTouchIdIfEnabled() {
    if (touchIdEnabled_) touchIdController_->startMonitoringEvents();
}

void NWLockViewController::turnOffTouchIdIfEnabled() {
    if (touchIdEnabled_) touchIdController_->stopMonitoringEvents();
}

std::string NWLockViewController::reportedScreenName() const {
    return analyticsScreenName_.empty() ? className() : analyticsScreenName_;
}

void NWLockViewController::setCustomTitle(std::string title) {
    customTitle_ = std::move(title);
    navigationItem()->setTitle(customTitle_);
}

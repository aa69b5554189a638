#include "Zenvarin/KQPasscodeViewController.h"

KQPasscodeViewController::~KQPasscodeViewController() {
    if (keyboardObserver_) Foundation::NotificationCenter::defaultCenter().removeObserver(keyboardObserver_);
}

void KQPasscodeViewController::initForAction(KQPasscodeAction action) { action_ = action; }
void KQPasscodeViewController::loadView() { UIViewController::loadView(); }
void KQPasscodeViewController::viewDidLoad() {}
void KQPasscodeViewController::viewWillAppear(bool animated) { UIViewController::viewWillAppear(animated); }
unsigned KQPasscodeViewController::supportedInterfaceOrientations() const { return (1u << 1) | (1u << 2); }
void KQPasscodeViewController::passcodeChanged() {}
void KQPasscodeViewController::cancel() {}
void KQPasscodeViewController::showKeyboard() {}
void KQPasscodeViewController::showScreenForPhaseAnimated(int phase, bool) { phase_ = phase; }
std::string KQPasscodeViewController::keptDigits(const std::string& entry) { return entry; }
void KQPasscodeViewController::addPromptViewSection() {}
void KQPasscodeViewController::addDigitalPanel() {}
void KQPasscodeViewController::addMessageLabel() {}
void KQPasscodeViewController::addFailedViewSection() {}
void KQPasscodeViewController::handleCompleteField(const std::string&) {}
void KQPasscodeViewController::handleFailedAttempt() {}
void KQPasscodeViewController::showFailedAttempts() {}
void KQPasscodeViewController::resetFailedAttempts() {}

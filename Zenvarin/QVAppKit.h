#pragma once
// Registers the app's classes by the names its storyboards and the system use: the
// application delegate "QVAppDelegate" (UIApplicationMain) and the shell's screens
// ("QVMainPhoneViewController", "QVMainPadViewController",
// "QVLeftSideBarViewController", "QVNavigationController"). A main screen made by a
// storyboard gets its initWithCoder step. Idempotent.

class QVAppKit {
public:
    static void registerClasses();
};

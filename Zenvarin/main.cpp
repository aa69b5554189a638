// The settings app's executable.

#include <optional>

#include "Platform/UIKit/UIApplicationMain.h"
#include "Zenvarin/QVAppDelegate.h"
#include "Zenvarin/QVAppKit.h"

int main(int argc, char* argv[]) {
    // Runs before UIApplicationMain, which receives the delegate only as a class name to look up.
    QVAppKit::registerClasses();
    return UIKit::UIApplicationMain(argc, argv, std::nullopt, QVAppDelegate::kClassName);
}

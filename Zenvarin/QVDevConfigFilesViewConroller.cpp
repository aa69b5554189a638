/*
 * Shows a developer screen whose only content is a non-editable text view, filled once at load
 * with the app's file locations. debugInfo gathers them from Foundation::Paths, QVConfigHost and
 * QVAppHost into six formatted lines. printDebugInfo writes that text into the view.
 */
#include "Zenvarin/QVDevConfigFilesViewConroller.h"

#include <spdlog/fmt/fmt.h>

#include "Platform/Foundation/Paths.h"
#include "Platform/Services/Analytics.h"
#include "Zenvarin/QVAppHost.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"

namespace {
constexpr const char* kLibraryFolder = "/Library";
constexpr const char* kHomeLine = "NSHomeDirectory: {}\n";
constexpr const char* kDocumentsLine = "NSDocumentDirectory: {}\n";
constexpr const char* kLibraryLine = "NSLibraryDirectory: {}\n";
constexpr const char* kPreferencesLine = "PreferencesFilePath: {}\n";
constexpr const char* kLockScreenImageLine = "LockScreenImageFilePath: {}\n";
constexpr const char* kLockedAppsLine = "LockedAppsConfigFilePath: {}";
}  // namespace

void QVDevConfigFilesViewConroller::awakeFromNib() {
    UIKit::UIViewController::awakeFromNib();
    if (!title().empty()) setTitle(QVAppText::localized(title()));
}

void QVDevConfigFilesViewConroller::viewDidLoad() {
    UIKit::UIViewController::viewDidLoad();
    auto root = view();
    // Sized to the root view's bounds and stretched by the autoresizing mask, so it keeps covering
    // the screen when the bounds change.
    auto console = std::make_shared<UIKit::UITextView>(root->bounds());
    console->setAutoresizingMask(UIKit::UIViewAutoresizingFlexibleWidth | UIKit::UIViewAutoresizingFlexibleHeight);
    console->setEditable(false);
    console->setAccessibilityIdentifier(kConsoleTextViewId);
    root->addSubview(console);
    // Kept only as a weak reference; printDebugInfo skips the update once it has expired.
    consoleTextView_ = console;
    printDebugInfo();
}

void QVDevConfigFilesViewConroller::viewDidAppear(bool animated) {
    UIKit::UIViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

std::string QVDevConfigFilesViewConroller::debugInfo() {
    const std::string home = Foundation::Paths::homeDirectory();
    std::string text;
    text += fmt::format(kHomeLine, home);
    text += fmt::format(kDocumentsLine, Foundation::Paths::documentsDirectory());
    // The library folder is built from the home folder rather than looked up: a home of "/h" gives
    // "/h/Library".
    text += fmt::format(kLibraryLine, home + kLibraryFolder);
    text += fmt::format(kPreferencesLine, QVConfigHost::preferencesFilePath());
    text += fmt::format(kLockScreenImageLine, QVConfigHost::lockScreenImageFilePath());
    text += fmt::format(kLockedAppsLine, QVAppHost::lockedAppsConfigFilePath_v2());
    return text;
}

void QVDevConfigFilesViewConroller::printDebugInfo() {
    if (auto console = consoleTextView()) console->setText(debugInfo());
}

/*
 * Builds the text lines that describe the screen: the front app (or "home"), then either the lock
 * window found above the normal level with its title, kind, level and prompt, or "lock: none",
 * then the status-bar lines from StatusBarItemService. findLockWindow tells the two lock kinds
 * apart by the pad identifiers that DeviceControl declares, and formatLevel turns the window level
 * into text.
 */
#include "Platform/SpringBoard/SBScreenReader.h"

#include <cmath>

#include <spdlog/fmt/fmt.h>

#include "Platform/Foundation/PrintableText.h"
#include "Platform/SpringBoard/DeviceControl.h"
#include "Platform/Substrate/StatusBarItemService.h"
#include "Platform/UIKit/Automation.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIWindow.h"

namespace SpringBoard {
namespace {

constexpr const char* kFrontLine = "front: {}";
constexpr const char* kFrontHome = "home";
constexpr const char* kLockLine = "lock: {} {} level {}";
constexpr const char* kLockNone = "lock: none";
constexpr const char* kPromptLine = "prompt: {}";
constexpr const char* kKindPasscode = "passcode";
constexpr const char* kKindPattern = "pattern";

// Picks the navigation controller's top view controller when the root is one, otherwise the root
// itself. The navigation item's title wins over the controller's title. The result is empty when
// there is no root or the navigation stack has no top.
std::string titleOf(const UIKit::UIWindow& window) {
    auto root = window.rootViewController();
    if (!root) return {};
    auto shown = root;
    if (auto navigation = std::dynamic_pointer_cast<UIKit::UINavigationController>(root)) {
        shown = navigation->topViewController();
        if (!shown) return {};
    }
    std::string title = shown->navigationItem()->title();
    return title.empty() ? shown->title() : title;
}

}  // namespace

std::optional<SBScreenReader::LockWindow> SBScreenReader::findLockWindow() {
    auto windows = UIKit::UIApplication::sharedApplication().visibleWindows();
    // Walks the visible windows from last to first, so the first match is the last-listed window.
    // If two lock windows are visible, only that one is reported.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto& window = *it;
        // Null entries are skipped. So are windows at or below UIWindowLevelNormal, which is the
        // level SBScreens gives the home and app windows.
        if (!window || window->windowLevel() <= UIKit::UIWindowLevelNormal) continue;
        LockWindow found;
        const char* promptId = nullptr;
        // The dial pad is checked first, so a window holding both pads counts as a passcode lock.
        if (UIKit::Automation::findViewWithIdentifier(DeviceControl::kPasscodeDialpadId, window)) {
            found.kind = LockKind::Passcode;
            promptId = DeviceControl::kPasscodePromptId;
        } else if (UIKit::Automation::findViewWithIdentifier(DeviceControl::kPatternpadId, window)) {
            found.kind = LockKind::Pattern;
            promptId = DeviceControl::kPatternPromptId;
        } else {
            continue;
        }
        found.window = window;
        found.level = window->windowLevel();
        found.title = titleOf(*window);
        // Without a prompt view the prompt stays an empty string, and screenLines still prints its
        // prompt line.
        if (auto prompt = UIKit::Automation::findViewWithIdentifier(promptId, window)) {
            found.prompt = UIKit::Automation::textOfView(*prompt);
        }
        return found;
    }
    return std::nullopt;
}

std::vector<std::string> SBScreenReader::screenLines(const std::optional<std::string>& frontApp) {
    std::vector<std::string> lines;
    lines.push_back(fmt::format(kFrontLine, frontApp ? Foundation::printableText(*frontApp) : std::string(kFrontHome)));
    if (auto lock = findLockWindow()) {
        lines.push_back(fmt::format(kLockLine, Foundation::quotedText(lock->title),
                                    lock->kind == LockKind::Pattern ? kKindPattern : kKindPasscode,
                                    formatLevel(lock->level)));
        lines.push_back(fmt::format(kPromptLine, Foundation::printableText(lock->prompt)));
    } else {
        lines.push_back(kLockNone);
    }
    // Status lines are moved in after the front and lock lines, so they always end the list.
    for (auto& line : Substrate::StatusBarItemService::statusLines()) lines.push_back(std::move(line));
    return lines;
}

std::string SBScreenReader::formatLevel(double level) {
    // Prints whole levels with no fraction, e.g. 990.0 gives "990". The 1e15 bound keeps the cast
    // inside long long's range. Fractions such as 990.5, NaN and infinities use fmt's default
    // double form.
    if (std::isfinite(level) && level == std::floor(level) && std::fabs(level) < 1e15) {
        return fmt::format("{}", static_cast<long long>(level));
    }
    return fmt::format("{}", level);
}

}  // namespace SpringBoard

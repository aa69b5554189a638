#include "Platform/UIKit/UIApplicationHostScreen.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <typeinfo>

#include <spdlog/fmt/fmt.h>

#include "Platform/Foundation/PrintableText.h"
#include "Platform/MessageUI/MFMailComposeViewController.h"
#include "Platform/Social/SLComposeViewController.h"
#include "Platform/SpringBoard/DeviceControl.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "Platform/UIKit/Automation.h"
#include "Platform/UIKit/UIActionSheet.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UISwitch.h"
#include "Platform/UIKit/UITabBarController.h"
#include "Platform/UIKit/UITabBarItem.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWebView.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {
namespace {

constexpr const char* kAppLine = "app: {}";
constexpr const char* kTabLine = "tab: {}";
constexpr const char* kSelfLockLine = "self-lock: {}";
constexpr const char* kPromptLine = "prompt: {}";
constexpr const char* kAlertLine = "alert: {} {}";
constexpr const char* kRowLine = "row: {}";
constexpr const char* kSheetLine = "sheet: {}";
constexpr const char* kCellLine = "cell: {}";
constexpr const char* kMailLine = "mail: {} {}";
constexpr const char* kMailSent = " sent";
constexpr const char* kPostedLine = "posted: {} {}";
constexpr const char* kSharedLine = "shared: {}";
constexpr const char* kWebLine = "web: {}";
constexpr const char* kRecipientSeparator = ",";
constexpr const char* kChecked = " checked";
constexpr const char* kKindPasscode = "passcode";
constexpr const char* kKindPattern = "pattern";
constexpr const char* kSwitchOn = " on";
constexpr const char* kSwitchOff = " off";

constexpr char kFirstDot = '0';
constexpr char kLastDot = '8';
constexpr char kMiddleDot = '4';
constexpr std::size_t kDotCount = 9;

constexpr const char* kErrorNoText = "nothing on the screen shows \"{}\"";
constexpr const char* kErrorTextCovered = "\"{}\" is covered";
constexpr const char* kErrorTextDisabled = "\"{}\" is disabled";
constexpr const char* kNoteAmbiguous =
    "\"{}\" shows {} times on the screen; tapped the first in reading order that a touch reaches";
// What `type` and `draw` enter is a secret: their reasons never repeat it.
constexpr const char* kErrorNothingToType = "type: no text field is being edited and no dial pad takes the {} characters";
constexpr const char* kErrorNotTyped = "could not type the {} characters on the screen";
constexpr const char* kErrorBadDots = "draw takes the dots 0 to 8 only";
constexpr const char* kErrorTooManyDots = "a pattern has at most {} dots, not {}";
constexpr const char* kErrorNoPatternpad = "no pattern pad on the screen";
constexpr const char* kErrorNoDot = "a dot of the pattern is not on the pattern pad";
constexpr const char* kErrorPatternElsewhere = "the pattern did not reach the pattern pad";
constexpr const char* kErrorNoBack = "no back button on the screen";
constexpr const char* kErrorNoLogo = "no logo to tap on the screen (it is on the About screen)";
constexpr const char* kErrorLogoCovered = "the logo is covered";
constexpr const char* kNoteLogoCovered = "the logo was covered after {} taps; the other {} did not reach it";

UIApplicationHostScreen::Outcome failure(std::string error) {
    UIApplicationHostScreen::Outcome outcome;
    outcome.ok = false;
    outcome.error = std::move(error);
    return outcome;
}

bool isDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The visible windows, frontmost first.
std::vector<std::shared_ptr<UIWindow>> windowsFrontFirst() {
    auto windows = UIApplication::sharedApplication().visibleWindows();
    std::reverse(windows.begin(), windows.end());
    return windows;
}

std::string className(const UIViewController& controller) {
    const char* mangled = typeid(controller).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

struct TopScreen {
    std::shared_ptr<UIViewController> controller;
    std::shared_ptr<UITabBarController> tabs;  // the tab bar controller on the way, if any
};

// The child screen a container shows last (the content beside a side bar), or null.
std::shared_ptr<UIViewController> shownChild(const UIViewController& container) {
    const auto& children = container.childViewControllers();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto view = (*it)->viewIfLoaded();
        if (view && view->window() && Automation::isVisible(*view)) return *it;
    }
    return nullptr;
}

TopScreen topScreen() {
    TopScreen top;
    auto window = UIApplication::sharedApplication().keyWindow();
    if (!window || window->isHidden()) {
        for (const auto& candidate : windowsFrontFirst()) {
            if (candidate->rootViewController()) {
                window = candidate;
                break;
            }
        }
    }
    if (!window) return top;
    auto shown = window->rootViewController();
    for (int depth = 0; shown && depth < 64; ++depth) {
        if (auto presented = shown->presentedViewController(); presented && presented != shown) {
            shown = presented;
        } else if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(shown)) {
            auto next = navigation->topViewController();
            if (!next) break;
            shown = next;
        } else if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(shown)) {
            top.tabs = tabs;
            auto next = tabs->selectedViewController();
            if (!next) break;
            shown = next;
        } else if (auto child = shownChild(*shown)) {
            shown = child;  // a container of its own (the iPad's side bar beside its content)
        } else {
            break;
        }
    }
    top.controller = shown;
    return top;
}

// Reading order: top to bottom, then left to right, by the views' screen centres.
void sortInReadingOrder(std::vector<std::shared_ptr<UIView>>& views) {
    std::stable_sort(views.begin(), views.end(), [](const auto& a, const auto& b) {
        const CGPoint pa = Automation::screenCenterOfView(*a);
        const CGPoint pb = Automation::screenCenterOfView(*b);
        if (pa.y != pb.y) return pa.y < pb.y;
        return pa.x < pb.x;
    });
}

// Drops views inside another of the list (a button and its title label are one thing).
void dropNested(std::vector<std::shared_ptr<UIView>>& views) {
    std::vector<std::shared_ptr<UIView>> kept;
    for (const auto& view : views) {
        const bool inside = std::any_of(views.begin(), views.end(), [&view](const auto& other) {
            return other != view && view->isDescendantOfView(other.get());
        });
        if (!inside) kept.push_back(view);
    }
    views = std::move(kept);
}

std::vector<std::shared_ptr<UITableViewCell>> visibleCells() {
    std::vector<std::shared_ptr<UIView>> views;
    for (const auto& window : UIApplication::sharedApplication().visibleWindows()) {
        for (const auto& view : Automation::visibleViews(window)) {
            if (std::dynamic_pointer_cast<UITableViewCell>(view)) views.push_back(view);
        }
    }
    sortInReadingOrder(views);
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    for (const auto& view : views) cells.push_back(std::static_pointer_cast<UITableViewCell>(view));
    return cells;
}

std::string cellText(const UITableViewCell& cell) {
    if (const auto& label = cell.textLabel(); label && !label->text().empty()) return label->text();
    return Automation::textOfView(cell);
}

std::vector<std::shared_ptr<UICollectionViewCell>> visibleCollectionCells() {
    std::vector<std::shared_ptr<UIView>> views;
    for (const auto& window : UIApplication::sharedApplication().visibleWindows()) {
        for (const auto& view : Automation::visibleViews(window)) {
            if (std::dynamic_pointer_cast<UICollectionViewCell>(view)) views.push_back(view);
        }
    }
    sortInReadingOrder(views);
    std::vector<std::shared_ptr<UICollectionViewCell>> cells;
    for (const auto& view : views) cells.push_back(std::static_pointer_cast<UICollectionViewCell>(view));
    return cells;
}

// The first text shown inside a view, in tree order (a collection cell's name).
std::string firstShownText(const UIView& view) {
    if (!Automation::isVisible(view)) return {};
    if (auto text = Automation::textOfView(view); !text.empty()) return text;
    for (const auto& subview : view.subviews()) {
        if (auto text = firstShownText(*subview); !text.empty()) return text;
    }
    return {};
}

// The switch of the table row that `view` is in (or is), when the row's accessory is one.
std::shared_ptr<UISwitch> rowSwitch(const std::shared_ptr<UIView>& view) {
    for (auto at = view; at; at = at->superview()) {
        if (auto cell = std::dynamic_pointer_cast<UITableViewCell>(at)) {
            return std::dynamic_pointer_cast<UISwitch>(cell->accessoryView());
        }
    }
    return nullptr;
}

// The mail composers on screen, from every visible window's presentation chain.
std::vector<std::shared_ptr<MessageUI::MFMailComposeViewController>> shownMailComposers() {
    std::vector<std::shared_ptr<MessageUI::MFMailComposeViewController>> composers;
    for (const auto& window : UIApplication::sharedApplication().visibleWindows()) {
        for (const auto& controller : UIViewController::presentationChain(window->rootViewController())) {
            if (auto composer = std::dynamic_pointer_cast<MessageUI::MFMailComposeViewController>(controller)) {
                composers.push_back(composer);
            }
        }
    }
    return composers;
}

std::string mailLine(const std::vector<std::string>& recipients, const std::string& subject) {
    std::string to;
    for (const auto& recipient : recipients) {
        if (!to.empty()) to += kRecipientSeparator;
        to += recipient;
    }
    return fmt::format(kMailLine, Foundation::printableText(to), UIApplicationHostScreen::quoted(subject));
}

// The visible web views that show a loaded page, in reading order.
std::vector<std::shared_ptr<UIWebView>> shownWebPages() {
    std::vector<std::shared_ptr<UIView>> views;
    for (const auto& window : UIApplication::sharedApplication().visibleWindows()) {
        for (const auto& view : Automation::visibleViews(window)) {
            auto web = std::dynamic_pointer_cast<UIWebView>(view);
            if (web && !web->isLoading() && (!web->pageTitle().empty() || !web->pageText().empty())) {
                views.push_back(view);
            }
        }
    }
    sortInReadingOrder(views);
    std::vector<std::shared_ptr<UIWebView>> pages;
    for (const auto& view : views) pages.push_back(std::static_pointer_cast<UIWebView>(view));
    return pages;
}

// The views of a table in `window` that show `text` once the table has scrolled, a
// page at a time from its top as a user would, until one does; the table stays
// where it was when none does.
std::vector<std::shared_ptr<UIView>> scrollTablesToText(const std::string& text, const std::shared_ptr<UIWindow>& window) {
    for (const auto& view : Automation::visibleViews(window)) {
        auto table = std::dynamic_pointer_cast<UITableView>(view);
        if (!table) continue;
        const CGPoint former = table->contentOffset();
        const UIEdgeInsets inset = table->contentInset();
        const CGFloat page =
            std::max<CGFloat>(table->rowHeight(), table->bounds().height() - inset.top - inset.bottom);
        const CGFloat top = -inset.top;
        const CGFloat bottom = std::max(top, table->contentSize().height + inset.bottom - table->bounds().height());
        for (CGFloat y = top;; y = std::min(bottom, y + page)) {
            table->setContentOffset(CGPointMake(former.x, y));
            window->layoutIfNeeded();
            std::vector<std::shared_ptr<UIView>> inside;
            for (const auto& shown : Automation::findViewsWithText(text, window)) {
                if (shown->isDescendantOfView(table.get())) inside.push_back(shown);
            }
            if (!inside.empty()) return inside;
            if (y >= bottom) break;
        }
        table->setContentOffset(former);
        window->layoutIfNeeded();
    }
    return {};
}

// True when the view is a disabled control or lies in one: a touch passes it by.
bool isDisabled(const std::shared_ptr<UIView>& view) {
    for (auto at = view; at; at = at->superview()) {
        if (auto control = std::dynamic_pointer_cast<UIControl>(at); control && !control->isEnabled()) return true;
    }
    return false;
}

// True when a touch at the centre of `view` reaches it.
bool reachable(const std::shared_ptr<UIView>& view) {
    auto window = view ? view->window() : nullptr;
    if (!window || !window->isUserInteractionEnabled()) return false;
    window->layoutIfNeeded();
    const CGPoint centre = window->convertPointFromScreen(Automation::screenCenterOfView(*view));
    auto hit = window->hitTest(centre, nullptr);
    return hit && hit->isDescendantOfView(view.get());
}

// A view of a table row that shows but lies under a bar over the table's edge (the
// tab bar over its foot): the table scrolls the row to its middle, as a user would,
// so that the tap reaches the row and not the bar. True when a tap at its centre
// now reaches it.
bool bringWithinReach(const std::shared_ptr<UIView>& view) {
    if (reachable(view)) return true;
    for (auto at = view ? view->superview() : nullptr; at; at = at->superview()) {
        auto table = std::dynamic_pointer_cast<UITableView>(at);
        if (!table) continue;
        const CGRect inTable = view->convertRectToView(view->bounds(), table.get());
        const UIEdgeInsets inset = table->contentInset();
        const CGFloat top = -inset.top;
        const CGFloat bottom = std::max(top, table->contentSize().height + inset.bottom - table->bounds().height());
        const CGFloat middle = inTable.origin.y + inTable.size.height / 2 - table->bounds().height() / 2;
        table->setContentOffset(CGPointMake(table->contentOffset().x, std::clamp(middle, top, bottom)));
        return reachable(view);
    }
    return false;
}

}  // namespace

std::string UIApplicationHostScreen::quoted(const std::string& text) { return Foundation::quotedText(text); }

std::vector<std::string> UIApplicationHostScreen::screenLines() {
    std::vector<std::string> lines;
    const TopScreen top = topScreen();
    if (top.controller) {
        std::string title = top.controller->navigationItem()->title();
        if (title.empty()) title = top.controller->title();
        if (title.empty()) title = className(*top.controller);
        lines.push_back(fmt::format(kAppLine, quoted(title)));
    }
    const auto cells = visibleCells();
    std::string tab;
    if (top.tabs && top.tabs->selectedViewController()) tab = top.tabs->selectedViewController()->tabBarItem()->title();
    if (tab.empty()) {
        for (const auto& cell : cells) {
            if (cell->isSelected()) {
                tab = cellText(*cell);
                break;
            }
        }
    }
    if (!tab.empty()) lines.push_back(fmt::format(kTabLine, quoted(tab)));
    for (const auto& window : windowsFrontFirst()) {
        const char* kind = nullptr;
        std::shared_ptr<UIView> prompt;
        if ((prompt = Automation::findViewWithIdentifier(DeviceControl::kPasscodePromptId, window))) {
            kind = kKindPasscode;
        } else if ((prompt = Automation::findViewWithIdentifier(DeviceControl::kPatternPromptId, window))) {
            kind = kKindPattern;
        }
        if (!kind) continue;
        lines.push_back(fmt::format(kSelfLockLine, kind));
        lines.push_back(fmt::format(kPromptLine, Foundation::printableText(Automation::textOfView(*prompt))));
        break;
    }
    auto alerts = UIAlertView::shownAlerts();
    for (auto it = alerts.rbegin(); it != alerts.rend(); ++it) {
        const auto& alert = *it;
        if (!alert || !alert->isVisible()) continue;
        std::string buttons;
        for (long i = 0; i < alert->numberOfButtons(); ++i) {
            if (i > 0) buttons += ' ';
            buttons += quoted(alert->buttonTitleAtIndex(i));
        }
        std::string line = fmt::format(kAlertLine, quoted(alert->title()), quoted(alert->message()));
        if (!buttons.empty()) line += " " + buttons;
        lines.push_back(line);
        break;
    }
    auto sheets = UIActionSheet::shownActionSheets();
    for (auto it = sheets.rbegin(); it != sheets.rend(); ++it) {
        const auto& sheet = *it;
        if (!sheet || !sheet->isVisible()) continue;
        std::string line = fmt::format(kSheetLine, quoted(sheet->title()));
        for (long i = 0; i < sheet->numberOfButtons(); ++i) line += " " + quoted(sheet->buttonTitleAtIndex(i));
        lines.push_back(line);
        break;
    }
    for (const auto& cell : cells) {
        std::string line = fmt::format(kRowLine, quoted(cellText(*cell)));
        if (auto toggle = std::dynamic_pointer_cast<UISwitch>(cell->accessoryView())) {
            line += toggle->isOn() ? kSwitchOn : kSwitchOff;
        } else if (!cell->accessoryView() && cell->accessoryType() == UITableViewCellAccessoryType::Checkmark) {
            line += kChecked;
        }
        lines.push_back(line);
    }
    for (const auto& cell : visibleCollectionCells()) {
        lines.push_back(fmt::format(kCellLine, quoted(firstShownText(*cell))));
    }
    // What the app shows or has done that leaves no trace elsewhere: the mail being
    // written, the web page shown, then every mail sent, post made and share made.
    for (const auto& composer : shownMailComposers()) {
        lines.push_back(mailLine(composer->toRecipients(), composer->subject()));
    }
    for (const auto& page : shownWebPages()) lines.push_back(fmt::format(kWebLine, quoted(page->pageTitle())));
    for (const auto& mail : MessageUI::MFMailComposeViewController::sentMail()) {
        lines.push_back(mailLine(mail.toRecipients, mail.subject) + kMailSent);
    }
    for (const auto& post : Social::SLComposeViewController::posts()) {
        lines.push_back(fmt::format(kPostedLine, Foundation::printableText(post.serviceType), quoted(post.text)));
    }
    for (const auto& share : UIActivityViewController::shares()) {
        lines.push_back(fmt::format(kSharedLine, quoted(share.text)));
    }
    return lines;
}

UIApplicationHostScreen::Outcome UIApplicationHostScreen::tapText(const std::string& text) {
    auto tapFirst = [&text](std::vector<std::shared_ptr<UIView>> views) {
        dropNested(views);
        sortInReadingOrder(views);
        Outcome outcome;
        if (views.size() > 1) outcome.note = fmt::format(kNoteAmbiguous, text, views.size());
        // Of several, the first that a touch reaches (a switch row's switch counts): a
        // screen's title above a row of the same text takes no touch.
        const auto target = std::find_if(views.begin(), views.end(),
                                         [](const auto& view) { return rowSwitch(view) || reachable(view); });
        if (target != views.end()) std::rotate(views.begin(), target, target + 1);
        // A row that holds a switch: the tap is on the switch (which the screen may set
        // back at once, as a switch that first needs a choice made elsewhere does). What
        // stays covered is not tapped: the tap would reach what covers it.
        if (auto toggle = rowSwitch(views.front())) {
            if (isDisabled(toggle)) return failure(fmt::format(kErrorTextDisabled, text));
            if (!bringWithinReach(toggle) || !Automation::tap(toggle)) return failure(fmt::format(kErrorTextCovered, text));
            return outcome;
        }
        if (isDisabled(views.front())) return failure(fmt::format(kErrorTextDisabled, text));
        if (!bringWithinReach(views.front()) || !Automation::tap(views.front())) {
            return failure(fmt::format(kErrorTextCovered, text));
        }
        return outcome;
    };
    for (const auto& window : windowsFrontFirst()) {
        if (auto views = Automation::findViewsWithText(text, window); !views.empty()) return tapFirst(std::move(views));
    }
    // A table row out of view: the table scrolls to it.
    for (const auto& window : windowsFrontFirst()) {
        if (auto views = scrollTablesToText(text, window); !views.empty()) return tapFirst(std::move(views));
    }
    return failure(fmt::format(kErrorNoText, text));
}

UIApplicationHostScreen::Outcome UIApplicationHostScreen::typeText(const std::string& text) {
    // The field being edited takes the text, in the front-most window that holds one:
    // the first responder even when hidden (a screen that types through the number pad
    // into a field of its own), or a visible field being edited.
    const auto firstResponder = std::dynamic_pointer_cast<UITextField>(UIResponder::currentFirstResponder());
    for (const auto& window : windowsFrontFirst()) {
        bool editing = firstResponder && firstResponder->isEditing() && firstResponder->window() == window;
        for (const auto& view : editing ? std::vector<std::shared_ptr<UIView>>{} : Automation::visibleViews(window)) {
            auto field = std::dynamic_pointer_cast<UITextField>(view);
            if (field && field->isEditing()) {
                editing = true;
                break;
            }
        }
        if (!editing) continue;
        if (!Automation::typeText(text)) return failure(fmt::format(kErrorNotTyped, text.size()));
        return {};
    }
    if (!isDigits(text)) return failure(fmt::format(kErrorNothingToType, text.size()));
    if (!Automation::typeDigits(text, windowsFrontFirst().empty() ? nullptr : windowsFrontFirst().front())) {
        return failure(fmt::format(kErrorNotTyped, text.size()));
    }
    return {};
}

UIApplicationHostScreen::Outcome UIApplicationHostScreen::drawPattern(const std::string& dots,
                                                                      const std::shared_ptr<UIWindow>& given) {
    if (dots.empty() || !std::all_of(dots.begin(), dots.end(), [](char c) { return c >= kFirstDot && c <= kLastDot; })) {
        return failure(kErrorBadDots);
    }
    // Longer cannot be drawn as one pattern: refused before any touch.
    if (dots.size() > kDotCount) return failure(fmt::format(kErrorTooManyDots, kDotCount, dots.size()));
    std::shared_ptr<UIWindow> window = given;
    std::shared_ptr<UIView> pad;
    // A lock screen's pad, else the set-pattern screen's.
    auto padIn = [](const std::shared_ptr<UIWindow>& candidate) {
        auto found = Automation::findViewWithIdentifier(DeviceControl::kPatternpadId, candidate);
        return found ? found : Automation::findViewWithIdentifier(DeviceControl::kSetPatternpadId, candidate);
    };
    if (window) {
        pad = padIn(window);
    } else {
        for (const auto& candidate : windowsFrontFirst()) {
            if ((pad = padIn(candidate))) {
                window = candidate;
                break;
            }
        }
    }
    if (!pad) return failure(kErrorNoPatternpad);
    // Each dot's centre, looked up once.
    std::map<char, std::optional<CGPoint>> found;
    auto dotCenter = [&window, &found](char number) -> std::optional<CGPoint> {
        if (auto it = found.find(number); it != found.end()) return it->second;
        auto dot = Automation::findViewWithIdentifier(DeviceControl::kPatternDotIdPrefix + std::string(1, number), window);
        std::optional<CGPoint> centre;
        if (dot) centre = Automation::screenCenterOfView(*dot);
        return found[number] = centre;
    };
    std::vector<CGPoint> centres;
    for (char c : dots) {
        auto centre = dotCenter(c);
        if (!centre) return failure(kErrorNoDot);
        centres.push_back(*centre);
    }
    // The touch comes down short of the first dot, towards the pad's middle, so that
    // the drag has begun when it reaches the dot.
    const CGPoint middle = dotCenter(kMiddleDot).value_or(Automation::screenCenterOfView(*pad));
    if (!Automation::dragOnView(Automation::leadInDragPoints(centres, middle), *pad)) {
        return failure(kErrorPatternElsewhere);
    }
    return {};
}

UIApplicationHostScreen::Outcome UIApplicationHostScreen::back() {
    for (const auto& window : windowsFrontFirst()) {
        auto button = Automation::findViewWithIdentifier(UINavigationBar::kBackButtonIdentifier, window);
        if (!button) continue;
        if (!Automation::tap(button)) return failure(kErrorNoBack);
        return {};
    }
    return failure(kErrorNoBack);
}

UIApplicationHostScreen::Outcome UIApplicationHostScreen::tapLogo(int count) {
    for (const auto& window : windowsFrontFirst()) {
        auto logo = Automation::findViewWithIdentifier(DeviceControl::kAboutLogoId, window);
        if (!logo) continue;
        // One quick tap after another: each comes within the multi-tap interval. Once
        // something covers the logo (the door's alert), the taps left land on that.
        for (int i = 0; i < count; ++i) {
            if (Automation::tap(logo)) continue;
            if (i == 0) return failure(kErrorLogoCovered);
            Outcome outcome;
            outcome.note = fmt::format(kNoteLogoCovered, i, count - i);
            return outcome;
        }
        return {};
    }
    return failure(kErrorNoLogo);
}

}  // namespace UIKit

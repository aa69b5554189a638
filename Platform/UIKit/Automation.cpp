/*
 * Drives the running app as a user would: finding visible views, touching, dragging, typing and
 * answering alerts, all through UIApplication and UIResponder. Searches start from visibleViews,
 * which lays out every visible window and lists a window's visible views frontmost first, so a
 * match is the topmost one. Every touch, typing step and key press is followed by settle, which
 * drains the main run loop so that its effects have happened before the call returns. Touch calls
 * share one piece of state, the finger of the latest touch-down, which kLastFinger stands for.
 */
#include "Platform/UIKit/Automation.h"

#include <cmath>

#include <algorithm>
#include <array>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UISwitch.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

namespace {

// Views less opaque than this count as invisible: they are neither found nor dumped, and their
// subviews neither.
constexpr double kMinimumVisibleAlpha = 0.01;
constexpr const char* kFlagKey = "key";
constexpr const char* kFlagHidden = "hidden";
constexpr const char* kAlphaPrefix = "alpha=";
constexpr const char* kIdentifierPrefix = " id=";
constexpr const char* kLevelPrefix = " level=";
constexpr const char* kIndent = "  ";

// The finger of the latest touch-down, set by touchDown and tapLaidOut; it starts at 0 before any
// touch.
int& lastFinger() {
    static int finger = 0;
    return finger;
}

// kLastFinger is replaced by the latest touch-down's finger; any other number is passed on
// unchanged.
int resolve(int finger) { return finger == Automation::kLastFinger ? lastFinger() : finger; }

// Only the view's own flags; the ancestors are checked by collect's recursion or by isVisible's
// walk.
bool selfVisible(const UIView& v) { return !v.isHidden() && v.alpha() >= kMinimumVisibleAlpha; }

// Painter's order: a view, then its subviews back to front.
void collect(const std::shared_ptr<UIView>& view, std::vector<std::shared_ptr<UIView>>& out) {
    // A view that fails the check is skipped with its whole subtree, so out holds only views whose
    // every ancestor below the start is visible.
    if (!selfVisible(*view)) return;
    out.push_back(view);
    for (const auto& sub : view->subviews()) collect(sub, out);
}

// Newlines and single quotes are escaped so that the text stays on one line inside the quotes
// describeView puts around it.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\'') {
            out += "\\'";
        } else {
            out += c;
        }
    }
    return out;
}

std::shared_ptr<UIView> asView(const std::shared_ptr<UIWindow>& w) { return std::static_pointer_cast<UIView>(w); }

}  // namespace

bool Automation::isStillKey(const UIView& key, const std::string& text, const std::shared_ptr<UIWindow>& window) {
    // A remembered key is reused only when it is still in the searched window, still visible, and
    // still showing the same text.
    if (!window || key.window().get() != window.get() || !isVisible(key)) return false;
    if (key.displayedText() != text) return false;
    const CGPoint centre = window->convertPointFromScreen(screenCenterOfView(key));
    auto hit = window->hitTest(centre, nullptr);
    // A hit at the key's centre must land on the key or inside it; a view covering the key makes
    // the hit land elsewhere.
    return hit && hit->isDescendantOfView(&key);
}

void Automation::prepare() {
    // Pending layout is applied to every visible window so that frames, visibility and hit tests
    // reflect the latest changes.
    for (const auto& w : UIApplication::sharedApplication().visibleWindows()) w->layoutIfNeeded();
}

std::shared_ptr<UIWindow> Automation::targetWindow(const std::shared_ptr<UIWindow>& window) {
    // An explicit window wins; otherwise the key window; otherwise the last of visibleWindows;
    // with none of these, null.
    if (window) return window;
    auto& app = UIApplication::sharedApplication();
    if (auto key = app.keyWindow()) return key;
    auto visible = app.visibleWindows();
    return visible.empty() ? nullptr : visible.back();
}

// ---- finding ----

bool Automation::isVisible(const UIView& view) {
    // Keeps each superview alive while v points into it, since the shared_ptr from superview()
    // would otherwise be released at the end of the iteration.
    std::shared_ptr<const UIView> hold;
    for (const UIView* v = &view; v;) {
        if (!selfVisible(*v)) return false;
        auto s = v->superview();
        if (!s) break;
        hold = s;
        v = s.get();
    }
    // Every view up to the root is visible by now; the view also has to be in a window to count as
    // on screen.
    return view.window() != nullptr;
}

std::vector<std::shared_ptr<UIView>> Automation::visibleViews(const std::shared_ptr<UIWindow>& window) {
    prepare();
    auto w = targetWindow(window);
    std::vector<std::shared_ptr<UIView>> views;
    if (!w) return views;
    collect(asView(w), views);
    // collect lists back to front; reversing puts the frontmost first. A window W with subviews A
    // then B is collected as W, A, B and returned as B, A, W.
    std::reverse(views.begin(), views.end());
    return views;
}

std::string Automation::textOfView(const UIView& view) { return view.displayedText().value_or(""); }

std::vector<std::shared_ptr<UIView>> Automation::findViewsWithText(const std::string& text,
                                                                   const std::shared_ptr<UIWindow>& window) {
    std::vector<std::shared_ptr<UIView>> found;
    for (const auto& v : visibleViews(window)) {
        if (auto t = v->displayedText(); t && *t == text) found.push_back(v);
    }
    return found;
}

std::shared_ptr<UIView> Automation::findViewWithText(const std::string& text, const std::shared_ptr<UIWindow>& window) {
    auto found = findViewsWithText(text, window);
    return found.empty() ? nullptr : found.front();
}

std::shared_ptr<UIView> Automation::findViewWithIdentifier(const std::string& identifier,
                                                           const std::shared_ptr<UIWindow>& window) {
    // An empty identifier would otherwise match every view whose identifier is empty.
    if (identifier.empty()) return nullptr;
    for (const auto& v : visibleViews(window)) {
        if (v->accessibilityIdentifier() == identifier) return v;
    }
    return nullptr;
}

std::shared_ptr<UIView> Automation::findView(const std::string& textOrIdentifier,
                                             const std::shared_ptr<UIWindow>& window) {
    for (const auto& v : visibleViews(window)) {
        // For each view the identifier is tried before the text; the frontmost view matching
        // either wins.
        if (!textOrIdentifier.empty() && v->accessibilityIdentifier() == textOrIdentifier) return v;
        if (auto t = v->displayedText(); t && *t == textOrIdentifier) return v;
    }
    return nullptr;
}

CGPoint Automation::screenCenterOfView(const UIView& view) {
    const CGRect b = view.bounds();
    // Converting to nullptr gives window coordinates; a view in no window gets those coordinates
    // back unchanged.
    const CGPoint inWindow = view.convertPointToView(b.center(), nullptr);
    if (auto w = view.window()) return w->convertPointToScreen(inWindow);
    return inWindow;
}

// ---- touches ----

int Automation::touchDown(CGPoint screenPoint) {
    prepare();
    const int finger = UIApplication::sharedApplication().touchDown(screenPoint);
    // Recorded before settling, so code run while settling can already use kLastFinger.
    lastFinger() = finger;
    settle();
    return finger;
}

bool Automation::touchMove(CGPoint screenPoint, int finger) {
    const bool delivered = UIApplication::sharedApplication().touchMove(resolve(finger), screenPoint);
    settle();
    return delivered;
}

bool Automation::touchUp(CGPoint screenPoint, int finger) {
    const bool delivered = UIApplication::sharedApplication().touchUp(resolve(finger), screenPoint);
    settle();
    return delivered;
}

bool Automation::touchCancel(int finger) {
    const bool delivered = UIApplication::sharedApplication().touchCancel(resolve(finger));
    settle();
    return delivered;
}

std::shared_ptr<UIView> Automation::viewForTouch(int finger) {
    return UIApplication::sharedApplication().viewForTouch(resolve(finger));
}

void Automation::tapAt(CGPoint screenPoint) {
    const int finger = touchDown(screenPoint);
    // Whether either touch was delivered is not reported.
    touchUp(screenPoint, finger);
}

bool Automation::tap(const std::shared_ptr<UIView>& view) {
    prepare();
    return tapLaidOut(view);
}

// Does not lay out first: callers run prepare themselves, as tap and typeDigits do, to avoid a
// second pass.
bool Automation::tapLaidOut(const std::shared_ptr<UIView>& view) {
    if (!view || !isVisible(*view)) {
        ZLOG_WARN("Tap on a view that is not on screen");
        return false;
    }
    const CGPoint p = screenCenterOfView(*view);
    auto& app = UIApplication::sharedApplication();
    const int finger = app.touchDown(p);
    lastFinger() = finger;
    settle();
    // Where the touch went when it came down: a key that acts at touch-down may have
    // closed its window by now, ending the touch.
    auto hit = app.viewTouchedDownBy(finger);
    // The result is whether the touch came down on the view or inside it, decided before the touch
    // lifts.
    const bool reached = hit && hit->isDescendantOfView(view.get());
    touchUp(p, finger);
    return reached;
}

bool Automation::tap(const std::string& textOrIdentifier, const std::shared_ptr<UIWindow>& window) {
    auto view = findView(textOrIdentifier, window);
    if (!view) {
        ZLOG_WARN("Nothing on screen shows or is named '{}'", textOrIdentifier);
        return false;
    }
    return tap(view);
}

std::vector<CGPoint> Automation::leadInDragPoints(const std::vector<CGPoint>& centres, CGPoint middle,
                                                  double leadIn, int stepsBetween) {
    std::vector<CGPoint> points;
    if (centres.empty()) return points;
    const CGPoint first = centres.front();
    // The lead-in starts leadIn units from the first centre, in the direction of middle. For a
    // first centre (0,0), middle (3,4) and leadIn 10, the unit direction is (0.6,0.8) and the drag
    // starts at (6,8).
    double dx = middle.x - first.x, dy = middle.y - first.y;
    const double length = std::hypot(dx, dy);
    if (length > 0) {
        dx /= length;
        dy /= length;
    } else {
        // When middle is the first centre there is no direction, so the lead-in goes along
        // negative y.
        dx = 0;
        dy = -1;
    }
    points.push_back({first.x + dx * leadIn, first.y + dy * leadIn});
    points.push_back(first);
    for (std::size_t i = 1; i < centres.size(); ++i) {
        const CGPoint from = centres[i - 1], to = centres[i];
        // Each leg adds stepsBetween points, the last at t = 1, so every later centre is reached
        // exactly; a stepsBetween of zero or less adds nothing past the first centre.
        for (int step = 1; step <= stepsBetween; ++step) {
            const double t = static_cast<double>(step) / stepsBetween;
            points.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
    }
    return points;
}

bool Automation::dragOnView(const std::vector<CGPoint>& screenPoints, const UIView& target) {
    if (screenPoints.empty()) return false;
    const int finger = touchDown(screenPoints.front());
    auto reached = UIApplication::sharedApplication().viewTouchedDownBy(finger);
    // A drag that came down outside the target still runs to the end, but reports false.
    bool delivered = reached && reached->isDescendantOfView(&target);
    if (!delivered) ZLOG_WARN("The drag came down elsewhere than its view");
    // touchMove is evaluated before the flag, so every move is sent even after a failed one.
    for (std::size_t i = 1; i < screenPoints.size(); ++i) delivered = touchMove(screenPoints[i], finger) && delivered;
    return touchUp(screenPoints.back(), finger) && delivered;
}

bool Automation::drag(const std::vector<CGPoint>& points) {
    if (points.empty()) return false;
    const int finger = touchDown(points.front());
    // Succeeds only when some view received the touch and every move and the lift were delivered.
    bool delivered = viewForTouch(finger) != nullptr;
    for (std::size_t i = 1; i < points.size(); ++i) delivered = touchMove(points[i], finger) && delivered;
    return touchUp(points.back(), finger) && delivered;
}

bool Automation::dragThroughViews(const std::vector<std::shared_ptr<UIView>>& views, int stepsBetween) {
    prepare();
    std::vector<CGPoint> points;
    for (const auto& v : views) {
        if (!v || !isVisible(*v)) {
            ZLOG_WARN("Drag through a view that is not on screen");
            return false;
        }
        const CGPoint c = screenCenterOfView(*v);
        if (!points.empty()) {
            const CGPoint from = points.back();
            // Each leg gets stepsBetween minus one points between the centres, then the centre
            // itself; from (0,0) to (8,0) with 4 steps that gives (2,0), (4,0), (6,0), (8,0). A
            // stepsBetween of zero or less gives straight jumps.
            for (int i = 1; i < std::max(1, stepsBetween); ++i) {
                const double t = static_cast<double>(i) / std::max(1, stepsBetween);
                points.push_back({from.x + (c.x - from.x) * t, from.y + (c.y - from.y) * t});
            }
        }
        points.push_back(c);
    }
    return drag(points);
}

// ---- typing and controls ----

bool Automation::typeDigits(const std::string& digits, const std::shared_ptr<UIWindow>& window) {
    // A key found once is tapped again while it is still on screen in the window
    // searched, shows its digit and is what a touch at its centre reaches; otherwise
    // (a dial pad that shuffled its keys, a window that closed, a view that covers
    // the key) it is looked up afresh.
    // Each digit costs one layout pass and one touch, however many digits there are.
    std::array<std::shared_ptr<UIView>, 256> keys;
    // keys is indexed by the byte value, so its 256 entries cover every char; each character is
    // one byte here.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        prepare();
        const std::string digit(1, digits[i]);
        auto& key = keys[static_cast<unsigned char>(digits[i])];
        if (!key || !isStillKey(*key, digit, targetWindow(window))) key = findViewWithText(digit, window);
        if (!key) {
            // What is typed may be a passcode: the log names a key by its place only.
            ZLOG_WARN("No key on screen for character {} of {} to type", i + 1, digits.size());
            return false;
        }
        // The layout pass for this character ran at the top of the loop, so the key is tapped
        // without another one.
        if (!tapLaidOut(key)) return false;
    }
    return true;
}

namespace {
std::shared_ptr<UITextField> editingField() {
    return std::dynamic_pointer_cast<UITextField>(UIResponder::currentFirstResponder());
}
}  // namespace

bool Automation::typeText(const std::string& text) {
    auto field = editingField();
    if (!field) {
        ZLOG_WARN("No text field is being edited");
        return false;
    }
    bool all = true;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        const auto c = static_cast<unsigned char>(text[i]);
        // Pieces follow the UTF-8 lead byte: 0xC3 0xA9 (é) goes in as one piece of two bytes.
        // ASCII and stray continuation bytes go in one byte at a time, and a sequence cut short at
        // the end is shortened by substr.
        if (c >= 0xF0) {
            len = 4;
        } else if (c >= 0xE0) {
            len = 3;
        } else if (c >= 0xC0) {
            len = 2;
        }
        // insertText is evaluated before the flag, so every piece is inserted even after one
        // failed.
        all = field->insertText(text.substr(i, len)) && all;
        i += len;
    }
    settle();
    return all;
}

bool Automation::deleteBackward() {
    auto field = editingField();
    // Without a field being edited the result is false, and the run loop is still drained.
    const bool done = field && field->deleteBackward();
    settle();
    return done;
}

bool Automation::pressReturnKey() {
    auto field = editingField();
    const bool done = field && field->pressReturnKey();
    settle();
    return done;
}

bool Automation::toggleSwitch(const std::shared_ptr<UIView>& view) {
    auto sw = std::dynamic_pointer_cast<UISwitch>(view);
    if (!sw) {
        ZLOG_WARN("Toggling something that is no switch");
        return false;
    }
    const bool before = sw->isOn();
    tap(sw);
    // Success is judged by the switch's state changing, not by whether the tap reached it.
    return sw->isOn() != before;
}

bool Automation::toggleSwitch(const std::string& textOrIdentifier, const std::shared_ptr<UIWindow>& window) {
    return toggleSwitch(findView(textOrIdentifier, window));
}

namespace {
std::shared_ptr<UIAlertView> frontAlert() {
    auto alerts = UIAlertView::shownAlerts();
    // The last visible alert in shownAlerts order counts as the front one.
    for (auto it = alerts.rbegin(); it != alerts.rend(); ++it) {
        if ((*it)->isVisible()) return *it;
    }
    return nullptr;
}
}  // namespace

bool Automation::chooseAlertButton(const std::string& title) {
    prepare();
    auto alert = frontAlert();
    if (!alert) {
        ZLOG_WARN("No alert is shown");
        return false;
    }
    for (long i = 0; i < alert->numberOfButtons(); ++i) {
        // The first button whose title matches exactly is tapped; the result is whether that tap
        // reached it.
        if (alert->buttonTitleAtIndex(i) == title) return tap(alert->buttonAtIndex(i));
    }
    ZLOG_WARN("The alert has no button '{}'", title);
    return false;
}

std::string Automation::alertTitle() {
    auto alert = frontAlert();
    return alert ? alert->title() : std::string();
}

std::string Automation::alertMessage() {
    auto alert = frontAlert();
    return alert ? alert->message() : std::string();
}

// ---- time ----

void Automation::advance(double seconds) { Foundation::RunLoop::main().advanceBy(seconds); }

void Automation::settle() { Foundation::RunLoop::main().drain(); }

// ---- the tree ----

std::string Automation::describeView(const UIView& view) {
    // The line reads: class name, the quoted text when there is any, the frame, the flags in
    // brackets, then id= and, for a window, level=.
    std::string line = view.className();
    if (auto text = view.displayedText(); text && !text->empty()) line += " '" + escape(*text) + "'";
    auto window = view.window();
    const auto* asWindow = dynamic_cast<const UIWindow*>(&view);
    CGRect frame;
    if (asWindow) {
        // A window shows its own frame; any other view shows its bounds in window coordinates.
        frame = view.frame();
    } else {
        frame = view.convertRectToView(view.bounds(), nullptr);
    }
    line += " " + describe(frame);
    std::vector<std::string> flags;
    // The view's own state flags come first, then key, hidden, and an alpha other than 1, joined
    // by a vertical bar.
    view.describeState(flags);
    if (asWindow && asWindow->isKeyWindow()) flags.emplace_back(kFlagKey);
    if (view.isHidden()) flags.emplace_back(kFlagHidden);
    if (view.alpha() != 1.0) flags.push_back(kAlphaPrefix + formatNumber(view.alpha()));
    if (!flags.empty()) {
        line += " [";
        for (std::size_t i = 0; i < flags.size(); ++i) line += (i ? "|" : "") + flags[i];
        line += "]";
    }
    if (!view.accessibilityIdentifier().empty()) line += kIdentifierPrefix + view.accessibilityIdentifier();
    if (asWindow) line += kLevelPrefix + formatNumber(asWindow->windowLevel());
    return line;
}

namespace {
void dumpTree(const std::shared_ptr<UIView>& view, int depth, std::string& out) {
    if (!selfVisible(*view)) return;
    // Two spaces per level of depth; views that are not visible are skipped with their subtrees,
    // as in collect.
    for (int i = 0; i < depth; ++i) out += kIndent;
    out += Automation::describeView(*view);
    out += '\n';
    for (const auto& sub : view->subviews()) dumpTree(sub, depth + 1, out);
}
}  // namespace

std::string Automation::dump(const std::shared_ptr<UIWindow>& window) {
    prepare();
    auto w = targetWindow(window);
    if (!w) return {};
    w->layoutIfNeeded();
    std::string out;
    dumpTree(asView(w), 0, out);
    return out;
}

std::string Automation::dumpScreen() {
    prepare();
    std::string out;
    auto windows = UIApplication::sharedApplication().visibleWindows();
    // Every visible window is dumped as a top-level tree, in the reverse of the visibleWindows
    // order.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) dumpTree(asView(*it), 0, out);
    return out;
}

}  // namespace UIKit

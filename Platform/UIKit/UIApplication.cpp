/*
 * Keeps the app's windows, key window and fingers, and routes touches. Windows are held weakly
 * with an order stamp, and `prune` drops the dead ones before each walk; key changes push onto a
 * history whose newest live visible entry is the key window. `touchDown` hit-tests from the
 * frontmost visible window, applies the exclusive-touch and multiple-touch rules, and collects
 * recognizers from the hit view up its superviews. Each phase goes to the recognizers first, then
 * `arbitrate` picks a winner, and only then, if still allowed, to the view. `deliver` handles the
 * later phases through the same steps.
 */
#include "Platform/UIKit/UIApplication.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIActionSheet.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITapGestureRecognizer.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

UIApplication& UIApplication::sharedApplication() {
    // Never destroyed, so that windows living in other statics can still reach it at exit.
    static UIApplication* application = new UIApplication();
    return *application;
}

// Callers such as `touchDown` ignore the answer and go on, so off the main thread this only logs a
// warning.
bool UIApplication::checkMainThread(const char* what) {
    if (Foundation::RunLoop::main().isCurrentThread()) return true;
    ZLOG_WARN("{} called off the main thread; the UI belongs to the main run loop", what);
    return false;
}

// ---- windows ----

void UIApplication::prune() const {
    // `prune` is const because `windows_` and `keyHistory_` are mutable, which lets the const
    // readers below clean up as they read.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](const auto& e) { return e.window.expired(); }),
                   windows_.end());
    keyHistory_.erase(
        std::remove_if(keyHistory_.begin(), keyHistory_.end(), [](const auto& w) { return w.expired(); }),
        keyHistory_.end());
}

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    prune();
    std::vector<std::pair<std::shared_ptr<UIWindow>, unsigned long>> live;
    for (const auto& e : windows_) {
        if (auto w = e.window.lock()) live.emplace_back(w, e.order);
    }
    // Sorts by window level, then by order stamp. For example, two level-0 windows stamped 3 and 5
    // come out 3 then 5, and a window of a higher level sorts after both whatever its stamp.
    std::stable_sort(live.begin(), live.end(), [](const auto& a, const auto& b) {
        if (a.first->windowLevel() != b.first->windowLevel()) return a.first->windowLevel() < b.first->windowLevel();
        return a.second < b.second;
    });
    std::vector<std::shared_ptr<UIWindow>> result;
    for (auto& [w, order] : live) result.push_back(w);
    return result;
}

std::vector<std::shared_ptr<UIWindow>> UIApplication::visibleWindows() const {
    auto all = windows();
    all.erase(std::remove_if(all.begin(), all.end(), [](const auto& w) { return w->isHidden(); }), all.end());
    return all;
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const {
    prune();
    // Walks newest first and skips hidden windows. A hidden window may stay in the history but is
    // never answered while hidden.
    for (auto it = keyHistory_.rbegin(); it != keyHistory_.rend(); ++it) {
        auto w = it->lock();
        if (w && !w->isHidden()) return w;
    }
    return nullptr;
}

void UIApplication::orderFront(const std::shared_ptr<UIWindow>& window) {
    prune();
    // Showing a known window again restamps it, so it moves in front of the others at its level.
    for (auto& e : windows_) {
        if (e.window.lock() == window) {
            e.order = nextOrder_++;
            return;
        }
    }
    windows_.push_back(WindowEntry{window, nextOrder_++});
}

void UIApplication::makeKey(const std::shared_ptr<UIWindow>& window) {
    if (!window) return;
    auto old = keyWindow();
    bool known = false;
    for (const auto& e : windows_) known = known || e.window.lock() == window;
    if (!known) orderFront(window);
    // Drops any earlier entry for this window before pushing it, so a window appears in the
    // history at most once.
    keyHistory_.erase(std::remove_if(keyHistory_.begin(), keyHistory_.end(),
                                     [&](const auto& w) { return w.lock() == window; }),
                      keyHistory_.end());
    keyHistory_.push_back(window);
    // Making the current key window key again only reorders the history, and no resign or become
    // calls are sent.
    if (old == window) return;
    // The old key window resigns before the new one is told, and `announcedKey_` is set before the
    // call so a reentrant query sees it.
    if (old) old->resignKeyWindow();
    announcedKey_ = window.get();
    window->becomeKeyWindow();
}

void UIApplication::windowWillGoAway(const UIWindow* window) {
    // Only acts for the window last told `becomeKeyWindow`. It then announces whatever
    // `keyWindow()` now yields.
    if (announcedKey_ != window) return;
    announcedKey_ = nullptr;
    if (auto next = keyWindow()) {
        announcedKey_ = next.get();
        next->becomeKeyWindow();
    }
}

void UIApplication::windowWasHidden(const std::shared_ptr<UIWindow>& window) {
    // Unfinished touches in the window are cancelled first, so its views get `touchesCancelled`
    // before the window resigns.
    std::vector<int> fingers;
    for (const auto& [finger, active] : touches_) {
        if (active.window == window && !active.finishing) fingers.push_back(finger);
    }
    for (int finger : fingers) touchCancel(finger);

    prune();
    const bool wasKey = !keyHistory_.empty() && keyHistory_.back().lock() == window;
    // Only the newest history entry counts as key here. A hidden window lower in the history stays
    // and is skipped by `keyWindow()`.
    if (!wasKey) return;
    keyHistory_.pop_back();
    announcedKey_ = nullptr;
    window->resignKeyWindow();
    if (auto next = keyWindow()) {
        announcedKey_ = next.get();
        next->becomeKeyWindow();
    }
}

CGRect UIApplication::statusBarFrame() const {
    // Zero-sized when hidden; otherwise the screen's width by 20 points.
    if (statusBarHidden_) return {};
    return CGRectMake(0, 0, UIScreen::mainScreen()->bounds().width(), kStatusBarHeight);
}

void UIApplication::reset() {
    touches_.clear();
    lastDownFinger_ = 0;
    lastDownView_.reset();
    windows_.clear();
    keyHistory_.clear();
    announcedKey_ = nullptr;
    orientation_ = UIInterfaceOrientation::Portrait;
    statusBarHidden_ = false;
    networkActivity_ = false;
    badge_ = 0;
    UIAlertView::forgetShownAlerts();
    UIActionSheet::forgetShownActionSheets();
    delegate_.reset();
    state_ = UIApplicationState::Inactive;
    launched_ = false;
    terminated_ = false;
    observers_.clear();
    presentedNotifications_.clear();
    openedURLs_.clear();
    fetchInterval_ = UIApplicationBackgroundFetchIntervalNever;
    remoteTypes_ = UIRemoteNotificationTypeNone;
}

// ---- touches ----

namespace {

// States in which a recognizer still takes later phases.
bool isActive(const UIGestureRecognizer& r) {
    const auto s = r.state();
    return s == UIGestureRecognizerState::Possible || s == UIGestureRecognizerState::Began ||
           s == UIGestureRecognizerState::Changed;
}

// States that win arbitration over the other recognizers.
bool hasWon(const UIGestureRecognizer& r) {
    const auto s = r.state();
    return s == UIGestureRecognizerState::Began || s == UIGestureRecognizerState::Changed ||
           s == UIGestureRecognizerState::Ended;
}

}  // namespace

int UIApplication::touchDown(CGPoint screenPoint) {
    checkMainThread("touchDown");
    // Numbers start at 1 and are used up even when no view takes the touch.
    const int finger = nextFinger_++;
    ActiveTouch active;
    active.touch = std::make_shared<UITouch>();
    const double now = Foundation::Clock::shared()->now();
    auto windows = visibleWindows();
    std::shared_ptr<UIView> hit;
    // `visibleWindows()` is back to front, so reversing it tries the frontmost window first.
    // Windows with interaction disabled are skipped, so the touch falls to the window behind.
    for (auto it = windows.rbegin(); it != windows.rend() && !hit; ++it) {
        const auto& window = *it;
        if (!window->isUserInteractionEnabled()) continue;
        // Lays out before hit-testing so the frames tested are current.
        window->layoutIfNeeded();
        const CGPoint p = window->convertPointFromScreen(screenPoint);
        hit = window->hitTest(p, nullptr);
        if (hit) {
            active.window = window;
            active.touch->window_ = window;
            active.touch->location_ = active.touch->previousLocation_ = p;
        }
    }
    active.touch->timestamp_ = now;
    active.touch->phase_ = UITouchPhase::Began;
    if (!hit) {
        // Stored with a null view: `touchMove` then returns false and keeps the entry, while
        // `touchUp` and `touchCancel` erase it.
        touches_[finger] = std::move(active);
        return finger;
    }
    for (const auto& [other, held] : touches_) {
        if (!held.view || held.window != active.window) continue;
        // Another held touch in the same window blocks this one when either view is
        // exclusive-touch.
        if (held.view->isExclusiveTouch() || hit->isExclusiveTouch()) {
            ZLOG_DEBUG("Touch on {} not delivered: {} holds an exclusive touch", hit->className(), held.view->className());
            hit.reset();
            break;
        }
        if (held.view == hit && !hit->isMultipleTouchEnabled()) {
            hit.reset();
            break;
        }
    }
    if (!hit) {
        touches_[finger] = std::move(active);
        return finger;
    }
    active.view = hit;
    active.touch->view_ = hit;
    lastDownFinger_ = finger;
    lastDownView_ = hit;

    const bool onControl = std::dynamic_pointer_cast<UIControl>(hit) != nullptr;
    for (auto v = hit; v; v = v->superview()) {
        for (const auto& r : v->gestureRecognizers()) {
            if (!r->isEnabled() || r->trackedTouch()) continue;
            // On a control, tap recognizers of its superviews are left out, so the control gets
            // the tap. Recognizers on the control itself are kept.
            if (onControl && v != hit && std::dynamic_pointer_cast<UITapGestureRecognizer>(r)) continue;
            if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*r, *active.touch)) continue;
            active.recognizers.push_back(r);
            active.touch->recognizers_.push_back(r);
        }
    }
    // Touch, view and recognizers are copied out before the callbacks and the entry is found again
    // afterwards. A callback may change `touches_`; for instance, hiding a window cancels and
    // erases its touches.
    auto& stored = touches_[finger] = std::move(active);
    auto touch = stored.touch;
    auto view = stored.view;
    auto recognizers = stored.recognizers;
    UIEvent event;
    event.touches_ = {touch};
    event.timestamp_ = now;
    for (const auto& r : recognizers) r->touchesBegan(event.touches_, &event);
    if (auto it = touches_.find(finger); it != touches_.end()) {
        arbitrate(it->second);
        // When a winner that cancels touches in the view was found, the view never hears
        // `touchesBegan`.
        if (!it->second.viewReceives) return finger;
    }
    view->touchesBegan(event.touches_, &event);
    return finger;
}

void UIApplication::arbitrate(ActiveTouch& active) {
    std::shared_ptr<UIGestureRecognizer> winner;
    // The first recognizer that has won, in collection order (hit view first, then superviews), is
    // the winner.
    for (const auto& r : active.recognizers) {
        if (hasWon(*r)) {
            winner = r;
            break;
        }
    }
    if (!winner) return;
    for (const auto& r : active.recognizers) {
        if (r == winner || r->state() != UIGestureRecognizerState::Possible) continue;
        auto wd = winner->delegate();
        auto rd = r->delegate();
        const bool together = (wd && wd->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(*winner, *r)) ||
                              (rd && rd->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(*r, *winner));
        // The others still Possible fail, unless either recognizer's delegate allows the two to
        // recognize together.
        if (!together) r->failIfPossible();
    }
    // The view is cancelled at most once; `viewReceives` then keeps later phases from it.
    if (winner->cancelsTouchesInView() && active.viewReceives && active.view) {
        active.viewReceives = false;
        UIEvent event;
        event.touches_ = {active.touch};
        event.timestamp_ = active.touch->timestamp_;
        auto view = active.view;
        view->touchesCancelled(event.touches_, &event);
    }
}

bool UIApplication::deliver(int finger, Phase phase, const CGPoint* screenPoint) {
    auto it = touches_.find(finger);
    if (it == touches_.end()) return false;
    auto touch = it->second.touch;
    auto view = it->second.view;
    auto window = it->second.window;
    auto recognizers = it->second.recognizers;
    if (!view) {
        // An undelivered finger survives moves and is dropped at its end or cancel.
        if (phase != Phase::Moved) touches_.erase(it);
        return false;
    }
    // Guards against a second end for the same finger. For example, a `touchUp` callback hides the
    // window, and `windowWasHidden` would otherwise cancel the touch already ending.
    if (it->second.finishing) return false;
    if (phase != Phase::Moved) it->second.finishing = true;
    touch->previousLocation_ = touch->location_;
    // A cancel carries no point, so the location stays where it was, with `previousLocation_`
    // equal to it.
    if (screenPoint && window) touch->location_ = window->convertPointFromScreen(*screenPoint);
    touch->timestamp_ = Foundation::Clock::shared()->now();
    touch->phase_ = phase == Phase::Moved ? UITouchPhase::Moved
                    : phase == Phase::Ended ? UITouchPhase::Ended
                                            : UITouchPhase::Cancelled;
    UIEvent event;
    event.touches_ = {touch};
    event.timestamp_ = touch->timestamp_;
    for (const auto& r : recognizers) {
        if (!isActive(*r)) continue;
        switch (phase) {
            case Phase::Moved: r->touchesMoved(event.touches_, &event); break;
            case Phase::Ended: r->touchesEnded(event.touches_, &event); break;
            case Phase::Cancelled: r->touchesCancelled(event.touches_, &event); break;
        }
    }
    bool viewReceives = false;
    it = touches_.find(finger);
    if (it != touches_.end()) {
        arbitrate(it->second);
        viewReceives = it->second.viewReceives;
    }
    if (viewReceives) {
        switch (phase) {
            case Phase::Moved: view->touchesMoved(event.touches_, &event); break;
            case Phase::Ended: view->touchesEnded(event.touches_, &event); break;
            case Phase::Cancelled: view->touchesCancelled(event.touches_, &event); break;
        }
    }
    if (phase != Phase::Moved) {
        for (const auto& r : recognizers) {
            // Recognizers tracking this touch are reset before the entry goes, so they can take
            // the next touch.
            if (r->trackedTouch() == touch) r->reset();
        }
        touches_.erase(finger);
    }
    return true;
}

bool UIApplication::touchMove(int finger, CGPoint screenPoint) { return deliver(finger, Phase::Moved, &screenPoint); }
bool UIApplication::touchUp(int finger, CGPoint screenPoint) { return deliver(finger, Phase::Ended, &screenPoint); }
bool UIApplication::touchCancel(int finger) { return deliver(finger, Phase::Cancelled, nullptr); }

void UIApplication::cancelAllTouches() {
    // Fingers are gathered first because `touchCancel` erases map entries.
    std::vector<int> fingers;
    for (const auto& [finger, active] : touches_) {
        if (!active.finishing) fingers.push_back(finger);
    }
    for (int finger : fingers) touchCancel(finger);
}

std::shared_ptr<UIView> UIApplication::viewForTouch(int finger) const {
    auto it = touches_.find(finger);
    return it == touches_.end() ? nullptr : it->second.view;
}

std::shared_ptr<UIView> UIApplication::viewTouchedDownBy(int finger) const {
    // Only the most recent touch-down is remembered, weakly, so it answers null once that view is
    // gone.
    return finger == lastDownFinger_ ? lastDownView_.lock() : nullptr;
}

}  // namespace UIKit

namespace UIKit {

void UIApplication::setStatusBarOrientation(UIInterfaceOrientation orientation) {
    // Setting the same orientation posts nothing.
    if (orientation == orientation_) return;
    orientation_ = orientation;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.postNotificationName(UIApplicationDidChangeStatusBarOrientationNotification);
    center.postNotificationName(UIApplicationDidChangeStatusBarFrameNotification);
}

}  // namespace UIKit

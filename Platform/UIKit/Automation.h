#pragma once
// The automation interface: what tests and the device driver use to look at the
// screen and act as the user. Everything goes through the real paths: taps are
// touches delivered by hit-testing (so a covered view's tap goes to what covers it),
// alerts are answered by tapping their buttons, time moves on the main run loop's
// clock. Each action lays the visible windows out first and drains the main run
// loop after every touch phase, so that "next turn" work (transition ends,
// completions) has run when it returns. Coordinates are the screen's.
//
// Visible: a view that is not hidden and has alpha 0.01 or more, and whose
// ancestors are so too, in a visible window. Searches look at the key window (else
// the frontmost visible one) unless given a window, topmost view first.
//
// The text of a view is what UIView::displayedText gives: a label's text, a button's
// current title, a text field's text (bullets when secure) or placeholder, else its
// accessibility label or the first string of its own text layers.
//
// The tree dump has one line per visible view, in tree order (a view before its
// subviews, subviews back to front), indented by two spaces per depth:
//
//   Type 'text' (x,y,w,h) [flag|flag] id=identifier
//
// Type is the class name without namespaces; 'text' is left out when there is none
// (newlines written \n, quotes \'); the frame is in the window's coordinates (for
// the window, the screen's) with at most two decimals; the flags, left out when
// there are none, are those of UIView::describeState ("disabled", "selected",
// "highlighted", "on"/"off", "editing", "secure", "placeholder") then "alpha=0.5"
// when alpha is not 1; id= is left out without an accessibility identifier. A
// window's line ends with " level=<level>" and has the flag "key" when it is the
// key window.

#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/Geometry.h"

namespace UIKit {

class UIView;
class UIWindow;

class Automation {
public:
    // Means "the finger of the last touchDown".
    static constexpr int kLastFinger = -1;

    // The key window, else the frontmost visible window, when `window` is null.
    static std::shared_ptr<UIWindow> targetWindow(const std::shared_ptr<UIWindow>& window = nullptr);

    // ---- finding ----
    static std::vector<std::shared_ptr<UIView>> visibleViews(const std::shared_ptr<UIWindow>& window = nullptr);
    static std::shared_ptr<UIView> findViewWithText(const std::string& text,
                                                    const std::shared_ptr<UIWindow>& window = nullptr);
    static std::vector<std::shared_ptr<UIView>> findViewsWithText(const std::string& text,
                                                                  const std::shared_ptr<UIWindow>& window = nullptr);
    static std::shared_ptr<UIView> findViewWithIdentifier(const std::string& identifier,
                                                          const std::shared_ptr<UIWindow>& window = nullptr);
    // The topmost view whose accessibility identifier or text is `textOrIdentifier`.
    static std::shared_ptr<UIView> findView(const std::string& textOrIdentifier,
                                            const std::shared_ptr<UIWindow>& window = nullptr);
    // The view's text, or empty.
    static std::string textOfView(const UIView& view);
    static bool isVisible(const UIView& view);
    // The centre of the view on the screen.
    static CGPoint screenCenterOfView(const UIView& view);

    // ---- touches ----
    // Touch down and up at the view's centre. True when the touch reached the view
    // (or a view inside it); false when it went elsewhere or the view is not visible.
    static bool tap(const std::shared_ptr<UIView>& view);
    // Finds the view (findView) and taps it; false when there is none.
    static bool tap(const std::string& textOrIdentifier, const std::shared_ptr<UIWindow>& window = nullptr);
    static void tapAt(CGPoint screenPoint);
    static int touchDown(CGPoint screenPoint);
    static bool touchMove(CGPoint screenPoint, int finger = kLastFinger);
    static bool touchUp(CGPoint screenPoint, int finger = kLastFinger);
    static bool touchCancel(int finger = kLastFinger);
    // One finger down at the first point, moved through the others, up at the last.
    static bool drag(const std::vector<CGPoint>& screenPoints);
    // One finger down at the first view's centre, then through each further view's
    // centre in `stepsBetween` even moves, up at the last (patterns on a pad).
    static bool dragThroughViews(const std::vector<std::shared_ptr<UIView>>& views, int stepsBetween = 4);
    // The points of a drag through `centres` as a pattern pad wants it: the finger
    // comes down `leadIn` points short of the first centre, towards `middle` (upwards
    // when it is the middle), moves onto it, so that a pan has begun there, then goes
    // through each further centre in `stepsBetween` even moves and lifts at the last.
    // Any coordinate space; empty without centres. The defaults suit the pattern pad:
    // the lead-in is past its pan's 10-point threshold.
    static constexpr double kPatternLeadIn = 11;
    static constexpr int kPatternStepsBetween = 6;
    static std::vector<CGPoint> leadInDragPoints(const std::vector<CGPoint>& centres, CGPoint middle,
                                                 double leadIn = kPatternLeadIn,
                                                 int stepsBetween = kPatternStepsBetween);
    // Drags one finger through `points` (down at the first, up at the last); true when
    // the touch came down inside `target` and every phase was delivered.
    static bool dragOnView(const std::vector<CGPoint>& screenPoints, const UIView& target);
    // The view a finger's touch went to, or null.
    static std::shared_ptr<UIView> viewForTouch(int finger = kLastFinger);

    // ---- typing and controls ----
    // Taps, digit by digit, the topmost view showing that digit (dial pads, keypads);
    // stops with false at a digit that is not on screen or whose tap goes elsewhere.
    static bool typeDigits(const std::string& digits, const std::shared_ptr<UIWindow>& window = nullptr);
    // Types into the text field being edited, character by character.
    static bool typeText(const std::string& text);
    static bool deleteBackward();
    static bool pressReturnKey();
    // Taps the switch (found by identifier or text); true when it flipped.
    static bool toggleSwitch(const std::string& textOrIdentifier, const std::shared_ptr<UIWindow>& window = nullptr);
    static bool toggleSwitch(const std::shared_ptr<UIView>& switchView);
    // Taps the button of that title on the frontmost shown alert.
    static bool chooseAlertButton(const std::string& title);
    // The frontmost shown alert's title and message, or empty.
    static std::string alertTitle();
    static std::string alertMessage();

    // ---- time ----
    // Moves the main run loop's clock forward (Foundation::RunLoop::main().advanceBy).
    static void advance(double seconds);
    // Runs what is ready on the main run loop now.
    static void settle();

    // ---- the tree ----
    static std::string dump(const std::shared_ptr<UIWindow>& window = nullptr);
    // Every visible window, frontmost first.
    static std::string dumpScreen();
    // One view's line without indentation (in its window's coordinates).
    static std::string describeView(const UIView& view);

private:
    static void prepare();
    // tap() on windows already laid out.
    static bool tapLaidOut(const std::shared_ptr<UIView>& view);
    // True while `key` is visible in `window`, shows `text` and is what a touch at its
    // centre reaches (typeDigits taps it again without a search).
    static bool isStillKey(const UIView& key, const std::string& text, const std::shared_ptr<UIWindow>& window);
};

}  // namespace UIKit

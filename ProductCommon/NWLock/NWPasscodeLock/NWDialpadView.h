#pragma once
// The passcode screen's ten-key number pad: ten round keys in three columns and four
// rows (the "0" alone in the middle of the last), laid out inside the pad's bounds
// less its paddings, optionally shuffled, reporting each digit to its delegate at
// the moment a finger comes down on a key.
//
// Creating a pad. Storyboard scenes make view controllers, not views, so the
// passcode screen makes its pad itself when its view loads, with the frame its scene
// gives it, then sets it up:
//
//   auto pad = std::make_shared<NWDialpadView>(frame);   // defaults: dark theme, enabled
//   pad->setDelegate(weakSelf);
//   pad->setTheme(screenTheme->dialpadTheme());
//   pad->setRandomNumbers(randomDialpad);
//   pad->setup();                                          // once per pad
//   view->addSubview(pad);
//
// Layout: with w, h the bounds less the paddings, the key radius is r = min(w/7, h/9);
// q = (w - 6r)/4 spaces the columns (centres 2(r+q) apart), v = min((h - 8r)/6, 0.8q)
// the rows (centres 2(r+v) apart); the grid of four rows is centred in the full
// bounds height. Slot k sits in row k/3, column k%3, except slot 9 in column 1.
// Every layout pass recomputes sizes and centres; the order of the keys never changes.
//
// Shuffle: when randomNumbers is set at setup, each key gets a tag 0..9 from a
// securely seeded random source, and the keys are ordered by tag (a permutation; a
// key moves whole and always reports the digit it shows). A new pad draws a new
// order; a pad keeps its order for its lifetime.
//
// Touches: one at a time (multi-touch off, pad and keys exclusive-touch). A touch-down
// on a key while enabled makes it currentCell, highlights it and sends its code to
// the delegate; moving out of the key's frame releases it; lifting the finger or the
// system cancelling the touch releases it and clears currentCell. Sliding onto
// another key does nothing. A disabled pad ignores touch-downs only.
//
// Main thread only. Create with std::make_shared.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/UIView.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWDialpadTheme.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWNumberCell.h"

// Receives the digits of a dial pad.
class NWDialpadViewDelegate {
public:
    virtual ~NWDialpadViewDelegate() = default;
    // A finger came down on the key showing `code` (one digit, "0" to "9").
    virtual void didDialWithCode(const std::string& code) = 0;
};

class NWDialpadView : public UIKit::UIView {
public:
    static constexpr std::size_t kKeyCount = 10;
    // The digits and letter lines in base order, slot 0 to 9.
    static constexpr const char* kBaseDigits[kKeyCount] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    // Null: the key has no letters line ("0").
    static constexpr const char* kBaseLetters[kKeyCount] = {"",      "A B C", "D E F",   "G H I", "J K L",
                                                            "M N O", "P Q R S", "T U V", "W X Y Z", nullptr};

    // Where one key goes for given bounds and paddings.
    struct KeyPlacement {
        double radius = 0;
        UIKit::CGPoint center;
    };
    // The radius and centre of the key in `slot` (0..9) for a pad of `bounds` with
    // the given paddings.
    static KeyPlacement placementForSlot(std::size_t slot, const UIKit::CGRect& bounds, double paddingLeft,
                                         double paddingRight, double paddingTop, double paddingBottom);

    NWDialpadView();
    explicit NWDialpadView(const UIKit::CGRect& frame);

    // Insets of the key area inside the bounds (0 by default).
    double paddingLeft() const { return paddingLeft_; }
    void setPaddingLeft(double v);
    double paddingRight() const { return paddingRight_; }
    void setPaddingRight(double v);
    double paddingTop() const { return paddingTop_; }
    void setPaddingTop(double v);
    double paddingBottom() const { return paddingBottom_; }
    void setPaddingBottom(double v);

    std::shared_ptr<NWDialpadViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NWDialpadViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // A new dark theme by default; keys take it when setup makes them.
    const std::shared_ptr<NWDialpadTheme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<NWDialpadTheme> theme);
    // NO makes the pad ignore touch-downs (a pressed key is still released).
    bool isEnabled() const { return enabled_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Shuffle the keys when setup makes them.
    bool randomNumbers() const { return randomNumbers_; }
    void setRandomNumbers(bool random) { randomNumbers_ = random; }
    // The key under the current touch, or null.
    std::shared_ptr<NWNumberCell> currentCell() const { return currentCell_.lock(); }
    void setCurrentCell(const std::shared_ptr<NWNumberCell>& cell) { currentCell_ = cell; }
    // The ten keys in slot order (slot 0 first); empty before setup.
    const std::vector<std::shared_ptr<NWNumberCell>>& cells() const { return cells_; }

    // Makes the ten keys for the current bounds, shuffles them when randomNumbers is
    // set, places them and adds them as subviews. Call once, after theme and
    // randomNumbers are set; a second call replaces the keys.
    void setup();

    void layoutSubviews() override;
    void touchesBegan(const UIKit::UITouchSet& touches, UIKit::UIEvent* event) override;
    void touchesMoved(const UIKit::UITouchSet& touches, UIKit::UIEvent* event) override;
    void touchesEnded(const UIKit::UITouchSet& touches, UIKit::UIEvent* event) override;
    void touchesCancelled(const UIKit::UITouchSet& touches, UIKit::UIEvent* event) override;
    void describeState(std::vector<std::string>& flags) const override;

    // The shuffle's order: tags 0..9 for each base slot from `draw` (which returns
    // uniformly random integers 0..9), sorted stably by tag; the result lists base
    // slots in their new slot order. Exposed for tests.
    static std::vector<std::size_t> shuffledOrder(const std::function<unsigned()>& draw);
    // A random integer 0..9 from the process's securely seeded generator.
    static unsigned randomTag();

private:
    void placeCells();
    void releaseCurrentCell();

    double paddingLeft_ = 0, paddingRight_ = 0, paddingTop_ = 0, paddingBottom_ = 0;
    std::weak_ptr<NWDialpadViewDelegate> delegate_;
    std::shared_ptr<NWDialpadTheme> theme_;
    bool enabled_ = true;
    bool randomNumbers_ = false;
    std::weak_ptr<NWNumberCell> currentCell_;
    std::vector<std::shared_ptr<NWNumberCell>> cells_;
    // The touch began on a key (so a later move may release it).
    bool touchBeganOnCell_ = false;
};

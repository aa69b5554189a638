#pragma once
// Groups layer changes. Changes of layer properties always take effect at once here
// (implicit animations are not modelled), so `setDisableActions` is kept only to be
// read back. A completion block runs when every animation added to a layer inside
// the outermost transaction has finished, on the main run loop (on its next turn
// when there were none).

#include <functional>

namespace UIKit {

class CATransaction {
public:
    static void begin();
    static void commit();
    static bool disableActions();
    static void setDisableActions(bool disable);
    static double animationDuration();
    static void setAnimationDuration(double duration);
    static void setCompletionBlock(std::function<void()> block);

    // Called by CALayer when it adds an animation ending at `endTime`.
    static void noteAnimationEnd(double endTime);
};

}  // namespace UIKit

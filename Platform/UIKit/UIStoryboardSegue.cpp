/*
 * Holds one storyboard transition and carries it out when perform is called. A push goes onto the
 * source itself when the source is a navigation controller, else onto the source's navigation
 * controller, and otherwise falls back to presentation, as every non-push kind does.
 */
#include "Platform/UIKit/UIStoryboardSegue.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIViewController.h"

namespace UIKit {

UIStoryboardSegue::UIStoryboardSegue(std::string identifier, std::string kind, bool animated,
                                     std::shared_ptr<UIViewController> source,
                                     std::shared_ptr<UIViewController> destination)
    : identifier_(std::move(identifier)),
      kind_(std::move(kind)),
      animated_(animated),
      source_(std::move(source)),
      destination_(std::move(destination)) {}

void UIStoryboardSegue::perform() {
    // Without both ends the segue does nothing and logs nothing.
    if (!source_ || !destination_) return;
    if (kind_ == kKindPush) {
        // Checked first so a navigation controller as source pushes onto its own stack rather than
        // onto an enclosing one.
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(source_)) {
            nav->pushViewController(destination_, animated_);
            return;
        }
        if (auto nav = source_->navigationController()) {
            nav->pushViewController(destination_, animated_);
            return;
        }
        ZLOG_INFO("Segue {} pushes without a navigation controller; presenting instead", identifier_);
    }
    source_->presentViewController(destination_, animated_);
}

}  // namespace UIKit

#pragma once
// A transition from one scene's controller to another, made by the storyboard for
// performSegueWithIdentifier. Kinds: "push" (onto the source's navigation
// controller; presented modally when there is none), "modal" (presented, full
// screen or as the scene's "presentation" style says).

#include <memory>
#include <string>

namespace UIKit {

class UIViewController;

class UIStoryboardSegue {
public:
    static constexpr const char* kKindPush = "push";
    static constexpr const char* kKindModal = "modal";

    UIStoryboardSegue(std::string identifier, std::string kind, bool animated,
                      std::shared_ptr<UIViewController> source, std::shared_ptr<UIViewController> destination);
    virtual ~UIStoryboardSegue() = default;

    const std::string& identifier() const { return identifier_; }
    const std::string& kind() const { return kind_; }
    bool isAnimated() const { return animated_; }
    const std::shared_ptr<UIViewController>& sourceViewController() const { return source_; }
    const std::shared_ptr<UIViewController>& destinationViewController() const { return destination_; }

    virtual void perform();

private:
    std::string identifier_;
    std::string kind_;
    bool animated_;
    std::shared_ptr<UIViewController> source_;
    std::shared_ptr<UIViewController> destination_;
};

}  // namespace UIKit

#pragma once
// Responders: objects that take part in touch delivery and hold the first-responder
// status (the text field being typed into). A touch goes to the view that
// hit-testing finds; a responder that does not handle a touch phase passes it to
// its next responder (view -> its view controller when it is that controller's
// root view, else its superview; view controller -> its view's superview).
//
// Every responder is created with std::make_shared; view code relies on it.

#include <memory>
#include <string>
#include <vector>

namespace UIKit {

class UITouch;
class UIEvent;
using UITouchSet = std::vector<std::shared_ptr<UITouch>>;

class UIResponder : public std::enable_shared_from_this<UIResponder> {
public:
    UIResponder() = default;
    virtual ~UIResponder() = default;
    UIResponder(const UIResponder&) = delete;
    UIResponder& operator=(const UIResponder&) = delete;

    virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    // Takes the status from the current first responder (which must agree to resign).
    virtual bool becomeFirstResponder();
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The process's first responder, or null.
    static std::shared_ptr<UIResponder> currentFirstResponder();

    // By default each phase goes to the next responder.
    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);

    // The dynamic class name without namespaces ("UIButton", "NWNumberCell").
    std::string className() const;

    // This object as a T (null when it is not one, or not owned by a shared_ptr).
    template <class T>
    std::shared_ptr<T> sharedAs() {
        return std::dynamic_pointer_cast<T>(weak_from_this().lock());
    }
    template <class T>
    std::shared_ptr<const T> sharedAs() const {
        return std::dynamic_pointer_cast<const T>(weak_from_this().lock());
    }
};

// The class name of any object without namespaces.
std::string demangledClassName(const std::type_info& type);

}  // namespace UIKit

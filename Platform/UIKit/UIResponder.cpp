/*
 * Keeps the process's first responder as a weak pointer in a function-local static, so a destroyed
 * responder stops being first without any call; becoming and resigning are built on it. Touch
 * phases are passed along nextResponder by default, and className demangles the dynamic type.
 */
#include "Platform/UIKit/UIResponder.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace UIKit {

namespace {
std::weak_ptr<UIResponder>& firstResponder() {
    static std::weak_ptr<UIResponder> current;
    return current;
}
}  // namespace

std::string demangledClassName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // Falls back to the mangled name when demangling fails; freeing a null pointer does nothing.
    std::string name = (status == 0 && demangled) ? demangled : type.name();
    std::free(demangled);
    // Strip namespaces, but not inside template arguments.
    const auto angle = name.find('<');
    // Searching back from the first '<' skips the "::" inside template arguments, so
    // "UIKit::Box<Foundation::Data>" becomes "Box<Foundation::Data>".
    const auto cut = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
    if (cut != std::string::npos) name = name.substr(cut + 2);
    return name;
}

std::string UIResponder::className() const { return demangledClassName(typeid(*this)); }

std::shared_ptr<UIResponder> UIResponder::currentFirstResponder() { return firstResponder().lock(); }

bool UIResponder::isFirstResponder() const { return firstResponder().lock().get() == this; }

bool UIResponder::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto self = weak_from_this().lock();
    // A responder not owned by a shared_ptr cannot be stored as a weak pointer, so it cannot
    // become first.
    if (!self) return false;
    if (auto current = currentFirstResponder()) {
        // An override of canResignFirstResponder or resignFirstResponder can refuse; then the
        // current responder keeps the status.
        if (!current->canResignFirstResponder() || !current->resignFirstResponder()) return false;
        // A responder that kept the status when asked to resign.
        if (current->isFirstResponder()) return false;
    }
    firstResponder() = self;
    return true;
}

bool UIResponder::resignFirstResponder() {
    // Resigning when not first changes nothing and still returns true.
    if (isFirstResponder()) firstResponder().reset();
    return true;
}

void UIResponder::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}
void UIResponder::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}
void UIResponder::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}
void UIResponder::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

}  // namespace UIKit

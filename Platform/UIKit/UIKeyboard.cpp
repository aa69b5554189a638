/*
 * Tracks, in one process-wide state, whether the keyboard is up and of which type. It settles this
 * on the main run loop turn after text fields report an editing change. editingChanged queues at
 * most one settle at a time. reset bumps the generation, so a settle queued before it is dropped.
 */
#include "Platform/UIKit/UIKeyboard.h"

#include <memory>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"

namespace UIKit {

namespace {

struct KeyboardState {
    bool visible = false;
    UIKeyboardType type = UIKeyboardType::Default;
    // Bumped by reset, so that a settling queued before it does nothing.
    std::uint64_t generation = 0;
    // True from queuing a settle until it runs, so several changes in one turn coalesce into one
    // settle.
    bool pending = false;
};

KeyboardState& state() {
    static KeyboardState s;
    return s;
}

std::shared_ptr<UITextField> editingField() {
    auto field = std::dynamic_pointer_cast<UITextField>(UIResponder::currentFirstResponder());
    return field && field->isEditing() ? field : nullptr;
}

void settle() {
    auto& s = state();
    s.pending = false;
    const auto field = editingField();
    const bool wanted = field != nullptr;
    if (field) s.type = field->keyboardType();
    // The type is refreshed even when visibility stays the same. A hand-off between fields of
    // different types therefore updates it without posting notifications.
    if (wanted == s.visible) return;
    s.visible = wanted;
    if (!wanted) s.type = UIKeyboardType::Default;
    auto& centre = Foundation::NotificationCenter::defaultCenter();
    centre.postNotificationName(wanted ? UIKeyboardWillShowNotification : UIKeyboardWillHideNotification);
    centre.postNotificationName(wanted ? UIKeyboardDidShowNotification : UIKeyboardDidHideNotification);
}

}  // namespace

bool UIKeyboard::isVisible() { return state().visible; }

UIKeyboardType UIKeyboard::visibleKeyboardType() { return state().type; }

void UIKeyboard::editingChanged() {
    auto& s = state();
    if (s.pending) return;
    s.pending = true;
    Foundation::RunLoop::main().perform([generation = s.generation] {
        if (generation == state().generation) settle();
    });
}

void UIKeyboard::reset() {
    auto& s = state();
    ++s.generation;
    s.visible = false;
    s.type = UIKeyboardType::Default;
    s.pending = false;
}

}  // namespace UIKit

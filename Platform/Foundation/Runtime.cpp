/*
 * Implements a small class runtime. Classes are registered by name in a registry shared by the
 * whole process, and each is paired with a metaclass. The metaclass's superclass is the
 * superclass's metaclass, and the class object is an Object of that metaclass. Method lookup walks
 * the superclass chain, so performSelector reaches the nearest class that defines the selector.
 * Method tables are only read and changed under the registry's one lock, while each object's
 * instance variables have their own lock.
 */
#include "Platform/Foundation/Runtime.h"

#include "Platform/Foundation/Log.h"

namespace Foundation {

// The class registry and every method table, behind one lock. It is never destroyed,
// so that objects released late in the process's exit still find their classes.
struct RuntimeRegistry {
    std::mutex mutex;
    // Owns every class by name; no entry is ever erased, so a Class pointer handed out stays
    // valid.
    std::map<std::string, std::unique_ptr<Class>> classes;
    // Owns the metaclasses, which are never looked up by name.
    std::vector<std::unique_ptr<Class>> metaClasses;

    static RuntimeRegistry& shared() {
        static RuntimeRegistry* registry = new RuntimeRegistry;
        return *registry;
    }

    // Callers hold `mutex`.
    static const Method* findMethod(const Class* cls, const Selector& selector) {
        // The first class up the chain that defines the selector wins, so a subclass's entry hides
        // its superclass's.
        for (; cls != nullptr; cls = cls->superclass_) {
            auto it = cls->methods_.find(selector);
            if (it != cls->methods_.end()) return &it->second;
        }
        return nullptr;
    }

    static Class* create(const std::string& name, Class* superclass) {
        auto& registry = shared();
        // For class A below B, A's metaclass gets B's metaclass as its superclass and A as the
        // class it describes; a root class's metaclass has no superclass.
        auto cls = std::unique_ptr<Class>(new Class(name, superclass, nullptr));
        auto meta = std::unique_ptr<Class>(
            new Class(name, superclass ? superclass->meta_ : nullptr, cls.get()));
        cls->meta_ = meta.get();
        // Messages sent to the class object are looked up on the metaclass chain, since its class
        // is the metaclass.
        cls->classObject_ = std::make_shared<Object>(meta.get());
        Class* result = cls.get();
        registry.metaClasses.push_back(std::move(meta));
        // Only reached with the lock held and after the name was found absent, so this always
        // inserts.
        registry.classes.emplace(name, std::move(cls));
        return result;
    }
};

Class::Class(std::string name, Class* superclass, Class* described)
    : name_(std::move(name)), superclass_(superclass), described_(described) {}

Class* Class::registerClass(const std::string& name, Class* superclass) {
    if (name.empty()) {
        ZLOG_ERROR("Cannot register a class without a name");
        return nullptr;
    }
    // Metaclasses come only from create; putting a class below one is refused.
    if (superclass != nullptr && superclass->isMetaClass()) {
        ZLOG_ERROR("Cannot register class {} below the metaclass {}", name, superclass->name());
        return nullptr;
    }
    auto& registry = RuntimeRegistry::shared();
    std::lock_guard lock(registry.mutex);
    auto it = registry.classes.find(name);
    if (it != registry.classes.end()) {
        // Registering the same name with the same superclass again returns the existing class; any
        // other superclass, including null against non-null, fails.
        if (it->second->superclass_ == superclass) return it->second.get();
        ZLOG_ERROR("Class {} is already registered with another superclass", name);
        return nullptr;
    }
    return RuntimeRegistry::create(name, superclass);
}

Class* Class::named(const std::string& name) {
    auto& registry = RuntimeRegistry::shared();
    std::lock_guard lock(registry.mutex);
    auto it = registry.classes.find(name);
    return it == registry.classes.end() ? nullptr : it->second.get();
}

// A class counts as a subclass of itself, and a null `other` never matches, so it gives false.
bool Class::isSubclassOfClass(const Class* other) const {
    for (const Class* cls = this; cls != nullptr; cls = cls->superclass_) {
        if (cls == other) return true;
    }
    return false;
}

bool Class::instancesRespondToSelector(const Selector& selector) const {
    auto& registry = RuntimeRegistry::shared();
    std::lock_guard lock(registry.mutex);
    return RuntimeRegistry::findMethod(this, selector) != nullptr;
}

Method Class::methodForSelector(const Selector& selector) const {
    auto& registry = RuntimeRegistry::shared();
    std::lock_guard lock(registry.mutex);
    const Method* method = RuntimeRegistry::findMethod(this, selector);
    return method ? *method : Method{};
}

bool Class::addMethod(const Selector& selector, Method imp) {
    if (!imp) {
        ZLOG_ERROR("No implementation given for -[{} {}]", name_, selector);
        return false;
    }
    auto& registry = RuntimeRegistry::shared();
    std::lock_guard lock(registry.mutex);
    // Adds only when this class itself lacks the selector; an inherited entry does not block it,
    // but an existing own entry is kept and false returned.
    return methods_.emplace(selector, std::move(imp)).second;
}

Method Class::replaceMethod(const Selector& selector, Method imp) {
    auto& registry = RuntimeRegistry::shared();
    std::lock_guard lock(registry.mutex);
    // The returned implementation may be inherited, yet the new one always goes on this class and
    // leaves the superclass unchanged.
    const Method* current = RuntimeRegistry::findMethod(this, selector);
    Method previous = current ? *current : Method{};
    // With no implementation nothing changes, but the current one is still returned.
    if (!imp) {
        ZLOG_ERROR("No implementation given to replace -[{} {}]", name_, selector);
        return previous;
    }
    methods_[selector] = std::move(imp);
    return previous;
}

Object::Object(Class* isa) : isa_(isa) {}

bool Object::isKindOfClass(const Class* cls) const {
    return isa_ != nullptr && cls != nullptr && isa_->isSubclassOfClass(cls);
}

bool Object::respondsToSelector(const Selector& selector) const {
    return isa_ != nullptr && isa_->instancesRespondToSelector(selector);
}

std::any Object::performSelector(const Selector& selector, const Args& args) {
    // The method is copied out under the lock and called after it is released, so a method may
    // itself send messages or add methods without deadlocking.
    Method method = isa_ ? isa_->methodForSelector(selector) : Method{};
    if (!method) {
        ZLOG_ERROR("Unrecognized selector {} sent to an object of class {}", selector,
                   isa_ ? isa_->name() : std::string("(none)"));
        // An unrecognized selector is logged and answered with an empty std::any instead of
        // throwing.
        return {};
    }
    return method(*this, args);
}

void Object::setIvar(const std::string& name, std::any value) {
    std::lock_guard lock(ivarsMutex_);
    ivars_[name] = std::move(value);
}

std::optional<std::any> Object::ivar(const std::string& name) const {
    std::lock_guard lock(ivarsMutex_);
    auto it = ivars_.find(name);
    if (it == ivars_.end()) return std::nullopt;
    // Returns a copy; a name set to an empty std::any is still present, unlike one never set.
    return it->second;
}

bool Object::hasIvar(const std::string& name) const {
    std::lock_guard lock(ivarsMutex_);
    return ivars_.count(name) != 0;
}

}  // namespace Foundation

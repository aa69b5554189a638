#pragma once
// A small object runtime: classes found by name, instance methods looked up and
// called by selector, replaced at run time (the replacement gets the one it replaced
// back, so that it can call it), and instance variables read and written by name.
//
// Every class has a metaclass; its class object (`Class::classObject()`) is an Object
// whose methods are the class's class operations:
//
//   Class* manager = Class::registerClass("Manager");
//   manager->metaClass()->addMethod("manager", [](Object&, const Args&) { ... });
//   std::any shared = manager->classObject()->performSelector("manager");
//
// Classes are never unregistered; a `Class*` stays valid for the life of the process.
// The registry and the method tables are guarded by one lock, each object's instance
// variables by one of its own; no lock is held while a method runs.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Foundation {

class Object;

using Selector = std::string;
using Args = std::vector<std::any>;
// An implementation: `self` is the receiver; an empty result stands for nil or void.
using Method = std::function<std::any(Object& self, const Args& args)>;

class Class {
public:
    // Registers a class (and its metaclass) under `name`. Registering a name again
    // with the same superclass gives the class already registered; with another
    // superclass, or an empty name, it fails: nullptr, logged.
    static Class* registerClass(const std::string& name, Class* superclass = nullptr);
    // The registered class of that name, or nullptr.
    static Class* named(const std::string& name);

    const std::string& name() const { return name_; }
    Class* superclass() const { return superclass_; }
    bool isMetaClass() const { return described_ != nullptr; }
    // The class of this class's class object; nullptr for a metaclass.
    Class* metaClass() const { return meta_; }
    // For a metaclass, the class it describes; nullptr for an ordinary class.
    Class* describedClass() const { return described_; }
    // The object that stands for this class: its methods are the class operations
    // (those of the metaclass). nullptr for a metaclass.
    std::shared_ptr<Object> classObject() const { return classObject_; }

    // This class or one of its superclasses is `other`.
    bool isSubclassOfClass(const Class* other) const;

    bool instancesRespondToSelector(const Selector& selector) const;
    // The implementation that instances use: this class's own, else the nearest
    // superclass's; empty when there is none.
    Method methodForSelector(const Selector& selector) const;
    // Adds an implementation to this class's own table; false (nothing changed) when
    // this class already has one for the selector, or `imp` is empty.
    bool addMethod(const Selector& selector, Method imp);
    // Installs `imp` in this class's own table and returns the implementation that
    // instances used until now (this class's own, else the inherited one), or an
    // empty function when there was none. An empty `imp` changes nothing.
    Method replaceMethod(const Selector& selector, Method imp);

    Class(const Class&) = delete;
    Class& operator=(const Class&) = delete;

private:
    Class(std::string name, Class* superclass, Class* described);

    std::string name_;
    Class* superclass_ = nullptr;
    Class* meta_ = nullptr;
    Class* described_ = nullptr;
    std::shared_ptr<Object> classObject_;
    std::map<Selector, Method> methods_;  // guarded by the runtime's lock

    friend struct RuntimeRegistry;
};

class Object : public std::enable_shared_from_this<Object> {
public:
    explicit Object(Class* isa);
    virtual ~Object() = default;

    Class* isa() const { return isa_; }
    bool isKindOfClass(const Class* cls) const;

    bool respondsToSelector(const Selector& selector) const;
    // Calls the implementation the object's class gives for `selector`. An object
    // that does not respond gets nothing called: an empty result, logged.
    std::any performSelector(const Selector& selector, const Args& args = {});

    // Instance variables by name.
    void setIvar(const std::string& name, std::any value);
    std::optional<std::any> ivar(const std::string& name) const;
    bool hasIvar(const std::string& name) const;
    // The variable as a T; nullopt when it is missing or holds another type.
    template <typename T>
    std::optional<T> ivarAs(const std::string& name) const {
        auto value = ivar(name);
        if (!value) return std::nullopt;
        if (const T* typed = std::any_cast<T>(&*value)) return *typed;
        return std::nullopt;
    }

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

private:
    Class* isa_;
    mutable std::mutex ivarsMutex_;
    std::map<std::string, std::any> ivars_;
};

// A method's argument `index` as a T; nullopt when it is missing or of another type.
template <typename T>
std::optional<T> argumentAs(const Args& args, std::size_t index) {
    if (index >= args.size()) return std::nullopt;
    if (const T* typed = std::any_cast<T>(&args[index])) return *typed;
    return std::nullopt;
}

}  // namespace Foundation

/*
 * Exercises the Foundation runtime. Classes are registered by name with an optional superclass,
 * and each keeps a table from selector to Method. Lookup climbs to superclasses, and replacing a
 * method returns the previous implementation. Class objects find their methods on the metaclass,
 * and objects store instance variables by name. Registrations are global and last for the whole
 * run, so each test uses its own class names. Methods take the receiving Object and an Args list
 * and return std::any, with an empty any meaning no result.
 */
#include <any>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Foundation/Runtime.h"

namespace {

using Foundation::Args;
using Foundation::Class;
using Foundation::Method;
using Foundation::Object;

// The pointer form of any_cast yields null on a type mismatch instead of throwing, so a wrong
// result fails the comparison with a readable marker.
std::string stringResult(const std::any& value) {
    const auto* text = std::any_cast<std::string>(&value);
    return text ? *text : std::string("<not a string>");
}

TEST(Runtime, ClassesAreFoundByName) {
    // A name that was never registered yields null.
    EXPECT_EQ(Class::named("RuntimeTestNeverRegistered"), nullptr);
    Class* base = Class::registerClass("RuntimeTestNamedBase");
    ASSERT_NE(base, nullptr);
    Class* derived = Class::registerClass("RuntimeTestNamedDerived", base);
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(Class::named("RuntimeTestNamedBase"), base);
    EXPECT_EQ(Class::named("RuntimeTestNamedDerived"), derived);
    EXPECT_EQ(derived->superclass(), base);
    EXPECT_TRUE(derived->isSubclassOfClass(base));
    EXPECT_FALSE(base->isSubclassOfClass(derived));

    // Registering again gives the same class; with another superclass it fails.
    EXPECT_EQ(Class::registerClass("RuntimeTestNamedDerived", base), derived);
    EXPECT_EQ(Class::registerClass("RuntimeTestNamedDerived", nullptr), nullptr);
    // An empty name is refused.
    EXPECT_EQ(Class::registerClass(""), nullptr);
}

TEST(Runtime, InstancesInheritMethodsAndUnknownSelectorsCallNothing) {
    Class* base = Class::registerClass("RuntimeTestInheritBase");
    Class* derived = Class::registerClass("RuntimeTestInheritDerived", base);
    ASSERT_TRUE(base->addMethod("name", [](Object&, const Args&) { return std::any(std::string("base")); }));
    // addMethod refuses a selector the class already has and keeps the first implementation.
    EXPECT_FALSE(base->addMethod("name", [](Object&, const Args&) { return std::any(); }));
    ASSERT_TRUE(base->addMethod("sum:with:", [](Object&, const Args& args) {
        auto a = Foundation::argumentAs<int>(args, 0);
        auto b = Foundation::argumentAs<int>(args, 1);
        // Both arguments must be present ints; otherwise the method answers an empty any, as the
        // one-argument call below shows.
        return (a && b) ? std::any(*a + *b) : std::any();
    }));

    auto object = std::make_shared<Object>(derived);
    EXPECT_TRUE(object->isKindOfClass(base));
    EXPECT_TRUE(object->respondsToSelector("name"));
    EXPECT_TRUE(derived->instancesRespondToSelector("sum:with:"));
    // derived adds no methods of its own, so this call is found by climbing to base.
    EXPECT_EQ(stringResult(object->performSelector("name")), "base");
    EXPECT_EQ(std::any_cast<int>(object->performSelector("sum:with:", {2, 3})), 5);
    EXPECT_FALSE(object->performSelector("sum:with:", {2}).has_value());

    EXPECT_FALSE(object->respondsToSelector("missing"));
    EXPECT_FALSE(object->performSelector("missing").has_value());
    // An unknown selector yields an empty Method, which tests false.
    EXPECT_FALSE(static_cast<bool>(derived->methodForSelector("missing")));

    // An object with no class answers no selector and runs nothing.
    auto classless = std::make_shared<Object>(nullptr);
    EXPECT_FALSE(classless->respondsToSelector("name"));
    EXPECT_FALSE(classless->performSelector("name").has_value());
}

TEST(Runtime, ReplacedMethodHandsBackTheOriginalForTheReplacementToCall) {
    Class* cls = Class::registerClass("RuntimeTestReplace");
    int originalCalls = 0;
    cls->addMethod("launch:", [&originalCalls](Object&, const Args& args) {
        ++originalCalls;
        return std::any("launched " + Foundation::argumentAs<std::string>(args, 0).value_or("?"));
    });
    auto object = std::make_shared<Object>(cls);

    // The slot is created before replaceMethod so the replacement can capture it by shared
    // pointer. It is filled when replaceMethod returns, which is early enough because the
    // replacement only runs later.
    auto original = std::make_shared<Method>();
    *original = cls->replaceMethod("launch:", [original](Object& self, const Args& args) {
        // Runs the previous implementation through the slot, then wraps its result.
        std::any result = (*original)(self, args);
        return std::any("hooked " + stringResult(result));
    });
    ASSERT_TRUE(static_cast<bool>(*original));
    EXPECT_EQ(stringResult(object->performSelector("launch:", {std::string("Mail")})), "hooked launched Mail");
    EXPECT_EQ(originalCalls, 1);

    // A selector nobody implements: nothing handed back, the new one is installed.
    Method none = cls->replaceMethod("fresh", [](Object&, const Args&) { return std::any(7); });
    EXPECT_FALSE(static_cast<bool>(none));
    EXPECT_EQ(std::any_cast<int>(object->performSelector("fresh")), 7);
}

TEST(Runtime, ReplacingAnInheritedMethodLeavesTheSuperclassAlone) {
    Class* base = Class::registerClass("RuntimeTestReplaceBase");
    Class* derived = Class::registerClass("RuntimeTestReplaceDerived", base);
    base->addMethod("title", [](Object&, const Args&) { return std::any(std::string("base")); });

    // Replacing on the subclass hands back the inherited base implementation but installs the new
    // one on derived only.
    Method inherited = derived->replaceMethod("title", [](Object&, const Args&) {
        return std::any(std::string("derived"));
    });
    ASSERT_TRUE(static_cast<bool>(inherited));
    auto baseObject = std::make_shared<Object>(base);
    auto derivedObject = std::make_shared<Object>(derived);
    // Calling the returned Method directly, even on a derived object, still gives the base
    // behavior.
    EXPECT_EQ(stringResult(inherited(*derivedObject, {})), "base");
    EXPECT_EQ(stringResult(baseObject->performSelector("title")), "base");
    EXPECT_EQ(stringResult(derivedObject->performSelector("title")), "derived");
}

TEST(Runtime, ClassOperationsRunOnTheClassObject) {
    Class* manager = Class::registerClass("RuntimeTestManager");
    auto shared = std::make_shared<Object>(manager);
    // Class operations are added to the metaclass. The self they receive is the class object,
    // whose isa is the metaclass describing RuntimeTestManager.
    manager->metaClass()->addMethod("manager", [shared](Object& self, const Args&) {
        EXPECT_EQ(self.isa()->describedClass(), Class::named("RuntimeTestManager"));
        return std::any(shared);
    });
    auto classObject = manager->classObject();
    ASSERT_NE(classObject, nullptr);
    EXPECT_TRUE(classObject->respondsToSelector("manager"));
    // Methods on the metaclass are not visible to instances.
    EXPECT_FALSE(manager->instancesRespondToSelector("manager"));
    auto result = classObject->performSelector("manager");
    // The any holds a shared_ptr<Object>, so the cast must name exactly that type.
    EXPECT_EQ(std::any_cast<std::shared_ptr<Object>>(result), shared);

    // Class operations are inherited by subclasses' class objects.
    Class* sub = Class::registerClass("RuntimeTestManagerSub", manager);
    EXPECT_TRUE(sub->classObject()->respondsToSelector("manager"));
}

TEST(Runtime, InstanceVariablesByName) {
    Class* cls = Class::registerClass("RuntimeTestIvars");
    auto object = std::make_shared<Object>(cls);
    EXPECT_FALSE(object->hasIvar("_matchingEnabled"));
    EXPECT_EQ(object->ivar("_matchingEnabled"), std::nullopt);

    object->setIvar("_matchingEnabled", true);
    object->setIvar("_displayName", std::string("Mail"));
    EXPECT_TRUE(object->hasIvar("_matchingEnabled"));
    EXPECT_EQ(object->ivarAs<bool>("_matchingEnabled"), true);
    EXPECT_EQ(object->ivarAs<std::string>("_displayName"), "Mail");
    // ivarAs gives nullopt when the stored type differs and does not convert.
    EXPECT_EQ(object->ivarAs<int>("_displayName"), std::nullopt);  // another type

    // setIvar replaces an existing value.
    object->setIvar("_matchingEnabled", false);
    EXPECT_EQ(object->ivarAs<bool>("_matchingEnabled"), false);
}

}  // namespace

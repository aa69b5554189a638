/*
 * Builds the status-bar item class at run time. setUp registers a class under a name and attaches
 * a class operation that creates items, along with instance methods that read and write four
 * instance variables. Every item the class operation creates is also appended, under a mutex, to
 * one process-wide record. From that record, items, visibleItems and statusLines rebuild plain
 * Item values in creation order. The readers copy the record's pointers under the lock and read
 * the objects outside it. reset empties only the record; the class and its methods stay
 * registered.
 */
#include "Platform/Substrate/StatusBarItemService.h"

#include <any>
#include <memory>
#include <mutex>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Runtime.h"

namespace Substrate {

namespace {

// The creator, the accessors and describe all use these names, so each reads the variable the
// others write.
constexpr const char* kIvarIdentifier = "_identifier";
constexpr const char* kIvarAlignment = "_alignment";
constexpr const char* kIvarImageName = "_imageName";
constexpr const char* kIvarVisible = "_visible";
constexpr const char* kStatusLinePrefix = "status: ";

// Holds shared pointers, so a recorded item stays alive until reset even when no caller keeps it.
struct ItemRecord {
    std::mutex mutex;
    std::vector<std::shared_ptr<Foundation::Object>> items;  // creation order
};

ItemRecord& record() {
    // Never deleted, so no destructor of the record runs at process exit, and late callers still
    // find it.
    static ItemRecord* r = new ItemRecord;  // lives as long as the process
    return *r;
}

// A variable that is missing or holds another type gives the default (empty string, 0 or false),
// so any object yields an Item without failing.
StatusBarItemService::Item describe(const Foundation::Object& object) {
    StatusBarItemService::Item item;
    item.identifier = object.ivarAs<std::string>(kIvarIdentifier).value_or(std::string());
    item.alignment = object.ivarAs<int>(kIvarAlignment).value_or(0);
    item.imageName = object.ivarAs<std::string>(kIvarImageName).value_or(std::string());
    item.visible = object.ivarAs<bool>(kIvarVisible).value_or(false);
    return item;
}

}  // namespace

Foundation::Class* StatusBarItemService::setUp(const std::string& className) {
    using Foundation::Args;
    using Foundation::Object;
    Foundation::Class* cls = Foundation::Class::registerClass(className);
    if (!cls) {
        ZLOG_ERROR("Fail to register the status-bar item class {}", className);
        return nullptr;
    }
    // Adding is refused when the class already has the method: a second set-up is a no-op.
    cls->metaClass()->addMethod(kSelectorItemWithIdentifierAlignment, [cls](Object&, const Args& args) -> std::any {
        // The test is on the optionals, not their values: an alignment of 0 is accepted, while an
        // alignment passed as a string makes argumentAs empty, so nothing is created or recorded.
        auto identifier = Foundation::argumentAs<std::string>(args, 0);
        auto alignment = Foundation::argumentAs<int>(args, 1);
        if (!identifier || !alignment) {
            ZLOG_WARN("A status-bar item needs an identifier and an alignment");
            return {};
        }
        // New items start hidden with an empty image name, so they show up in statusLines only
        // after setVisible: with true.
        auto item = std::make_shared<Object>(cls);
        item->setIvar(kIvarIdentifier, *identifier);
        item->setIvar(kIvarAlignment, *alignment);
        item->setIvar(kIvarImageName, std::string());
        item->setIvar(kIvarVisible, false);
        // The item is appended only once all its variables are set, so a concurrent items() never
        // finds a half-built item.
        auto& r = record();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.items.push_back(item);
        return item;
    });
    // A non-string argument leaves the previous image name in place.
    cls->addMethod(kSelectorSetImageName, [](Object& self, const Args& args) -> std::any {
        if (auto name = Foundation::argumentAs<std::string>(args, 0)) {
            self.setIvar(kIvarImageName, *name);
        } else {
            ZLOG_WARN("A status-bar item's image name must be a string");
        }
        return {};
    });
    cls->addMethod(kSelectorSetVisible, [](Object& self, const Args& args) -> std::any {
        if (auto visible = Foundation::argumentAs<bool>(args, 0)) {
            self.setIvar(kIvarVisible, *visible);
        } else {
            ZLOG_WARN("A status-bar item's visibility must be a boolean");
        }
        return {};
    });
    cls->addMethod(kSelectorImageName, [](Object& self, const Args&) -> std::any {
        return self.ivarAs<std::string>(kIvarImageName).value_or(std::string());
    });
    cls->addMethod(kSelectorIsVisible, [](Object& self, const Args&) -> std::any {
        return self.ivarAs<bool>(kIvarVisible).value_or(false);
    });
    cls->addMethod(kSelectorIdentifier, [](Object& self, const Args&) -> std::any {
        return self.ivarAs<std::string>(kIvarIdentifier).value_or(std::string());
    });
    return cls;
}

std::vector<StatusBarItemService::Item> StatusBarItemService::items() {
    // The pointers are copied under the lock and the objects are described after it is released,
    // so describe never runs while the mutex is held.
    std::vector<std::shared_ptr<Foundation::Object>> objects;
    {
        auto& r = record();
        std::lock_guard<std::mutex> lock(r.mutex);
        objects = r.items;
    }
    std::vector<Item> result;
    result.reserve(objects.size());
    for (const auto& object : objects) result.push_back(describe(*object));
    return result;
}

// Filters a fresh snapshot from items(), so creation order is kept.
std::vector<StatusBarItemService::Item> StatusBarItemService::visibleItems() {
    std::vector<Item> result;
    for (auto& item : items()) {
        if (item.visible) result.push_back(std::move(item));
    }
    return result;
}

std::vector<std::string> StatusBarItemService::statusLines() {
    std::vector<std::string> lines;
    for (const auto& item : visibleItems()) {
        // An item "wifi" with image "bars3" gives "status: wifi bars3"; an empty image name still
        // leaves the trailing space.
        lines.push_back(std::string(kStatusLinePrefix) + item.identifier + " " + item.imageName);
    }
    return lines;
}

// Objects that callers still hold keep working but no longer appear in items().
void StatusBarItemService::reset() {
    auto& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.items.clear();
}

}  // namespace Substrate

#pragma once
// Keyed archives: an object graph flattened into a binary property list of the form
//
//   { "$archiver": "NSKeyedArchiver", "$version": 100000,
//     "$top": { "root": UID(1) },
//     "$objects": [ "$null", <root>, ... ] }
//
// Containers live in "$objects" as dictionaries that point at their members and at a
// shared class description by UID; strings and numbers are stored there directly.
// Only what the system archives is supported: dictionaries with string keys, arrays,
// strings, integers, reals and booleans.

#include <optional>
#include <string>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Value.h"

namespace Foundation {

class KeyedArchiver {
public:
    // The binary keyed archive of `rootObject`; nullopt (logged) when the graph holds a
    // null, date, data or UID, or is nested too deeply.
    //
    // Layout: the root is object 1; every object is appended depth-first as it is first
    // met (a container takes its number before its members: a dictionary's keys in key
    // order, then its values, then its class description); equal strings are stored
    // once; each class description is stored once, where it is first needed.
    static std::optional<Data> archivedDataWithRootObject(const Value& rootObject);
};

class KeyedUnarchiver {
public:
    // The root object of a keyed archive (binary or XML property list). Accepts the
    // classes NSDictionary, NSMutableDictionary, NSArray, NSMutableArray, NSString and
    // NSMutableString, and strings, numbers and booleans stored directly. Anything else
    // (an unknown class, a reference out of range, a cycle, a nil member, nesting
    // deeper than a few dozen levels, a graph expanding to more objects or string bytes
    // than `limits` allow, counted per reference) gives nullopt and a reason in `error`.
    // Logs only what the property-list reader logs (input past the limits): the caller
    // decides about the rest.
    static std::optional<Value> unarchiveObjectWithData(const Data& data, std::string* error = nullptr,
                                                        const PropertyList::Limits& limits = {});
};

}  // namespace Foundation

/*
 * Implements the out-of-line parts of Value: dictionary lookup, the strict string-array
 * conversion, number widening, type names and a readable description. All of them read the variant
 * only through the checked accessors, such as stringValue() and arrayValue(), which yield null for
 * any other type. Where this file builds a text form, it writes into one stream that the recursion
 * shares. stringArrayValue is the reverse of stringArray: it wraps plain strings back into an
 * Array value.
 */
#include "Platform/Foundation/Value.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace Foundation {

// The result points into this value's own map, so it stays valid only while this value lives and
// its dictionary is not changed. A non-dictionary gives nullptr, the same as a missing key.
const Value* Value::find(const std::string& key) const {
    const auto* dict = dictionaryValue();
    if (!dict) return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

// All or nothing: ["a", 1] gives nullopt, not ["a"]. An empty array gives an empty vector, which
// is not nullopt.
std::optional<std::vector<std::string>> Value::stringArray() const {
    const auto* array = arrayValue();
    if (!array) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(array->size());
    for (const auto& item : *array) {
        const auto* s = item.stringValue();
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

// Booleans are not numbers here and give nullopt. An integer beyond 2^53 may round when widened.
std::optional<double> Value::numberAsDouble() const {
    if (const auto* i = integerValue()) return static_cast<double>(*i);
    if (const auto* d = realValue()) return *d;
    return std::nullopt;
}

// The switch names every enumerator, so "unknown" is reached only for a value outside the enum.
const char* Value::typeName(Type t) {
    switch (t) {
        case Type::Null: return "null";
        case Type::Boolean: return "boolean";
        case Type::Integer: return "integer";
        case Type::Real: return "real";
        case Type::String: return "string";
        case Type::Date: return "date";
        case Type::Data: return "data";
        case Type::Array: return "array";
        case Type::Dictionary: return "dictionary";
        case Type::Uid: return "uid";
    }
    return "unknown";
}

namespace {

// Writes a value's description into one stream, so that a large tree is described in
// time linear in its size.
void describe(std::ostream& out, const Value& value) {
    switch (value.type()) {
        case Value::Type::Null: out << "(null)"; break;
        // The unchecked dereferences are safe to make because the switch has already matched the
        // variant's alternative.
        case Value::Type::Boolean: out << (*value.boolValue() ? "YES" : "NO"); break;
        case Value::Type::Integer: out << *value.integerValue(); break;
        case Value::Type::Real: out << *value.realValue(); break;
        case Value::Type::String: out << *value.stringValue(); break;
        case Value::Type::Date: {
            char buf[64];
            // Printed as seconds with three decimals, so 1.5 becomes "date(1.500)".
            std::snprintf(buf, sizeof buf, "date(%.3f)", value.dateValue()->timeIntervalSince1970);
            out << buf;
            break;
        }
        // Only the length is shown, so three bytes read "<3 bytes>".
        case Value::Type::Data: out << "<" << value.dataValue()->size() << " bytes>"; break;
        case Value::Type::Array: {
            out << "[";
            bool first = true;
            for (const auto& item : *value.arrayValue()) {
                if (!first) out << ", ";
                first = false;
                describe(out, item);
            }
            out << "]";
            break;
        }
        case Value::Type::Dictionary: {
            out << "{";
            bool first = true;
            // Keys come out in std::map's sorted order, giving for example {a = 1, b = [x, y]}.
            for (const auto& [k, v] : *value.dictionaryValue()) {
                if (!first) out << ", ";
                first = false;
                out << k << " = ";
                describe(out, v);
            }
            out << "}";
            break;
        }
        case Value::Type::Uid: out << "uid(" << value.uidValue()->value << ")"; break;
    }
}

}  // namespace

std::string Value::description() const {
    std::ostringstream out;
    describe(out, *this);
    return out.str();
}

// Each string becomes a String value. An empty input gives an empty array, not a null value.
Value stringArrayValue(const std::vector<std::string>& items) {
    Array array;
    array.reserve(items.size());
    for (const auto& s : items) array.emplace_back(s);
    return Value(std::move(array));
}

}  // namespace Foundation

#include "Platform/Foundation/Value.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace Foundation {

const Value* Value::find(const std::string& key) const {
    const auto* dict = dictionaryValue();
    if (!dict) return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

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

std::optional<double> Value::numberAsDouble() const {
    if (const auto* i = integerValue()) return static_cast<double>(*i);
    if (const auto* d = realValue()) return *d;
    return std::nullopt;
}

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

std::string Value::description() const {
    std::ostringstream out;
    switch (type()) {
        case Type::Null: out << "(null)"; break;
        case Type::Boolean: out << (*boolValue() ? "YES" : "NO"); break;
        case Type::Integer: out << *integerValue(); break;
        case Type::Real: out << *realValue(); break;
        case Type::String: out << *stringValue(); break;
        case Type::Date: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "date(%.3f)", dateValue()->timeIntervalSince1970);
            out << buf;
            break;
        }
        case Type::Data: out << "<" << dataValue()->size() << " bytes>"; break;
        case Type::Array: {
            out << "[";
            bool first = true;
            for (const auto& item : *arrayValue()) {
                if (!first) out << ", ";
                first = false;
                out << item.description();
            }
            out << "]";
            break;
        }
        case Type::Dictionary: {
            out << "{";
            bool first = true;
            for (const auto& [k, v] : *dictionaryValue()) {
                if (!first) out << ", ";
                first = false;
                out << k << " = " << v.description();
            }
            out << "}";
            break;
        }
        case Type::Uid: out << "uid(" << uidValue()->value << ")"; break;
    }
    return out.str();
}

Value stringArrayValue(const std::vector<std::string>& items) {
    Array array;
    array.reserve(items.size());
    for (const auto& s : items) array.emplace_back(s);
    return Value(std::move(array));
}

}  // namespace Foundation

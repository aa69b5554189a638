#pragma once
// A property-list object: the one value type that user defaults, property lists,
// bundles' information dictionaries, messages and keyed archives share.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Foundation {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;
using Data = std::vector<std::uint8_t>;

// A point in time, as seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double timeIntervalSince1970 = 0;
    bool operator==(const Date&) const = default;
};

// A keyed archive's object reference.
struct Uid {
    std::uint64_t value = 0;
    bool operator==(const Uid&) const = default;
};

class Value {
public:
    enum class Type { Null, Boolean, Integer, Real, String, Date, Data, Array, Dictionary, Uid };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned u) : v_(static_cast<std::int64_t>(u)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Foundation::Date d) : v_(d) {}
    Value(Foundation::Data d) : v_(std::move(d)) {}
    Value(Foundation::Array a) : v_(std::move(a)) {}
    Value(Foundation::Dictionary d) : v_(std::move(d)) {}
    Value(Foundation::Uid u) : v_(u) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Boolean; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isDate() const { return type() == Type::Date; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isUid() const { return type() == Type::Uid; }

    // Checked access: a null pointer when the value is of another type.
    const bool* boolValue() const { return std::get_if<bool>(&v_); }
    const std::int64_t* integerValue() const { return std::get_if<std::int64_t>(&v_); }
    const double* realValue() const { return std::get_if<double>(&v_); }
    const std::string* stringValue() const { return std::get_if<std::string>(&v_); }
    const Foundation::Date* dateValue() const { return std::get_if<Foundation::Date>(&v_); }
    const Foundation::Data* dataValue() const { return std::get_if<Foundation::Data>(&v_); }
    const Foundation::Array* arrayValue() const { return std::get_if<Foundation::Array>(&v_); }
    const Foundation::Dictionary* dictionaryValue() const { return std::get_if<Foundation::Dictionary>(&v_); }
    const Foundation::Uid* uidValue() const { return std::get_if<Foundation::Uid>(&v_); }
    Foundation::Array* mutableArray() { return std::get_if<Foundation::Array>(&v_); }
    Foundation::Dictionary* mutableDictionary() { return std::get_if<Foundation::Dictionary>(&v_); }

    // A dictionary's entry, or nullptr when this is no dictionary or has no such key.
    const Value* find(const std::string& key) const;
    // An array of strings only; nullopt when this is anything else.
    std::optional<std::vector<std::string>> stringArray() const;

    // A number as double (integers widened); nullopt for other types.
    std::optional<double> numberAsDouble() const;

    // The name of the type, for log lines ("string", "integer", ...).
    static const char* typeName(Type t);
    const char* typeName() const { return typeName(type()); }

    // A short human-readable form, for logs and the driver's output.
    std::string description() const;

    bool operator==(const Value& other) const { return v_ == other.v_; }

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Foundation::Date,
                 Foundation::Data, Foundation::Array, Foundation::Dictionary, Foundation::Uid>
        v_;
};

// Builds an array of strings.
Value stringArrayValue(const std::vector<std::string>& items);

}  // namespace Foundation

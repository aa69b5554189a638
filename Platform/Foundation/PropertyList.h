#pragma once
// Property lists, XML and binary, through libplist.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace Foundation::PropertyList {

enum class Format { Xml, Binary };

// What a reader takes from outside before it refuses the input (nullopt, a reason in
// `error`, and a log line). A binary list may reference one object many times, so the
// objects and bytes are counted as the tree expands them: every reference counts the
// whole object it names.
struct Limits {
    std::size_t maxInputBytes = 8u << 20;
    // Containers, scalars and dictionary keys, once expanded.
    std::uint64_t maxObjects = 1u << 18;
    // String, key and data bytes, once expanded.
    std::uint64_t maxExpandedBytes = 16u << 20;
    int maxNestingDepth = 512;
};

// Parses XML or binary (detected from the bytes). nullopt plus `error` on bad input.
std::optional<Value> parse(const Data& bytes, std::string* error = nullptr, const Limits& limits = {});
std::optional<Value> parse(std::string_view bytes, std::string* error = nullptr, const Limits& limits = {});

// Whether `value` is written and read back unchanged within the default limits: no
// null, strings and keys valid UTF-8 without NUL characters, dates within the 32-bit
// range of seconds from 2001. `reason` (when given) says what is wrong.
bool isSerializable(const Value& value, std::string* reason = nullptr);
// nullopt (logged) when the value cannot be written and read back (see isSerializable).
std::optional<Data> serialize(const Value& value, Format format);

// nullopt when the file is missing, no regular file, larger than the limit, or no
// property list (`error` says which).
std::optional<Value> readFile(const std::string& path, std::string* error = nullptr, const Limits& limits = {});
// Written atomically (temporary file in the same folder, then rename) with `mode`.
bool writeFile(const std::string& path, const Value& value, Format format = Format::Binary,
               unsigned mode = 0600);

}  // namespace Foundation::PropertyList

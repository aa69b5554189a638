#pragma once
// Property lists, XML and binary, through libplist.

#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace Foundation::PropertyList {

enum class Format { Xml, Binary };

// Parses XML or binary (detected from the bytes). nullopt plus `error` on bad input.
std::optional<Value> parse(const Data& bytes, std::string* error = nullptr);
std::optional<Value> parse(std::string_view bytes, std::string* error = nullptr);
// nullopt when the value holds something a property list cannot (a null).
std::optional<Data> serialize(const Value& value, Format format);

// nullopt when the file is missing or is no property list (`error` says which).
std::optional<Value> readFile(const std::string& path, std::string* error = nullptr);
// Written atomically (temporary file in the same folder, then rename) with `mode`.
bool writeFile(const std::string& path, const Value& value, Format format = Format::Binary,
               unsigned mode = 0644);

}  // namespace Foundation::PropertyList

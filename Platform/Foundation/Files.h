#pragma once
// Plain file helpers. Paths are real paths (already resolved under the device root).

#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace Foundation::Files {

// nullopt when the file cannot be read; `errorNumber` (when given) receives the errno,
// ENOENT for a missing file. A missing file is not logged; other failures are.
std::optional<Data> readFile(const std::string& path, int* errorNumber = nullptr);
// Writes to a temporary file in the same folder, fsyncs it, then renames it over `path`.
bool writeAtomically(const std::string& path, const Data& bytes, unsigned mode = 0644);
bool writeAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0644);
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);
// Removes a file (or an empty folder); true when it is gone afterwards.
bool removeItem(const std::string& path, std::string* error = nullptr);
// Creates the folder and its parents; the last one gets `mode` (and is chmod-ed to it).
bool createDirectories(const std::string& path, unsigned mode = 0755);
std::string lastPathComponent(const std::string& path);
std::string deletingLastPathComponent(const std::string& path);
std::string appendingPathComponent(const std::string& path, const std::string& component);

}  // namespace Foundation::Files

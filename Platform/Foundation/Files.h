#pragma once
// Plain file helpers. Paths are real paths (already resolved under the device root).

#include <cstddef>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace Foundation::Files {

// What readFile takes at most unless told otherwise: generous for any picture.
inline constexpr std::size_t kDefaultMaxReadBytes = std::size_t{64} << 20;

// The contents of a regular file (or of a link to one), at most `maxBytes` long.
// nullopt when the file cannot be read; `errorNumber` (when given) receives the errno:
// ENOENT for a missing file, EISDIR for a folder, EINVAL for anything else that is not
// a regular file (a FIFO, a device, a socket: refused unread), EFBIG for a file over
// `maxBytes`. A missing file is not logged; other failures are.
std::optional<Data> readFile(const std::string& path, int* errorNumber = nullptr,
                             std::size_t maxBytes = kDefaultMaxReadBytes);
// Writes to a temporary file in the same folder, fsyncs it, then renames it over `path`.
// The user's files are private: mode 0600 unless told otherwise.
bool writeAtomically(const std::string& path, const Data& bytes, unsigned mode = 0600);
bool writeAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0600);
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

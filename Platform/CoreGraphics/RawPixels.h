#pragma once
// Pictures handed from one process to another on this machine: a 16-byte header (the
// magic "ZVARGB32", then the width and the height as 32-bit little-endian numbers)
// and the rows of premultiplied ARGB32 pixels, packed, in this machine's byte order.
// Nothing is compressed: writing and reading cost a copy each, where a PNG costs a
// deflate on one side and an inflate on the other. Not for files kept on disk.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace CoreGraphics::RawPixels {

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kBytesPerPixel = 4;

struct Size {
    int width = 0, height = 0;
};

std::array<std::uint8_t, kHeaderSize> header(int width, int height);

// The picture's size from its header, given the whole file's size; nullopt with the
// reason in *error for a wrong magic, a side of 0 or over cairo's 32767, more pixels
// than the PNG reader takes, or a file size that is not the header's.
std::optional<Size> readHeader(const std::uint8_t* header, std::uint64_t fileSize, std::string* error);

}  // namespace CoreGraphics::RawPixels

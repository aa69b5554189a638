#pragma once
// Pictures handed from one process to another on this machine: a 16-byte header (the
// magic "ZVARGB32", then the width and the height as 32-bit little-endian numbers)
// and the rows of premultiplied ARGB32 pixels, packed, in this machine's byte order.
// Nothing is compressed: writing and reading cost a copy each, where a PNG costs a
// deflate on one side and an inflate on the other. Not for files kept on disk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace CoreGraphics::RawPixels {

inline constexpr std::size_t kHeaderSize = 16;

// The bytes of an ARGB32 image surface; empty for a surface of another format.
std::optional<std::vector<std::uint8_t>> encode(cairo_surface_t* surface);

// A new ARGB32 surface owned by the caller, or null with the reason in *error: a wrong
// magic, a side of 0 or over cairo's 32767, more pixels than the PNG reader takes, or a
// size that is not the header's.
cairo_surface_t* decode(const std::uint8_t* bytes, std::size_t size, std::string* error);

}  // namespace CoreGraphics::RawPixels

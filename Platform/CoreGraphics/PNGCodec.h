#pragma once
// PNG in and out for ARGB32 (premultiplied) pixels.
//
// Reading goes through libpng: any colour type, bit depth or interlacing, into a
// fresh premultiplied ARGB32 surface. Corrupt or truncated data fails cleanly.
//
// Writing is our own, on zlib, because it is the slow end of every picture we make:
// the rows are cut into bands that are filtered and deflated on several threads at
// once, and the pieces are joined into one zlib stream (each band ends on a byte
// boundary with a sync flush, and the Adler-32 sums are combined). The file is a
// plain 8-bit RGB PNG when every pixel is opaque, RGBA otherwise, un-premultiplied.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace CoreGraphics::PNG {

// Pictures of more pixels than this are refused (a corrupt header should not make
// us reserve gigabytes); cairo's own limit of 32767 on each side also holds.
inline constexpr long kMaxPixels = 1L << 26;

struct EncodeOptions {
    int threads = 0;  // 0: chosen from the size
};

// A new ARGB32 surface owned by the caller, or null with the reason in *error.
cairo_surface_t* decode(const std::uint8_t* bytes, std::size_t size, std::string* error);

// Encodes an ARGB32 or RGB24 pixel buffer. Empty on failure, with the reason in *error.
std::optional<std::vector<std::uint8_t>> encode(const std::uint8_t* pixels, int stride, int width, int height,
                                                bool hasAlpha, std::string* error,
                                                const EncodeOptions& options = {});

}  // namespace CoreGraphics::PNG

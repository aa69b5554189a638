#pragma once
// Memory for large pixel buffers. Big blocks are mapped in whole 2 MB pages where
// the kernel allows it, so that filling a fresh picture costs a handful of page
// faults instead of one per 4 KB (page faults are dear, above all in virtual
// machines). Fresh memory is zero-filled.

#include <cstddef>

typedef struct _cairo_surface cairo_surface_t;

namespace CoreGraphics::PixelMemory {

// Null on failure. Free with release(pointer, bytes), with the same size.
void* allocate(std::size_t bytes);
void release(void* pointer, std::size_t bytes);

// A new transparent ARGB32 image surface with its pixels in such memory, freed with
// the surface; null on failure.
cairo_surface_t* createSurface(int width, int height);

// Wraps memory from allocate() (of `bytes`, `stride` bytes a row) into an ARGB32
// surface that owns it. On failure the memory is released and the result is null.
cairo_surface_t* adoptSurface(void* pixels, std::size_t bytes, int width, int height, int stride);

}  // namespace CoreGraphics::PixelMemory

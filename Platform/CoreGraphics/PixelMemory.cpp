/*
 * Hands out zero-filled pixel memory and wraps it in cairo ARGB32 surfaces that free it when they
 * are destroyed. allocate uses calloc for small blocks and a private anonymous mapping, aligned to
 * a huge page, for blocks of 2 MB or more. release is told the byte count, and that count alone
 * tells it which of the two to undo. createSurface sizes a buffer from cairo's stride and passes
 * it to adoptSurface, which stores pointer and size as surface user data so that releaseOwned
 * frees them with the surface.
 */
#include "Platform/CoreGraphics/PixelMemory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <cairo.h>
#include <sys/mman.h>

namespace CoreGraphics::PixelMemory {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// From this size on, blocks are mapped on their own, aligned to huge pages.
constexpr std::size_t kMappedMinimum = kHugePage;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUseMapping = false;  // keep the sanitizer's checks on pixel memory
#else
constexpr bool kUseMapping = true;
#endif

bool mapped(std::size_t bytes) { return kUseMapping && bytes >= kMappedMinimum; }
// Rounds up to whole 2 MB pages: 3 MB gives 4 MB, and exactly 2 MB stays 2 MB.
std::size_t roundedToHugePages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

struct Owned {
    void* pixels;
    std::size_t bytes;
};

// cairo tells user data apart by the key's address, so only this object's identity matters.
const cairo_user_data_key_t kOwnedKey{};

void releaseOwned(void* data) {
    auto* owned = static_cast<Owned*>(data);
    release(owned->pixels, owned->bytes);
    delete owned;
}

}  // namespace

void* allocate(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    if (!mapped(bytes)) return std::calloc(1, bytes);
    const std::size_t size = roundedToHugePages(bytes);
    // Map one huge page more than needed and trim, so that the block starts on a
    // huge-page boundary.
    void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<std::uintptr_t>(raw);
    // Example: if the mapping starts 0.5 MB past a boundary, 1.5 MB is unmapped in front and 0.5
    // MB behind. A start already on a boundary trims nothing in front and one whole huge page
    // behind.
    auto aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(raw, aligned - start);
    std::size_t tail = start + size + kHugePage - (aligned + size);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint: failure is fine
#endif
    return reinterpret_cast<void*>(aligned);
}

void release(void* pointer, std::size_t bytes) {
    if (!pointer) return;
    // Only the size tells a mapping from calloc memory, which is why the caller must pass the size
    // it allocated.
    if (mapped(bytes))
        munmap(pointer, roundedToHugePages(bytes));
    else
        std::free(pointer);
}

cairo_surface_t* createSurface(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    // cairo's row size for ARGB32, for example 400 bytes for a width of 100. It is negative when
    // the width is too large for cairo.
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride <= 0) return nullptr;
    std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    void* pixels = allocate(bytes);
    if (!pixels) return nullptr;
    return adoptSurface(pixels, bytes, width, height, stride);
}

cairo_surface_t* adoptSurface(void* pixels, std::size_t bytes, int width, int height, int stride) {
    if (!pixels) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels),
                                                                   CAIRO_FORMAT_ARGB32, width, height, stride);
    auto* owned = new (std::nothrow) Owned{pixels, bytes};
    // When the record cannot be made or attached, releaseOwned is not in charge of the pixels. The
    // surface is destroyed and the pixels are released here, as the header promises.
    if (!owned || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kOwnedKey, owned, releaseOwned) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        delete owned;
        release(pixels, bytes);
        return nullptr;
    }
    return surface;
}

}  // namespace CoreGraphics::PixelMemory

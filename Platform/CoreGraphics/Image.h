#pragma once
// Bitmap images on cairo image surfaces (ARGB32, premultiplied): PNG in and out,
// darkening and Gaussian blurring.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Value.h"

typedef struct _cairo_surface cairo_surface_t;

namespace CoreGraphics {

struct RGBA {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const RGBA&) const = default;
};

class Image {
public:
    // A transparent image, or null on a bad size.
    static std::shared_ptr<Image> create(int width, int height, double scale = 1.0);
    static std::shared_ptr<Image> filled(int width, int height, RGBA color);
    static std::shared_ptr<Image> fromPNGData(const Foundation::Data& data);
    static std::shared_ptr<Image> fromPNGFile(const std::string& path);

    std::optional<Foundation::Data> pngData() const;
    // Atomically; `written` (when given) receives the written file's identity.
    bool writePNG(const std::string& path, Foundation::Files::FileIdentity* written = nullptr) const;

    // The uncompressed form another process of this machine reads back (RawPixels.h),
    // written atomically but not flushed to disk; scale 1 when read.
    bool writeRawPixels(const std::string& path, Foundation::Files::FileIdentity* written = nullptr) const;
    static std::shared_ptr<Image> fromRawPixelsFile(const std::string& path);
    // From a file opened for reading at its start, of `fileSize` bytes: exactly the bytes
    // its header names are read, never more. Null with the reason in *error (nothing logged).
    static std::shared_ptr<Image> fromRawPixelsDescriptor(int fd, std::uint64_t fileSize, std::string* error);

    int width() const;    // pixels
    int height() const;
    double scale() const { return scale_; }
    cairo_surface_t* surface() const { return surface_; }

    // A pixel's colour, un-premultiplied, components 0..255 packed as 0xAARRGGBB.
    std::uint32_t pixel(int x, int y) const;

    // The picture drawn at `width` x `height` pixels (filtered, so that a large picture
    // scaled down keeps its look), at the same scale; null on a bad size.
    std::shared_ptr<Image> scaledTo(int width, int height) const;
    // `image` scaled down, keeping its proportions, to fit in `maxWidth` x `maxHeight`
    // pixels; `image` itself when it fits already; null for null or a bad size.
    static std::shared_ptr<Image> fittedWithin(const std::shared_ptr<Image>& image, int maxWidth, int maxHeight);

    // Every colour channel multiplied by (1 - darkness), then a Gaussian blur with
    // sigma = radius (transparent outside the picture), cropped to the source, scale 1.
    std::shared_ptr<Image> darkenedAndBlurred(double darkness, double radius) const;

    explicit Image(cairo_surface_t* surface, double scale = 1.0);  // takes ownership
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

private:
    cairo_surface_t* surface_;
    double scale_;
};

}  // namespace CoreGraphics

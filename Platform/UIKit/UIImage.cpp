/*
 * Wraps a CoreGraphics bitmap with a pixels-per-point scale and derives point sizes, PNG bytes and
 * new images from it. The factories load bitmaps from PNG bytes, files or bundle resources, taking
 * the scale from an @Nx file-name suffix. The rendering-mode and cap methods return copies that
 * share the bitmap and differ only in those settings. drawInRect draws the bitmap whole, or, for a
 * resizable image, cuts it along its caps into a three-by-three grid of pieces and draws each into
 * its own destination rect.
 */
#include "Platform/UIKit/UIImage.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UIScreen.h"

namespace UIKit {

namespace {
constexpr const char* kPNGType = "png";
constexpr const char* kPNGSuffix = ".png";
}  // namespace

UIImage::UIImage(std::shared_ptr<CoreGraphics::Image> image, double scale)
    : image_(std::move(image)), scale_(scale > 0 ? scale : 1.0) {}

CGSize UIImage::size() const {
    if (!image_) return {};
    // For example, 200 by 100 pixels at scale 2 is 100 by 50 points.
    return {image_->width() / scale_, image_->height() / scale_};
}

std::shared_ptr<UIImage> UIImage::imageWithRenderingMode(UIImageRenderingMode mode) const {
    auto copy = std::make_shared<UIImage>(*this);
    copy->renderingMode_ = mode;
    return copy;
}

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(const UIEdgeInsets& insets) const {
    const CGSize s = size();
    // Each pair of opposite caps is made non-negative. If together they are longer than the
    // picture, the first keeps up to the whole length and the second gets what is left: on a width
    // of 10, left 8 and right 6 become 8 and 2.
    auto clampPair = [](CGFloat& a, CGFloat& b, CGFloat length) {
        a = std::max<CGFloat>(a, 0);
        b = std::max<CGFloat>(b, 0);
        if (a + b > length) {
            a = std::min(a, length);
            b = length - a;
        }
    };
    auto copy = std::make_shared<UIImage>(*this);
    copy->capInsets_ = insets;
    clampPair(copy->capInsets_.left, copy->capInsets_.right, s.width);
    clampPair(copy->capInsets_.top, copy->capInsets_.bottom, s.height);
    copy->resizable_ = true;
    return copy;
}

std::shared_ptr<UIImage> UIImage::stretchableImageWithLeftCapWidthTopCapHeight(CGFloat leftCapWidth,
                                                                               CGFloat topCapHeight) const {
    const CGSize s = size();
    const CGFloat onePoint = 1;
    UIEdgeInsets insets;
    // The cap ends one point before the far edge: width 20 with leftCapWidth 9 gives left 9, right
    // 10 and a one-point stretched middle. A cap beyond width minus one gives a negative right
    // cap, which resizableImageWithCapInsets raises to 0.
    if (leftCapWidth > 0) insets.left = leftCapWidth, insets.right = s.width - leftCapWidth - onePoint;
    if (topCapHeight > 0) insets.top = topCapHeight, insets.bottom = s.height - topCapHeight - onePoint;
    return resizableImageWithCapInsets(insets);
}

namespace {

// One axis of a stretched drawing: three source spans of the picture and the three
// destination spans they fill.
struct Span {
    CGFloat sourceStart, sourceLength, destStart, destLength;
};

std::array<Span, 3> spansOf(CGFloat sourceLength, CGFloat startCap, CGFloat endCap, CGFloat destStart,
                            CGFloat destLength, CGFloat pixel) {
    // A destination shorter than both caps shrinks them in proportion.
    CGFloat destStartCap = startCap, destEndCap = endCap;
    // For example, caps 10 and 10 drawn into 15: f is 0.75, each cap is drawn 7.5 long, and the
    // middle gets 0, which drawInRect skips.
    if (startCap + endCap > destLength && startCap + endCap > 0) {
        const CGFloat f = destLength / (startCap + endCap);
        destStartCap = startCap * f;
        destEndCap = destLength - destStartCap;
    }
    CGFloat middleStart = startCap, middleLength = sourceLength - startCap - endCap;
    if (middleLength <= 0) {
        // Caps that meet: the one pixel line where they meet stretches.
        middleLength = std::min(pixel, sourceLength);
        // Centred on the start cap's edge and kept inside the picture: source 20, caps 10 and 10
        // at scale 2 give a half-point middle starting at 9.75.
        middleStart = std::clamp(startCap - middleLength / 2, CGFloat{0}, sourceLength - middleLength);
    }
    return {{{0, startCap, destStart, destStartCap},
             {middleStart, middleLength, destStart + destStartCap, destLength - destStartCap - destEndCap},
             {sourceLength - endCap, endCap, destStart + destLength - destEndCap, destEndCap}}};
}

}  // namespace

void UIImage::drawInRect(CGContext& context, const CGRect& rect, CGFloat alpha) const {
    if (!image_) return;
    const CGRect r = rect.standardized();
    const CGSize s = size();
    // When the image is not resizable, or the destination already has the picture's size, one
    // scaled draw is done and no pieces are made.
    if (!resizable_ || r.size == s) {
        context.drawImage(r, *image_, alpha);
        return;
    }
    const CGFloat pixel = 1 / scale_;
    const auto columns = spansOf(s.width, capInsets_.left, capInsets_.right, r.minX(), r.width(), pixel);
    const auto rows = spansOf(s.height, capInsets_.top, capInsets_.bottom, r.minY(), r.height(), pixel);
    for (const auto& row : rows) {
        for (const auto& column : columns) {
            if (row.destLength <= 0 || column.destLength <= 0) continue;
            // Each piece is drawn from its own copy, so that stretching it never blends
            // in the pixels of its neighbours.
            const int x = static_cast<int>(std::lround(column.sourceStart * scale_));
            const int y = static_cast<int>(std::lround(row.sourceStart * scale_));
            const int w = static_cast<int>(std::lround(column.sourceLength * scale_));
            const int h = static_cast<int>(std::lround(row.sourceLength * scale_));
            if (w <= 0 || h <= 0) continue;
            auto piece = CoreGraphics::Image::create(w, h, scale_);
            if (!piece) continue;
            cairo_t* cr = cairo_create(piece->surface());
            cairo_set_source_surface(cr, image_->surface(), -x, -y);
            // SOURCE replaces the piece's pixels instead of blending with them, so transparent
            // pixels stay transparent; the offset of minus x and minus y puts the wanted span at
            // the piece's origin.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_destroy(cr);
            context.drawImage(CGRectMake(column.destStart, row.destStart, column.destLength, row.destLength), *piece,
                              alpha);
        }
    }
}

Foundation::Data UIImage::PNGRepresentation() const {
    if (!image_) return {};
    auto data = image_->pngData();
    return data ? *data : Foundation::Data{};
}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(std::shared_ptr<CoreGraphics::Image> image, double scale) {
    if (!image) return nullptr;
    return std::make_shared<UIImage>(std::move(image), scale);
}

std::shared_ptr<UIImage> UIImage::imageWithData(const Foundation::Data& png, double scale) {
    auto image = CoreGraphics::Image::fromPNGData(png);
    if (!image) {
        ZLOG_WARN("Image data of {} bytes is no PNG", png.size());
        return nullptr;
    }
    return std::make_shared<UIImage>(std::move(image), scale);
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    auto image = CoreGraphics::Image::fromPNGFile(path);
    if (!image) {
        ZLOG_WARN("Fail to load image {}", path);
        return nullptr;
    }
    const std::string stem = std::filesystem::path(path).stem().string();
    double scale = 1.0;
    if (stem.size() > 3 && stem[stem.size() - 3] == '@' && stem.back() == 'x') {
        const char digit = stem[stem.size() - 2];
        if (digit >= '1' && digit <= '9') scale = digit - '0';
    }
    return std::make_shared<UIImage>(std::move(image), scale);
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& rawName,
                                             const std::shared_ptr<Foundation::Bundle>& givenBundle) {
    auto bundle = givenBundle ? givenBundle : Foundation::Bundle::mainBundle();
    if (!bundle) {
        ZLOG_WARN("No bundle to load image {} from", rawName);
        return nullptr;
    }
    std::string name = rawName;
    // A trailing ".png" is dropped only when something precedes it, so the candidates below can
    // add their suffix before the type.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, kPNGSuffix) == 0) name.resize(name.size() - 4);
    const long screenScale = std::lround(UIScreen::mainScreen()->scale());
    std::vector<std::string> candidates;
    // Candidates by screen scale: 3 gives name@3x, name@2x, name; 2 gives name@2x, name; 1 gives
    // name@2x, name. The first candidate the bundle has a path for decides the result, and no
    // later candidate is tried if that file fails to load.
    if (screenScale > 1) candidates.push_back(name + "@" + std::to_string(screenScale) + "x");
    if (screenScale != 2) candidates.push_back(name + "@2x");
    candidates.push_back(name);
    for (const auto& candidate : candidates) {
        if (auto path = bundle->pathForResource(candidate, kPNGType)) return imageWithContentsOfFile(*path);
    }
    ZLOG_WARN("No image named {} in {}", rawName, bundle->bundlePath());
    return nullptr;
}

}  // namespace UIKit

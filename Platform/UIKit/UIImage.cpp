#include "Platform/UIKit/UIImage.h"

#include <cmath>
#include <filesystem>

#include "Platform/Foundation/Log.h"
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
    return {image_->width() / scale_, image_->height() / scale_};
}

std::shared_ptr<UIImage> UIImage::imageWithRenderingMode(UIImageRenderingMode mode) const {
    auto copy = std::make_shared<UIImage>(image_, scale_);
    copy->renderingMode_ = mode;
    return copy;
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
    if (name.size() > 4 && name.compare(name.size() - 4, 4, kPNGSuffix) == 0) name.resize(name.size() - 4);
    const long screenScale = std::lround(UIScreen::mainScreen()->scale());
    std::vector<std::string> candidates;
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

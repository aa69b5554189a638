#include "Zenvarin/QVAppInfo.h"

#include <cmath>

#include <cairo.h>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "ProductCommon/QVPinyin.h"

namespace {

// Pixel sides within this much of a whole number count as that number.
constexpr double kPixelRoundingSlack = 1e-6;
constexpr double kDefaultScale = 1.0;

std::shared_ptr<CoreGraphics::Image> decodeIcon(const std::string& identifier) {
    auto data = SpringBoardServices::SBSCopyIconImagePNGDataForDisplayIdentifier(identifier);
    if (!data) return nullptr;
    auto image = CoreGraphics::Image::fromPNGData(*data);
    if (!image) ZLOG_WARN("Fail to decode the icon of app {}", identifier);
    return image;
}

}  // namespace

std::shared_ptr<QVAppInfo> QVAppInfo::create(std::string identifier, std::string name) {
    return std::make_shared<QVAppInfo>(std::move(identifier), std::move(name));
}

QVAppInfo::QVAppInfo(std::string identifier, std::string name)
    : identifier_(std::move(identifier)), name_(std::move(name)) {}

const std::string& QVAppInfo::alphabetName() {
    if (!alphabetName_) alphabetName_ = QVPinyin::sortKeyForName(name_);
    return *alphabetName_;
}

const std::string& QVAppInfo::nameFlag() {
    if (!nameFlag_) nameFlag_ = QVPinyin::sectionLetterForSortKey(alphabetName());
    return *nameFlag_;
}

QVAppInfo::ImagePtr QVAppInfo::iconImage() {
    if (!iconImage_) iconImage_ = decodeIcon(identifier_);
    return iconImage_;
}

QVAppInfo::ImagePtr QVAppInfo::thumbnailIconImage() {
    if (thumbnailIconImage_) return thumbnailIconImage_;
    double scale = Foundation::Device::current().screenScale;
    if (!(scale > 0) || !std::isfinite(scale)) {
        ZLOG_WARN("Screen scale {} is invalid, drawing the thumbnail of {} at scale {}", scale, identifier_,
                  kDefaultScale);
        scale = kDefaultScale;
    }
    const double sidePixels = kThumbnailSidePoints * scale;
    const int side = static_cast<int>(std::ceil(sidePixels - kPixelRoundingSlack));
    auto thumbnail = CoreGraphics::Image::create(side, side, scale);
    if (!thumbnail) return nullptr;

    if (auto icon = decodeIcon(identifier_); icon && icon->width() > 0 && icon->height() > 0) {
        cairo_t* cr = cairo_create(thumbnail->surface());
        cairo_scale(cr, sidePixels / icon->width(), sidePixels / icon->height());
        cairo_set_source_surface(cr, icon->surface(), 0, 0);
        cairo_pattern_t* pattern = cairo_get_source(cr);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, 0, 0, icon->width(), icon->height());
        cairo_fill(cr);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            ZLOG_ERROR("Fail to draw the thumbnail of app {}: {}", identifier_, cairo_status_to_string(cairo_status(cr)));
        }
        cairo_destroy(cr);
        cairo_surface_flush(thumbnail->surface());
    }
    thumbnailIconImage_ = thumbnail;
    return thumbnailIconImage_;
}

bool QVAppInfo::alphabeticallyBefore(const std::shared_ptr<QVAppInfo>& a, const std::shared_ptr<QVAppInfo>& b) {
    return QVPinyin::sortKeyLess(a->alphabetName(), b->alphabetName());
}

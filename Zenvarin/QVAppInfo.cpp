/*
 * Holds one app's data and fills the derived parts on first read: the sort key and section letter
 * from QVPinyin, the icon by decoding PNG bytes from SpringBoardServices, and a thumbnail drawn
 * with cairo. thumbnailIconImage fetches the icon bytes on each uncached call. It then looks in a
 * process-wide table for a thumbnail already drawn from the same bytes at the same scale. Only
 * when none is found does it scale the decoded icon into a new image and add that image to the
 * table.
 */
#include "Zenvarin/QVAppInfo.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <cairo.h>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "ProductCommon/QVPinyin.h"

namespace {

// Pixel sides within this much of a whole number count as that number.
constexpr double kPixelRoundingSlack = 1e-6;
// Used when the device reports a screen scale that is not a positive finite number.
constexpr double kDefaultScale = 1.0;

std::shared_ptr<CoreGraphics::Image> decodeIcon(const std::string& identifier,
                                                const std::optional<Foundation::Data>& data) {
    // No bytes means no icon and no warning; only bytes that fail to decode are logged.
    if (!data) return nullptr;
    auto image = CoreGraphics::Image::fromPNGData(*data);
    if (!image) ZLOG_WARN("Fail to decode the icon of app {}", identifier);
    return image;
}

std::shared_ptr<CoreGraphics::Image> decodeIcon(const std::string& identifier) {
    return decodeIcon(identifier, SpringBoardServices::SBSCopyIconImagePNGDataForDisplayIdentifier(identifier));
}

// Thumbnails drawn lately in this process, by app: a picker opened again draws none of
// its rows' thumbnails anew while the icons' bytes and the scale are unchanged. Kept
// images are never drawn into again. At most kMaxKeptThumbnails (then started afresh).
class KeptThumbnails {
public:
    static constexpr std::size_t kMaxKeptThumbnails = 128;

    static KeptThumbnails& shared() {
        // Created on first use and never deleted.
        static auto* kept = new KeptThumbnails();   // used until the process ends
        return *kept;
    }

    std::shared_ptr<CoreGraphics::Image> find(const std::string& identifier, const std::optional<Foundation::Data>& icon,
                                              double scale) {
        std::lock_guard lock(mutex_);
        auto found = kept_.find(identifier);
        // A kept thumbnail counts only when the icon bytes compare equal (two absent icons are
        // equal) and the scale matches exactly.
        if (found == kept_.end() || found->second.icon != icon || found->second.scale != scale) return nullptr;
        return found->second.thumbnail;
    }

    void keep(const std::string& identifier, std::optional<Foundation::Data> icon, double scale,
              std::shared_ptr<CoreGraphics::Image> thumbnail) {
        std::lock_guard lock(mutex_);
        // When the table is full and the identifier is new, the whole table is emptied, not just
        // one entry. With 128 kept, a 129th app leaves 1 entry; replacing a kept app never clears.
        if (kept_.size() >= kMaxKeptThumbnails && !kept_.count(identifier)) kept_.clear();
        kept_[identifier] = Entry{std::move(icon), scale, std::move(thumbnail)};
    }

private:
    struct Entry {
        std::optional<Foundation::Data> icon;
        double scale = 0;
        std::shared_ptr<CoreGraphics::Image> thumbnail;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> kept_;
};

}  // namespace

std::shared_ptr<QVAppInfo> QVAppInfo::create(std::string identifier, std::string name) {
    return std::make_shared<QVAppInfo>(std::move(identifier), std::move(name));
}

QVAppInfo::QVAppInfo(std::string identifier, std::string name)
    : identifier_(std::move(identifier)), name_(std::move(name)) {}

const std::string& QVAppInfo::alphabetName() {
    // Computed once; a value given to setAlphabetName is used instead.
    if (!alphabetName_) alphabetName_ = QVPinyin::sortKeyForName(name_);
    return *alphabetName_;
}

const std::string& QVAppInfo::nameFlag() {
    // Derived from alphabetName, which is computed first if needed.
    if (!nameFlag_) nameFlag_ = QVPinyin::sectionLetterForSortKey(alphabetName());
    return *nameFlag_;
}

QVAppInfo::ImagePtr QVAppInfo::iconImage() {
    // A null result leaves iconImage_ empty, so the next call fetches and decodes again.
    if (!iconImage_) iconImage_ = decodeIcon(identifier_);
    return iconImage_;
}

QVAppInfo::ImagePtr QVAppInfo::thumbnailIconImage() {
    if (thumbnailIconImage_) return thumbnailIconImage_;
    double scale = Foundation::Device::current().screenScale;
    // Catches zero, negative, NaN and infinite scales; NaN fails the scale > 0 test.
    if (!(scale > 0) || !std::isfinite(scale)) {
        ZLOG_WARN("Screen scale {} is invalid, drawing the thumbnail of {} at scale {}", scale, identifier_,
                  kDefaultScale);
        scale = kDefaultScale;
    }
    // Fetched even when a kept thumbnail exists, because the bytes are part of the match in find.
    auto iconData = SpringBoardServices::SBSCopyIconImagePNGDataForDisplayIdentifier(identifier_);
    if (auto kept = KeptThumbnails::shared().find(identifier_, iconData, scale)) {
        thumbnailIconImage_ = kept;
        return thumbnailIconImage_;
    }
    const double sidePixels = kThumbnailSidePoints * scale;
    // Rounds up to whole pixels, ignoring float noise below the slack: 35 × 3 = 105 stays 105,
    // while 35 × 2.5 = 87.5 becomes 88.
    const int side = static_cast<int>(std::ceil(sidePixels - kPixelRoundingSlack));
    auto thumbnail = CoreGraphics::Image::create(side, side, scale);
    // Nothing is stored, so a later call tries again.
    if (!thumbnail) return nullptr;

    // With no icon, or one with an empty side, drawing is skipped and the new image stays
    // transparent.
    if (auto icon = decodeIcon(identifier_, iconData); icon && icon->width() > 0 && icon->height() > 0) {
        cairo_t* cr = cairo_create(thumbnail->surface());
        // Maps icon pixels onto thumbnail pixels; a 180-pixel icon at scale 3 is drawn at 105/180.
        cairo_scale(cr, sidePixels / icon->width(), sidePixels / icon->height());
        cairo_set_source_surface(cr, icon->surface(), 0, 0);
        cairo_pattern_t* pattern = cairo_get_source(cr);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
        // Padding repeats the edge pixels, so filtering at the border does not blend in
        // transparency.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, 0, 0, icon->width(), icon->height());
        cairo_fill(cr);
        // A drawing error is only logged; the image is still returned and kept.
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            ZLOG_ERROR("Fail to draw the thumbnail of app {}: {}", identifier_, cairo_status_to_string(cairo_status(cr)));
        }
        cairo_destroy(cr);
        // Flushes cairo's writes before the surface is handed out or shared.
        cairo_surface_flush(thumbnail->surface());
    }
    thumbnailIconImage_ = thumbnail;
    // The thumbnail is kept even when it is transparent, so an app without an icon is not redrawn
    // either.
    KeptThumbnails::shared().keep(identifier_, std::move(iconData), scale, thumbnail);
    return thumbnailIconImage_;
}

bool QVAppInfo::alphabeticallyBefore(const std::shared_ptr<QVAppInfo>& a, const std::shared_ptr<QVAppInfo>& b) {
    // May compute and store both apps' sort keys as a side effect.
    return QVPinyin::sortKeyLess(a->alphabetName(), b->alphabetName());
}

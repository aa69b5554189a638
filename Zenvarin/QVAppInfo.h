#pragma once
// One installed app as the screens show it: identifier, localized name, pinyin sort
// key, section letter, the icon and a 35-point thumbnail of it.
//
// QVAppHost builds them (identifier and name); the other four are filled by their own
// getters on first read and then kept (their setters replace the kept value). Not
// locked: each object is used by one thread at a time.

#include <memory>
#include <optional>
#include <string>

#include "Platform/CoreGraphics/Image.h"

class QVAppInfo {
public:
    using ImagePtr = std::shared_ptr<CoreGraphics::Image>;

    // Side of the thumbnail, in points.
    static constexpr double kThumbnailSidePoints = 35.0;

    static std::shared_ptr<QVAppInfo> create(std::string identifier, std::string name);
    QVAppInfo(std::string identifier, std::string name);

    // The bundle identifier; empty for none.
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    // The localized name as the home-screen services give it.
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // The pinyin sort key of the name (see ProductCommon/QVPinyin.h).
    const std::string& alphabetName();
    void setAlphabetName(std::string alphabetName) { alphabetName_ = std::move(alphabetName); }
    // The section letter of alphabetName: "A" to "Z", another letter's upper case, or "#".
    const std::string& nameFlag();
    void setNameFlag(std::string nameFlag) { nameFlag_ = std::move(nameFlag); }

    // The app's icon from the home-screen services; null when it has none. A failed
    // load is tried again at the next read.
    ImagePtr iconImage();
    void setIconImage(ImagePtr image) { iconImage_ = std::move(image); }
    // The icon (loaded afresh) drawn into a 35 by 35 point image at the main screen's
    // scale, not opaque; a transparent image when there is no icon. Null only when the
    // image cannot be made at all. The process keeps the thumbnails it drew lately, so
    // the same icon bytes at the same scale give the image drawn before (shared; it is
    // never drawn into again).
    ImagePtr thumbnailIconImage();
    void setThumbnailIconImage(ImagePtr image) { thumbnailIconImage_ = std::move(image); }

    // The picker's order: ascending alphabetName, plain Unicode order.
    static bool alphabeticallyBefore(const std::shared_ptr<QVAppInfo>& a, const std::shared_ptr<QVAppInfo>& b);

private:
    std::string identifier_;
    std::string name_;
    std::optional<std::string> alphabetName_;
    std::optional<std::string> nameFlag_;
    ImagePtr iconImage_;
    ImagePtr thumbnailIconImage_;
};

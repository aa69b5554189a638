#pragma once
// The device's photo library: the PNG pictures in the DCIM folder of the mobile
// home (Foundation::Paths::photoLibraryDirectory()), as a photo picker offers them.
// Only regular files directly in the folder whose names end in ".png" (any case)
// count; links, folders and other files are left out, and so is (logged) a picture
// whose name is not UTF-8 text, which a picker could not show. Pictures are listed by file
// name (byte order), so the list is the same however the files arrived.
//
// A picture is read without following links (a link planted in a picture's place is
// refused) and at most kMaxPictureBytes long; what does not decode is refused
// (logged) and gives null.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Platform/CoreGraphics/Image.h"

namespace UIKit {

class UIPhotoLibrary {
public:
    static constexpr std::size_t kMaxPictureBytes = std::size_t{64} << 20;
    static constexpr const char* kPictureExtension = ".png";

    // The folder (it may not exist: then the library is empty).
    static std::string directory();
    // The pictures' file names, sorted.
    static std::vector<std::string> pictureNames();
    // The picture of that file name (a bare name, no folders), or null (logged).
    static std::shared_ptr<CoreGraphics::Image> pictureNamed(const std::string& name);
    // Whether `name` is a picture name: a bare file name ending in ".png" (any case).
    static bool isPictureName(const std::string& name);

    // The largest centred part of `image` with the proportions width : height (the
    // whole picture when it has them already), at the image's scale. Null for a null
    // image or proportions that are not positive.
    static std::shared_ptr<CoreGraphics::Image> centreCropped(const std::shared_ptr<CoreGraphics::Image>& image,
                                                               double width, double height);
};

}  // namespace UIKit

#pragma once
// The system photo picker: a navigation controller whose screen ("Photos") lists the
// pictures of the device's photo library (UIPhotoLibrary.h) as table rows, by file
// name, with a Cancel button in its navigation bar. Tapping a row picks that picture:
// the delegate hears didFinishPickingMediaWithInfo with the picture as the original
// image and, when editing is allowed, the edited image: the picture cropped to the
// main screen's proportions around its centre (the largest centred part of the
// screen's width : height; there is no interactive crop here), scaled down to the
// screen's size in pixels when it is larger. Cancel makes the
// delegate hear imagePickerControllerDidCancel. The picker dismisses itself only when
// it has no delegate; a delegate dismisses it, as on the platform. A picture that
// cannot be read is refused (logged) and the list stays.
//
// Only the photo library (and the saved-photos album, the same pictures) is
// available as a source; the camera is not (isSourceTypeAvailable).
//
// Present it modally (on an iPad, with the form-sheet presentation style to get a
// sheet). Create with std::make_shared<UIImagePickerController>().

#include <map>
#include <memory>
#include <string>

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UINavigationController.h"

namespace UIKit {

class UIImagePickerController;

enum class UIImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// The info of a pick: UIImagePickerControllerOriginalImage and, when editing is
// allowed, UIImagePickerControllerEditedImage.
using UIImagePickerMediaInfo = std::map<std::string, std::shared_ptr<UIImage>>;
inline constexpr const char* UIImagePickerControllerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* UIImagePickerControllerEditedImage = "UIImagePickerControllerEditedImage";

class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                    const UIImagePickerMediaInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(UIImagePickerController& picker) = 0;
};

class UIImagePickerController : public UINavigationController {
public:
    static constexpr const char* kTitle = "Photos";
    static constexpr const char* kCancelTitle = "Cancel";

    UIImagePickerController() = default;

    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType sourceType);

    UIImagePickerControllerSourceType sourceType() const { return sourceType_; }
    // An unavailable source is refused (logged) and the source stays.
    void setSourceType(UIImagePickerControllerSourceType sourceType);
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    std::shared_ptr<UIImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // What a tap does: picks the library's picture of that file name (false when it
    // cannot be read), or cancels.
    bool pickPictureNamed(const std::string& name);
    void cancel();

    // Puts the list screen on the stack.
    void loadView() override;

private:
    UIImagePickerControllerSourceType sourceType_ = UIImagePickerControllerSourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    std::weak_ptr<UIImagePickerControllerDelegate> delegate_;
};

}  // namespace UIKit

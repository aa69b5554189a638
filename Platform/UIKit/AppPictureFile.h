#pragma once
// The pictures an app hands to the home screen through files of its tmp folder: its
// screen for a screenshot (raw pixels, UIApplicationHostChannel::kScreenFileName) and
// its picture for the app switcher as it enters the background (a PNG,
// kSnapshotFileName). Both ends of one rule:
//
// - The app writes only inside the device root: when its tmp folder, links resolved,
//   does not lie inside the device root, links resolved, it writes nothing and says
//   why. Something in the way at the file's name (a folder, a link, a FIFO) is removed
//   first, logged, so that one bad moment does not spoil every later picture.
// - The app's reply names the file and the identity of the file it wrote
//   (AppControlChannel.h: "device", "inode").
// - The home screen takes only that file, at the one place it knows: a reply naming
//   another file is refused. The file is opened without following a link and without
//   blocking, and taken only when it is a regular file of this user, the very file the
//   app wrote, and its picture whole; nothing past the size its header gives is read.
//   Afterwards it removes the file only while it is still that very file.
//
//   // the app
//   std::string why;
//   auto path = AppPictureFile::placeFor(kScreenFileName, &why);
//   Foundation::Files::FileIdentity written;
//   if (path && image->writeRawPixels(*path, &written)) AppPictureFile::putIdentity(reply, written);
//   // the home screen
//   auto named = AppPictureFile::namedIn(reply, C::kKeyPath, kScreenFileName, &why);
//   auto image = named ? AppPictureFile::read(*named, AppPictureFile::Form::RawPixels, &why) : nullptr;

#include <memory>
#include <optional>
#include <string>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Value.h"

namespace UIKit::AppPictureFile {

enum class Form { PNG, RawPixels };

// A picture file an app named: where, and which file it wrote there.
struct Named {
    std::string path;
    Foundation::Files::FileIdentity identity;
};

// The file `name` in the tmp folder (the app's and the home screen's).
std::string pathOf(const std::string& name);

// ---- the app's side ----

// The path of the file `name` in the app's tmp folder, cleared of what is in the way;
// nothing (logged, the reason in *error) when the folder lies outside the device root.
std::optional<std::string> placeFor(const std::string& name, std::string* error);
// Names the written file's identity in the reply.
void putIdentity(Foundation::Dictionary& reply, const Foundation::Files::FileIdentity& identity);

// ---- the home screen's side ----

// The picture file `name` that the reply names under `key`: nothing, with the reason in
// *error, when it names none, another file, or no identity.
std::optional<Named> namedIn(const Foundation::Dictionary& reply, const char* key, const std::string& name,
                             std::string* error);
// The picture in that very file; null, with the reason in *error, when the file in its
// place is not it (checked as above) or holds no whole picture of the form.
std::shared_ptr<CoreGraphics::Image> read(const Named& named, Form form, std::string* error);
// Removes the file while it is still the one the app wrote (never a file that took its
// place, nothing outside the device root).
void removeIfSame(const Named& named);

}  // namespace UIKit::AppPictureFile

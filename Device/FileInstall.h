#pragma once
// Installing a built file into the device root without trusting what is already in
// the destination folder: the copy is written to a new temporary file that no one
// else can have prepared (created exclusively, never through a link, in the same
// folder), given its mode, then renamed over the destination in one step. A link
// or file planted at any temporary name is left alone; a link at the destination
// itself is replaced, never written through. A running reader of the destination
// keeps the copy it opened. A destination that already is an identical copy (a
// regular file of this user with the same bytes and mode) is left as it is, so that
// installing the same build again writes nothing.
//
//   if (auto installed = Device::installFile(built, folder + "/Zenvarin.dylib", 0755); !installed)
//       report(installed.error());
//
// A failure's reason shows the paths as Foundation::printableText writes them.

#include <sys/types.h>

#include <string>

#include "Device/Outcome.h"

namespace Device {

Outcome installFile(const std::string& from, const std::string& to, mode_t mode);

}  // namespace Device

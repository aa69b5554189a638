#pragma once
// Random identifiers.

#include <string>

namespace Foundation {

// A new random (version 4) UUID in its canonical upper-case form,
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", from the system's secure random source.
std::string makeUUIDString();

}  // namespace Foundation

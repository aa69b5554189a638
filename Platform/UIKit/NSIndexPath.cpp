/*
 * Builds the "[section,row]" text, so NSIndexPath(5, 2) gives "[2,5]".
 */
#include "Platform/UIKit/NSIndexPath.h"

namespace UIKit {

std::string NSIndexPath::description() const {
    return "[" + std::to_string(section_) + "," + std::to_string(row_) + "]";
}

}  // namespace UIKit

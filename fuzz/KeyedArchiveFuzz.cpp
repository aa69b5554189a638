// The keyed unarchiver on any bytes: it never crashes, and a graph it reads is archived
// again and unarchives equal.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Platform/Foundation/KeyedArchiver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zvfuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto root = Foundation::KeyedUnarchiver::unarchiveObjectWithData(Foundation::Data(data, data + size), &error);
    if (!root) {
        if (error.empty()) zvfuzz::fail("a refusal without a reason");
        return 0;
    }
    auto archive = Foundation::KeyedArchiver::archivedDataWithRootObject(*root);
    if (!archive) zvfuzz::fail("an unarchived graph cannot be archived again");
    auto again = Foundation::KeyedUnarchiver::unarchiveObjectWithData(*archive, &error);
    if (!again) zvfuzz::fail("an archive written here is not read back");
    if (!zvfuzz::sameValue(*root, *again)) zvfuzz::fail("an archive reads back different");
    return 0;
}

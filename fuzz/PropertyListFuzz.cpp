// The property-list reader on any bytes (XML or binary): it never crashes, and what it
// reads and can write comes back equal when written in either format and read again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "Platform/Foundation/PropertyList.h"

namespace PL = Foundation::PropertyList;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zvfuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto value = PL::parse(Foundation::Data(data, data + size), &error);
    if (!value) {
        if (error.empty()) zvfuzz::fail("a refusal without a reason");
        return 0;
    }
    if (!PL::isSerializable(*value)) return 0;
    // A date keeps what its format holds: microseconds in binary, whole seconds in XML.
    for (auto [format, dateSeconds] : {std::pair{PL::Format::Binary, 1.5e-6}, std::pair{PL::Format::Xml, 1.0}}) {
        auto written = PL::serialize(*value, format);
        if (!written) zvfuzz::fail("a serializable value is not written");
        std::string again;
        auto reread = PL::parse(*written, &again);
        if (!reread) zvfuzz::fail("what was written is not read back");
        if (!zvfuzz::sameValue(*value, *reread, dateSeconds)) zvfuzz::fail("what was written reads back different");
    }
    return 0;
}

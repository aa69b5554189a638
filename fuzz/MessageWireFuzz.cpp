// The messaging centre's datagrams as its server reads them: at most a datagram's size,
// a header, then a payload. Reading never crashes, and a message read is encoded again
// and reads back the same.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Platform/AppSupport/MessageWire.h"
#include "Platform/AppSupport/MessagingCenter.h"

namespace wire = AppSupport::wire;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zvfuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > AppSupport::MessagingCenter::kMaxMessageBytes) return 0;
    (void)wire::decodeAck(data, size);
    auto header = wire::decodeHeader(data, size);
    if (!header || header->kind != wire::Kind::Message) return 0;

    std::string why;
    auto message = wire::decodePayload(data + wire::kHeaderBytes, size - wire::kHeaderBytes, &why);
    if (!message) {
        if (why.empty()) zvfuzz::fail("a refusal without a reason");
        return 0;
    }
    if (message->name.empty()) zvfuzz::fail("a message without a name");
    if (message->userInfo && message->userInfo->size() > wire::kMaxUserInfoEntries) {
        zvfuzz::fail("a user info past its bound");
    }
    auto datagram = wire::encodeMessage(*header, message->name, message->userInfo ? &*message->userInfo : nullptr, &why);
    if (!datagram) return 0;  // a message this size may not fit a datagram of our own
    auto again = wire::decodeHeader(datagram->data(), datagram->size());
    if (!again || again->kind != header->kind || again->sequence != header->sequence || !(again->token == header->token)) {
        zvfuzz::fail("a header reads back different");
    }
    auto reread = wire::decodePayload(datagram->data() + wire::kHeaderBytes, datagram->size() - wire::kHeaderBytes, &why);
    if (!reread || reread->name != message->name || reread->userInfo != message->userInfo) {
        zvfuzz::fail("a message reads back different");
    }
    return 0;
}

// The recovery mail service's reply, as QVAuthMailSender reads it: any bytes the
// service (or whoever answers in its place) sends back with status 200.
//
//   zenvarin-fuzz-mail_reply fuzz/corpus/mail_reply

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/Foundation/Log.h"
#include "ProductCommon/NWLock/QVAuthMailSender.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setMask(0);  // every refused reply logs; the fuzzer needs no log
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto result = QVAuthMailSender::readReply(QVAuthMailSender::kStatusOK, body);
    // A message is only ever a string taken from the reply itself.
    if (result.message.size() > body.size()) std::abort();
    if (result.sent() && !result.message.empty()) std::abort();
    return 0;
}

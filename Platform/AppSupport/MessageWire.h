#pragma once
// The messaging centre's wire: the datagrams between our own client and server
// (MessagingCenter.h gives the whole protocol). Internal to AppSupport.
//
// Datagram, client to server, at most MessagingCenter::kMaxMessageBytes:
//   offset  size  field
//   0       4     magic "ZVM1"
//   4       4     kind (host order): 0 a message, 1 a sync (no payload)
//   8       8     sequence number on the sending socket (host order): a message's own;
//                 a sync's is that of the last message sent before it
//   16      32    the sender's exec token: four 64-bit values of its auxiliary vector
//                 (AT_RANDOM, AT_SYSINFO_EHDR, AT_ENTRY, AT_PHDR), host order
//   48      ...   a message's payload: a binary property list of a dictionary
//                   {"name": non-empty string, "userInfo": {string: string} (optional)}
//                 other top-level keys are ignored
// Acknowledgement of a sync, server to the client's (autobound) address, 16 bytes:
//   0 magic "ZVA1"; 4 zero; 8 the sync's sequence number. Datagrams of one socket are
//   read in the order sent, so it tells the client that the server has taken (checked,
//   and handled or refused) every message sent before the sync. Messages themselves
//   are not acknowledged: they cost what a datagram costs.

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/ScopedFD.h"
#include "Platform/Foundation/Value.h"

namespace AppSupport::wire {

// Values that the kernel randomises for every exec of a process: they change when
// the process execs another program, and no process can foretell them for a future
// exec (while address-space randomisation is on).
struct ExecToken {
    std::array<std::uint64_t, 4> values{};
    bool operator==(const ExecToken&) const = default;
};

// This process image's token (read once per exec).
const ExecToken& currentExecToken();
// The token of the image that process `procDirectory` (an open /proc/<pid> folder)
// runs now, from its "auxv", which is left open in `auxv`; nullopt when it cannot be
// read (the process is gone).
std::optional<ExecToken> execTokenOfProcess(int procDirectory, Foundation::ScopedFD* auxv);

inline constexpr std::size_t kHeaderBytes = 48;
inline constexpr std::size_t kAckBytes = 16;

enum class Kind : std::uint32_t { Message = 0, Sync = 1 };

struct Header {
    Kind kind = Kind::Message;
    std::uint64_t sequence = 0;
    ExecToken token;
};

// Bounds of what a payload may hold; anything beyond is refused.
inline constexpr std::size_t kMaxTopLevelEntries = 8;
inline constexpr std::size_t kMaxUserInfoEntries = 16;
inline constexpr std::size_t kMaxPayloadObjects = 64;

struct Message {
    std::string name;
    std::optional<Foundation::Dictionary> userInfo;  // string values only
};

// The datagram for one message: header then payload; nullopt, with `why`, when the
// user info is not a dictionary of strings within the bounds or encoding fails.
std::optional<Foundation::Data> encodeMessage(const Header& header, const std::string& name,
                                              const Foundation::Dictionary* userInfo, std::string* why);
// A sync datagram: the header alone.
Foundation::Data encodeSync(std::uint64_t sequence);
std::optional<Header> decodeHeader(const std::uint8_t* bytes, std::size_t size);
// The message of a payload (the bytes after the header). A hand-written reader of
// just the shape above: it never recurses, visits at most kMaxPayloadObjects objects
// and reads each byte a bounded number of times. nullopt, with `why`, otherwise.
std::optional<Message> decodePayload(const std::uint8_t* bytes, std::size_t size, std::string* why);

std::array<std::uint8_t, kAckBytes> encodeAck(std::uint64_t sequence);
// The sequence number an acknowledgement carries.
std::optional<std::uint64_t> decodeAck(const std::uint8_t* bytes, std::size_t size);

}  // namespace AppSupport::wire

#pragma once
// The wire side of the home-screen services, shared by the client (launch requests)
// and ServicesServer. Internal to this folder.
//
// Transport: one SOCK_SEQPACKET Unix socket, "springboard-services.sock" in the
// device's run folder (mode 0700; the socket file itself 0600). One request per
// connection: the client connects, sends one packet, reads one reply packet, and
// closes. When the full path does not fit a socket address (107 bytes), both sides
// open the run folder with O_PATH and use "/proc/self/fd/<fd>/<file name>".
//
// Request packet: a binary property list of a dictionary
//   {"request": "launch", "identifier": <non-empty string>, "suspended": <boolean>}
// at most kMaxRequestBytes. Other keys are ignored.
// Reply packet: a binary property list of a dictionary {"status": <integer>}; 0 means
// the app was launched. A request the server cannot accept gets no reply: the server
// closes the connection.

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <optional>
#include <string>

#include "Platform/Foundation/UnixSocketAddress.h"

#include "Platform/Foundation/Value.h"

namespace SpringBoardServices::detail {

inline constexpr char kSocketFileName[] = "springboard-services.sock";
inline constexpr char kRequestKey[] = "request";
inline constexpr char kRequestLaunch[] = "launch";
inline constexpr char kIdentifierKey[] = "identifier";
inline constexpr char kSuspendedKey[] = "suspended";
inline constexpr char kStatusKey[] = "status";

inline constexpr std::size_t kMaxRequestBytes = 4096;
inline constexpr std::size_t kMaxReplyBytes = 1024;
inline constexpr std::size_t kMaxIdentifierBytes = 1024;

using UnixAddress = Foundation::UnixSocketAddress;

struct LaunchRequest {
    std::string identifier;
    bool suspended = false;
};

// The packet for a launch request (nullopt only if encoding fails).
std::optional<Foundation::Data> encodeLaunchRequest(const LaunchRequest& request);
// The request a packet carries, or nullopt with `why` filled in.
std::optional<LaunchRequest> decodeLaunchRequest(const std::uint8_t* bytes, std::size_t size, std::string* why);

std::optional<Foundation::Data> encodeReply(int status);
std::optional<int> decodeReply(const std::uint8_t* bytes, std::size_t size, std::string* why);

std::string errnoText(int error);

}  // namespace SpringBoardServices::detail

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
// Request packet: a binary property list of a dictionary, at most kMaxRequestBytes:
//   {"request": "launch", "identifier": <non-empty string>, "suspended": <boolean>}
//   {"request": "respring" | "rebuild-icon-cache", "token": <data, 32 bytes>}
// Other keys are ignored. "token" is the sender's exec token (AppSupport's
// MessageWire.h): the server takes these two requests only from the settings app's
// executable running the very image that made the token (AppSupport's SenderCheck.h).
// Reply packet: a binary property list of a dictionary {"status": <integer>}; 0 means
// the app was launched. A request the server cannot accept gets no reply: the server
// closes the connection.

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <optional>
#include <string>

#include "Platform/AppSupport/MessageWire.h"
#include "Platform/Foundation/UnixSocketAddress.h"
#include "Platform/Foundation/Value.h"

namespace SpringBoardServices::detail {

inline constexpr char kSocketFileName[] = "springboard-services.sock";
inline constexpr char kRequestKey[] = "request";
inline constexpr char kRequestLaunch[] = "launch";
inline constexpr char kRequestRespring[] = "respring";
inline constexpr char kRequestRebuildIconCache[] = "rebuild-icon-cache";
inline constexpr char kIdentifierKey[] = "identifier";
inline constexpr char kTokenKey[] = "token";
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

// The home screen's own requests, which only the settings app may make.
enum class SystemRequestKind { Respring, RebuildIconCache };

struct Request {
    std::optional<LaunchRequest> launch;          // a launch request
    std::optional<SystemRequestKind> system;      // else one of the home screen's own
    AppSupport::wire::ExecToken token;            // the sender's, with a system request
};

// The packet for a launch request (nullopt only if encoding fails).
std::optional<Foundation::Data> encodeLaunchRequest(const LaunchRequest& request);
// The packet for a system request carrying this process's exec token.
std::optional<Foundation::Data> encodeSystemRequest(SystemRequestKind kind);
// The request a packet carries, or nullopt with `why` filled in.
std::optional<Request> decodeRequest(const std::uint8_t* bytes, std::size_t size, std::string* why);
// The request's name in the wire format ("launch", "respring", ...).
const char* requestName(const Request& request);

std::optional<Foundation::Data> encodeReply(int status);
std::optional<int> decodeReply(const std::uint8_t* bytes, std::size_t size, std::string* why);

std::string errnoText(int error);

}  // namespace SpringBoardServices::detail

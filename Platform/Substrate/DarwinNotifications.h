#pragma once
// Darwin notifications: system-wide names that a process posts and others watch, each
// name with a 64-bit state ("com.apple.springboard.lockstate": non-zero while the
// device is locked).
//
// Here they stay inside one process: the home-screen process posts them and the
// libraries injected into it listen. A post queues every handler registered for the
// name at that moment to run on the main run loop's next turn (never during the post);
// a handler cancelled before then is not called. The state belongs to the name, not
// to a registration: any token of the name reads and writes the same value, which is
// read when the handler asks for it, not when the post was made.
//
//   int token = 0;
//   notifyRegisterDispatch(kLockStateName, &token, [](int t) {
//       std::uint64_t state = 1;
//       if (notifyGetState(t, &state) != kStatusOK) state = 1;
//       ...
//   });
//   ...                          // the home-screen process, on device lock:
//   postWithState(kLockStateName, 1);
//
// Safe from any thread; handlers run on the main run loop's thread.

#include <cstdint>
#include <functional>
#include <string>

namespace Substrate::DarwinNotifications {

inline constexpr const char* kLockStateName = "com.apple.springboard.lockstate";

// Status results, as the notification API gives them.
inline constexpr std::uint32_t kStatusOK = 0;
inline constexpr std::uint32_t kStatusInvalidName = 1;
inline constexpr std::uint32_t kStatusInvalidToken = 2;
inline constexpr std::uint32_t kStatusFailed = 1000000;

using Handler = std::function<void(int token)>;

// Queues every handler registered for `name`. An empty name: kStatusInvalidName.
std::uint32_t notifyPost(const std::string& name);

// Registers `handler` for `name`, delivered on the main run loop; the new token is
// written to `*outToken`. An empty name, an empty handler or no token out: an error
// status and nothing registered.
std::uint32_t notifyRegisterDispatch(const std::string& name, int* outToken, Handler handler);
// A token for reading and writing the name's state without a handler.
std::uint32_t notifyRegisterCheck(const std::string& name, int* outToken);
// Ends the registration: its handler is no longer called, even for posts already made.
std::uint32_t notifyCancel(int token);

// The state of the token's name (0 until set).
std::uint32_t notifyGetState(int token, std::uint64_t* outState);
std::uint32_t notifySetState(int token, std::uint64_t state);

// Sets the name's state, then posts it: what the home-screen process does on a change.
std::uint32_t postWithState(const std::string& name, std::uint64_t state);
// The name's state without a token (0 until set).
std::uint64_t stateForName(const std::string& name);

// Forgets every registration and state (tests). Deliveries already queued find no
// registration and call nothing.
void reset();

}  // namespace Substrate::DarwinNotifications

#pragma once
// The fingerprint sensor's system library and the sensor itself.
//
// The library. On the phone the biometric manager class lives in a private system
// library that a program opens at run time (dlopen) and then finds by name. Here the
// platform stand-in provides that library in every process, as a registry keyed by
// the library's device path: `openLibrary(kLibraryPath)` loads it, which registers
// the manager class "BiometricKit" in the object runtime (Foundation/Runtime.h), and
// returns a handle that stays valid for the life of the process (it is never
// closed). Before the first open the class cannot be found by name. Any other path,
// or the library withdrawn with `setLibraryInstalled(false)`, gives no handle and a
// reason in `libraryError()`.
//
// The manager class, as found at run time:
//   class operation "manager"  -> the shared manager (a Foundation::Object), or nil
//   "delegate"                 -> the manager's delegate (held weakly), or nil
//   "setDelegate:"             -> sets it (an empty argument or nullptr clears it)
// Objects travel in std::any as std::shared_ptr<Foundation::Object>.
//
// `setManagerClassProvided(false)` stands for a library version without the manager:
// opening it registers no class; when an earlier open in this process already
// registered the class (classes are never unregistered), its "manager" answers nil,
// which a caller sees the same way as a missing class.
//
// The sensor. `simulateFingerprint` (and `simulateBiometricEvent` for any event
// number) posts the event to the main run loop; when it runs, the monitor
// (SBUIBiometricEventMonitor.h) hands it to the observers it has at that moment,
// provided matching is enabled then. Safe from any thread. The sensor reports
// straight to the monitor; the manager's delegate is state that its clients set and
// read.

#include <cstdint>
#include <string>
#include <string_view>

namespace BiometricKit {

// The library's device path and the manager class's name.
inline constexpr const char* kLibraryPath = "/System/Library/PrivateFrameworks/BiometricKit.framework/BiometricKit";
inline constexpr const char* kManagerClassName = "BiometricKit";

// Selectors of the manager class (class operation) and of the manager.
inline constexpr const char* kManagerSelector = "manager";
inline constexpr const char* kDelegateSelector = "delegate";
inline constexpr const char* kSetDelegateSelector = "setDelegate:";

// Sensor events that the product tells apart; the sensor has others.
inline constexpr std::uint32_t kEventFingerMatched = 3;
inline constexpr std::uint32_t kEventFingerNotMatched = 9;

// An opened library; valid for the life of the process.
struct LibraryHandle;

// dlopen with immediate binding: the library at `devicePath`, loaded on the first
// open; nullptr when there is none (the reason is in libraryError()).
const LibraryHandle* openLibrary(std::string_view devicePath);
// The reason the last failed open failed; empty when the last open succeeded.
std::string libraryError();

// Whether the library is present on the device (yes unless withdrawn).
void setLibraryInstalled(bool installed);
bool isLibraryInstalled();
// Whether the library holds the manager class (yes unless withdrawn).
void setManagerClassProvided(bool provided);
bool isManagerClassProvided();

// The sensor: posts `event` to the monitor on the main run loop.
void simulateBiometricEvent(std::uint32_t event);
// A finger on the sensor: event 3 when it matches, 9 when it does not.
void simulateFingerprint(bool matches);

// Back to a fresh device (tests): library installed with its manager class, monitor
// present with no observers and matching off, the manager (if loaded) without a
// delegate. Events already posted are the run loop's (RunLoop::reset drops them).
void reset();

}  // namespace BiometricKit

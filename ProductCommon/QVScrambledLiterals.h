#pragma once
// The enciphered texts the program carries, each with its length; decipher them with
// QVStringDecrypter::decryptString(kX, kXLength). Generate new ones with
// QVStringDecrypter::encryptString (see the literal generator among the tests).

#include <cstddef>

namespace QVScrambledLiterals {

// Touch ID: the device path of the system library that holds the biometric manager
// class (an absolute file path, resolved under the device root).
inline constexpr char kTouchIdLibraryPath[] =
    "=#\\VPRA=I\"z!U!\\=1!\"]UPRk!UAR[@!,V=X\"@ARP!\"h}\"PBb!UAR[@!,=X\"@ARP!\"h}\"P";
inline constexpr std::size_t kTouchIdLibraryPathLength = 69;

// Touch ID: the name of the biometric manager class in that library.
inline constexpr char kTouchIdManagerClassName[] = "X\"@ARP!\"h}\"P";
inline constexpr std::size_t kTouchIdManagerClassNameLength = 12;

// Home-screen agent: the home-screen application class.
inline constexpr char kSpringBoardClassName[] = "#Z!\" |X@U!j";
inline constexpr std::size_t kSpringBoardClassNameLength = 11;

// Home-screen agent: the class of an installed application.
inline constexpr char kSBApplicationClassName[] = "#XWZZG\"hUP\"@ ";
inline constexpr std::size_t kSBApplicationClassNameLength = 13;

// Home-screen agent: the class of an application's icon on the home screen.
inline constexpr char kSBApplicationIconClassName[] = "#XWZZG\"hUP\"@ gh@ ";
inline constexpr std::size_t kSBApplicationIconClassNameLength = 17;

// Home-screen agent: the home screen's user-interface controller class.
inline constexpr char kSBUIControllerClassName[] = "#XagK@ P!@GGR!";
inline constexpr std::size_t kSBUIControllerClassNameLength = 14;

// Home-screen agent: the workspace class that moves applications to the front.
inline constexpr char kSBWorkspaceClassName[] = "#X\?@!,VZUhR";
inline constexpr std::size_t kSBWorkspaceClassNameLength = 11;

// Home-screen agent: the app switcher's controller class (iOS 7).
inline constexpr char kSBAppSliderControllerClassName[] = "#XWZZ#G\"jR!K@ P!@GGR!";
inline constexpr std::size_t kSBAppSliderControllerClassNameLength = 21;

// Home-screen agent: the app switcher's controller class (iOS 8 and later).
inline constexpr char kSBAppSwitcherControllerClassName[] = "#XWZZ#[\"Ph7R!K@ P!@GGR!";
inline constexpr std::size_t kSBAppSwitcherControllerClassNameLength = 23;

static_assert(sizeof(kTouchIdLibraryPath) - 1 == kTouchIdLibraryPathLength);
static_assert(sizeof(kTouchIdManagerClassName) - 1 == kTouchIdManagerClassNameLength);
static_assert(sizeof(kSpringBoardClassName) - 1 == kSpringBoardClassNameLength);
static_assert(sizeof(kSBApplicationClassName) - 1 == kSBApplicationClassNameLength);
static_assert(sizeof(kSBApplicationIconClassName) - 1 == kSBApplicationIconClassNameLength);
static_assert(sizeof(kSBUIControllerClassName) - 1 == kSBUIControllerClassNameLength);
static_assert(sizeof(kSBWorkspaceClassName) - 1 == kSBWorkspaceClassNameLength);
static_assert(sizeof(kSBAppSliderControllerClassName) - 1 == kSBAppSliderControllerClassNameLength);
static_assert(sizeof(kSBAppSwitcherControllerClassName) - 1 == kSBAppSwitcherControllerClassNameLength);

}  // namespace QVScrambledLiterals

#pragma once
// The home-screen services, app side: the installed apps, their localized names and
// icons, and launching an app.
//
// Installed apps are the "<Name>.app" folders of Foundation::Paths::applicationsDirectory()
// whose Info.plist has a string "CFBundleIdentifier" that is a valid identifier (below);
// a folder whose identifier is not is skipped with a warning. Listing, names and
// icons read the device root directly (through a per-process index of the
// Applications folder that notices installs, removals and edited Info.plist or
// InfoPlist.strings files). Launching asks the running home-screen process over its
// services socket (see ServicesServer.h for the server side and the wire format).
//
// Every call is safe from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/SpringBoardServices/ServicesServer.h"

namespace SpringBoardServices {

// Whether `identifier` can name an app: not empty, UTF-8 text (what a property list,
// a command line and the app's screen can hold), and free of control characters (C0,
// DEL, C1) and of the line and paragraph separators U+2028 and U+2029, so that a line
// or a tab-separated row that shows one can never be split by it.
bool isValidDisplayIdentifier(std::string_view identifier);
// Why `identifier` cannot name an app, worded to end a message ("... is no app
// identifier: it is not UTF-8 text"): "it is empty", "it is not UTF-8 text" or "it
// holds a control character". Nothing when it can.
std::optional<std::string_view> displayIdentifierFault(std::string_view identifier);
// The identifier as a log line or an error message may show it: each control or
// separator character written as an escape (\n, \t, \r, else \xNN per byte).
std::string printableDisplayIdentifier(std::string_view identifier);

// The bundle identifiers of every installed app, ordered by the apps' folder names
// (byte order). When two folders claim one identifier the first one wins (logged).
// Nothing when the Applications folder is missing or unreadable. Only the full list
// is available on the app side: asking for only the running (`onlyActive`) or only
// the debuggable apps gives nothing (logged).
std::optional<std::vector<std::string>> SBSCopyApplicationDisplayIdentifiers(bool onlyActive, bool debuggable);

// The installed apps as one look at the Applications folder sees them, for a clean-up
// that must know which apps are gone: the identifiers SBSCopyApplicationDisplayIdentifiers
// gives, and the "*.app" folders whose app cannot be told at that moment because their
// Info.plist cannot be read (missing, cut short, not a property list, past the reader's
// bounds, not a regular file, not readable), is no dictionary or names no identifier,
// as while an app is being updated: any app may be in one of those, so the identifiers
// are all the installed apps only when there is none. Nothing when the Applications
// folder is missing or unreadable.
struct InstalledAppsListing {
    struct UnreadableBundle {
        std::string bundlePath;
        std::string why;   // "its Info.plist cannot be read (...)", "its Info.plist has no ..."
    };
    std::vector<std::string> identifiers;
    std::vector<UnreadableBundle> unreadableBundles;
};
std::optional<InstalledAppsListing> SBSCopyInstalledAppsListing();

// The app's name in the device's preferred language. The app's localization is the
// first of the device's preferred languages (tried as given, then with trailing
// "-subtags" removed) for which it has a "<lang>.lproj" folder, else its
// development region ("CFBundleDevelopmentRegion", "en" by default). As on a phone, a
// legacy language name and its code find each other's folder: a region "English"
// finds "en.lproj" and a language "en" finds "English.lproj" (likewise "Japanese" ja,
// "French" fr, "German" de, "Italian" it, "Spanish" es, "Dutch" nl).
// The name is, first found, non-empty strings only: "CFBundleDisplayName" of that
// localization's "InfoPlist.strings", "CFBundleDisplayName" of Info.plist,
// "CFBundleName" of the strings, "CFBundleName" of Info.plist. A name that is not
// UTF-8 text or is longer than 1,024 bytes is not usable: the next one is tried, with
// a warning naming the app, the file and the key.
// Like a phone's, the services name every installed app. With no usable name, the
// name is a shown form of the first name that is there but not usable (each byte
// that is not UTF-8 shown as U+FFFD, cut at a character's end within 1,024 bytes),
// else the bundle's "CFBundleExecutable" (when a usable name), else the bundle's
// folder name without ".app"; a control character in these is escaped as
// printableDisplayIdentifier writes it, so the name stays one line. Each such
// fallback is logged as a warning.
// Nothing only when no installed app has that identifier (this is the system's test of
// "installed"), the Applications folder being unreadable included.
std::optional<std::string> SBSCopyLocalizedApplicationNameForDisplayIdentifier(const std::string& displayIdentifier);

// The PNG data of the app's icon: the file its Info.plist names in "CFBundleIconFile"
// (".png" added when the name has no extension), else "Icon.png", inside the bundle.
// Nothing when the app is not installed or has no readable PNG icon.
std::optional<Foundation::Data> SBSCopyIconImagePNGDataForDisplayIdentifier(const std::string& displayIdentifier);

// Launch statuses. The home-screen process answers 0 when the app was launched and a
// status of its own otherwise; the client's own failures are these.
constexpr int kSBSLaunchSucceeded = 0;
constexpr int kSBSLaunchErrorInvalidIdentifier = 1;   // empty or too long identifier
constexpr int kSBSLaunchErrorNoHomeScreen = 2;        // no home-screen process serves the socket
constexpr int kSBSLaunchErrorCommunication = 3;       // send, reply or time-out failure
constexpr int kSBSLaunchErrorRefused = 4;             // the home screen dropped the request

// How long a launch waits for the home screen's reply (real time).
constexpr double kSBSLaunchReplyTimeoutSeconds = 2.0;

// Asks the home-screen process to bring the app to the front (or launch it in the
// background when `suspended`). Returns kSBSLaunchSucceeded or an error status; with
// no home screen running it fails at once. Every failure is logged. Blocks for the
// reply (at most kSBSLaunchReplyTimeoutSeconds); called on the main thread of the
// process that serves the socket itself, it calls the server's handler directly.
int SBSLaunchApplicationWithIdentifier(const std::string& displayIdentifier, bool suspended);

// The home screen's own requests, which it takes only from the settings app
// (ServicesServer.h); they use the launch statuses above.
//
// Asks the home-screen process to restart (a respring): it ends the running apps,
// the injected libraries are loaded anew and the home screen comes back. The
// request is sent and not waited for (the home screen may be waiting for this very
// process): kSBSLaunchSucceeded once it was handed over.
int SBSRequestRespring();
// Asks the home screen to scan the Applications folder again: apps installed since
// appear on it, removed ones go. Blocks until it is done (at most
// kSBSIconCacheReplyTimeoutSeconds), so call it off the main thread of a process the
// home screen may be waiting for.
int SBSRebuildIconCache();
constexpr double kSBSIconCacheReplyTimeoutSeconds = 30.0;

// The installed app's bundle folder, for the home-screen process. Nothing when no
// installed app has that identifier.
std::optional<std::string> SBSCopyBundlePathForDisplayIdentifier(const std::string& displayIdentifier);

// The services socket's path (under Foundation::Paths::runDirectory()).
std::string servicesSocketPath();

}  // namespace SpringBoardServices

#pragma once
// The credential store: the passcode and the pattern code are kept only as digests.

#include <optional>
#include <string>

class QVPasscodeHost {
public:
    static bool isPasscodeReady();
    static bool isPatternCodeReady();
    // Store the digest of the plain code (announced as "PreferencesChanged"). False when
    // it could not be written: the former code stays in force.
    static bool storePasscode(const std::string& plain);
    static bool storePatternCode(const std::string& plain);
    // NO when nothing is stored, whatever the entry.
    static bool isPasscodeCorrect(const std::string& entry);
    static bool isPatternCodeCorrect(const std::string& entry);
    // The codes a forgotten one is reset to, from the app bundle's configuration.
    static std::optional<std::string> defaultPasscode();
    static std::optional<std::string> defaultPattern();
};

/*
 * Stores and checks the passcode and the pattern code through QVConfigHost as digests from
 * NWUtil::sha1WithString, so only the digest is written. An entry is correct only when its digest
 * equals the stored one. The default codes are read from the app bundle's configuration.
 */
#include "Zenvarin/QVPasscodeHost.h"

#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVConfiguration.h"
#include "Zenvarin/QVConfigHost.h"

namespace {

// With nothing stored, every entry is wrong, the empty one included.
bool matches(const std::optional<std::string>& stored, const std::string& entry) {
    return stored && *stored == NWUtil::sha1WithString(entry);
}

}  // namespace

bool QVPasscodeHost::isPasscodeReady() { return QVConfigHost::passcode().has_value(); }
bool QVPasscodeHost::isPatternCodeReady() { return QVConfigHost::patternCode().has_value(); }

bool QVPasscodeHost::storePasscode(const std::string& plain) {
    return QVConfigHost::setPasscode(NWUtil::sha1WithString(plain));
}

bool QVPasscodeHost::storePatternCode(const std::string& plain) {
    return QVConfigHost::setPatternCode(NWUtil::sha1WithString(plain));
}

bool QVPasscodeHost::isPasscodeCorrect(const std::string& entry) { return matches(QVConfigHost::passcode(), entry); }
bool QVPasscodeHost::isPatternCodeCorrect(const std::string& entry) {
    return matches(QVConfigHost::patternCode(), entry);
}

std::optional<std::string> QVPasscodeHost::defaultPasscode() {
    return QVConfiguration::stringValue(QVConfiguration::kDefaultPasscodeKey);
}

std::optional<std::string> QVPasscodeHost::defaultPattern() {
    return QVConfiguration::stringValue(QVConfiguration::kDefaultPatternCodeKey);
}

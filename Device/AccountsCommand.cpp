// `accounts`: the device's mail and social accounts, the device facts that the mail
// composer and the social compose sheet read (System/Library/DeviceFacts.plist,
// Platform/Foundation/Device.h). `accounts [list]` prints them; `accounts mail on|off`
// and `accounts social add SERVICE... | remove SERVICE` change them. Only the entries
// that change are written: every other entry of the file stays as it was (a social
// account name the system leaves out, not UTF-8 or too long, included), and a file
// that cannot be read is refused rather than written over. The home screen reads the
// facts when the device boots.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "Device/DeviceCommands.h"
#include "Device/DriverEntry.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Social/SLComposeViewController.h"

namespace Device {
namespace {

constexpr const char* kUsage =
    "usage: zenvarin-device accounts [list]\n"
    "       zenvarin-device accounts mail on|off\n"
    "       zenvarin-device accounts social add SERVICE...\n"
    "       zenvarin-device accounts social remove SERVICE\n"
    "SERVICE: com.apple.social.twitter, com.apple.social.facebook, com.apple.social.sinaweibo,\n"
    "         com.apple.social.tencentweibo\n";
constexpr const char* kServices[] = {Social::SLServiceTypeTwitter, Social::SLServiceTypeFacebook,
                                     Social::SLServiceTypeSinaWeibo, Social::SLServiceTypeTencentWeibo};
constexpr const char* kList = "list";
constexpr const char* kMail = "mail";
constexpr const char* kSocial = "social";
constexpr const char* kAdd = "add";
constexpr const char* kRemove = "remove";
constexpr const char* kOn = "on";
constexpr const char* kOff = "off";

int usage() {
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

int fail(const std::string& reason) {
    std::fprintf(stderr, "zenvarin-device: accounts: %s\n", reason.c_str());
    return kExitFailed;
}

bool isKnownService(const std::string& service) {
    return std::find(std::begin(kServices), std::end(kServices), service) != std::end(kServices);
}

// The facts file's dictionary: empty when there is no file yet (the defaults apply),
// nothing when it cannot be read as a dictionary (`error` says why).
std::optional<Foundation::Dictionary> readFacts(std::string* error) {
    const std::string path = Foundation::Paths::deviceFactsPath();
    if (!Foundation::Files::exists(path)) return Foundation::Dictionary{};
    auto value = Foundation::PropertyList::readFile(path, error);
    if (!value) return std::nullopt;
    const auto* dict = value->dictionaryValue();
    if (!dict) {
        *error = path + " holds no dictionary";
        return std::nullopt;
    }
    return *dict;
}

bool writeFacts(const Foundation::Dictionary& stored) {
    const std::string path = Foundation::Paths::deviceFactsPath();
    const std::string folder = Foundation::Files::deletingLastPathComponent(path);
    if (!Foundation::Files::isDirectory(folder) && !Foundation::Files::createDirectories(folder)) return false;
    return Foundation::PropertyList::writeFile(path, Foundation::Value(stored), Foundation::PropertyList::Format::Xml);
}

// Writes the entries of `facts` that differ from what `stored` reads as, keeping the rest.
bool writeChanges(Foundation::Dictionary stored, const Foundation::DeviceFacts& facts) {
    const Foundation::Dictionary before = Foundation::DeviceFacts::fromDictionary(stored).toDictionary();
    for (const auto& [key, value] : facts.toDictionary()) {
        auto it = before.find(key);
        if (it == before.end() || !(it->second == value)) stored[key] = value;
    }
    return writeFacts(stored);
}

// The social accounts as the file holds them, those the system leaves out (a name that
// is not UTF-8 or too long) included, so that a change of the list keeps them. When the
// file holds no list of strings there, the list `facts` was read with.
Foundation::Array storedAccounts(const Foundation::Dictionary& stored, const Foundation::DeviceFacts& facts) {
    auto it = stored.find(Foundation::DeviceFacts::kSocialAccountsKey);
    if (it != stored.end() && it->second.stringArray()) return *it->second.arrayValue();
    return *Foundation::stringArrayValue(facts.socialAccounts).arrayValue();
}

// Stores `accounts` as the social accounts, every other entry as it was. A name that
// cannot be written (not UTF-8) fails the change, with the reason, and the file stays.
int writeAccounts(Foundation::Dictionary stored, Foundation::Array accounts) {
    Foundation::Value list(std::move(accounts));
    std::string reason;
    if (!Foundation::PropertyList::isSerializable(list, &reason)) {
        return fail("cannot write " + Foundation::Paths::deviceFactsPath() + ": the stored social accounts hold " +
                    reason + "; nothing was changed");
    }
    stored[Foundation::DeviceFacts::kSocialAccountsKey] = std::move(list);
    if (!writeFacts(stored)) return fail("cannot write " + Foundation::Paths::deviceFactsPath());
    return kExitOK;
}

// One fact a line. A stored name may hold any text: a control character inside is
// shown escaped, so that it cannot add a line of its own.
void list(const Foundation::DeviceFacts& facts) {
    std::printf("mail: %s\n", facts.mailAccountConfigured ? kOn : kOff);
    for (const auto& service : facts.socialAccounts) {
        std::printf("social: %s\n", Foundation::printableText(service).c_str());
    }
}

}  // namespace

int runAccounts(const Args& args) {
    std::string error;
    auto stored = readFacts(&error);
    if (!stored) return fail("cannot read the device facts: " + error);
    Foundation::DeviceFacts facts = Foundation::DeviceFacts::fromDictionary(*stored);

    if (args.empty() || (args.size() == 1 && args[0] == kList)) {
        list(facts);
        return kExitOK;
    }
    if (args.size() == 2 && args[0] == kMail && (args[1] == kOn || args[1] == kOff)) {
        facts.mailAccountConfigured = args[1] == kOn;
    } else if (args.size() >= 3 && args[0] == kSocial && args[1] == kAdd) {
        auto accounts = storedAccounts(*stored, facts);
        for (auto it = args.begin() + 2; it != args.end(); ++it) {
            if (!isKnownService(*it)) {
                std::fprintf(stderr, "zenvarin-device: accounts: unknown social service '%s'\n",
                             Foundation::printableText(*it).c_str());
                return usage();
            }
            const Foundation::Value service(*it);
            if (std::find(accounts.begin(), accounts.end(), service) == accounts.end()) accounts.push_back(service);
        }
        return writeAccounts(std::move(*stored), std::move(accounts));
    } else if (args.size() == 3 && args[0] == kSocial && args[1] == kRemove) {
        auto accounts = storedAccounts(*stored, facts);
        const auto end = std::remove(accounts.begin(), accounts.end(), Foundation::Value(args[2]));
        if (end == accounts.end()) return fail("no " + Foundation::printableText(args[2]) + " account on the device");
        accounts.erase(end, accounts.end());
        return writeAccounts(std::move(*stored), std::move(accounts));
    } else {
        return usage();
    }
    if (!writeChanges(std::move(*stored), facts)) return fail("cannot write " + Foundation::Paths::deviceFactsPath());
    return kExitOK;
}

}  // namespace Device

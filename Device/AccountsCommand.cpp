// `accounts`: the device's mail and social accounts, the device facts that the mail
// composer and the social compose sheet read (System/Library/DeviceFacts.plist,
// Platform/Foundation/Device.h). `accounts [list]` prints them; `accounts mail on|off`
// and `accounts social add SERVICE... | remove SERVICE` change them. Only the entries
// that change are written: every other entry of the file stays as it was (a social
// account name the system leaves out, not UTF-8 or too long, included), and a file
// that cannot be read is refused rather than written over. A change holds the lock
// beside the file (DeviceFacts.plist.lock, Device/DeviceFactsLock.h) from its read to
// its write, as `init` does for the defaults, so that changes from several processes
// at once are all kept. The home screen reads the facts when the device boots.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "Device/DeviceCommands.h"
#include "Device/DeviceFactsLock.h"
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

std::string factsPath() { return Foundation::printableText(Foundation::Paths::deviceFactsPath()); }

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

// A stored text as a reason shows it: quoted, escaped, and cut short past a few bytes.
std::string shownText(const std::string& text) {
    constexpr std::size_t kShownBytes = 32;
    return Foundation::quotedText(text.substr(0, kShownBytes)) + (text.size() > kShownBytes ? "..." : "");
}

// Writes the facts file; fails with the reason (and writes nothing) when it would have
// to write an entry it cannot: a stored text that is not UTF-8, say.
int writeFacts(const Foundation::Dictionary& stored) {
    std::string reason;
    for (const auto& [key, value] : stored) {
        const Foundation::Value entry(Foundation::Dictionary{{key, value}});
        if (Foundation::PropertyList::isSerializable(entry, &reason)) continue;
        return fail("cannot write " + factsPath() + ": its entry " + shownText(key) + " holds " + reason +
                    "; nothing was changed");
    }
    if (!Foundation::PropertyList::writeFile(Foundation::Paths::deviceFactsPath(), Foundation::Value(stored),
                                             Foundation::PropertyList::Format::Xml)) {
        return fail("cannot write " + factsPath());
    }
    return kExitOK;
}

// Writes the entries of `facts` that differ from what `stored` reads as, keeping the rest.
int writeChanges(Foundation::Dictionary stored, const Foundation::DeviceFacts& facts) {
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
    std::string reason;
    for (const auto& account : accounts) {
        if (Foundation::PropertyList::isSerializable(account, &reason)) continue;
        return fail("cannot write " + factsPath() + ": the stored social account " + shownText(*account.stringValue()) +
                    " is " + reason + "; nothing was changed");
    }
    stored[Foundation::DeviceFacts::kSocialAccountsKey] = Foundation::Value(std::move(accounts));
    return writeFacts(stored);
}

// Adds each of `services` not yet stored at the end of the stored accounts. The system
// reads the first kMaxListEntries entries of the file's list only (a name it leaves out
// takes its place too): an account that would lie past them is refused, and nothing is
// written.
int addAccounts(Foundation::Dictionary stored, const Foundation::DeviceFacts& facts, const Args& services) {
    constexpr std::size_t kMost = Foundation::DeviceFacts::kMaxListEntries;
    auto accounts = storedAccounts(stored, facts);
    for (const auto& name : services) {
        const Foundation::Value service(name);
        auto at = std::find(accounts.begin(), accounts.end(), service);
        const bool present = at != accounts.end();
        if (!present) at = accounts.insert(accounts.end(), service);
        const auto index = static_cast<std::size_t>(at - accounts.begin());
        if (index < kMost) continue;
        return fail("cannot add " + Foundation::printableText(name) + ": " +
                    (present ? "it is stored as social account " : "it would be social account ") +
                    std::to_string(index + 1) + ", and the system reads the first " + std::to_string(kMost) +
                    " only; nothing was changed");
    }
    return writeAccounts(std::move(stored), std::move(accounts));
}

int removeAccount(Foundation::Dictionary stored, const Foundation::DeviceFacts& facts, const std::string& name) {
    auto accounts = storedAccounts(stored, facts);
    const auto end = std::remove(accounts.begin(), accounts.end(), Foundation::Value(name));
    if (end == accounts.end()) return fail("no " + Foundation::printableText(name) + " account on the device");
    accounts.erase(end, accounts.end());
    return writeAccounts(std::move(stored), std::move(accounts));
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
    if (args.empty() || (args.size() == 1 && args[0] == kList)) {
        const auto stored = readFacts(&error);
        if (!stored) return fail("cannot read the device facts: " + Foundation::printableText(error));
        list(Foundation::DeviceFacts::fromDictionary(*stored));
        return kExitOK;
    }
    const bool mail = args.size() == 2 && args[0] == kMail && (args[1] == kOn || args[1] == kOff);
    const bool add = args.size() >= 3 && args[0] == kSocial && args[1] == kAdd;
    const bool remove = args.size() == 3 && args[0] == kSocial && args[1] == kRemove;
    if (!mail && !add && !remove) return usage();
    if (add) {
        for (auto it = args.begin() + 2; it != args.end(); ++it) {
            if (isKnownService(*it)) continue;
            std::fprintf(stderr, "zenvarin-device: accounts: unknown social service '%s'\n",
                         Foundation::printableText(*it).c_str());
            return usage();
        }
    }

    // The read, the change and the write under the lock: a change another process makes
    // meanwhile waits, and then starts from this one's file.
    const DeviceFactsLock lock;
    if (!lock.outcome()) return fail(lock.outcome().error());
    auto stored = readFacts(&error);
    if (!stored) return fail("cannot read the device facts: " + Foundation::printableText(error));
    Foundation::DeviceFacts facts = Foundation::DeviceFacts::fromDictionary(*stored);
    if (add) return addAccounts(std::move(*stored), facts, Args(args.begin() + 2, args.end()));
    if (remove) return removeAccount(std::move(*stored), facts, args[2]);
    facts.mailAccountConfigured = args[1] == kOn;
    return writeChanges(std::move(*stored), facts);
}

}  // namespace Device

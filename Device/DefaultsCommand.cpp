// `defaults read|write|delete DOMAIN [KEY] [-bool|-int|-string|-array VALUE...]`, in
// the manner of the macOS tool. Writes go through the user-defaults layer, so they
// take the domain's lock and keep every other key, as the processes' own writes do.
//
// A value is printed as the macOS tool prints it: a text on its own unquoted, a text
// inside an array or dictionary (and a key) in double quotes when it needs them. A text
// that holds a control character or a byte that is not UTF-8 is always quoted, with
// that character written as an escape ("a\nb", "caf\xe9"), so that whatever a domain
// holds prints as UTF-8 text and no stored line break starts a false line.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "Device/DeviceCommands.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/Foundation/UserDefaults.h"

using Foundation::Value;

namespace Device {
namespace {

constexpr const char* kDefaultsUsage =
    "usage: zenvarin-device defaults read DOMAIN [KEY]\n"
    "       zenvarin-device defaults write DOMAIN KEY [-bool|-int|-string] VALUE\n"
    "       zenvarin-device defaults write DOMAIN KEY -array [VALUE...]\n"
    "       zenvarin-device defaults delete DOMAIN [KEY]\n";

int usage() {
    std::fputs(kDefaultsUsage, stderr);
    return 2;
}

// A domain names a file in the preferences folder: no path separators, no dot files.
bool isValidDomain(const std::string& domain) {
    if (domain.empty() || domain.size() > 200 || domain[0] == '.') return false;
    for (unsigned char c : domain) {
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_')) return false;
    }
    return true;
}

// Whether a text must be quoted to show as it is: as one line of UTF-8 text.
bool needsEscapes(const std::string& s) { return Foundation::holdsControlCharacter(s) || !Foundation::isValidUTF8(s); }

// Whether a text inside an array or dictionary must be quoted.
bool needsQuotes(const std::string& s) {
    if (s.empty()) return true;
    for (unsigned char c : s) {
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '/' || c >= 0x80)) return true;
    }
    return needsEscapes(s);
}

std::string formatDate(const Foundation::Date& date) {
    std::time_t t = static_cast<std::time_t>(date.timeIntervalSince1970);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

void appendIndent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 4, ' '); }

void appendString(std::string& out, const std::string& s, bool topLevel) {
    if (topLevel ? !needsEscapes(s) : !needsQuotes(s)) {
        out += s;
    } else {
        out += Foundation::quotedText(s);
    }
}

// The old-style property-list text that the macOS tool prints, appended to `out` (one
// buffer for the whole tree, so that printing stays linear in its size).
void format(std::string& out, const Value& value, int level, bool topLevel) {
    switch (value.type()) {
        case Value::Type::Boolean: out += *value.boolValue() ? "1" : "0"; return;
        case Value::Type::Integer: out += std::to_string(*value.integerValue()); return;
        case Value::Type::Real: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.15g", *value.realValue());
            out += buf;
            return;
        }
        case Value::Type::String: appendString(out, *value.stringValue(), topLevel); return;
        case Value::Type::Date: {
            const std::string date = formatDate(*value.dateValue());
            if (topLevel) {
                out += date;
            } else {
                out += Foundation::quotedText(date);
            }
            return;
        }
        case Value::Type::Data: {
            static constexpr char kHexDigits[] = "0123456789abcdef";
            out += "{length = " + std::to_string(value.dataValue()->size()) + ", bytes = 0x";
            for (auto b : *value.dataValue()) {
                out += kHexDigits[b >> 4];
                out += kHexDigits[b & 0x0F];
            }
            out += "}";
            return;
        }
        case Value::Type::Array: {
            out += "(\n";
            const auto& items = *value.arrayValue();
            for (std::size_t i = 0; i < items.size(); ++i) {
                appendIndent(out, level + 1);
                format(out, items[i], level + 1, false);
                out += i + 1 < items.size() ? ",\n" : "\n";
            }
            appendIndent(out, level);
            out += ")";
            return;
        }
        case Value::Type::Dictionary: {
            out += "{\n";
            for (const auto& [k, v] : *value.dictionaryValue()) {
                appendIndent(out, level + 1);
                appendString(out, k, false);
                out += " = ";
                format(out, v, level + 1, false);
                out += ";\n";
            }
            appendIndent(out, level);
            out += "}";
            return;
        }
        case Value::Type::Uid: out += "<CFKeyedArchiverUID>{value = " + std::to_string(value.uidValue()->value) + "}"; return;
        case Value::Type::Null: out += "(null)"; return;
    }
}

// Prints `value` on its own line.
void print(const Value& value) {
    std::string out;
    format(out, value, 0, true);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
}

std::optional<bool> parseBool(const std::string& s) {
    std::string lower;
    for (unsigned char c : s) lower += static_cast<char>(std::tolower(c));
    if (lower == "yes" || lower == "true" || lower == "1") return true;
    if (lower == "no" || lower == "false" || lower == "0") return false;
    return std::nullopt;
}

std::optional<long long> parseInt(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return v;
}

int read(Foundation::UserDefaults& defaults, const Args& args) {
    const Foundation::Dictionary stored = defaults.persistentDomain();
    if (args.size() == 1) {
        if (stored.empty() && !Foundation::Files::exists(defaults.filePath())) {
            std::fprintf(stderr, "Domain %s does not exist\n", defaults.domainName().c_str());
            return 1;
        }
        print(Value(stored));
        return 0;
    }
    auto it = stored.find(args[1]);
    if (it == stored.end()) {
        std::fprintf(stderr, "The domain/default pair of (%s, %s) does not exist\n", defaults.domainName().c_str(),
                     Foundation::printableText(args[1]).c_str());
        return 1;
    }
    print(it->second);
    return 0;
}

int write(Foundation::UserDefaults& defaults, const Args& args) {
    if (args.size() < 3) return usage();
    const std::string& key = args[1];
    std::optional<Value> value;
    const std::string& type = args[2];
    if (type == "-array") {
        value = Foundation::stringArrayValue(std::vector<std::string>(args.begin() + 3, args.end()));
    } else if (args.size() == 3) {
        value = Value(type);  // no type given: a string
    } else if (args.size() == 4) {
        const std::string& text = args[3];
        if (type == "-bool" || type == "-boolean") {
            if (auto b = parseBool(text)) value = Value(*b);
        } else if (type == "-int" || type == "-integer") {
            if (auto i = parseInt(text)) value = Value(*i);
        } else if (type == "-string") {
            value = Value(text);
        } else {
            return usage();
        }
        if (!value) {
            std::fprintf(stderr, "zenvarin-device: '%s' is not a valid %s value\n", Foundation::printableText(text).c_str(),
                         type.c_str() + 1);
            return 1;
        }
    } else {
        return usage();
    }
    if (!defaults.setObject(key, *value)) {
        std::fprintf(stderr, "zenvarin-device: could not write %s\n", Foundation::printableText(defaults.filePath()).c_str());
        return 1;
    }
    return 0;
}

int remove(Foundation::UserDefaults& defaults, const Args& args) {
    if (args.size() == 1) {
        if (!Foundation::Files::exists(defaults.filePath())) {
            std::fprintf(stderr, "Domain (%s) not found.\n", defaults.domainName().c_str());
            return 1;
        }
        return defaults.removePersistentDomain() ? 0 : 1;
    }
    if (args.size() != 2) return usage();
    const auto stored = defaults.persistentDomain();
    if (stored.find(args[1]) == stored.end()) {
        std::fprintf(stderr, "Domain (%s) not found.\nDefaults have not been changed.\n", defaults.domainName().c_str());
        return 1;
    }
    return defaults.removeObjectForKey(args[1]) ? 0 : 1;
}

}  // namespace

int runDefaults(const Args& args) {
    if (args.size() < 2) return usage();
    const std::string& verb = args[0];
    const std::string& domain = args[1];
    // A domain name that passes holds only letters, digits, dots, dashes and underscores:
    // the messages below repeat it as it is.
    if (!isValidDomain(domain)) {
        std::fprintf(stderr, "zenvarin-device: '%s' is not a domain name\n", Foundation::printableText(domain).c_str());
        return 1;
    }
    Foundation::UserDefaults defaults(domain);
    const Args rest(args.begin() + 1, args.end());
    if (verb == "read") return rest.size() <= 2 ? read(defaults, rest) : usage();
    if (verb == "write") return write(defaults, rest);
    if (verb == "delete") return remove(defaults, rest);
    return usage();
}

}  // namespace Device

/*
 * Formats dates through ICU. Each call builds a SimpleDateFormat from the stored pattern and
 * locale and gives it the zone that applies at that moment: the named one when it is set and
 * known, else the host's.
 */
#include "Platform/Foundation/DateFormatter.h"

#include <memory>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "Platform/Foundation/Log.h"

namespace Foundation {
namespace {

// The named zone, or null when ICU does not know it.
std::unique_ptr<icu::TimeZone> namedZone(const std::string& name) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    // ICU returns its unknown zone, not null, for an ID it does not know, so that case is compared
    // for and turned into null.
    if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
    return zone;
}

// The zone set, else the host's, read again each time so that a change of TZ is followed.
std::unique_ptr<icu::TimeZone> effectiveZone(const std::optional<std::string>& name) {
    if (name) {
        if (auto zone = namedZone(*name)) return zone;
    }
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
}

}  // namespace

bool DateFormatter::setTimeZone(const std::optional<std::string>& name) {
    // The name is checked before it is stored, so zone_ holds only names that ICU knew when they
    // were set.
    if (name && !namedZone(*name)) {
        ZLOG_WARN("Unknown time zone \"{}\"; the date formatter keeps {}", *name, timeZoneName());
        return false;
    }
    zone_ = name;
    return true;
}

std::string DateFormatter::timeZoneName() const {
    icu::UnicodeString id;
    effectiveZone(zone_)->getID(id);
    std::string name;
    id.toUTF8String(name);
    return name;
}

std::string DateFormatter::stringFromDate(Date date) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(format_), icu::Locale(locale_.c_str()), status);
    if (U_FAILURE(status)) {
        ZLOG_ERROR("Cannot format dates with the pattern \"{}\": {}", format_, u_errorName(status));
        return {};
    }
    // adoptTimeZone takes ownership of the zone, hence the release().
    formatter.adoptTimeZone(effectiveZone(zone_).release());
    icu::UnicodeString text;
    // ICU counts in milliseconds: 1.5 seconds after 1970 is passed as 1500.
    formatter.format(date.timeIntervalSince1970 * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace Foundation

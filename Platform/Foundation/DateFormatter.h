#pragma once
// Dates written in a fixed format, as NSDateFormatter does with the en_US_POSIX
// locale: the pattern's letters (Unicode date-field symbols: y year, M month, d day,
// H hour 0-23, m minute, s second, ...) and its literal characters ("/", ":", "-",
// quoted text) give the text, with Western digits and English names whatever the
// user's language. Times are shown in the formatter's time zone: the process's own
// (the TZ environment) unless one is set.

#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace Foundation {

class DateFormatter {
public:
    static constexpr const char* kLocalePOSIX = "en_US_POSIX";

    const std::string& dateFormat() const { return format_; }
    void setDateFormat(std::string format) { format_ = std::move(format); }
    const std::string& localeIdentifier() const { return locale_; }
    void setLocaleIdentifier(std::string identifier) { locale_ = std::move(identifier); }
    // An Olson name ("UTC", "Asia/Shanghai"); nullopt goes back to the process's zone.
    // An unknown name is logged and leaves the zone as it was; false then.
    bool setTimeZone(const std::optional<std::string>& name);
    // The zone's name: the one set, else the process's.
    std::string timeZoneName() const;

    // The date in the format; empty (logged) when the format cannot be used.
    std::string stringFromDate(Date date) const;
    std::string stringFromDate(double secondsSince1970) const { return stringFromDate(Date{secondsSince1970}); }

private:
    std::string format_;
    std::string locale_ = kLocalePOSIX;
    std::optional<std::string> zone_;   // an Olson name; none: the process's zone
};

}  // namespace Foundation

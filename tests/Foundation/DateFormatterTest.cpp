// Fixed-format dates: the pattern's fields and literals, in a set zone or the
// process's own (TZ).

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Foundation/DateFormatter.h"
#include "support/TestSupport.h"

namespace {

using Foundation::DateFormatter;

constexpr double kY2K = 946684800;   // 2000-01-01 00:00:00 UTC

// Sets TZ for the test's length, then puts the former value back.
class ScopedTZ {
public:
    // The former TZ is saved before it is overwritten. tzset makes the C library read the new
    // zone.
    explicit ScopedTZ(const char* zone) {
        if (const char* old = std::getenv("TZ")) former_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Restores the former TZ, or unsets it if there was none. tzset again makes later code see
    // that zone.
    ~ScopedTZ() {
        if (former_) {
            ::setenv("TZ", former_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // An empty optional means TZ was unset, which differs from TZ set to an empty string.
    std::optional<std::string> former_;
};

TEST(DateFormatter, WritesTheFieldsAndLiteralsInASetZone) {
    struct Case {
        const char* zone;
        const char* format;
        double date;
        const char* expected;
    };
    // Shanghai is UTC+8 and New York UTC−5 in January. 9.75 seconds prints as 09. 40 days after 1
    // January is 10 February, so at 07:00 the single-letter fields print unpadded: 10/2/00, with
    // the quoted "at" copied as text.
    const Case cases[] = {
        {"UTC", "yyyy/MM/dd HH:mm:ss", kY2K, "2000/01/01 00:00:00"},
        {"Asia/Shanghai", "yyyy/MM/dd HH:mm:ss", kY2K, "2000/01/01 08:00:00"},
        {"America/New_York", "yyyy/MM/dd HH:mm:ss", kY2K, "1999/12/31 19:00:00"},
        {"UTC", "yyyy/MM/dd-HH:mm:ss", kY2K + 13 * 3600 + 5 * 60 + 9.75, "2000/01/01-13:05:09"},
        {"UTC", "d/M/yy 'at' H", kY2K + 40 * 86400 + 7 * 3600, "10/2/00 at 7"},
    };
    for (const auto& c : cases) {
        DateFormatter formatter;
        formatter.setDateFormat(c.format);
        ASSERT_TRUE(formatter.setTimeZone(std::string(c.zone)));
        EXPECT_EQ(formatter.stringFromDate(c.date), c.expected) << c.zone << " " << c.format;
    }
}

// The same formatter gives different results as TZ changes, so without a set zone it reads the
// process zone at each call. setTimeZone(std::nullopt) makes it follow TZ again.
TEST(DateFormatter, FollowsTheProcessZoneUnlessOneIsSet) {
    DateFormatter formatter;
    formatter.setDateFormat("yyyy/MM/dd HH:mm:ss");
    {
        ScopedTZ tz("UTC");
        EXPECT_EQ(formatter.stringFromDate(kY2K), "2000/01/01 00:00:00");
    }
    {
        ScopedTZ tz("Asia/Tokyo");
        EXPECT_EQ(formatter.stringFromDate(kY2K), "2000/01/01 09:00:00");
        ASSERT_TRUE(formatter.setTimeZone(std::string("UTC")));
        EXPECT_EQ(formatter.stringFromDate(kY2K), "2000/01/01 00:00:00");
        ASSERT_TRUE(formatter.setTimeZone(std::nullopt));
        EXPECT_EQ(formatter.stringFromDate(kY2K), "2000/01/01 09:00:00");
    }
}

// A zone name that is not known makes setTimeZone return false, and the zone set before it stays
// in use.
TEST(DateFormatter, AnUnknownZoneIsRefusedAndLogged) {
    zvtest::LogCapture log;
    DateFormatter formatter;
    formatter.setDateFormat("yyyy/MM/dd HH:mm:ss");
    ASSERT_TRUE(formatter.setTimeZone(std::string("UTC")));
    EXPECT_FALSE(formatter.setTimeZone(std::string("Mars/Olympus")));   // kept UTC
    EXPECT_TRUE(log.contains("Mars/Olympus"));
    EXPECT_EQ(formatter.stringFromDate(kY2K), "2000/01/01 00:00:00");

    // A part of a second is cut, not rounded up.
    EXPECT_EQ(formatter.stringFromDate(kY2K + 0.999), "2000/01/01 00:00:00");
}

}  // namespace

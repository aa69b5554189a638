#pragma once
// What the fuzz targets share: quiet logs, and equality of values read back.

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/null_sink.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Value.h"

namespace zvfuzz {

// Every log line is still formatted (a fault in a refusal's line is found too), then
// dropped: millions of refusals would otherwise fill the terminal and slow the run.
// ZV_FUZZ_LOGS=1 keeps them on standard error, to see why an input failed.
inline void quietLogs() {
    if (const char* keep = std::getenv("ZV_FUZZ_LOGS"); keep && *keep == '1') {
        Log::setMask(Log::kMaskAll);
        return;
    }
    Log::configure({std::make_shared<spdlog::sinks::null_sink_mt>()},
                   std::make_unique<spdlog::pattern_formatter>("%v"));
    Log::setMask(Log::kMaskAll);
}

// Equality as a reader should keep it: `==`, except that a NaN read back equals a NaN
// and dates are equal within `dateSeconds`, the precision of the format written
// (microseconds in a binary list, whole seconds in XML).
inline bool sameValue(const Foundation::Value& a, const Foundation::Value& b, double dateSeconds = 0) {
    using Type = Foundation::Value::Type;
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Type::Real: {
            const double x = *a.realValue(), y = *b.realValue();
            return x == y || (std::isnan(x) && std::isnan(y));
        }
        case Type::Date:
            return std::fabs(a.dateValue()->timeIntervalSince1970 - b.dateValue()->timeIntervalSince1970) <= dateSeconds;
        case Type::Array: {
            const auto &x = *a.arrayValue(), &y = *b.arrayValue();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!sameValue(x[i], y[i], dateSeconds)) return false;
            }
            return true;
        }
        case Type::Dictionary: {
            const auto &x = *a.dictionaryValue(), &y = *b.dictionaryValue();
            if (x.size() != y.size()) return false;
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
                if (i->first != j->first || !sameValue(i->second, j->second, dateSeconds)) return false;
            }
            return true;
        }
        default: return a == b;
    }
}

// Stops the run with the input kept as a crash: `what` names the broken promise.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace zvfuzz

#pragma once
// Records what cannot happen on this machine (vibration, opened URLs, analytics hits,
// shell commands, process exit, mail sheets), so that tests and the driver can see it.

#include <string>
#include <vector>

namespace Foundation {

struct Record {
    std::string kind;     // "vibrate", "openURL", "analytics.screen", ...
    std::string detail;
};

class Recorder {
public:
    static void record(std::string kind, std::string detail = "");
    // Every record of `kind` (all records when empty), oldest first.
    static std::vector<Record> records(const std::string& kind = "");
    static void clear();
};

}  // namespace Foundation

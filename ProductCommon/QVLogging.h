#pragma once
// Sets up the process's log outputs: the system log (ident "Zenvarin") in both
// deliverables, and standard error as the console when asked (the app), every output
// with the product's line format (QVLogFormatter). Debug mode lets every level
// through (mask 31); otherwise errors and warnings only (mask 3).

#include <vector>

#include <spdlog/common.h>

class QVLogging {
public:
    static constexpr const char* kSystemLogIdent = "Zenvarin";

    static void setUp(bool debugMode, bool console);
    // The same with the given outputs (tests).
    static void setUp(bool debugMode, std::vector<spdlog::sink_ptr> sinks);
    // The outputs setUp(debugMode, console) uses: the system log, then the console.
    static std::vector<spdlog::sink_ptr> standardSinks(bool console);
    static int maskForDebugMode(bool debugMode);
};

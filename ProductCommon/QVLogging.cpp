#include "QVLogging.h"

#include <memory>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/sinks/syslog_sink.h>

#include "Platform/Foundation/Log.h"
#include "QVLogFormatter.h"

namespace {

// Our lines carry their own date and tag, so the system log gets them formatted.
constexpr bool kSystemLogFormatsLines = true;

}  // namespace

int QVLogging::maskForDebugMode(bool debugMode) { return debugMode ? Log::kMaskAll : Log::kMaskDefault; }

std::vector<spdlog::sink_ptr> QVLogging::standardSinks(bool console) {
    // One system-log output for the life of the process: the sink opens the system
    // log with our ident when made and closes it (forgetting the ident) when
    // destroyed, which would undo a newer sink's opening.
    static const auto systemLog = std::make_shared<spdlog::sinks::syslog_sink_mt>(
        kSystemLogIdent, LOG_PID, LOG_USER, kSystemLogFormatsLines);
    std::vector<spdlog::sink_ptr> sinks{systemLog};
    if (console) sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    return sinks;
}

void QVLogging::setUp(bool debugMode, bool console) { setUp(debugMode, standardSinks(console)); }

void QVLogging::setUp(bool debugMode, std::vector<spdlog::sink_ptr> sinks) {
    Log::setMask(maskForDebugMode(debugMode));
    Log::configure(std::move(sinks), std::make_unique<QVLogFormatter>());
}

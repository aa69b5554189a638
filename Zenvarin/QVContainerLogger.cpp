/*
 * Forwards each message from the remote configuration container to the app log, prefixed with
 * "[RemoteConfig], ". writeTagged checks the level's mask bit before building the string, so a
 * filtered message costs nothing.
 */
#include "Zenvarin/QVContainerLogger.h"

#include "Platform/Foundation/Log.h"

namespace {

void writeTagged(Log::Flag flag, const std::string& message) {
    if (!Log::enabled(flag)) return;
    Log::write(flag, std::string(QVContainerLogger::kTag) + ", " + message);
}

}  // namespace

void QVContainerLogger::error(const std::string& message) { writeTagged(Log::Error, message); }
void QVContainerLogger::warning(const std::string& message) { writeTagged(Log::Warning, message); }
void QVContainerLogger::info(const std::string& message) { writeTagged(Log::Info, message); }
// Debug shares the verbose level, so the log mask cannot tell debug messages from verbose ones.
void QVContainerLogger::debug(const std::string& message) { writeTagged(Log::Verbose, message); }
void QVContainerLogger::verbose(const std::string& message) { writeTagged(Log::Verbose, message); }
void QVContainerLogger::setLogLevel(Services::RemoteConfigLogLevel) {}
Services::RemoteConfigLogLevel QVContainerLogger::logLevel() const { return Services::RemoteConfigLogLevel::Verbose; }

#pragma once
// The agent's crash handler inside the home-screen process: a terminate handler that
// logs the exception in flight and its call stack, reports it to analytics as fatal,
// writes the crash log "ZenvarinTweak_yyyyMMdd_HH:mm:ss.log" (mode 0600) into the
// device's temporary folder, then hands on to the handler installed before it.
//
// The crash log is created exclusively: an existing file or symbolic link of that
// name is never overwritten or followed.
//
// install() and uninstall() run on the main thread (start-up and tests); the handler
// itself runs on whichever thread terminates.

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Clock.h"
#include "Platform/Services/Analytics.h"

namespace QVTCrashHandler {

inline constexpr const char* kCrashLogLineFormat = "[SpringBoard] CRASH: {}";
inline constexpr const char* kStackTraceLineFormat = "[SpringBoard] Stack Trace: {}";
inline constexpr const char* kCrashDescriptionFormat = "CRASH: {}, Stack Trace: {}";
inline constexpr const char* kCrashLogWriteFailedFormat = "Fail to write ZenvarinTweak crash log, {}";
// The crash log: "<device tmp>/ZenvarinTweak_<date>.log", the date in local time.
inline constexpr const char* kCrashLogFilePrefix = "ZenvarinTweak_";
inline constexpr const char* kCrashLogFileSuffix = ".log";
inline constexpr const char* kCrashLogDateFormat = "%Y%m%d_%H:%M:%S";  // yyyyMMdd_HH:mm:ss
// Crash logs are readable by their owner only.
inline constexpr unsigned kCrashLogMode = 0600;
// The fatal-exception hit (recorded, as every analytics hit; detail: the description).
inline constexpr const char* kRecordFatalException = Services::Analytics::kRecordFatalException;

// Makes uncaughtExceptionHandler the terminate handler, keeping the previous one. A
// second call does nothing.
void install();
// Puts the previous handler back (tests).
void uninstall();
bool isInstalled();
// The terminate handler that was installed before ours (null: none, or not installed).
std::terminate_handler previousHandler();

// The terminate handler: handles the exception in flight (handleUncaughtException),
// then calls the previous handler (std::abort when there is none).
void uncaughtExceptionHandler();
// Logs, reports and writes the crash log for `exception` (null: none in flight) and
// `stackSymbols`; returns the description.
std::string handleUncaughtException(std::exception_ptr exception, const std::vector<std::string>& stackSymbols);
// "<type>: <what>" for the exception (a description for a null or foreign one).
std::string describeException(std::exception_ptr exception);
// The calling thread's call stack, one symbolised frame a line.
std::vector<std::string> callStackSymbols();
// The call stack as one text.
std::string describeStack(const std::vector<std::string>& stackSymbols);

// "ZenvarinTweak_yyyyMMdd_HH:mm:ss.log" for `date`, in local time.
std::string crashLogFileName(Foundation::Date date);
// Writes `text` to crashLogFileName(date) in `directory` (the device's temporary folder
// when empty): into a private temporary file of that folder first, then linked to the
// final name, so that the log appears whole or not at all and an existing file or
// symbolic link of that name is neither overwritten nor followed. The path written, or
// nothing with `*error` set (and nothing left behind).
std::optional<std::string> writeCrashLog(const std::string& text, Foundation::Date date,
                                         std::string* error = nullptr, const std::string& directory = "");

}  // namespace QVTCrashHandler

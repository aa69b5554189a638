/*
 * Installs a terminate handler that, on the terminating thread, describes the exception in flight
 * by rethrowing it and collects the symbolised call stack. It logs both, reports the combined
 * description to analytics as fatal and writes it to a dated crash log. It then passes control to
 * the handler it displaced, or aborts when there was none. install and uninstall share two
 * globals, the displaced handler and an installed flag, and the terminate handler reads the first
 * to decide where to go next. The crash log is fully written, given its mode and synced in an
 * mkstemp temporary before being hard-linked to its final name.
 */
#include "ZenvarinTweak/QVTCrashHandler.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <typeinfo>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/ScopedFD.h"

namespace QVTCrashHandler {

namespace {

// backtrace fills at most this many frames starting from the innermost, so a deeper stack is cut
// off at its outer end.
constexpr int kMaxStackFrames = 128;
// describeStack builds e.g. "(\n    a,\n    b\n)" for two frames a and b, and "(\n\n)" for none.
constexpr const char* kStackOpen = "(\n";
constexpr const char* kStackFrameSeparator = ",\n";
constexpr const char* kStackFrameIndent = "    ";
constexpr const char* kStackClose = "\n)";
constexpr const char* kNoExceptionDescription = "no exception in flight";
constexpr const char* kUnknownExceptionType = "unknown exception";
constexpr const char* kExceptionDescriptionFormat = "{}: {}";
// mkstemp replaces the six trailing X characters in place, so the template must end with exactly
// these.
constexpr const char* kCrashLogTemporaryTemplate = ".ZenvarinTweak_crash_XXXXXX";
constexpr const char* kPathErrorFormat = "{}: {}";
constexpr const char* kLogCrashHandlerFailed = "The crash handler failed: {}";

// Set before anything else of the library runs (the load-time constructor installs the
// handler): constant-initialised only.
constinit std::terminate_handler gPreviousHandler = nullptr;
// Guards against a second install, which would record our own handler as the previous one and make
// uncaughtExceptionHandler call itself.
constinit bool gInstalled = false;

std::string errnoText(int error) { return std::strerror(error); }

}  // namespace

void install() {
    if (gInstalled) return;
    // set_terminate returns the handler it displaces, which may be null; uncaughtExceptionHandler
    // forwards to it.
    gPreviousHandler = std::set_terminate(uncaughtExceptionHandler);
    gInstalled = true;
}

void uninstall() {
    // Restores only when installed, so an uninstall without install leaves the current handler
    // alone; both globals are cleared either way.
    if (gInstalled) std::set_terminate(gPreviousHandler);
    gInstalled = false;
    gPreviousHandler = nullptr;
}

bool isInstalled() { return gInstalled; }

std::terminate_handler previousHandler() { return gPreviousHandler; }

std::string describeException(std::exception_ptr exception) {
    // A null pointer, as when std::terminate is called with no exception being handled, gives the
    // fixed text.
    if (!exception) return kNoExceptionDescription;
    // The type of the exception being handled, read while it is rethrown here.
    auto typeName = [] {
        // __cxa_current_exception_type reads the exception currently being handled, so the lambda
        // is only called from inside the catch blocks below.
        std::string name = kUnknownExceptionType;
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            int status = 0;
            // __cxa_demangle returns a malloc'd string or null; a non-zero status keeps the
            // mangled name, and free of null does nothing.
            char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            name = (status == 0 && demangled) ? demangled : type->name();
            std::free(demangled);
        }
        return name;
    };
    try {
        // Rethrowing is how the exception_ptr is inspected: a std::exception gives "type: what",
        // e.g. "std::runtime_error: disk full", and anything else only its type name.
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return fmt::format(kExceptionDescriptionFormat, typeName(), e.what());
    } catch (...) {
        return typeName();
    }
}

std::vector<std::string> callStackSymbols() {
    void* frames[kMaxStackFrames];
    const int count = ::backtrace(frames, kMaxStackFrames);
    std::vector<std::string> symbols;
    // No frames, or a failed backtrace, gives an empty list.
    if (count <= 0) return symbols;
    char** names = ::backtrace_symbols(frames, count);
    symbols.reserve(static_cast<std::size_t>(count));
    // When backtrace_symbols fails, each frame is still kept as an empty string, so the stack's
    // depth stays visible.
    for (int i = 0; i < count; ++i) symbols.emplace_back(names ? names[i] : std::string());
    std::free(names);
    return symbols;
}

std::string describeStack(const std::vector<std::string>& stackSymbols) {
    std::string text = kStackOpen;
    for (std::size_t i = 0; i < stackSymbols.size(); ++i) {
        if (i != 0) text += kStackFrameSeparator;
        text += kStackFrameIndent;
        text += stackSymbols[i];
    }
    text += kStackClose;
    return text;
}

std::string handleUncaughtException(std::exception_ptr exception, const std::vector<std::string>& stackSymbols) {
    const std::string what = describeException(exception);
    const std::string stack = describeStack(stackSymbols);
    // Logging comes first, so the exception and stack reach the log even if the analytics report
    // or the file write throws.
    ZLOG_ERROR(kCrashLogLineFormat, what);
    ZLOG_ERROR(kStackTraceLineFormat, stack);
    std::string description = fmt::format(kCrashDescriptionFormat, what, stack);
    Services::Analytics::sendException(description, /*fatal=*/true);
    std::string error;
    // A failed write is only logged; the description is returned either way.
    if (!writeCrashLog(description, Foundation::currentDate(), &error)) ZLOG_ERROR(kCrashLogWriteFailedFormat, error);
    return description;
}

// Runs inside std::terminate; every exception from the handling is caught here, so control always
// reaches the previous handler or abort.
void uncaughtExceptionHandler() {
    try {
        handleUncaughtException(std::current_exception(), callStackSymbols());
    } catch (const std::exception& e) {
        ZLOG_ERROR(kLogCrashHandlerFailed, e.what());
    } catch (...) {
        ZLOG_ERROR(kLogCrashHandlerFailed, kUnknownExceptionType);
    }
    if (gPreviousHandler) {
        gPreviousHandler();
        return;
    }
    std::abort();
}

std::string crashLogFileName(Foundation::Date date) {
    // floor rounds toward the earlier second also for dates before 1970, where a plain cast would
    // round toward zero; e.g. 1700000000.9 gives 1700000000.
    const std::time_t seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char buffer[64];
    // The date format yields 17 characters; if strftime ran out of room it would return 0, leaving
    // only prefix and suffix.
    const std::size_t length = std::strftime(buffer, sizeof buffer, kCrashLogDateFormat, &local);
    return std::string(kCrashLogFilePrefix) + std::string(buffer, length) + kCrashLogFileSuffix;
}

std::optional<std::string> writeCrashLog(const std::string& text, Foundation::Date date, std::string* error,
                                         const std::string& directory) {
    // An empty directory selects the device's temporary folder.
    const std::string folder = directory.empty() ? Foundation::Paths::temporaryDirectory() : directory;
    const std::string path = Foundation::Files::appendingPathComponent(folder, crashLogFileName(date));
    // Sets *error to "<path>: <strerror text>" when the caller passed a pointer, and returns no
    // path.
    auto fail = [&](const std::string& what, int errorNumber) -> std::optional<std::string> {
        if (error) *error = fmt::format(kPathErrorFormat, what, errnoText(errorNumber));
        return std::nullopt;
    };

    // A private file of our own (mkstemp: O_CREAT | O_EXCL, mode 0600; never an
    // existing file or link).
    std::string temporary = Foundation::Files::appendingPathComponent(folder, kCrashLogTemporaryTemplate);
    // The temporary lives in the same folder as the final name, since link() cannot join names on
    // different file systems.
    Foundation::ScopedFD fd(::mkstemp(temporary.data()));
    // errno is read straight after mkstemp, before any other call can change it.
    if (!fd) return fail(folder, errno);
    // Each failure after the temporary exists removes it and reports the final path, so nothing is
    // left behind.
    auto discard = [&](int errorNumber) {
        ::unlink(temporary.c_str());
        return fail(path, errorNumber);
    };
    const char* bytes = text.data();
    std::size_t left = text.size();
    // write may accept fewer bytes than asked, so the loop resumes where it stopped; an
    // interrupted call (EINTR) is retried.
    while (left > 0) {
        const ssize_t written = ::write(fd.get(), bytes, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return discard(errno);
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    // fchmod sets the final mode explicitly; fsync puts the bytes on disk before the name is
    // published.
    if (::fchmod(fd.get(), static_cast<mode_t>(kCrashLogMode)) != 0 || ::fsync(fd.get()) != 0) return discard(errno);
    // release hands the descriptor over, so ScopedFD does not close it a second time; a close
    // error counts as a failed write.
    if (::close(fd.release()) != 0) return discard(errno);
    // The whole log appears under its name at once; an existing name (a file, or a
    // symbolic link, which link() does not follow) makes it fail with EEXIST.
    if (::link(temporary.c_str(), path.c_str()) != 0) return discard(errno);
    ::unlink(temporary.c_str());
    return path;
}

}  // namespace QVTCrashHandler

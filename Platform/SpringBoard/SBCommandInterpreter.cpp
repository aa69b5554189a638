#include "Platform/SpringBoard/SBCommandInterpreter.h"

#include <spdlog/fmt/fmt.h>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/SpringBoard/DeviceControl.h"
#include "Platform/SpringBoard/SBDevice.h"

namespace SpringBoard {
namespace {

constexpr const char* kWhitespace = " \t\r";
constexpr const char* kFingerMatch = "match";
constexpr const char* kFingerOther = "other";
constexpr const char* kWiFiJoin = "join";
constexpr const char* kWiFiLeave = "leave";

// A message that repeats the command's words shows them as Foundation::quotedText
// does, so that a quote or a control character in them cannot end the quotes or the line.
constexpr const char* kErrorUnknown = "unknown command {}";
constexpr const char* kErrorUsage = "usage: {}";
constexpr const char* kErrorSend = "send is the driver's own command";
constexpr const char* kErrorBadSeconds = "{} is not a number of seconds from 0 to {}";
constexpr const char* kErrorNul = "a command line cannot hold a NUL byte";
constexpr const char* kErrorTooLong = "the command line is {} bytes long; a command takes at most {} bytes";
constexpr const char* kLogCommand = "Device command: {}";
constexpr const char* kLogRefusedNul = "Device command refused: its line holds a NUL byte";
constexpr const char* kErrorNotText = "the command is not valid UTF-8 text; it was not run";
constexpr const char* kLogRefusedNotText = "Device command refused: its line is not valid UTF-8 text";
constexpr const char* kLogFailed = "Device command failed: {}";

constexpr const char* kUsageTapIcon = "tap-icon ID";
constexpr const char* kUsageSwitchTo = "switch-to ID";
constexpr const char* kUsageActivate = "activate ID";
constexpr const char* kUsageFinger = "finger match|other";
constexpr const char* kUsageWiFi = "wifi join NAME | wifi leave";
constexpr const char* kUsageType = "type DIGITS";
constexpr const char* kUsageDraw = "draw DOTS";
constexpr const char* kUsageTap = "tap TEXT";
constexpr const char* kUsageWait = "wait SECONDS";
constexpr const char* kUsageScreenshot = "screenshot FILE";
constexpr const char* kUsageOpenURL = "open-url URL";
constexpr const char* kUsageTapLogo = "tap-logo N";

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

// The first word and the rest of the line (trimmed).
std::pair<std::string, std::string> splitWord(std::string_view text) {
    text = trim(text);
    const auto end = text.find_first_of(kWhitespace);
    if (end == std::string_view::npos) return {std::string(text), {}};
    return {std::string(text.substr(0, end)), std::string(trim(text.substr(end)))};
}

bool isSingleWord(const std::string& text) { return !text.empty() && text.find_first_of(kWhitespace) == std::string::npos; }

}  // namespace

std::string SBCommandInterpreter::Reply::text() const {
    // A line holds no line break: whatever text it shows (an app's name, a
    // configuration value, an error from the app), a control character in it is
    // written as an escape, so that no text can split the reply into more lines.
    std::string out;
    for (const auto& line : lines) {
        out += Foundation::printableText(line);
        out += '\n';
    }
    out += DeviceControl::kReplyEnd;
    out += '\n';
    return out;
}

SBCommandInterpreter::SBCommandInterpreter(std::shared_ptr<SBDevice> device) : device_(std::move(device)) {}

SBCommandInterpreter::Reply SBCommandInterpreter::readyReply() {
    Reply reply;
    reply.lines.push_back(DeviceControl::kReady);
    return reply;
}

SBCommandInterpreter::Reply SBCommandInterpreter::execute(std::string_view line) {
    Reply reply;
    if (line.find('\0') != std::string_view::npos) {
        // Refused whole: read as text, the line would end at the NUL and run as
        // another command than the one written.
        ZLOG_WARN(kLogRefusedNul);
        reply.failed = true;
        reply.lines.push_back(std::string(DeviceControl::kErrorPrefix) + kErrorNul);
        return reply;
    }
    if (line.size() > DeviceControl::kMaxCommandBytes) {
        ZLOG_WARN(kLogFailed, "a command line over the limit");
        reply.failed = true;
        reply.lines.push_back(DeviceControl::kErrorPrefix +
                              fmt::format(kErrorTooLong, line.size(), DeviceControl::kMaxCommandBytes));
        return reply;
    }
    if (!Foundation::isValidUTF8(line)) {
        // Refused whole: no app could be handed the text, and none of it is run.
        ZLOG_WARN(kLogRefusedNotText);
        reply.failed = true;
        reply.lines.push_back(std::string(DeviceControl::kErrorPrefix) + kErrorNotText);
        return reply;
    }
    const auto [command, rest] = splitWord(line);
    if (command.empty()) return reply;
    // A typed passcode or a drawn pattern never reaches the log (failure reasons
    // of `type` and `draw` do not repeat them either).
    ZLOG_INFO(kLogCommand, Foundation::printableText(DeviceControl::loggableLine(trim(line))));
    auto fail = [&reply](std::string reason) {
        ZLOG_WARN(kLogFailed, reason);
        reply.failed = true;
        reply.lines.push_back(DeviceControl::kErrorPrefix + reason);
    };
    auto usage = [&fail](const char* form) { fail(fmt::format(kErrorUsage, form)); };
    auto take = [&fail](const SBResult& result) {
        if (!result) fail(result.error());
    };
    auto& device = *device_;
    namespace C = DeviceControl;

    if (command == C::kCommandTapIcon || command == C::kCommandSwitchTo || command == C::kCommandActivate) {
        if (!isSingleWord(rest)) {
            usage(command == C::kCommandTapIcon ? kUsageTapIcon
                  : command == C::kCommandSwitchTo ? kUsageSwitchTo
                                                   : kUsageActivate);
        } else if (command == C::kCommandTapIcon) {
            take(device.tapIcon(rest));
        } else if (command == C::kCommandSwitchTo) {
            take(device.switchTo(rest));
        } else {
            take(device.activate(rest));
        }
    } else if (command == C::kCommandHome || command == C::kCommandLock || command == C::kCommandUnlock ||
               command == C::kCommandScreen || command == C::kCommandQuit || command == C::kCommandBack ||
               command == C::kCommandFetch || command == C::kCommandTapNotification) {
        if (!rest.empty()) {
            usage(command.c_str());
        } else if (command == C::kCommandBack) {
            take(device.back());
        } else if (command == C::kCommandFetch) {
            take(device.fetch(&reply.lines));
        } else if (command == C::kCommandTapNotification) {
            take(device.tapNotification());
        } else if (command == C::kCommandHome) {
            take(device.pressHome());
        } else if (command == C::kCommandLock) {
            take(device.lock());
        } else if (command == C::kCommandUnlock) {
            take(device.unlock());
        } else if (command == C::kCommandScreen) {
            device.settle();
            reply.lines = device.screenLines();
        } else {
            reply.quit = true;
        }
    } else if (command == C::kCommandFinger) {
        if (rest == kFingerMatch || rest == kFingerOther) {
            take(device.finger(rest == kFingerMatch));
        } else {
            usage(kUsageFinger);
        }
    } else if (command == C::kCommandWifi) {
        const auto [action, name] = splitWord(rest);
        if (action == kWiFiJoin && !name.empty()) {
            take(device.wifiJoin(name));
        } else if (action == kWiFiLeave && name.empty()) {
            take(device.wifiLeave());
        } else {
            usage(kUsageWiFi);
        }
    } else if (command == C::kCommandType) {
        // The app's text fields take any text; the home screen's dial pads one word of digits.
        (device.appTakesInput() ? !rest.empty() : isSingleWord(rest)) ? take(device.typeText(rest)) : usage(kUsageType);
    } else if (command == C::kCommandDraw) {
        isSingleWord(rest) ? take(device.drawPattern(rest)) : usage(kUsageDraw);
    } else if (command == C::kCommandTap) {
        rest.empty() ? usage(kUsageTap) : take(device.tapText(rest));
    } else if (command == C::kCommandWait) {
        if (!isSingleWord(rest)) {
            usage(kUsageWait);
        } else if (auto seconds = DeviceControl::parseWaitSeconds(rest)) {
            take(device.wait(*seconds));
        } else {
            fail(fmt::format(kErrorBadSeconds, Foundation::quotedText(rest), DeviceControl::kMaxWaitSeconds));
        }
    } else if (command == C::kCommandScreenshot) {
        rest.empty() ? usage(kUsageScreenshot) : take(device.screenshot(rest));
    } else if (command == C::kCommandOpenURL) {
        isSingleWord(rest) ? take(device.openURL(rest)) : usage(kUsageOpenURL);
    } else if (command == C::kCommandTapLogo) {
        if (auto count = DeviceControl::parseLogoTaps(rest)) {
            take(device.tapLogo(*count));
        } else {
            usage(kUsageTapLogo);
        }
    } else if (command == C::kCommandSend) {
        fail(kErrorSend);
    } else {
        fail(fmt::format(kErrorUnknown, Foundation::quotedText(command)));
    }
    device.settle();
    // What the user should know besides: an ambiguous tap, an app that ended.
    if (auto note = device.takeNote(); !note.empty()) reply.lines.push_back(DeviceControl::kNotePrefix + note);
    return reply;
}

}  // namespace SpringBoard

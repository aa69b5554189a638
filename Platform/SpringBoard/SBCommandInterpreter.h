#pragma once
// Turns the device driver's command lines (DeviceControl.h) into calls of an
// SBDevice and builds each reply: the command's output lines, a line
// "error: <reason>" when it failed, then the end line ".".
//
//   SBCommandInterpreter interpreter(device);
//   auto reply = interpreter.execute("tap-icon com.apple.mobilenotes");
//   std::fputs(reply.text().c_str(), stdout);
//   if (reply.quit) ...

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace SpringBoard {

class SBDevice;

class SBCommandInterpreter {
public:
    struct Reply {
        std::vector<std::string> lines;  // output and error lines, without the end line
        bool quit = false;
        bool failed = false;
        // Every line with its newline, then the end line.
        std::string text() const;
    };

    explicit SBCommandInterpreter(std::shared_ptr<SBDevice> device);

    // One command line (without its newline). A blank line gets an empty reply.
    // After the command the main run loop's ready work runs (SBDevice::settle).
    Reply execute(std::string_view line);

    // The reply written once the device is ready for commands.
    static Reply readyReply();

private:
    std::shared_ptr<SBDevice> device_;
};

}  // namespace SpringBoard

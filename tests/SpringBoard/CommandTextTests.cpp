// Command lines that are not UTF-8 text: the home-screen process refuses each whole,
// whatever the command, and nothing of it runs.

#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Device.h"
#include "Platform/SpringBoard/SBCommandInterpreter.h"
#include "SpringBoardFixture.h"

namespace {

using SpringBoard::SBCommandInterpreter;
using SpringBoard::SBProfile;
using namespace sbtest;

class CommandText : public SpringBoardTest {};

TEST_F(CommandText, ALineThatIsNotUTF8IsRefusedWholeAndNothingOfItRuns) {
    boot(SBProfile::iOS8);
    SBCommandInterpreter interpreter(device);
    ASSERT_FALSE(interpreter.execute("tap-icon com.apple.mobilenotes").failed);
    ASSERT_FALSE(interpreter.execute("wifi join Home").failed);
    const auto screenBefore = interpreter.execute("screen").lines;
    for (const std::string line : {
             "wifi join Caf\xe9",                  // Latin-1
             "tap-icon com.apple.Maps\xff",        // a byte that starts nothing
             "open-url zenvarin://\xc3\x28",       // a lead byte without its continuation
             "tap Caf\xc3",                        // a character cut short
             "type \xed\xa0\x80",                  // a UTF-16 surrogate
             "screen \xc0\xaf",                    // an overlong form
         }) {
        SCOPED_TRACE(line);
        const auto reply = interpreter.execute(line);
        EXPECT_TRUE(reply.failed);
        EXPECT_FALSE(reply.quit);
        EXPECT_EQ(reply.lines, (std::vector<std::string>{"error: the command is not valid UTF-8 text; it was not run"}));
    }
    EXPECT_EQ(Foundation::Device::current().wifiSSID, std::optional<std::string>("Home"));
    EXPECT_EQ(interpreter.execute("screen").lines, screenBefore);
    // UTF-8 text of any width is a command like any other.
    EXPECT_FALSE(interpreter.execute("wifi join Café ☕ 😀").failed);
    EXPECT_EQ(Foundation::Device::current().wifiSSID, std::optional<std::string>("Café ☕ 😀"));
}

}  // namespace

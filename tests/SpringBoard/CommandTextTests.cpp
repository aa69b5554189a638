// Command lines that are not UTF-8 text, and lines longer than a command may be: the
// home-screen process refuses each whole, whatever the command, and nothing of it runs.

#include <cstddef>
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

// A command takes at most 1 MiB: a line of exactly that runs, one byte more does not.
TEST_F(CommandText, ALineOfExactlyTheLimitRunsAndOneByteMoreIsRefused) {
    constexpr std::size_t kLimit = 1'048'576;
    boot(SBProfile::iOS8);
    SBCommandInterpreter interpreter(device);
    const std::string join = "wifi join ";
    const std::string longest(kLimit - join.size(), 'n');
    const auto fits = interpreter.execute(join + longest);
    EXPECT_FALSE(fits.failed) << (fits.lines.empty() ? "" : fits.lines.front());
    // (Compared, not printed: a failure would print a megabyte.)
    EXPECT_TRUE(Foundation::Device::current().wifiSSID == longest) << "the network of the longest name is joined";

    const auto over = interpreter.execute(join + longest + "o");
    EXPECT_TRUE(over.failed);
    EXPECT_EQ(over.lines, (std::vector<std::string>{
                              "error: the command line is 1048577 bytes long; a command takes at most 1048576 bytes"}));
    EXPECT_TRUE(Foundation::Device::current().wifiSSID == longest) << "the one of a name too long is not";
}

}  // namespace

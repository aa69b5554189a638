// Bounded warnings at the end of a process: every count still waiting for its window
// to end is written at once, and only once.

#include <string>

#include <gtest/gtest.h>

#include "Platform/AppSupport/LimitedWarnings.h"
#include "Platform/Foundation/RunLoop.h"
#include "support/TestSupport.h"

namespace {

using AppSupport::LimitedWarnings;

class LimitedWarningsTest : public zvtest::DeviceRootTest {};

TEST_F(LimitedWarningsTest, EveryPendingCountIsWrittenAtTheEndAndOnlyOnce) {
    zvtest::LogCapture log;
    auto count = [&log](const std::string& part) {
        std::size_t n = 0;
        for (const auto& line : log.lines()) n += line.find(part) != std::string::npos;
        return n;
    };
    LimitedWarnings requests("Requests", "warning(s)", 2, 60);
    LimitedWarnings messages("Messages", "dropped message(s)", 2, 60);
    LimitedWarnings quiet("Quiet", "warning(s)", 2, 60);
    for (int i = 0; i < 5; ++i) requests.warn("junk");
    for (int i = 0; i < 3; ++i) messages.warn("junk");
    quiet.warn("one");
    EXPECT_EQ(count("Requests: junk"), 2u);
    EXPECT_EQ(count("not logged"), 0u) << "the counts wait for the window to end";

    LimitedWarnings::writeEveryPendingCount();
    EXPECT_EQ(log.count("Requests: 3 more warning(s) not logged (at most 2 warnings in 60 s)"), 1u);
    EXPECT_EQ(log.count("Messages: 1 more dropped message(s) not logged (at most 2 warnings in 60 s)"), 1u);
    EXPECT_EQ(count("Quiet: "), 1u) << "nothing left out, nothing to count";

    // The window's end has nothing more to tell; a warning past the limit is counted
    // anew and told at the next end.
    Foundation::RunLoop::main().advanceBy(60);
    EXPECT_EQ(count("not logged"), 2u);
    for (int i = 0; i < 3; ++i) requests.warn("again");
    LimitedWarnings::writeEveryPendingCount();
    EXPECT_EQ(log.count("Requests: 1 more warning(s) not logged (at most 2 warnings in 60 s)"), 1u);
}

}  // namespace

/*
 * Checks the clock abstraction through what it does. A VirtualClock moves only when advanced or
 * set, and a negative advance leaves it where it is. The process-wide shared clock starts out
 * real, can be swapped, and falls back to a real clock when given null. Both kinds are used from
 * several threads at once. currentDate() follows whichever clock is shared. The fixture puts a
 * RealClock back after each test, so a virtual clock swapped in by one test never reaches a later
 * one.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Clock.h"

using namespace Foundation;

namespace {

class ClockTest : public ::testing::Test {
protected:
    void TearDown() override { Clock::setShared(std::make_shared<RealClock>()); }
};

TEST_F(ClockTest, VirtualClockStandsStillUntilAdvancedOrSet) {
    VirtualClock clock(1000.0);
    EXPECT_TRUE(clock.isVirtual());
    EXPECT_DOUBLE_EQ(clock.now(), 1000.0);
    clock.advance(2.5);
    EXPECT_DOUBLE_EQ(clock.now(), 1002.5);
    clock.advance(-10);   // never backwards
    EXPECT_DOUBLE_EQ(clock.now(), 1002.5);
    clock.set(50.0);
    EXPECT_DOUBLE_EQ(clock.now(), 50.0);
}

TEST_F(ClockTest, SharedClockIsRealByDefaultAndSwappable) {
    auto real = Clock::shared();
    ASSERT_TRUE(real);
    EXPECT_FALSE(real->isVirtual());
    // The real clock is compared with system_clock seconds since the epoch, with 5 s of slack for
    // scheduling delays.
    const double system = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(real->now(), system, 5.0);

    auto virt = std::make_shared<VirtualClock>(1234.0);
    Clock::setShared(virt);
    EXPECT_EQ(Clock::shared(), virt);
    // currentDate() reads the shared clock, so 1234 plus the advance of 6 below gives 1240.
    EXPECT_DOUBLE_EQ(currentDate().timeIntervalSince1970, 1234.0);
    virt->advance(6);
    EXPECT_DOUBLE_EQ(currentDate().timeIntervalSince1970, 1240.0);

    // Installing nothing puts the real clock back.
    Clock::setShared(nullptr);
    ASSERT_TRUE(Clock::shared());
    EXPECT_FALSE(Clock::shared()->isVirtual());
}

TEST_F(ClockTest, SwappingWhileOtherThreadsReadIsSafe) {
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done.load()) {
                // Each reader takes its own shared_ptr copy, so a swap on the main thread must
                // never hand out null.
                auto clock = Clock::shared();
                ASSERT_TRUE(clock);
                (void)clock->now();
                (void)currentDate();
            }
        });
    }
    // Even iterations install a fresh virtual clock advanced by i seconds, odd ones a real clock:
    // 2000 swaps racing the three readers.
    for (int i = 0; i < 2000; ++i) {
        if (i % 2) {
            Clock::setShared(std::make_shared<RealClock>());
        } else {
            auto clock = std::make_shared<VirtualClock>();
            clock->advance(i);
            Clock::setShared(clock);
        }
    }
    done = true;
    for (auto& reader : readers) reader.join();
}

TEST_F(ClockTest, VirtualClockAdvancedFromManyThreadsLosesNoTime) {
    VirtualClock clock(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 1000; ++j) clock.advance(1);
        });
    }
    for (auto& thread : threads) thread.join();
    // Four threads each make 1000 one-second advances, so any lost update would leave the clock
    // below 4000.
    EXPECT_DOUBLE_EQ(clock.now(), 4000.0);
}

}  // namespace

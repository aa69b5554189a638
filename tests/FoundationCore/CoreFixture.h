#pragma once
// A virtual clock for the process and a clean main run loop for every test.

#include <memory>

#include <gtest/gtest.h>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"

namespace zvtest {

class VirtualTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<Foundation::VirtualClock>();
        Foundation::Clock::setShared(clock);
        loop.reset();
        start = clock->now();
    }
    void TearDown() override {
        Foundation::DispatchQueue::waitForGlobalQueues();
        loop.reset();
        Foundation::Clock::setShared(std::make_shared<Foundation::RealClock>());
    }
    // Seconds since the test began, by the virtual clock.
    double elapsed() const { return clock->now() - start; }

    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    std::shared_ptr<Foundation::VirtualClock> clock;
    double start = 0;
};

}  // namespace zvtest

#pragma once
// Shared test fixtures: a fresh device root in a temporary folder, a virtual clock,
// and a clean main run loop for every test.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Foundation/Clock.h"

namespace zvtest {

// A new empty folder under the build's test-tmp folder (or /tmp).
std::string makeTempDir(const std::string& prefix);

// Puts the process on a fresh device root with a virtual clock; undoes it afterwards.
class DeviceRootTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string root;
    std::shared_ptr<Foundation::VirtualClock> clock;
};

}  // namespace zvtest

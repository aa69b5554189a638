// What cannot happen here is recorded: vibration and analytics hits.

#include <gtest/gtest.h>

#include "Platform/Foundation/Recorder.h"
#include "Platform/Services/Analytics.h"
#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

class RecorderTest : public UIKitTest {};

TEST_F(RecorderTest, VibrationAndAnalyticsHitsAreRecorded) {
    AudioToolbox::AudioServicesPlayAlertSound(AudioToolbox::kSystemSoundID_Vibrate);
    AudioToolbox::AudioServicesPlaySystemSound(1104);
    Services::Analytics::sendScreenView("QVSelfLaunchPasscodeLockViewController");
    Services::Analytics::sendEvent("usage", "apps_locked", "3");
    Services::Analytics::sendEvent("promotion", "promote_tarnwick", "get_it", 1);

    // Records are looked up by kind. The vibrating alert sound is filed under "vibrate", and a
    // plain system sound under "sound".
    const auto vibrations = Foundation::Recorder::records("vibrate");
    ASSERT_EQ(vibrations.size(), 1u);
    // The detail is the sound ID written as decimal text.
    EXPECT_EQ(vibrations[0].detail, "4095");
    EXPECT_EQ(Foundation::Recorder::records("sound").at(0).detail, "1104");
    const auto screens = Foundation::Recorder::records("analytics.screen");
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].detail, "QVSelfLaunchPasscodeLockViewController");
    const auto events = Foundation::Recorder::records("analytics.event");
    ASSERT_EQ(events.size(), 2u);
    // Event fields are joined with '|'. The numeric value is appended only when one is passed, as
    // in the second event.
    EXPECT_EQ(events[0].detail, "usage|apps_locked|3");
    EXPECT_EQ(events[1].detail, "promotion|promote_tarnwick|get_it|1");
}

}  // namespace
}  // namespace zvtest

#pragma once
// System sounds. Nothing plays on this machine: each sound is recorded through
// Foundation::Recorder, the vibration (kSystemSoundID_Vibrate) as kind "vibrate"
// with the detail "4095", any other sound as kind "sound" with its number.

#include <cstdint>

namespace AudioToolbox {

using SystemSoundID = std::uint32_t;

inline constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;
inline constexpr const char* kRecordVibrate = "vibrate";
inline constexpr const char* kRecordSound = "sound";

void AudioServicesPlaySystemSound(SystemSoundID sound);
// As a system sound; the vibration vibrates either way.
void AudioServicesPlayAlertSound(SystemSoundID sound);

}  // namespace AudioToolbox

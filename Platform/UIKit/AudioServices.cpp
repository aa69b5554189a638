/*
 * Records each system sound through Foundation::Recorder instead of playing it; alert sounds take
 * the same path.
 */
#include "Platform/UIKit/AudioServices.h"

#include <string>

#include "Platform/Foundation/Recorder.h"

namespace AudioToolbox {

void AudioServicesPlaySystemSound(SystemSoundID sound) {
    Foundation::Recorder::record(sound == kSystemSoundID_Vibrate ? kRecordVibrate : kRecordSound,
                                 std::to_string(sound));
}

void AudioServicesPlayAlertSound(SystemSoundID sound) { AudioServicesPlaySystemSound(sound); }

}  // namespace AudioToolbox

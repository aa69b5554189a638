#pragma once
// The app's own pictures, drawn here with cairo (simple glyphs) and written into a
// bundle folder as "<name>@2x.png": the app icon "MyIcon", the tab images "lock",
// "setting", "more" with their selected forms "<name>_h", and the side-bar icons
// "lock_pad", "setting_pad", "more_pad" with their highlighted forms, and the grid's
// "AddAppButton" (a plus in a ring) and "DefaultAppIcon" (a grey rounded square).
// Unselected glyphs are grey 146/255, selected ones the theme colour. The passcode-entry
// screen's digit box "QVKQPasscode_background" (61 x 53 points), its dot
// "QVKQPasscode_marker" (17 x 17) and its failure banner "QVKQPasscode_failed_bg"
// (40 x 26, stretched between 19-point caps).

#include <string>
#include <vector>

class QVAppImages {
public:
    // Every image name written by writeAll.
    static std::vector<std::string> imageNames();
    // Writes every image into `bundleFolder` (which must exist). False (logged) when
    // one could not be written.
    static bool writeAll(const std::string& bundleFolder);
};

// Stands in for the settings app's program in the end-to-end tests: copied to
// Applications/Zenvarin.app/Zenvarin on the device, it sends one message to the lock
// agent as the app would, so the messaging centre's peer check lets it through.
//
//   zv-settings-app-standin --root DIR NAME [KEY VALUE]

#include <cstdio>
#include <string>

#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/Foundation/Paths.h"
#include "ProductCommon/QVMessageNames.h"

namespace {

constexpr const char* kUsage = "usage: zv-settings-app-standin --root DIR NAME [KEY VALUE]\n";
constexpr const char* kOptionRoot = "--root";

}  // namespace

int main(int argc, char** argv) {
    if ((argc != 4 && argc != 6) || std::string(argv[1]) != kOptionRoot) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Foundation::Paths::setDeviceRoot(argv[2]);
    Foundation::Dictionary userInfo;
    if (argc == 6) userInfo.emplace(argv[4], Foundation::Value(std::string(argv[5])));
    auto center = AppSupport::MessagingCenter::centerNamed(QVMessages::kCenterName);
    if (!center->sendMessageName(argv[3], argc == 6 ? &userInfo : nullptr)) {
        std::fprintf(stderr, "zv-settings-app-standin: %s could not be sent\n", argv[3]);
        return 1;
    }
    return 0;
}

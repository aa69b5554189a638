// The home screen's own requests through its services: an icon-cache rebuild shows
// the apps installed since and drops the removed ones; a respring is noted and handed
// to the process's handler once.

#include <atomic>
#include <filesystem>
#include <thread>

#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "Platform/UIKit/Automation.h"
#include "SpringBoardFixture.h"

namespace {

using namespace sbtest;
using SpringBoard::SBDevice;
using SpringBoard::SBProfile;

// Bundle id of an app written to disk only after boot, so the running home screen has not scanned
// it yet.
constexpr const char* kFresh = "com.example.fresh";

class IconCache : public SpringBoardTest {
protected:
    // True only while the home window holds a view whose identifier is the icon prefix followed by
    // the id.
    bool hasIcon(const std::string& id) const {
        return UIKit::Automation::findViewWithIdentifier(SBDevice::kIconIdPrefix + id, device->homeWindow()) != nullptr;
    }
    // A rebuild asked by this program from another thread, served here.
    static int rebuildServed() {
        // Atomic because the client thread sets it while the main thread's run-loop predicate
        // reads it.
        std::atomic<bool> done{false};
        int status = -1;
        std::thread client([&] {
            status = SpringBoardServices::SBSRebuildIconCache();
            done = true;
        });
        // The main run loop is turned here while the client waits, so the request can be served on
        // this thread; it stops once done is set or the 10 limit passes, and join makes the
        // client's write to status visible before it is returned.
        Foundation::RunLoop::main().runUntil([&] { return done.load(); }, 10);
        client.join();
        return status;
    }
};

TEST_F(IconCache, ARebuildShowsNewAppsAndDropsRemovedOnes) {
    ::setenv("ZENVARIN_TRUSTED_SENDERS", std::filesystem::canonical("/proc/self/exe").c_str(), 1);
    boot(SBProfile::iOS8);
    ::unsetenv("ZENVARIN_TRUSTED_SENDERS");
    ASSERT_TRUE(hasIcon(kPlain));
    ASSERT_TRUE(device->applicationObject(kPlain));
    writeApp("Fresh.app", kFresh, "Fresh", true);
    // Plain.app leaves the disk while the home screen still shows what it scanned at boot.
    std::filesystem::remove_all(Foundation::Paths::applicationsDirectory() + "/Plain.app");
    EXPECT_FALSE(hasIcon(kFresh)) << "the home screen shows what it scanned";

    EXPECT_EQ(rebuildServed(), SpringBoardServices::kSBSLaunchSucceeded);
    EXPECT_TRUE(hasIcon(kFresh));
    EXPECT_FALSE(hasIcon(kPlain));
    EXPECT_TRUE(hasIcon(kNotes));
    EXPECT_FALSE(device->applicationObject(kPlain));
    // A rebuild is not counted as a respring.
    EXPECT_FALSE(device->respringRequested());
}

TEST_F(IconCache, ARespringIsHandedOnceToTheProcess) {
    ::setenv("ZENVARIN_TRUSTED_SENDERS", std::filesystem::canonical("/proc/self/exe").c_str(), 1);
    boot(SBProfile::iOS7);
    ::unsetenv("ZENVARIN_TRUSTED_SENDERS");
    int asked = 0;
    // The handler only counts its calls, so the test can see how many times a respring reaches it.
    device->setRespringHandler([&] { ++asked; });
    EXPECT_EQ(SpringBoardServices::SBSRequestRespring(), SpringBoardServices::kSBSLaunchSucceeded);
    // The handler is called from the run loop, so the loop is turned until it has run once or the
    // 10 limit passes.
    Foundation::RunLoop::main().runUntil([&] { return asked > 0; }, 10);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(device->respringRequested());
    // Calling respring directly afterwards must not call the handler a second time.
    device->respring();
    EXPECT_EQ(asked, 1) << "one respring ends the process";
}

}  // namespace

/*
 * Each test starts from DeviceRootTest's fresh root, then SetUp builds the bundle, strips the
 * server addresses from its configuration, clears the app's static caches and shared singletons,
 * and starts a messaging-centre server. TearDown waits for queued work and then undoes this state,
 * with the base class going last. The helpers share that state: reloadBundle and setInfo rebuild
 * the main bundle from the files on disk, and setSystem replaces the current device facts. launch
 * and event drive the shared UIApplication and then drain every dispatch queue. Messages the app
 * sends are counted only while the main run loop turns, which deliveredReturns does for a fixed
 * 0.05 seconds.
 */
#pragma once
// The settings app's test fixture: a fresh device root on a virtual clock whose
// settings-app bundle (also the main bundle) is a copy of Zenvarin/Resources with the
// app's drawn images, and no report server (nothing leaves the machine); the app's
// classes registered; a messaging-centre server in this process that counts what the
// app sends to the home-screen agent.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Services/PushClient.h"
#include "Platform/UIKit/UIKit.h"
#include "Platform/UIKit/UIApplicationMain.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "Platform/UIKit/UITabBar.h"
#include "Platform/UIKit/UITabBarItem.h"
#include "Platform/Foundation/Files.h"
#include "ProductCommon/NWUtil.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVLockedAppsFile.h"
#include "ProductCommon/QVMessageNames.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "Zenvarin/QVAppDelegate.h"
#include "Zenvarin/QVAppImages.h"
#include "Zenvarin/QVAppKit.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVContainerSingleton.h"
#include "Zenvarin/QVRpcClient.h"
#include "Zenvarin/ZRUrlHelper.h"
#include "support/TestSupport.h"

namespace apptest {

namespace fs = std::filesystem;

class AppTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        // The domain name is set first and the defaults are reset after it, so the rebuilt
        // standard defaults belong to the settings domain.
        Foundation::UserDefaults::setStandardDomainName(QVSettings::kDomain);
        Foundation::UserDefaults::resetStandardUserDefaults();
        bundlePath = Foundation::Paths::settingsAppBundlePath();
        fs::create_directories(bundlePath);
        // The copy goes into a folder just created in the fresh device root; a recursive copy
        // without an overwrite option fails if a destination file already exists.
        fs::copy(ZV_RESOURCES_DIR, bundlePath, fs::copy_options::recursive);
        // The drawn images are written after the copy so they sit beside the copied resources. A
        // fatal failure in SetUp skips the test body, but gtest still runs TearDown.
        ASSERT_TRUE(QVAppImages::writeAll(bundlePath));
        // No report server: the launch work's reports are refused here, not sent.
        auto config = Foundation::PropertyList::readFile(bundlePath + "/Configuration.plist");
        ASSERT_TRUE(config && config->dictionaryValue());
        Foundation::Dictionary values = *config->dictionaryValue();
        // Each of the four server URL keys is removed from a copy of the dictionary, and the copy
        // is then written back over the file.
        for (const char* key : {"UserServerURL", "UserServerStagingURL", "ProductServerURL", "ProductServerStagingURL"})
            values.erase(key);
        ASSERT_TRUE(Foundation::PropertyList::writeFile(bundlePath + "/Configuration.plist", Foundation::Value(values)));
        // The main bundle is rebuilt only after the edited plist is on disk, so the app reads a
        // configuration with no server addresses.
        reloadBundle();
        fs::create_directories(Foundation::Paths::preferencesDirectory());

        // These static caches and singletons outlive a single test within one process, so each is
        // cleared before any test code runs.
        QVConfiguration::reset();
        QVLockedAppsFile::resetLockedAppsPassword();
        ZRUrlHelper::reset();
        NWLockUtil::resetCachedBundle();
        QVConfigHost::registerDefaults();
        QVAppKit::registerClasses();
        // An empty sink list is handed to the delegate's logging override.
        QVAppDelegate::setLogSinksOverride(std::vector<spdlog::sink_ptr>{});
        Services::PushClient::sharedInstance().reset();
        QVContainerSingleton::setSharedContainer(nullptr);
        UIKit::UITabBarItem::appearance().reset();
        UIKit::UITabBar::appearance().reset();
        UIKit::UIAlertView::forgetShownAlerts();
        UIKit::UIView::setAnimationsEnabled(true);
        // The current log mask is saved so TearDown can restore it whatever a test changes.
        formerMask = Log::mask();

        server = AppSupport::MessagingCenter::centerNamed(QVRpcClient::kCenterName);
        // Only this test executable is trusted, and it is the process the app's messages come
        // from. canonical resolves the /proc/self/exe link to its real path.
        server->setTrustedExecutables({fs::canonical("/proc/self/exe").string()});
        // The server runs on the current thread, so its handlers fire only while this thread's run
        // loop turns.
        ASSERT_TRUE(server->runServerOnCurrentThread());
        // A shared object passed with every registration; collectPreferenceChanges and the
        // subclasses reuse the same token.
        token = std::make_shared<int>(0);
        // The handler counts every return-to-home-screen message, whatever info it carries.
        server->registerForMessageName(QVRpcClient::kMessageReturnToSpringBoard, token,
                                       [this](const std::string&, const Foundation::Dictionary*) { ++returns; });
    }

    void TearDown() override {
        // Background queues are awaited first, so no late block reaches the application or the
        // main loop after they are reset.
        Foundation::DispatchQueue::waitForGlobalQueues();
        UIKit::UIAlertView::forgetShownAlerts();
        UIKit::UIApplication::sharedApplication().reset();
        // The main loop is drained after the application reset so any blocks still queued run
        // before the server stops.
        Foundation::RunLoop::main().drain();
        // server is still null if SetUp failed before creating it.
        if (server) server->stopServer();
        QVContainerSingleton::setSharedContainer(nullptr);
        QVAppDelegate::resetForTesting();
        Log::resetToDefault();
        Log::setMask(formerMask);
        UIKit::UITabBarItem::appearance().reset();
        UIKit::UITabBar::appearance().reset();
        NWLockUtil::resetCachedBundle();
        ZRUrlHelper::reset();
        // The main bundle is cleared just before the base class tears down the device root that
        // holds the bundle folder.
        Foundation::Bundle::setMainBundle(nullptr);
        DeviceRootTest::TearDown();
    }

    // Reads the bundle folder again as the main bundle.
    void reloadBundle() {
        // Builds a new bundle object from the folder, so edits to its files take effect.
        Foundation::Bundle::setMainBundle(Foundation::Bundle::bundleWithPath(bundlePath));
    }
    // Changes one entry of the bundle's Info.plist.
    void setInfo(const std::string& key, const Foundation::Value& value) {
        auto info = Foundation::PropertyList::readFile(bundlePath + "/Info.plist");
        ASSERT_TRUE(info && info->dictionaryValue());
        // The dictionary is copied, changed and written back; an existing key is overwritten and a
        // new one is added.
        Foundation::Dictionary dict = *info->dictionaryValue();
        dict[key] = value;
        ASSERT_TRUE(Foundation::PropertyList::writeFile(bundlePath + "/Info.plist", Foundation::Value(dict)));
        reloadBundle();
    }
    static void setSystem(double foundationVersion, Foundation::UserInterfaceIdiom idiom = Foundation::UserInterfaceIdiom::Phone) {
        Foundation::DeviceFacts facts;
        facts.foundationVersion = foundationVersion;
        facts.idiom = idiom;
        // Only the Pad idiom sets platform and a 768 by 1024 screen; Phone keeps DeviceFacts'
        // defaults for those fields.
        if (idiom == Foundation::UserInterfaceIdiom::Pad) {
            facts.platform = "iPad4,1";
            facts.screenWidth = 768;
            facts.screenHeight = 1024;
        }
        Foundation::Device::setCurrent(facts);
    }

    // Starts the app as the system does (main storyboard, launch, active) and lets
    // every queue settle.
    std::shared_ptr<QVAppDelegate> launch(const UIKit::UIApplicationLaunchRequest& request = {}) {
        // EXPECT rather than ASSERT because the function returns a value. The cast yields null
        // when the launch leaves no QVAppDelegate.
        EXPECT_TRUE(UIKit::UIApplicationLaunch(QVAppDelegate::kClassName, request));
        settle();
        return std::dynamic_pointer_cast<QVAppDelegate>(UIKit::UIApplication::sharedApplication().delegate());
    }
    static void settle() { Foundation::DispatchQueue::drainAll(); }
    static bool event(UIKit::UIApplicationSystemEvent e) {
        // The result of handling the event is kept and returned only after the queues have
        // drained.
        const bool done = UIKit::UIApplication::sharedApplication().handleSystemEvent(e);
        settle();
        return done;
    }
    // Appends the key of every "PreferencesChanged" the app sends (empty when it names none).
    void collectPreferenceChanges(std::vector<std::string>& keys) {
        // keys is captured by reference, so the caller's vector must outlive every message the
        // server can still deliver.
        server->registerForMessageName(QVMessages::kPreferencesChanged, token,
                                       [&keys](const std::string&, const Foundation::Dictionary* info) {
                                           // item stays empty when info is null, the key is absent
                                           // or its value is not a string, so each message still
                                           // pushes exactly one entry.
                                           std::string item;
                                           if (info) {
                                               if (auto it = info->find(QVMessages::kItemKey);
                                                   it != info->end() && it->second.stringValue()) {
                                                   item = *it->second.stringValue();
                                               }
                                           }
                                           keys.push_back(item);
                                       });
    }
    // Lets sent messages reach the server.
    int deliveredReturns() {
        // The predicate is never true, so the loop always runs the full 0.05 seconds, giving the
        // server's handlers their chance to fire.
        Foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
        return returns;
    }

    // The settings-app bundle folder inside the device root, filled in by SetUp.
    std::string bundlePath;
    std::shared_ptr<AppSupport::MessagingCenter> server;
    std::shared_ptr<int> token;
    int returns = 0;
    // Holds kMaskDefault until SetUp reads the mask in force.
    int formerMask = Log::kMaskDefault;
};

}  // namespace apptest

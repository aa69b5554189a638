#pragma once
// The settings app's application delegate: the launch work, the app's own lock each
// time it becomes active, the cover that hides the app's screens from the system's
// snapshot while it is in the background, the new-version notification from the
// background fetch, opened URLs, local and remote notifications, and the crash
// handler. It answers the lock screens of its self-lock.
//
// Where it goes further than a plain "lock when nothing is presented":
// - The self-lock covers whatever is on screen: with another screen presented (a
//   mail sheet, the passcode-entry screen, the app picker) the lock is presented over
//   the top-most one; a lock already somewhere in the presentation chain is reused.
//   The background cover is lifted only once the lock covers the app. The right code
//   (or finger) dismisses only the lock, so what it covered is still there.
// - Only URLs of the app's own schemes (CFBundleURLTypes of Info.plist) are taken,
//   and the configuration container's preview of a URL runs only in debug mode.
// - The latest version seen by the background fetch is kept as a 64-bit integer.
//
// Main thread only, except containerAvailable (any thread; it hands over to the main
// queue).

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <spdlog/common.h>

#include "Platform/Services/RemoteConfig.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UIImageView.h"
#include "ProductCommon/NWLock/NWLockPasscodeValidateDelegate.h"
#include "ProductCommon/NWLock/NWLockViewController.h"
#include "ProductCommon/NWLock/NWLockViewControllerDelegate.h"
#include "ProductCommon/NWLock/NWPatternLockPatternValidateDelegate.h"
#include "ProductCommon/NWLock/NWPatternLockViewControllerDelegate.h"
#include "Platform/Services/Analytics.h"

class QVAppDelegate : public UIKit::UIApplicationDelegate,
                      public NWLockViewControllerDelegate,
                      public NWLockPasscodeValidateDelegate,
                      public NWPatternLockViewControllerDelegate,
                      public NWPatternLockPatternValidateDelegate,
                      public UIKit::UIAlertViewDelegate,
                      public Services::RemoteConfigContainerNotifier,
                      public std::enable_shared_from_this<QVAppDelegate> {
public:
    static constexpr const char* kClassName = "QVAppDelegate";
    static constexpr const char* kContainerId = "GTM-ZV7Q2K";
    static constexpr const char* kAnalyticsTrackingId = "UA-51735280-2";
    static constexpr double kAnalyticsDispatchInterval = 20;
    static constexpr double kPickerWarmUpDelaySeconds = 0.5;   // after launch, on the device's clock
    static constexpr const char* kPushTag = "TestDevices";
    static constexpr unsigned kRemoteNotificationTypes = 7;  // badge, sound, alert
    static constexpr const char* kUserInfoMessageKey = "message";
    static constexpr const char* kContainerLatestBundleVersion = "latest_bundle_version";
    static constexpr const char* kContainerLatestShortVersion = "latest_short_version";
    // The Configuration.plist entry of the package manager's page of a package ("%@" is
    // the package name, the app's bundle identifier).
    static constexpr const char* kPackageManagerURLFormKey = "PackageManagerURLForm";
    static constexpr const char* kAppIconImage = "MyIcon";
    static constexpr const char* kPasscodeLockScreenName = "QVSelfLaunchPasscodeLockViewController";
    static constexpr const char* kPatternLockScreenName = "QVSelfLaunchPatternLockViewController";
    static constexpr double kCoverBlurRadius = 5.0;
    static constexpr const char* kCoverIdentifier = "QVAppDelegate.snapshotCover";
    // Keys of the default string table.
    static constexpr const char* kTextNewVersionTitle = "DIALOG_TITLE_NEW_VERSION_AVALIABLE";
    static constexpr const char* kTextNewVersionMessage = "DIALOG_MESSAGE_NEW_VERSION_AVALIABLE";
    static constexpr const char* kTextNewVersionNotification = "NOTIFICATION_BODY_NEW_VERSION_AVAILABEL";
    static constexpr const char* kTextOK = "OK";
    static constexpr const char* kTextCancel = "CANCEL";
    // Analytics event of an announced version.
    static constexpr const char* kEventCategoryNotification = "notification";
    static constexpr const char* kEventActionNewVersion = "new_version_available";

    // What setupAnalytics gave the analytics client.
    using AnalyticsSetup = Services::AnalyticsTracker;

    QVAppDelegate();
    ~QVAppDelegate() override;

    // ---- launch and life ----
    bool applicationDidFinishLaunchingWithOptions(UIKit::UIApplication& application,
                                                  const UIKit::UIApplicationLaunchOptions& launchOptions) override;
    void applicationWillResignActive(UIKit::UIApplication& application) override;
    void applicationDidEnterBackground(UIKit::UIApplication& application) override;
    void applicationWillEnterForeground(UIKit::UIApplication& application) override;
    void applicationDidBecomeActive(UIKit::UIApplication& application) override;
    void applicationWillTerminate(UIKit::UIApplication& application) override;

    bool respondsToApplicationPerformFetchWithCompletionHandler() const override { return true; }
    void applicationPerformFetchWithCompletionHandler(UIKit::UIApplication& application,
                                                      UIKit::UIBackgroundFetchCompletionHandler completionHandler) override;
    void applicationDidReceiveLocalNotification(UIKit::UIApplication& application,
                                                const std::shared_ptr<UIKit::UILocalNotification>& notification) override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIKit::UIApplication& application,
                                                                     const Foundation::Data& deviceToken) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(UIKit::UIApplication& application,
                                                                     const UIKit::NSError& error) override;
    void applicationDidReceiveRemoteNotification(UIKit::UIApplication& application,
                                                 const Foundation::Dictionary& userInfo) override;
    bool respondsToApplicationDidReceiveRemoteNotificationFetchCompletionHandler() const override { return true; }
    void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        UIKit::UIApplication& application, const Foundation::Dictionary& userInfo,
        UIKit::UIBackgroundFetchCompletionHandler completionHandler) override;
    bool applicationOpenURLSourceApplicationAnnotation(UIKit::UIApplication& application, const std::string& url,
                                                       const std::optional<std::string>& sourceApplication,
                                                       const Foundation::Value& annotation) override;

    // ---- start-up steps ----
    static void setupLog();
    static void setupAnalytics();
    // Remembers the installed terminate handler and installs uncaughtExceptionHandler
    // (once: installing again keeps the first remembered handler).
    static void installCrashHandler();
    void setupContainerWithOptions(const UIKit::UIApplicationLaunchOptions& launchOptions);
    void customUI();

    // ---- self-lock ----
    void showSelfLockIfNeeded(std::function<void()> completion);
    void removeFakeSnapShotImageViewIfNeeded();
    // Dismisses the presented lock screen (and what it presents), nothing under it.
    void dismissSelfLock(const std::shared_ptr<NWLockViewController>& lock);

    // ---- new version ----
    void showNewVersionAlertView(const std::string& text);
    void alertViewClickedButtonAtIndex(UIKit::UIAlertView& alertView, long buttonIndex) override;
    void tagsAliasCallbackTagsAlias(int resultCode, const std::set<std::string>& tags, const std::string& alias);

    // RemoteConfigContainerNotifier
    void containerAvailable(const std::shared_ptr<Services::RemoteConfigContainer>& container) override;

    // ---- lock screens ----
    bool respondsToNWLockViewControllerDidEnterPasscode() const override { return true; }
    void NWLockViewControllerDidEnterPasscode(const std::shared_ptr<NWPasscodeLockViewController>& controller) override;
    bool respondsToNWLockViewControllerDidCancel() const override { return true; }
    void NWLockViewControllerDidCancel(const std::shared_ptr<NWPasscodeLockViewController>& controller) override;
    bool respondsToNWPatternLockViewControllerDidDrawPattern() const override { return true; }
    void NWPatternLockViewControllerDidDrawPattern(const std::shared_ptr<NWPatternLockViewController>& controller) override;
    bool respondsToNWPatternLockViewControllerDidCancel() const override { return true; }
    void NWPatternLockViewControllerDidCancel(const std::shared_ptr<NWPatternLockViewController>& controller) override;
    bool isInputedPasscodeCorrect(const std::string& passcode) override;
    bool isPatternCodeCorrect(const std::string& patternCode) override;
    bool respondsToResetPasscode() const override { return true; }
    std::string resetPasscode() override;
    bool respondsToResetPatternCode() const override { return true; }
    std::string resetPatternCode() override;

    // ---- state ----
    const std::shared_ptr<NWLockViewController>& selfLockViewController() const { return selfLockViewController_; }
    const std::shared_ptr<Services::RemoteConfigManager>& containerManager() const { return containerManager_; }
    const std::shared_ptr<UIKit::UIImageView>& fakeSnapShotImageView() const { return fakeSnapShotImageView_; }

    // What setupAnalytics set up (none before).
    static const std::optional<AnalyticsSetup>& analyticsSetup();
    // The terminate handler that was installed before ours (null when none).
    static std::terminate_handler originalUncaughtExceptionHandler();
    // Reports an uncaught exception to analytics; returns the description sent.
    static std::string reportUncaughtException(std::exception_ptr exception);
    // Log outputs for setupLog in place of the system log and the console (tests);
    // none puts the standard outputs back.
    static void setLogSinksOverride(std::optional<std::vector<spdlog::sink_ptr>> sinks);
    // Whether `url` has one of the schemes that the main bundle's Info.plist declares.
    static bool isOwnURL(const std::string& url);
    // Forgets the analytics set-up and takes our terminate handler out (tests).
    static void resetForTesting();

private:
    std::shared_ptr<UIKit::UIViewController> rootViewController() const;

    std::shared_ptr<NWLockViewController> selfLockViewController_;
    std::shared_ptr<Services::RemoteConfigManager> containerManager_;
    std::shared_ptr<UIKit::UIImageView> fakeSnapShotImageView_;
};

// The process-wide terminate handler: reports the exception, then chains to the
// handler that was installed before (else aborts).
void uncaughtExceptionHandler();

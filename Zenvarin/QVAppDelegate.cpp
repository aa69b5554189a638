/*
 * Runs the application's life cycle. At launch it sets up configuration defaults, logging,
 * analytics, a terminate handler, the remote config container and push, and schedules the picker's
 * warm-up. When the app leaves, it covers the window with a blurred snapshot. On activation it
 * presents a pattern or passcode lock, or reuses one already shown, and removes the cover once the
 * lock is up. It also acts as the lock's delegate and validator and dismisses only the lock on
 * unlock. Background fetch compares the container's latest bundle version with its own and the
 * stored one, and posts a local notification whose message later opens an alert. File globals hold
 * the original terminate handler, the install flag and a log-sink override, and resetForTesting
 * clears them.
 */
#include "Zenvarin/QVAppDelegate.h"

#include <execinfo.h>

#include <cstdlib>
#include <typeinfo>
#include <utility>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Services/Analytics.h"
#include "Platform/Services/PushClient.h"
#include "Platform/UIKit/Renderer.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "ProductCommon/NWLock/NWLockNavController.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWPasscodeLockViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLockViewController.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVLogging.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "ProductCommon/QVTouchIdController.h"
#include "Zenvarin/QVAppHost.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVContainerLogger.h"
#include "Zenvarin/QVContainerSingleton.h"
#include "Zenvarin/QVPasscodeHost.h"
#include "Zenvarin/QVRpcClient.h"
#include "Zenvarin/ZRUrlHelper.h"

namespace {

// Standard Info.plist keys, read from the main bundle.
constexpr const char* kInfoBundleVersion = "CFBundleVersion";
constexpr const char* kInfoURLTypes = "CFBundleURLTypes";
constexpr const char* kInfoURLSchemes = "CFBundleURLSchemes";
// At most this many frames are captured for a crash report.
constexpr int kMaxStackFrames = 64;

// Saved when the handler is installed, so uncaughtExceptionHandler can chain to it.
std::terminate_handler gOrigUncaughtExceptionHandler = nullptr;
bool gCrashHandlerInstalled = false;
// When set, setupLog sends logs to these sinks instead of the console.
std::optional<std::vector<spdlog::sink_ptr>> gLogSinksOverride;

bool isIOS6OrOlder() { return Foundation::Device::current().foundationVersion <= Foundation::Device::kFoundationVersionIOS6; }

std::vector<std::string> callStackSymbols() {
    void* frames[kMaxStackFrames];
    const int count = ::backtrace(frames, kMaxStackFrames);
    std::vector<std::string> symbols;
    if (count <= 0) return symbols;
    // backtrace_symbols returns one malloc'd block that must be released with free. If it returns
    // null, each frame gets an empty string.
    char** names = ::backtrace_symbols(frames, count);
    for (int i = 0; i < count; ++i) symbols.emplace_back(names ? names[i] : "");
    std::free(names);
    return symbols;
}

std::string describeException(std::exception_ptr exception) {
    // A null exception_ptr means terminate was reached without an active exception.
    if (!exception) return "unknown exception";
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        // typeid names are implementation-defined and often mangled.
        return std::string(typeid(e).name()) + ": " + e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// The bundle version of the main bundle as a 32-bit signed integer; 0 when unreadable.
std::int64_t ownBundleVersion() {
    auto bundle = Foundation::Bundle::mainBundle();
    const Foundation::Value* value = bundle ? bundle->objectForInfoDictionaryKey(kInfoBundleVersion) : nullptr;
    if (!value) return 0;
    if (const std::string* text = value->stringValue()) {
        try {
            std::size_t used = 0;
            // The whole string must parse. For example, "12a" stops after 2 of 3 characters and
            // gives 0, while "123" gives 123. A value out of range for long throws and gives 0.
            // The cast then truncates to 32 bits.
            const long parsed = std::stol(*text, &used);
            if (used != text->size()) return 0;
            return static_cast<std::int32_t>(parsed);
        } catch (...) {
            return 0;
        }
    }
    if (auto number = value->integerValue()) return static_cast<std::int32_t>(*number);
    return 0;
}

}  // namespace

QVAppDelegate::QVAppDelegate() = default;
QVAppDelegate::~QVAppDelegate() = default;

// ---- launch ---------------------------------------------------------------------------

bool QVAppDelegate::applicationDidFinishLaunchingWithOptions(UIKit::UIApplication& application,
                                                             const UIKit::UIApplicationLaunchOptions& launchOptions) {
    // This runs before the steps below read QVConfigHost settings such as debugMode.
    QVConfigHost::registerDefaults();
    setupLog();
    setupAnalytics();
    // This is set up after analytics, because the terminate handler reports through
    // Analytics::sendException.
    installCrashHandler();
    setupContainerWithOptions(launchOptions);
    // The picker's warm-up (mostly building the pinyin converter) is no part of the first
    // screen: it starts once that screen is up, kPickerWarmUpDelaySeconds later on the
    // device's clock, so that it neither competes with the launch for the processor nor
    // holds up the launch's answer. A picker opened before then makes what it needs itself.
    Foundation::RunLoop::main().performAfterDelay(&kPickerWarmUpDelaySeconds, kPickerWarmUpDelaySeconds,
                                                  [] { QVAppHost::prepareForPicker(); });
    ZRUrlHelper::updateUrlMode(QVConfigHost::stagingServer() ? ZRUrlHelper::kUrlModeStaging
                                                             : ZRUrlHelper::kUrlModeProduction);
    customUI();
    // The background fetch interval is requested only above iOS 6.
    if (!isIOS6OrOlder()) application.setMinimumBackgroundFetchInterval(UIKit::UIApplicationBackgroundFetchIntervalMinimum);

    auto& push = Services::PushClient::sharedInstance();
    push.registerForRemoteNotificationTypes(kRemoteNotificationTypes);
    push.setupWithOptions(launchOptions);
    // The push callback holds the delegate weakly, so the push client does not keep it alive.
    std::weak_ptr<QVAppDelegate> weakSelf = weak_from_this();
    push.setTags({kPushTag}, [weakSelf](int code, const std::set<std::string>& tags, const std::string& alias) {
        if (auto self = weakSelf.lock()) self->tagsAliasCallbackTagsAlias(code, tags, alias);
    });

    // When the app is launched from the new-version notification, its stored message is shown as
    // an alert.
    if (launchOptions.localNotification) {
        const auto& info = launchOptions.localNotification->userInfo();
        auto it = info.find(kUserInfoMessageKey);
        if (it != info.end() && it->second.stringValue()) showNewVersionAlertView(*it->second.stringValue());
    }
    application.setApplicationIconBadgeNumber(0);
    // The install time is written once, on the first launch that finds none stored.
    if (!QVConfigHost::installTime()) QVConfigHost::setInstallTime(Foundation::currentDate());
    return true;
}

void QVAppDelegate::setupLog() {
    const bool debug = QVConfigHost::debugMode();
    if (gLogSinksOverride) {
        QVLogging::setUp(debug, *gLogSinksOverride);
    } else {
        QVLogging::setUp(debug, /*console=*/true);
    }
}

void QVAppDelegate::setupAnalytics() {
    AnalyticsSetup setup;
    setup.tracksUncaughtExceptions = true;
    setup.dispatchInterval = kAnalyticsDispatchInterval;
    setup.verbose = QVConfigHost::debugMode();
    setup.trackingId = kAnalyticsTrackingId;
    setup.clientId = QVConfigHost::userTrackId();
    Services::Analytics::setUpDefaultTracker(std::move(setup));
}

void QVAppDelegate::installCrashHandler() {
    // This guard makes the install idempotent. Otherwise a second call would save this same
    // handler as the original, and the chain would call itself.
    if (gCrashHandlerInstalled) return;
    gOrigUncaughtExceptionHandler = std::set_terminate(uncaughtExceptionHandler);
    gCrashHandlerInstalled = true;
}

void QVAppDelegate::setupContainerWithOptions(const UIKit::UIApplicationLaunchOptions& launchOptions) {
    containerManager_ = Services::RemoteConfigManager::sharedInstance();
    containerManager_->setLogger(std::make_shared<QVContainerLogger>());
    if (launchOptions.url) {
        // A launch URL of another scheme is only logged. An own-scheme URL previews a container
        // only in debug mode.
        if (!isOwnURL(*launchOptions.url)) {
            ZLOG_WARN("Launch URL of another scheme ignored: {}", *launchOptions.url);
        } else if (QVConfigHost::debugMode()) {
            containerManager_->previewWithUrl(*launchOptions.url);
        }
    }
    // shared_from_this requires the delegate to be owned by a shared_ptr. Otherwise it throws
    // std::bad_weak_ptr.
    Services::RemoteConfigContainerOpener::openContainerWithId(kContainerId, containerManager_,
                                                               Services::RemoteConfigOpenType::PreferFresh,
                                                               std::nullopt, shared_from_this());
}

void QVAppDelegate::customUI() {
    // The iOS 6 section titles' grey (140/255, no shadow) needs an appearance proxy for
    // labels inside table headers, which the platform here does not offer; its tables
    // draw their section titles in their own grey.
    if (isIOS6OrOlder()) ZLOG_DEBUG("Section title appearance left to the tables");
}

// ---- life -----------------------------------------------------------------------------

void QVAppDelegate::applicationWillResignActive(UIKit::UIApplication&) {
    // Touch ID is turned off and the reference dropped. The next activation finds the
    // still-presented lock again by walking the presented screens.
    if (selfLockViewController_) {
        selfLockViewController_->turnOffTouchIdIfEnabled();
        selfLockViewController_.reset();
    }
}

void QVAppDelegate::applicationDidEnterBackground(UIKit::UIApplication&) {
    // Below iOS 7 the lock is presented at once on leaving, with no snapshot cover.
    if (isIOS6OrOlder()) {
        showSelfLockIfNeeded(nullptr);
        return;
    }
    // Any earlier cover is removed first, so only one cover exists and the new picture does not
    // include the old one.
    removeFakeSnapShotImageViewIfNeeded();
    auto win = window();
    if (!win) return;
    auto picture = UIKit::Renderer::renderView(win, 1.0);
    if (!picture) {
        ZLOG_ERROR("Fail to draw the window for the background cover");
        return;
    }
    // If blurring yields nothing, the plain rendering is used for the cover.
    auto blurred = NWUtil::darkenedAndBlurredToImage(0.0, kCoverBlurRadius, picture);
    fakeSnapShotImageView_ = std::make_shared<UIKit::UIImageView>(win->frame());
    fakeSnapShotImageView_->setAccessibilityIdentifier(kCoverIdentifier);
    fakeSnapShotImageView_->setImage(UIKit::UIImage::imageWithCGImage(blurred ? blurred : picture, 1.0));
    win->addSubview(fakeSnapShotImageView_);
}

void QVAppDelegate::applicationWillEnterForeground(UIKit::UIApplication&) {}

void QVAppDelegate::applicationDidBecomeActive(UIKit::UIApplication&) {
    std::weak_ptr<QVAppDelegate> weakSelf = weak_from_this();
    // The completion runs after the lock is presented, or at once when no lock is needed or it
    // cannot be made, so the cover is removed on every path.
    showSelfLockIfNeeded([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->removeFakeSnapShotImageViewIfNeeded();
        if (self->selfLockViewController_) self->selfLockViewController_->turnOnTouchIdIfEnabled();
    });
}

// Buffered log lines are written out before the process ends.
void QVAppDelegate::applicationWillTerminate(UIKit::UIApplication&) { Log::flush(); }

// ---- self-lock ------------------------------------------------------------------------

std::shared_ptr<UIKit::UIViewController> QVAppDelegate::rootViewController() const {
    auto win = window();
    return win ? win->rootViewController() : nullptr;
}

void QVAppDelegate::showSelfLockIfNeeded(std::function<void()> completion) {
    // finish captures completion by reference and is called only on paths that return before
    // completion is moved into presentViewController.
    auto finish = [&completion] {
        if (completion) completion();
    };
    const auto lockType = QVConfigHost::lockType();
    // Any other lock type counts as not ready, so no lock is shown.
    const bool ready = lockType == QVSettings::kLockTypePattern    ? QVPasscodeHost::isPatternCodeReady()
                       : lockType == QVSettings::kLockTypePasscode ? QVPasscodeHost::isPasscodeReady()
                                                                   : false;
    auto root = rootViewController();
    if (!ready || !root) {
        finish();
        return;
    }

    // The top-most presented screen; a lock anywhere along the way is reused.
    auto top = root;
    // The walk stops at the first presented NWLockNavController. The first lock controller inside
    // it is reused, and no new lock is presented. The presented == top check ends a chain that
    // points back to itself.
    while (auto presented = top->presentedViewController()) {
        if (auto nav = std::dynamic_pointer_cast<NWLockNavController>(presented)) {
            for (const auto& controller : nav->viewControllers()) {
                if (auto lock = std::dynamic_pointer_cast<NWLockViewController>(controller)) {
                    selfLockViewController_ = lock;
                    break;
                }
            }
            // The completion still runs when the found navigation controller holds no lock
            // controller; selfLockViewController_ then keeps its previous value.
            finish();
            return;
        }
        if (presented == top) break;
        top = presented;
    }

    std::shared_ptr<UIKit::UIStoryboard> storyboard = lockType == QVSettings::kLockTypePattern
                                                          ? NWPatternLockViewController::storyboardWithBundle(nullptr)
                                                          : NWPasscodeLockViewController::storyboardWithBundle(nullptr);
    auto nav = storyboard ? std::dynamic_pointer_cast<UIKit::UINavigationController>(
                                storyboard->instantiateInitialViewController())
                          : nullptr;
    // The lock must be the first controller of the storyboard's initial navigation controller. Any
    // other shape is logged and skipped.
    auto lock = nav && !nav->viewControllers().empty()
                    ? std::dynamic_pointer_cast<NWLockViewController>(nav->viewControllers().front())
                    : nullptr;
    if (!lock) {
        ZLOG_ERROR("Fail to make the self-lock screen of lock type {}", lockType);
        finish();
        return;
    }

    auto self = shared_from_this();
    std::shared_ptr<UIKit::UIImage> background;
    // A background image is used only for a custom lock screen. It takes the blurred variant when
    // blur is enabled and is scaled to the main screen. Otherwise the background is null.
    if (QVConfigHost::customLockScreen()) {
        auto picture = QVConfigHost::blurLockScreenBackgroundEnabled() ? QVConfigHost::darkenedAndBluredLockScreenImage()
                                                                       : QVConfigHost::darkenedLockScreenImage();
        if (picture) background = UIKit::UIImage::imageWithCGImage(picture, UIKit::UIScreen::mainScreen()->scale());
    }
    // Touch ID is offered only when the device supports it and the setting is on.
    const bool touchId = QVTouchIdController::doesDeviceSupportTouchId() && QVConfigHost::unlockWithTouchIdEnabled();
    if (auto pattern = std::dynamic_pointer_cast<NWPatternLockViewController>(lock)) {
        pattern->setAnalyticsScreenName(kPatternLockScreenName);
        pattern->setDelegate(std::static_pointer_cast<NWPatternLockViewControllerDelegate>(self));
        pattern->setPatternValidateDelegate(std::static_pointer_cast<NWPatternLockPatternValidateDelegate>(self));
        pattern->setVibrationFeedback(QVConfigHost::vibrationFeedback());
        pattern->setPatternInvisible(QVConfigHost::patternInvisible());
        pattern->setAppIcon(UIKit::UIImage::imageNamed(kAppIconImage));
    } else if (auto passcode = std::dynamic_pointer_cast<NWPasscodeLockViewController>(lock)) {
        passcode->setAnalyticsScreenName(kPasscodeLockScreenName);
        passcode->setDelegate(std::static_pointer_cast<NWLockViewControllerDelegate>(self));
        passcode->setPasscodeValidateDelegate(std::static_pointer_cast<NWLockPasscodeValidateDelegate>(self));
        passcode->setVibrationFeedback(QVConfigHost::vibrationFeedback());
        passcode->setAppIcon(UIKit::UIImage::imageNamed(kAppIconImage));
        passcode->setRandomDialpad(QVConfigHost::randomPasscodeDialpad());
    }
    lock->setBackgroundImage(background);
    lock->setAuthEmail(QVConfigHost::authEmail().value_or(""));
    lock->setTouchIdEnabled(touchId);

    // The reference is stored before presenting, so the completion from applicationDidBecomeActive
    // can turn Touch ID on.
    selfLockViewController_ = lock;
    top->presentViewController(nav, /*animated=*/false, std::move(completion));
}

// Only the lock goes: the screens it covers (a mail being written, the app picker)
// stay as the user left them.
void QVAppDelegate::dismissSelfLock(const std::shared_ptr<NWLockViewController>& lock) {
    // A null lock or a lock with no presenter is logged, and nothing is dismissed.
    auto presenter = lock ? lock->presentingViewController() : nullptr;
    if (!presenter) {
        ZLOG_WARN("The unlocked self-lock screen is not presented; nothing to dismiss");
        return;
    }
    presenter->dismissViewControllerAnimated(true);
}

void QVAppDelegate::removeFakeSnapShotImageViewIfNeeded() {
    if (!fakeSnapShotImageView_) return;
    fakeSnapShotImageView_->removeFromSuperview();
    fakeSnapShotImageView_.reset();
}

// ---- background fetch -----------------------------------------------------------------

void QVAppDelegate::applicationPerformFetchWithCompletionHandler(
    UIKit::UIApplication& application, UIKit::UIBackgroundFetchCompletionHandler completionHandler) {
    ZLOG_DEBUG("======> {}", __func__);
    auto container = QVContainerSingleton::sharedContainer();
    std::int64_t latest = 0;
    if (container) {
        // The container is refreshed before reading. With no container, latest stays 0 and the
        // fetch reports NoData.
        container->refresh();
        latest = container->int64ForKey(kContainerLatestBundleVersion);
    }
    ZLOG_INFO("{} of container {}: {}", kContainerLatestBundleVersion, container ? container->containerId() : "(none)",
              latest);
    const std::int64_t own = ownBundleVersion();
    // Example: own version 120, latest 125 and stored 120 give a notice. After it is shown, the
    // stored value becomes 125, so the next fetch of 125 gives NoData.
    if (!(own < latest && QVConfigHost::latestBundleVersion() < latest)) {
        completionHandler(UIKit::UIBackgroundFetchResult::NoData);
        return;
    }
    const std::string shortVersion = container->stringForKey(kContainerLatestShortVersion).value_or("");
    auto notification = std::make_shared<UIKit::UILocalNotification>();
    notification->setAlertBody(QVAppText::withArgument(QVAppText::localized(kTextNewVersionNotification), shortVersion));
    notification->setUserInfo(Foundation::Dictionary{
        {kUserInfoMessageKey,
         Foundation::Value(QVAppText::withArgument(QVAppText::localized(kTextNewVersionMessage), shortVersion))}});
    notification->setSoundName(std::string(UIKit::UILocalNotification::UILocalNotificationDefaultSoundName));
    notification->setRepeatInterval(UIKit::NSCalendarUnitNone);
    notification->setAlertAction(std::nullopt);
    // The version counts as announced only once its notice is out: one that could not
    // be shown is announced at a later fetch.
    if (!application.presentLocalNotificationNow(notification)) {
        ZLOG_ERROR("The notice of version {} could not be shown; it is announced at a later fetch", latest);
        completionHandler(UIKit::UIBackgroundFetchResult::Failed);
        return;
    }
    // The stored version moves forward only after the notice was presented.
    QVConfigHost::setLatestBundleVersion(latest);

    Services::Analytics::sendEvent(kEventCategoryNotification, kEventActionNewVersion, std::to_string(latest));
    completionHandler(UIKit::UIBackgroundFetchResult::NewData);
}

// ---- notifications and URLs ------------------------------------------------------------

void QVAppDelegate::applicationDidReceiveLocalNotification(
    UIKit::UIApplication&, const std::shared_ptr<UIKit::UILocalNotification>& notification) {
    ZLOG_DEBUG("======> {}", __func__);
    if (!notification) return;
    const auto& info = notification->userInfo();
    auto it = info.find(kUserInfoMessageKey);
    // This uses the same path as at launch: a string message under kUserInfoMessageKey is shown as
    // the new-version alert.
    if (it != info.end() && it->second.stringValue()) showNewVersionAlertView(*it->second.stringValue());
}

void QVAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIKit::UIApplication&,
                                                                                const Foundation::Data& deviceToken) {
    Services::PushClient::sharedInstance().registerDeviceToken(deviceToken);
}

void QVAppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(UIKit::UIApplication&,
                                                                                const UIKit::NSError& error) {
    ZLOG_ERROR("==> {}, error={}", __func__, error.description());
}

void QVAppDelegate::applicationDidReceiveRemoteNotification(UIKit::UIApplication&, const Foundation::Dictionary& userInfo) {
    Services::PushClient::sharedInstance().handleRemoteNotification(userInfo);
}

void QVAppDelegate::applicationDidReceiveRemoteNotificationFetchCompletionHandler(
    UIKit::UIApplication&, const Foundation::Dictionary& userInfo,
    UIKit::UIBackgroundFetchCompletionHandler completionHandler) {
    Services::PushClient::sharedInstance().handleRemoteNotification(userInfo);
    // Every payload is reported as NewData.
    if (completionHandler) completionHandler(UIKit::UIBackgroundFetchResult::NewData);
}

bool QVAppDelegate::applicationOpenURLSourceApplicationAnnotation(UIKit::UIApplication&, const std::string& url,
                                                                  const std::optional<std::string>&,
                                                                  const Foundation::Value&) {
    ZLOG_INFO("======> {}, url={}", __func__, url);
    if (!isOwnURL(url)) {
        ZLOG_WARN("URL of another scheme refused: {}", url);
        return false;
    }
    // Own-scheme URLs preview a container only in debug mode and once a container manager exists;
    // otherwise the URL is declined.
    if (!QVConfigHost::debugMode() || !containerManager_) return false;
    return containerManager_->previewWithUrl(url);
}

bool QVAppDelegate::isOwnURL(const std::string& url) {
    // The scheme is the text before the first colon, and a leading colon is rejected. "ABC:x"
    // becomes "abc", which is compared exactly with each listed scheme, so a listed scheme
    // containing capitals never matches.
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string scheme = url.substr(0, colon);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto bundle = Foundation::Bundle::mainBundle();
    const Foundation::Value* types = bundle ? bundle->objectForInfoDictionaryKey(kInfoURLTypes) : nullptr;
    const Foundation::Array* list = types ? types->arrayValue() : nullptr;
    if (!list) return false;
    for (const auto& entry : *list) {
        const Foundation::Dictionary* dict = entry.dictionaryValue();
        if (!dict) continue;
        auto it = dict->find(kInfoURLSchemes);
        const Foundation::Array* schemes = it != dict->end() ? it->second.arrayValue() : nullptr;
        if (!schemes) continue;
        for (const auto& s : *schemes) {
            if (s.stringValue() && *s.stringValue() == scheme) return true;
        }
    }
    return false;
}

// ---- new version ----------------------------------------------------------------------

void QVAppDelegate::showNewVersionAlertView(const std::string& text) {
    // The OK title is passed in the first button position, which alertViewClickedButtonAtIndex
    // treats as index 0.
    auto alert = UIKit::UIAlertView::alertWithTitle(
        QVAppText::localized(kTextNewVersionTitle), text,
        std::static_pointer_cast<UIKit::UIAlertViewDelegate>(shared_from_this()), QVAppText::localized(kTextOK),
        {QVAppText::localized(kTextCancel)});
    alert->show();
}

void QVAppDelegate::alertViewClickedButtonAtIndex(UIKit::UIAlertView&, long buttonIndex) {
    // Only index 0, the OK button, acts. Cancel and any other button do nothing.
    if (buttonIndex != 0) return;
    auto bundle = Foundation::Bundle::mainBundle();
    auto identifier = bundle ? bundle->bundleIdentifier() : std::nullopt;
    if (!identifier) {
        ZLOG_ERROR("No bundle identifier for the package manager's page");
        return;
    }
    // The configured URL form is filled with the bundle identifier through
    // QVAppText::withArgument.
    const auto form = QVConfiguration::stringValue(kPackageManagerURLFormKey);
    if (!form) {
        ZLOG_ERROR("Cannot open the package manager: no package-manager URL form configured");
        return;
    }
    UIKit::UIApplication::sharedApplication().openURL(QVAppText::withArgument(*form, *identifier));
}

void QVAppDelegate::tagsAliasCallbackTagsAlias(int resultCode, const std::set<std::string>& tags,
                                               const std::string& alias) {
    std::string joined;
    // The set's tags are joined in sorted order.
    for (const auto& tag : tags) joined += (joined.empty() ? "" : ", ") + tag;
    ZLOG_DEBUG("======> rescode: {}, \ntags: {{{}}}, \nalias: {}\n", resultCode, joined, alias);
}

void QVAppDelegate::containerAvailable(const std::shared_ptr<Services::RemoteConfigContainer>& container) {
    // The shared container is always set on the main queue, whatever thread this is called on.
    Foundation::DispatchQueue::main().async([container] { QVContainerSingleton::setSharedContainer(container); });
}

// ---- lock screens ---------------------------------------------------------------------

void QVAppDelegate::NWLockViewControllerDidEnterPasscode(const std::shared_ptr<NWPasscodeLockViewController>& controller) {
    dismissSelfLock(controller);
}

void QVAppDelegate::NWLockViewControllerDidCancel(const std::shared_ptr<NWPasscodeLockViewController>&) {
    // Cancelling leaves the lock up and sends QVRpcClient's return-to-SpringBoard message.
    QVRpcClient::sendMessageOfReturnToSpringBoard();
}

void QVAppDelegate::NWPatternLockViewControllerDidDrawPattern(const std::shared_ptr<NWPatternLockViewController>& controller) {
    dismissSelfLock(controller);
}

void QVAppDelegate::NWPatternLockViewControllerDidCancel(const std::shared_ptr<NWPatternLockViewController>&) {
    QVRpcClient::sendMessageOfReturnToSpringBoard();
}

bool QVAppDelegate::isInputedPasscodeCorrect(const std::string& passcode) {
    return QVPasscodeHost::isPasscodeCorrect(passcode);
}

bool QVAppDelegate::isPatternCodeCorrect(const std::string& patternCode) {
    return QVPasscodeHost::isPatternCodeCorrect(patternCode);
}

// The default passcode is stored and returned. When none is configured, the empty string is
// returned and nothing is stored.
std::string QVAppDelegate::resetPasscode() {
    auto code = QVPasscodeHost::defaultPasscode();
    if (!code) {
        ZLOG_ERROR("No default passcode in the app's configuration");
        return {};
    }
    QVPasscodeHost::storePasscode(*code);
    return *code;
}

// The pattern version works the same way: the default is stored and returned, or the empty string
// when there is none.
std::string QVAppDelegate::resetPatternCode() {
    auto code = QVPasscodeHost::defaultPattern();
    if (!code) {
        ZLOG_ERROR("No default pattern in the app's configuration");
        return {};
    }
    QVPasscodeHost::storePatternCode(*code);
    return *code;
}

// ---- process-wide ---------------------------------------------------------------------

const std::optional<QVAppDelegate::AnalyticsSetup>& QVAppDelegate::analyticsSetup() {
    return Services::Analytics::defaultTracker();
}

std::terminate_handler QVAppDelegate::originalUncaughtExceptionHandler() { return gOrigUncaughtExceptionHandler; }

std::string QVAppDelegate::reportUncaughtException(std::exception_ptr exception) {
    std::string stack;
    // Stack frames are joined one per line, innermost first as backtrace gives them.
    for (const auto& symbol : callStackSymbols()) stack += (stack.empty() ? "" : "\n") + symbol;
    std::string description = "CRASH: " + describeException(exception) + ", Stack Trace: " + stack;
    ZLOG_ERROR("{}", description);
    // The report is sent to analytics marked fatal before the process ends.
    Services::Analytics::sendException(description, /*fatal=*/true);
    return description;
}

void QVAppDelegate::setLogSinksOverride(std::optional<std::vector<spdlog::sink_ptr>> sinks) {
    gLogSinksOverride = std::move(sinks);
}

void QVAppDelegate::resetForTesting() {
    Services::Analytics::resetDefaultTracker();
    // The original terminate handler is restored only if this delegate installed its own.
    if (gCrashHandlerInstalled) std::set_terminate(gOrigUncaughtExceptionHandler);
    gCrashHandlerInstalled = false;
    gOrigUncaughtExceptionHandler = nullptr;
    gLogSinksOverride.reset();
}

void uncaughtExceptionHandler() {
    try {
        // Any exception thrown by the report is swallowed, so flushing and chaining still happen.
        QVAppDelegate::reportUncaughtException(std::current_exception());
    } catch (...) {
        // Reporting must never stop the chain.
    }
    Log::flush();
    // abort still follows if the original handler returns or there is none, so the process never
    // goes on past terminate.
    if (gOrigUncaughtExceptionHandler) gOrigUncaughtExceptionHandler();
    std::abort();
}

#pragma once
// The main screen's launch work: at its first view load the launch is classified
// (fresh install, normal start, upgrade, nothing to do) and counted; at its first
// appearance the work of that kind of launch runs once.
//
// Where it is stricter than a plain "store at load": the bundle version reached is
// stored in "LastBundleVersion" only at the first appearance, after the start work
// (migration included) has run, so a start that never shows the main screen does not
// lose the upgrade; "OpenCount" is counted at the load. An unreadable bundle version
// classifies as 3 (nothing to do) and stores nothing.
//
// Main thread only; the install report runs on a global queue of background priority.

#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/UIKit/UIViewController.h"
#include "Zenvarin/QVPromotionController.h"

class UTRTrackInfo;

class QVMainViewControllerHelper {
public:
    static constexpr unsigned long kLaunchStatusFreshInstall = 0;
    static constexpr unsigned long kLaunchStatusNormalStart = 1;
    static constexpr unsigned long kLaunchStatusUpgrade = 2;
    static constexpr unsigned long kLaunchStatusNone = 3;
    // An upgrade from this bundle version or an older one also reports the locked apps.
    static constexpr std::int64_t kOldUpgradeThreshold = 22;
    static constexpr const char* kProductId = "1";
    // Keys of the default string table.
    static constexpr const char* kTextNotSupportedTitle = "DIALOG_TITLE_IOS_NOT_SUPPORTED";
    static constexpr const char* kTextNotSupportedMessage = "DIALOG_MESSAGE_IOS_NOT_SUPPORTED";
    static constexpr const char* kTextOK = "OK";
    static constexpr const char* kLogNoBundleVersion = "Fail to get bundleVersion!";

    QVMainViewControllerHelper() = default;

    std::shared_ptr<UIKit::UIViewController> viewController() const { return viewController_.lock(); }
    void setViewController(std::weak_ptr<UIKit::UIViewController> controller) { viewController_ = std::move(controller); }

    void viewControllerViewDidLoad();
    void viewControllerViewDidAppear();
    void viewControllerViewWillDisappear();

    void onFreshInstall();
    void onNormalStartWithOpenCount(std::int64_t openCount);
    void onUpgradeToFrom(std::int64_t currentVersion, std::int64_t lastVersion);

    unsigned long launchStatus() const { return launchStatus_; }
    std::int64_t lastBundleVersion() const { return lastBundleVersion_; }
    std::int64_t currentBundleVersion() const { return currentBundleVersion_; }
    const std::shared_ptr<QVPromotionController>& promotionController() const { return promotionController_; }

    // The integer "CFBundleVersion" of the main bundle; none unless a positive integer.
    static std::optional<std::int64_t> bundleVersion();

private:
    // Sends the install report from a global queue; a success is remembered.
    static void sendInstallReport();
    static UTRTrackInfo deviceTrackInfo();

    std::weak_ptr<UIKit::UIViewController> viewController_;
    unsigned long launchStatus_ = kLaunchStatusFreshInstall;
    std::int64_t lastBundleVersion_ = 0;
    std::int64_t currentBundleVersion_ = 0;
    std::shared_ptr<QVPromotionController> promotionController_;
    // The version to store at the first appearance (none when unreadable).
    std::optional<std::int64_t> versionToStore_;
    bool startWorkDone_ = false;
};

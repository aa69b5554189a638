#pragma once
// The protected-apps grid: the first tab on a phone, the first side-bar page on an
// iPad ("ProtPho" / "ProtPad"). It shows the locked apps as icon cells followed by an
// ADD cell; a tapped app offers to unprotect or open it (an action sheet); ADD, the
// empty view's button or the Add bar button (from 16 locked apps on) opens the app
// picker ("AddAppController"). Saving the picker locks the apps, reports them and,
// when nothing was locked before and no passcode exists, runs the first-passcode
// flow (set a passcode, lock switched on, an alert, then the recovery e-mail screen).
//
// Where it is stricter than the plain design:
//   - a picker's save is handled once: a second save from the same picker locks
//     nothing again and reports nothing;
//   - unprotect deletes the cell in the batch only when the store's list shrank by
//     exactly one (a failed write, or an app listed twice, reloads the grid instead);
//   - unprotect and open act on the app at gSelectedAppIndex only while that index is
//     inside lockedApps (else they log and do nothing).
//
// Main thread only.

#include <memory>
#include <string>

#include "Platform/UIKit/UIActionSheet.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionViewController.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILabel.h"
#include "Zenvarin/KQPasscodeViewController.h"
#include "Zenvarin/QVAddAppDelegate.h"
#include "Zenvarin/QVAppHost.h"
#include "Zenvarin/QVPromotionController.h"
#include "Zenvarin/QVRetrievePasscodeViewController.h"
#include "Zenvarin/UTRTrackInfo.h"

// The grid index of the app whose action sheet is open (one per process).
extern long gSelectedAppIndex;

class QVProtectViewController : public UIKit::UICollectionViewController,
                                public UIKit::UIActionSheetDelegate,
                                public UIKit::UIAlertViewDelegate,
                                public QVAddAppDelegate,
                                public KQPasscodeViewControllerDelegate,
                                public QVRetrievePasscodeViewControllerDelegate {
public:
    static constexpr const char* kClassName = "QVProtectViewController";
    static constexpr const char* kAddAppControllerIdentifier = "AddAppController";
    static constexpr const char* kSettingStoryboard = "Setting";
    static constexpr const char* kRetrievePasscodeIdentifier = "vc-retrievePasscode";
    static constexpr const char* kImageAddAppButton = "AddAppButton";
    static constexpr const char* kImageDefaultAppIcon = "DefaultAppIcon";
    static constexpr const char* kEmptyButtonIdentifier = "emptyViewButton";
    static constexpr const char* kEmptyLabelIdentifier = "emptyViewLabel";
    // With more locked apps than this the Add bar button shows.
    static constexpr std::size_t kAddBarButtonThreshold = 15;
    static constexpr long kLockEnabledAlertTag = 16;
    static constexpr const char* kEventCategory = "usage";
    static constexpr const char* kEventAction = "apps_locked";
    // Keys of the default string table.
    static constexpr const char* kTextEmpty = "EMPTY_VIEW_NO_PROTECTED_APP";
    static constexpr const char* kTextAdd = "ADD";
    static constexpr const char* kTextCancel = "CANCEL";
    static constexpr const char* kTextOpen = "OPEN";
    static constexpr const char* kTextUnprotect = "ACTION_SHEET_BUTTON_UNPROTECT";
    static constexpr const char* kTextSetPasscodeBeforeLock = "MESSAGE_SET_PASSCODE_BEFORE_LOCK";
    static constexpr const char* kTextLockEnabledTitle = "DIALOG_TITLE_LOCK_ENABLED";
    static constexpr const char* kTextLockEnabledMessage = "DIALOG_MESSAGE_LOCK_ENABLED";
    static constexpr const char* kTextOK = "OK";
    static constexpr const char* kLogCleanUpFailed = "Fail to clear uninstalled apps form locked app list!";

    QVProtectViewController();
    ~QVProtectViewController() override;

    // The storyboard's second step: loads "DefaultAppIcon".
    void initWithCoder();

    const QVAppHost::AppList& lockedApps() const { return lockedApps_; }
    const std::shared_ptr<UIKit::UIImage>& defaultAppIcon() const { return defaultAppIcon_; }
    std::shared_ptr<UIKit::UIButton> emptyViewButton() const { return emptyViewButton_.lock(); }
    std::shared_ptr<UIKit::UILabel> emptyViewLabel() const { return emptyViewLabel_.lock(); }
    const std::shared_ptr<QVPromotionController>& promotionController() const { return promotionController_; }

    // The root view holds the grid and, beside it, the empty view.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    void initEmptyView();
    void reloadLockedApps();

    // ---- grid ----
    long collectionViewNumberOfItemsInSection(UIKit::UICollectionView& collectionView, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UIKit::UICollectionView& collectionView, const UIKit::NSIndexPath& indexPath) override;
    bool respondsToCollectionViewDidSelectItemAtIndexPath() const override { return true; }
    void collectionViewDidSelectItemAtIndexPath(UIKit::UICollectionView& collectionView,
                                                const UIKit::NSIndexPath& indexPath) override;

    // ---- the app's sheet ----
    void actionSheetClickedButtonAtIndex(UIKit::UIActionSheet& actionSheet, long buttonIndex) override;

    // ---- the add flow ----
    void addButtonDidClick();
    void addButtonOfEmptyViewClicked();
    void showAddAppsToLock();
    void presentAddAppController();
    void addAppViewControllerSaveAddedAppInfos(QVAddAppViewController& controller,
                                               const QVAppHost::AppList& appInfos) override;
    void cancelAddAppViewController(QVAddAppViewController& controller) override;

    // ---- the first-passcode flow ----
    bool respondsToKQPasscodeViewControllerDidSetPasscode() const override { return true; }
    void KQPasscodeViewControllerDidSetPasscode(KQPasscodeViewController& controller) override;
    bool respondsToKQPasscodeViewControllerDidCancel() const override { return true; }
    void KQPasscodeViewControllerDidCancel(KQPasscodeViewController& controller) override;
    void alertViewClickedButtonAtIndex(UIKit::UIAlertView& alertView, long buttonIndex) override;
    void viewControllerDidPopup(QVRetrievePasscodeViewController& controller) override;

    // Creates the promotion controller when needed and offers the promotion for `apps`.
    void doPromotionIfNeededWithApps(const QVAppHost::AppList& apps);

private:
    void unprotectSelectedApp();
    void openSelectedApp();
    // The app at gSelectedAppIndex, or null (logged) when the index is outside lockedApps.
    QVAppHost::AppInfoPtr selectedApp(const char* action) const;
    void askForFirstPasscode();
    void updateEmptyView();
    // The fields both reports carry.
    static UTRTrackInfo reportRecord();

    QVAppHost::AppList lockedApps_;
    std::shared_ptr<UIKit::UIImage> defaultAppIcon_;
    std::weak_ptr<UIKit::UIButton> emptyViewButton_;
    std::weak_ptr<UIKit::UILabel> emptyViewLabel_;
    std::shared_ptr<QVPromotionController> promotionController_;
    std::shared_ptr<UIKit::UIActionSheet> actionSheet_;
    // The picker whose save has been handled (a second save from it is ignored).
    std::weak_ptr<UIKit::UIViewController> savedPicker_;
};

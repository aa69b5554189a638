/*
 * Shows the locked apps as a grid ending in an ADD cell. When no app is locked, an add button and
 * a label take the grid's place. Selecting an app stores its index in gSelectedAppIndex and opens
 * a sheet to unprotect or open it. The ADD cell, the bar button and the empty button all present
 * the storyboard's app picker. A successful save reloads the list and dismisses the picker. It
 * then asks for a first passcode when the list was empty and no passcode is set, and otherwise
 * hands the new apps to the promotion controller. Setting that passcode also turns the lock on and
 * leads, through an alert, to the recovery e-mail screen. Cancelling it, or coming back from that
 * screen, ends in the promotion check.
 */
#include "Zenvarin/QVProtectViewController.h"

#include <algorithm>

#include <string>
#include <vector>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIDevice.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIWindow.h"
#include "ProductCommon/NWUtil.h"
#include "Zenvarin/QVAddAppViewController.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVPasscodeHost.h"
#include "Zenvarin/QVPasscodeViewController.h"
#include "Zenvarin/QVProtectedAppCell.h"
#include "Zenvarin/QVRequestCodes.h"
#include "Zenvarin/QVSaveFailedAlert.h"
#include "Zenvarin/UTR.h"

// The grid index of the app whose sheet was opened last; -1 until one is opened. The sheet's
// handlers read it later, so they check it against the current list.
long gSelectedAppIndex = -1;

namespace {

using UIKit::NSLayoutAttribute;
using UIKit::NSLayoutConstraint;
using UIKit::NSLayoutRelation;

constexpr const char* kInfoShortVersion = "CFBundleShortVersionString";
constexpr long kUnprotectButtonIndex = 0;
constexpr long kOpenButtonIndex = 1;
constexpr UIKit::CGFloat kEmptyButtonSide = 100;
constexpr UIKit::CGFloat kEmptyLabelGap = 15;
constexpr UIKit::CGFloat kEmptyLabelFontSize = 18;
// The empty line wraps within the screen, this far from each side.
constexpr UIKit::CGFloat kEmptyLabelSideMargin = 20;
constexpr float kEmptyButtonCenterYMultiplier = 0.9f;
constexpr UIKit::CGFloat kEmptyButtonOffsetIOS6 = -40;

// iOS 6 is recognised by a Foundation version at or below the iOS 6 value.
bool isIOS6() { return Foundation::Device::current().foundationVersion <= Foundation::Device::kFoundationVersionIOS6; }

bool isPad() { return UIKit::UIDevice::currentDevice()->userInterfaceIdiom() == UIKit::UIUserInterfaceIdiom::Pad; }

// Gives an empty string when the bundle, the key or its string value is missing.
std::string shortVersion() {
    auto bundle = Foundation::Bundle::mainBundle();
    const Foundation::Value* value = bundle ? bundle->objectForInfoDictionaryKey(kInfoShortVersion) : nullptr;
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : std::string();
}

// Gives null for a null app or an app without an icon; the new image keeps the icon's scale.
std::shared_ptr<UIKit::UIImage> imageOf(const QVAppHost::AppInfoPtr& app) {
    auto icon = app ? app->iconImage() : nullptr;
    return icon ? UIKit::UIImage::imageWithCGImage(icon, icon->scale()) : nullptr;
}

}  // namespace

QVProtectViewController::QVProtectViewController() = default;

QVProtectViewController::~QVProtectViewController() = default;

// Loaded once and used for every locked app that has no icon of its own.
void QVProtectViewController::initWithCoder() { defaultAppIcon_ = UIKit::UIImage::imageNamed(kImageDefaultAppIcon); }

// The record sent with the add and remove reports; a missing sign-in e-mail is sent as an empty
// string.
UTRTrackInfo QVProtectViewController::reportRecord() {
    UTRTrackInfo info;
    info.setUserTrackId(QVConfigHost::userTrackId());
    info.setEmail(QVConfigHost::authEmail().value_or(""));
    info.setDeviceId(NWUtil::deviceId());
    info.setLanguage(NWUtil::preferedLanugage());
    info.setDeviceModel(NWUtil::systemPlatform());
    info.setOsVersion(UIKit::UIDevice::currentDevice()->systemVersion());
    info.setAppVersion(shortVersion());
    return info;
}

// ---- the view ----

void QVProtectViewController::loadView() {
    // The root view takes the screen's size and resizes with its parent.
    auto root = std::make_shared<UIKit::UIView>(UIKit::UIScreen::mainScreen()->bounds());
    root->setAutoresizingMask(UIKit::UIViewAutoresizingFlexibleWidth | UIKit::UIViewAutoresizingFlexibleHeight);
    auto grid = makeCollectionView();
    grid->setFrame(root->bounds());
    // A grid made in code (not from the storyboard's prototype) still has its cell.
    if (!storyboardMetric(kMetricCellPrototypes)) {
        grid->registerCellClassForReuseIdentifier(
            [](const std::string& reuseIdentifier) {
                return UIKit::UICollectionViewCell::makeCellOfClass(QVProtectedAppCell::kClassName, reuseIdentifier);
            },
            QVProtectedAppCell::kReuseIdentifier);
    }
    // The grid fills the root view; initEmptyView adds the empty button and label on top of it
    // later.
    root->addSubview(grid);
    setView(root);
}

void QVProtectViewController::viewDidLoad() {
    UICollectionViewController::viewDidLoad();
    // The view and the grid share one colour, so hiding the grid for the empty view shows the same
    // background.
    const UIKit::UIColor background =
        isIOS6() ? UIKit::UIColor::colorWithWhite(0.9) : UIKit::UITableView::groupTableViewBackgroundColor();
    view()->setBackgroundColor(background);
    if (auto grid = collectionView()) grid->setBackgroundColor(background);
    // The empty view must exist before reloadLockedApps, because its updateEmptyView hides or
    // shows that view.
    initEmptyView();
    reloadLockedApps();
    // The clean-up runs on a low-priority background queue. The grid is not reloaded when it
    // finishes, and a failure is only logged.
    Foundation::DispatchQueue::global(Foundation::QueuePriority::Low).async([] {
        if (!QVAppHost::clearUninstalledAppsFromLockList()) ZLOG_ERROR("{}", kLogCleanUpFailed);
    });
}

void QVProtectViewController::viewDidAppear(bool animated) {
    UICollectionViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

void QVProtectViewController::initEmptyView() {
    auto root = view();
    auto button = UIKit::UIButton::buttonWithType(UIKit::UIButtonType::Custom);
    button->setAccessibilityIdentifier(kEmptyButtonIdentifier);
    // The button shows only its picture; it is read out (and found by `tap`) as the ADD cell is.
    button->setAccessibilityLabel(QVAppText::localized(kTextAdd));
    button->setBackgroundImage(UIKit::UIImage::imageNamed(kImageAddAppButton), UIKit::UIControlStateNormal);
    // The target holds only a weak reference, so the button, owned by the view, does not keep the
    // controller alive.
    std::weak_ptr<QVProtectViewController> weakSelf = sharedAs<QVProtectViewController>();
    button->addTarget(
        nullptr,
        [weakSelf](UIKit::UIControl&) {
            if (auto self = weakSelf.lock()) self->addButtonOfEmptyViewClicked();
        },
        UIKit::UIControlEventTouchUpInside);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);

    auto label = std::make_shared<UIKit::UILabel>();
    label->setAccessibilityIdentifier(kEmptyLabelIdentifier);
    label->setFont(UIKit::UIFont::boldSystemFontOfSize(kEmptyLabelFontSize));
    label->setTextColor(UIKit::UIColor::grayColor());
    label->setBackgroundColor(UIKit::UIColor::clearColor());
    label->setText(QVAppText::localized(kTextEmpty));
    label->setNumberOfLines(0);
    label->setTextAlignment(UIKit::NSTextAlignment::Center);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);

    root->addSubview(button);
    root->addSubview(label);
    // For example, with a root of 320 by 480 on iOS 7: the button is 100 by 100, centred across,
    // and its centre sits at 0.9 × 240 = 216. On iOS 6 it sits at 176. The label is 280 wide and
    // starts 15 points below the button.
    root->addConstraints({
        NSLayoutConstraint::constraintWithItem(button, NSLayoutAttribute::Width, NSLayoutRelation::Equal, nullptr,
                                               NSLayoutAttribute::NotAnAttribute, 1, kEmptyButtonSide),
        NSLayoutConstraint::constraintWithItem(button, NSLayoutAttribute::Height, NSLayoutRelation::Equal, nullptr,
                                               NSLayoutAttribute::NotAnAttribute, 1, kEmptyButtonSide),
        NSLayoutConstraint::constraintWithItem(button, NSLayoutAttribute::CenterX, NSLayoutRelation::Equal, root,
                                               NSLayoutAttribute::CenterX, 1, 0),
        NSLayoutConstraint::constraintWithItem(button, NSLayoutAttribute::CenterY, NSLayoutRelation::Equal, root,
                                               NSLayoutAttribute::CenterY, kEmptyButtonCenterYMultiplier,
                                               isIOS6() ? kEmptyButtonOffsetIOS6 : 0),
        NSLayoutConstraint::constraintWithItem(label, NSLayoutAttribute::CenterX, NSLayoutRelation::Equal, root,
                                               NSLayoutAttribute::CenterX, 1, 0),
        NSLayoutConstraint::constraintWithItem(label, NSLayoutAttribute::Width, NSLayoutRelation::Equal, root,
                                               NSLayoutAttribute::Width, 1, -2 * kEmptyLabelSideMargin),
        NSLayoutConstraint::constraintWithItem(label, NSLayoutAttribute::Top, NSLayoutRelation::Equal, button,
                                               NSLayoutAttribute::Bottom, 1, kEmptyLabelGap),
    });
    // Kept so that updateEmptyView and viewWillLayoutSubviews can reach the two views.
    emptyViewButton_ = button;
    emptyViewLabel_ = label;
}

void QVProtectViewController::viewWillLayoutSubviews() {
    UICollectionViewController::viewWillLayoutSubviews();
    // The label's height is that of its text wrapped at the width it is given.
    if (auto label = emptyViewLabel()) {
        // A view 320 wide gives a wrap width of 280; a view narrower than 40 gives 0, not a
        // negative width.
        label->setPreferredMaxLayoutWidth(std::max<UIKit::CGFloat>(0, view()->bounds().width() - 2 * kEmptyLabelSideMargin));
    }
}

void QVProtectViewController::reloadLockedApps() {
    // A failed read counts as an empty list, which shows the empty view.
    lockedApps_ = QVAppHost::lockedApps().value_or(QVAppHost::AppList{});
    // The bar gets an add button only above kAddBarButtonThreshold apps; at or below it, the bar
    // has none.
    if (lockedApps_.size() > kAddBarButtonThreshold) {
        std::weak_ptr<QVProtectViewController> weakSelf = sharedAs<QVProtectViewController>();
        navigationItem()->setRightBarButtonItem(UIKit::UIBarButtonItem::itemWithBarButtonSystemItem(
            UIKit::UIBarButtonSystemItem::Add, nullptr, [weakSelf](UIKit::UIBarButtonItem&) {
                if (auto self = weakSelf.lock()) self->addButtonDidClick();
            }));
    } else {
        navigationItem()->setRightBarButtonItem(nullptr);
    }
    // The grid reloads before updateEmptyView, so the model and the view's visibility change
    // together.
    if (auto grid = collectionView()) grid->reloadData();
    updateEmptyView();
}

void QVProtectViewController::updateEmptyView() {
    // Only one of the two is visible: the grid, or the empty button with its label.
    const bool empty = lockedApps_.empty();
    if (auto button = emptyViewButton()) button->setHidden(!empty);
    if (auto label = emptyViewLabel()) label->setHidden(!empty);
    if (auto grid = collectionView()) grid->setHidden(empty);
}

// ---- grid ----

long QVProtectViewController::collectionViewNumberOfItemsInSection(UIKit::UICollectionView& collectionView,
                                                                   long section) {
    (void)collectionView;
    (void)section;
    // One item more than there are locked apps; the last one is the ADD cell. With no apps the
    // count is 1, but the grid is hidden.
    return static_cast<long>(lockedApps_.size()) + 1;
}

std::shared_ptr<UIKit::UICollectionViewCell> QVProtectViewController::collectionViewCellForItemAtIndexPath(
    UIKit::UICollectionView& collectionView, const UIKit::NSIndexPath& indexPath) {
    auto made = collectionView.dequeueReusableCellWithReuseIdentifier(QVProtectedAppCell::kReuseIdentifier, indexPath);
    auto cell = std::dynamic_pointer_cast<QVProtectedAppCell>(made);
    // A cell of another class is returned without content, not dropped.
    if (!cell) {
        ZLOG_ERROR("The grid's cell for item {} is not a {}", indexPath.description(), QVProtectedAppCell::kClassName);
        return made;
    }
    const auto item = static_cast<std::size_t>(indexPath.row());
    // Any index outside the list shows the ADD cell. With 3 apps, item 3 is ADD.
    if (indexPath.row() >= 0 && item < lockedApps_.size()) {
        const auto& app = lockedApps_[item];
        cell->label()->setText(app->name());
        auto icon = imageOf(app);
        cell->image()->setImage(icon ? icon : defaultAppIcon_);
    } else {
        cell->label()->setText(QVAppText::localized(kTextAdd));
        cell->image()->setImage(UIKit::UIImage::imageNamed(kImageAddAppButton));
    }
    return cell;
}

void QVProtectViewController::collectionViewDidSelectItemAtIndexPath(UIKit::UICollectionView& collectionView,
                                                                     const UIKit::NSIndexPath& indexPath) {
    // The strong reference is handed to the sheet as its delegate.
    auto keep = sharedAs<QVProtectViewController>();
    const long item = indexPath.row();
    // The item just past the last app is the ADD cell.
    if (item == static_cast<long>(lockedApps_.size())) {
        showAddAppsToLock();
    } else if (item >= 0 && item < static_cast<long>(lockedApps_.size())) {
        // Stored for the sheet's button handler, which runs later.
        gSelectedAppIndex = item;
        const auto& app = lockedApps_[static_cast<std::size_t>(item)];
        auto sheet = UIKit::UIActionSheet::actionSheetWithTitle(
            app->name(), std::static_pointer_cast<UIKit::UIActionSheetDelegate>(keep),
            QVAppText::localized(kTextCancel), QVAppText::localized(kTextUnprotect), {QVAppText::localized(kTextOpen)});
        // Kept so the sheet stays referenced while it is on screen.
        actionSheet_ = sheet;
        // On an iPad the sheet points at the tapped cell. The cell's frame is converted into the
        // grid's superview, which loadView makes the root view. On a phone, or without layout
        // attributes, the sheet is shown over the key window.
        auto attributes = isPad() ? collectionView.layoutAttributesForItemAtIndexPath(indexPath) : std::nullopt;
        if (attributes) {
            auto parent = collectionView.superview();
            const UIKit::CGRect rect =
                parent ? collectionView.convertRectToView(attributes->frame, parent.get()) : attributes->frame;
            sheet->showFromRectInViewAnimated(rect, view(), true);
        } else {
            sheet->showInView(UIKit::UIApplication::sharedApplication().keyWindow());
        }
    }
    // Every tap is deselected, taps outside the list included.
    collectionView.deselectItemAtIndexPath(indexPath, true);
}

// ---- the app's sheet ----

QVAppHost::AppInfoPtr QVProtectViewController::selectedApp(const char* action) const {
    // The index is checked against the list as it is now, since the list may have been reloaded
    // after the sheet opened.
    if (gSelectedAppIndex < 0 || gSelectedAppIndex >= static_cast<long>(lockedApps_.size())) {
        ZLOG_WARN("Cannot {} the app at grid index {}: {} apps are locked", action, gSelectedAppIndex,
                  lockedApps_.size());
        return nullptr;
    }
    return lockedApps_[static_cast<std::size_t>(gSelectedAppIndex)];
}

void QVProtectViewController::actionSheetClickedButtonAtIndex(UIKit::UIActionSheet& actionSheet, long buttonIndex) {
    (void)actionSheet;
    // Button 0 is unprotect and button 1 is open; any other index, cancel's included, does
    // nothing.
    if (buttonIndex == kUnprotectButtonIndex) unprotectSelectedApp();
    else if (buttonIndex == kOpenButtonIndex) openSelectedApp();
}

void QVProtectViewController::unprotectSelectedApp() {
    auto app = selectedApp("unprotect");
    auto grid = collectionView();
    if (!app || !grid) return;
    // The index is copied before the list changes, for the item deletion below.
    const long index = gSelectedAppIndex;
    const std::size_t before = lockedApps_.size();
    const bool removed = QVAppHost::removeLockedApp(*app);
    // The count comes from a fresh read; a failed read counts as 0. For example, 3 before and 2
    // after deletes one item, while 3 before and 3 after (a failed write) only reloads.
    const std::size_t after = QVAppHost::lockedApps().value_or(QVAppHost::AppList{}).size();
    // Deleting one item is right only when the list lost exactly this one entry;
    // otherwise (a failed write, the app listed twice) the grid is only reloaded.
    if (after + 1 == before) {
        grid->performBatchUpdates(
            [this, &grid, index] {
                // The model is reloaded inside the batch, before the delete, so the grid's item
                // count drops by exactly one.
                reloadLockedApps();
                grid->deleteItemsAtIndexPaths({UIKit::NSIndexPath(index, 0)});
            },
            {});
    } else {
        ZLOG_INFO("Unprotecting {} took {} apps off the grid; the grid is reloaded", app->identifier(),
                  static_cast<long>(before) - static_cast<long>(after));
        reloadLockedApps();
    }
    // The grid is brought up to date even when the write failed. A failure then shows the
    // save-failed alert and sends no report.
    if (!removed) {
        QVSaveFailedAlert::show();
        return;
    }
    UTR::sharedInstance()->trackRemoveLockedAppsAsyncWithTrackInfo({app->identifier()}, reportRecord());
}

void QVProtectViewController::openSelectedApp() {
    // selectedApp logs the problem and gives null when the stored index no longer fits the list.
    if (auto app = selectedApp("open")) QVAppHost::openApp(*app);
}

// ---- the add flow ----

void QVProtectViewController::addButtonDidClick() { showAddAppsToLock(); }

void QVProtectViewController::addButtonOfEmptyViewClicked() { presentAddAppController(); }

void QVProtectViewController::showAddAppsToLock() { presentAddAppController(); }

void QVProtectViewController::presentAddAppController() {
    auto board = storyboard();
    // The picker is the top screen of the storyboard's navigation controller. A missing link
    // anywhere in that chain is logged, and nothing is shown.
    auto navigation = board ? board->instantiateViewControllerWithIdentifier(kAddAppControllerIdentifier) : nullptr;
    auto container = std::dynamic_pointer_cast<UIKit::UINavigationController>(navigation);
    auto picker = container ? std::dynamic_pointer_cast<QVAddAppViewController>(container->topViewController()) : nullptr;
    if (!picker) {
        ZLOG_ERROR("The grid's storyboard has no app picker \"{}\"", kAddAppControllerIdentifier);
        return;
    }
    // The grid becomes the picker's delegate and receives both its save and its cancel.
    picker->setDelegate(std::static_pointer_cast<QVAddAppDelegate>(sharedAs<QVProtectViewController>()));
    if (isPad()) container->setModalPresentationStyle(UIKit::UIModalPresentationStyle::FormSheet);
    presentViewController(container, true);
}

void QVProtectViewController::addAppViewControllerSaveAddedAppInfos(QVAddAppViewController& controller,
                                                                    const QVAppHost::AppList& appInfos) {
    // savedPicker_ remembers the picker whose save succeeded. Another save from that same picker
    // is ignored, so apps are not added or reported twice.
    if (savedPicker_.lock().get() == &controller) {
        ZLOG_WARN("The app picker's save came a second time; it is handled once");
        return;
    }
    // The count before the save decides whether this is the first lock.
    const std::size_t lockedBefore = lockedApps_.size();
    // On failure savedPicker_ is left unchanged, so a retry from this picker is still handled.
    if (!QVAppHost::saveAddedAppsToLock(appInfos)) {
        // Nothing was added: the picker stays, with its selection, to try again or cancel.
        reloadLockedApps();
        controller.saveDidFail();
        return;
    }
    savedPicker_ = controller.sharedAs<UIKit::UIViewController>();
    reloadLockedApps();

    std::weak_ptr<QVProtectViewController> weakSelf = sharedAs<QVProtectViewController>();
    // appInfos is copied into the closure, because the caller's list need not outlive the
    // dismissal.
    auto afterDismissal = [weakSelf, lockedBefore, appInfos] {
        auto self = weakSelf.lock();
        if (!self) return;
        // For example, 0 apps locked before and no passcode leads to the passcode screen; 2 apps
        // locked before leads to the promotion check.
        if (lockedBefore == 0 && !QVPasscodeHost::isPasscodeReady()) {
            self->askForFirstPasscode();
        } else {
            self->doPromotionIfNeededWithApps(appInfos);
        }
    };
    // With nothing presented, the follow-up runs at once.
    if (presentedViewController()) {
        controller.dismissViewControllerAnimated(true, afterDismissal);
    } else {
        afterDismissal();
    }

    // Only non-null apps with a non-empty identifier are reported; when none remain, no report is
    // sent.
    std::vector<std::string> identifiers;
    for (const auto& app : appInfos) {
        if (app && !app->identifier().empty()) identifiers.push_back(app->identifier());
    }
    if (!identifiers.empty()) UTR::sharedInstance()->trackAddLockedAppsAsyncWithTrackInfo(identifiers, reportRecord());
    // The event label is the new number of locked apps as decimal text, for example "4".
    Services::Analytics::sendEvent(kEventCategory, kEventAction, std::to_string(static_cast<long>(lockedApps_.size())));
}

void QVProtectViewController::cancelAddAppViewController(QVAddAppViewController& controller) {
    ZLOG_INFO("User cancelled adding app");
    // Cancelling only dismisses the picker; nothing is saved or reported.
    controller.dismissViewControllerAnimated(true);
}

// ---- the first-passcode flow ----

void QVProtectViewController::askForFirstPasscode() {
    QVPasscodeViewController::Presentation presentation;
    presentation.action = KQPasscodeAction::Set;
    presentation.delegate = std::static_pointer_cast<KQPasscodeViewControllerDelegate>(sharedAs<QVProtectViewController>());
    // This request code marks the screen as the first-passcode flow for the delegate callbacks
    // below.
    presentation.requestCode = QVRequestCodeSetPasscodeBeforeLock;
    presentation.message = QVAppText::localized(kTextSetPasscodeBeforeLock);
    // The returned screen is not kept; its delegate is this controller.
    QVPasscodeViewController::present(*this, presentation);
}

void QVProtectViewController::KQPasscodeViewControllerDidSetPasscode(KQPasscodeViewController& controller) {
    std::weak_ptr<QVProtectViewController> weakSelf = sharedAs<QVProtectViewController>();
    // The passcode and the request code are copied before dismissal, because the completion runs
    // after the screen is gone.
    const std::string passcode = controller.passcode();
    const int requestCode = controller.requestCode();
    controller.dismissViewControllerAnimated(true, [weakSelf, passcode, requestCode] {
        const bool firstPasscode = requestCode == QVRequestCodeSetPasscodeBeforeLock;
        // The passcode is stored only after dismissal. The first-passcode flow also turns the lock
        // on, and that step is skipped when storing already failed. Either failure shows the
        // save-failed alert, and no lock-enabled alert appears.
        if (!QVPasscodeHost::storePasscode(passcode) || (firstPasscode && !QVConfigHost::setLockStatus(true))) {
            QVSaveFailedAlert::show();
            return;
        }
        // Other request codes only store the new passcode.
        if (!firstPasscode) return;
        auto self = weakSelf.lock();
        // If the grid is gone, the alert has no delegate, so OK leads nowhere.
        auto alert = UIKit::UIAlertView::alertWithTitle(
            QVAppText::localized(kTextLockEnabledTitle), QVAppText::localized(kTextLockEnabledMessage),
            self ? std::static_pointer_cast<UIKit::UIAlertViewDelegate>(self) : nullptr,
            QVAppText::localized(kTextOK));
        // The tag is how alertViewClickedButtonAtIndex finds this alert.
        alert->setTag(kLockEnabledAlertTag);
        alert->show();
    });
}

void QVProtectViewController::KQPasscodeViewControllerDidCancel(KQPasscodeViewController& controller) {
    const int requestCode = controller.requestCode();
    ZLOG_VERBOSE("=> {}, controller.requestCode={}", "-[QVProtectViewController KQPasscodeViewControllerDidCancel:]",
                 requestCode);
    std::weak_ptr<QVProtectViewController> weakSelf = sharedAs<QVProtectViewController>();
    // Whatever the request code, a cancel ends in the promotion check, using a fresh read of the
    // locked apps.
    controller.dismissViewControllerAnimated(true, [weakSelf, requestCode] {
        if (requestCode == QVRequestCodeSetPasscodeBeforeLock) {
            ZLOG_INFO("User cancelled set Passcode when add the first app");
        }
        if (auto self = weakSelf.lock()) self->doPromotionIfNeededWithApps(QVAppHost::lockedApps().value_or(QVAppHost::AppList{}));
    });
}

void QVProtectViewController::alertViewClickedButtonAtIndex(UIKit::UIAlertView& alertView, long buttonIndex) {
    (void)buttonIndex;
    // Any button of the lock-enabled alert leads to the recovery e-mail screen.
    if (alertView.tag() != kLockEnabledAlertTag) return;
    auto board = UIKit::UIStoryboard::storyboardWithName(kSettingStoryboard, Foundation::Bundle::mainBundle());
    auto screen = std::dynamic_pointer_cast<QVRetrievePasscodeViewController>(
        board ? board->instantiateViewControllerWithIdentifier(kRetrievePasscodeIdentifier) : nullptr);
    auto navigation = navigationController();
    if (!screen || !navigation) {
        ZLOG_ERROR("Cannot show the recovery e-mail screen \"{}\"", kRetrievePasscodeIdentifier);
        return;
    }
    // As its delegate, this controller hears through viewControllerDidPopup when the user comes
    // back, and moves on to the promotion check.
    screen->setDelegate(std::static_pointer_cast<QVRetrievePasscodeViewControllerDelegate>(
        sharedAs<QVProtectViewController>()));
    navigation->pushViewController(screen, true);
}

void QVProtectViewController::viewControllerDidPopup(QVRetrievePasscodeViewController& controller) {
    (void)controller;
    // The list is read again from QVAppHost, not taken from lockedApps_.
    doPromotionIfNeededWithApps(QVAppHost::lockedApps().value_or(QVAppHost::AppList{}));
}

void QVProtectViewController::doPromotionIfNeededWithApps(const QVAppHost::AppList& apps) {
    // Created on first use and kept as a member, so it stays alive while its offer is on screen,
    // as QVPromotionController needs.
    if (!promotionController_) promotionController_ = std::make_shared<QVPromotionController>();
    // The result is ignored; the controller itself decides whether anything shows.
    promotionController_->doPromotionIfNeededWhenNewAppsLocked(apps);
}

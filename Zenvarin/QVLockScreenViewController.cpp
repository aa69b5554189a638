/*
 * Runs the storyboard's static lock-screen picture table. loadView adds the preview image view to
 * the single row of section 1, and viewDidLoad sizes it to the view's proportions and shows a
 * stored picture. Building each section-0 row keeps a weak handle to its cell and installs the two
 * tagged switches. Switch changes and photo-picker results are saved through QVConfigHost. A
 * failed save puts the switch back and shows the save-failed alert; the widgets' enabled look
 * follows the own-picture setting.
 */
#include "Zenvarin/QVLockScreenViewController.h"

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Services/Analytics.h"
#include "ProductCommon/NWUtil.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVSaveFailedAlert.h"
#include "Zenvarin/QVSwitchAccessory.h"

namespace {
// Used when the scene has no "previewHeight" metric.
constexpr double kDefaultPreviewHeight = 240;
// The preview is row 0 of this section.
constexpr long kPreviewSection = 1;
}  // namespace

void QVLockScreenViewController::awakeFromNib() {
    QVTableViewController::awakeFromNib();
    if (!title().empty()) setTitle(QVAppText::localized(title()));
}

void QVLockScreenViewController::loadView() {
    QVTableViewController::loadView();
    auto row = staticCellForRowAtIndexPath(UIKit::NSIndexPath(0, kPreviewSection));
    if (!row) {
        // Returning here leaves previewImageView_ empty, so the later preview updates find nothing
        // and do nothing.
        ZLOG_ERROR("The lock-screen picture scene has no preview row");
        return;
    }
    row->setSelectionStyle(UIKit::UITableViewCellSelectionStyle::None);
    const double height = storyboardMetricNumber(kMetricPreviewHeight, kDefaultPreviewHeight);
    auto content = row->contentView();
    auto preview = std::make_shared<UIKit::UIImageView>();
    // The frame's width of 0 is a placeholder; the width constraint below carries the real width,
    // set in viewDidLoad.
    preview->setFrame(UIKit::CGRectMake(0, 0, 0, height));
    preview->setAccessibilityIdentifier(kPreviewIdentifier);
    preview->setContentMode(UIKit::UIViewContentMode::ScaleAspectFill);
    preview->setClipsToBounds(true);
    preview->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(preview);
    using UIKit::NSLayoutAttribute;
    using UIKit::NSLayoutConstraint;
    using UIKit::NSLayoutRelation;
    // Kept apart from the others so viewDidLoad can change its constant; it starts at 0 and
    // depends on no other view.
    auto width = NSLayoutConstraint::constraintWithItem(preview, NSLayoutAttribute::Width, NSLayoutRelation::Equal,
                                                        nullptr, NSLayoutAttribute::NotAnAttribute, 1, 0);
    // The preview has a fixed height and width and is centred in the row's content view, both
    // horizontally and vertically.
    content->addConstraints({
        width,
        NSLayoutConstraint::constraintWithItem(preview, NSLayoutAttribute::Height, NSLayoutRelation::Equal, nullptr,
                                               NSLayoutAttribute::NotAnAttribute, 1, height),
        NSLayoutConstraint::constraintWithItem(preview, NSLayoutAttribute::CenterX, NSLayoutRelation::Equal, content,
                                               NSLayoutAttribute::CenterX, 1, 0),
        NSLayoutConstraint::constraintWithItem(preview, NSLayoutAttribute::CenterY, NSLayoutRelation::Equal, content,
                                               NSLayoutAttribute::CenterY, 1, 0),
    });
    // Held weakly; the view hierarchy keeps them alive.
    previewImageView_ = preview;
    previewImageViewWidth_ = width;
}

void QVLockScreenViewController::viewDidLoad() {
    QVTableViewController::viewDidLoad();
    auto preview = previewImageView();
    auto width = previewImageViewWidth();
    const UIKit::CGRect bounds = view()->bounds();
    // The height check avoids dividing by zero when the view has no size yet.
    if (preview && width && bounds.height() > 0) {
        // The width gives the preview the view's aspect ratio at the preview's height. For
        // example, bounds of 768 by 1024 with a 240-point preview give a width of 768 * 240 / 1024
        // = 180.
        width->setConstant(bounds.width() * preview->bounds().height() / bounds.height());
    }
    if (auto picture = QVConfigHost::lockScreenImage()) {
        showPreviewOf(picture, QVConfigHost::blurLockScreenBackgroundEnabled());
    }
}

void QVLockScreenViewController::viewDidAppear(bool animated) {
    QVTableViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

void QVLockScreenViewController::showPreviewOf(const std::shared_ptr<CoreGraphics::Image>& picture, bool blurred) {
    auto preview = previewImageView();
    if (!preview) return;
    // The picture is darkened, and blurred too when asked, the same way the stored versions are
    // made.
    auto shown = blurred ? NWUtil::darkenedAndBlurredImage(picture) : NWUtil::darkenedImage(picture);
    // If the darkening step yields no image, the preview is cleared.
    preview->setImage(shown ? UIKit::UIImage::imageWithCGImage(shown) : nullptr);
}

long QVLockScreenViewController::numberOfSectionsInTableView(UIKit::UITableView& tableView) {
    // Without a stored picture only section 0 is reported, so the preview section stays hidden
    // until a pick reloads the table.
    if (!QVConfigHost::lockScreenImage()) return 1;
    return QVTableViewController::numberOfSectionsInTableView(tableView);
}

std::shared_ptr<UIKit::UITableViewCell> QVLockScreenViewController::tableViewCellForRowAtIndexPath(
    UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) {
    auto cell = QVTableViewController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    // Only section 0 rows are configured here; other cells come back as the base class made them.
    if (!cell || indexPath.section() != 0) return cell;
    auto me = sharedAs<QVLockScreenViewController>();
    switch (indexPath.row()) {
        case 0:
            toggleCustomLockScreenCell_ = cell;
            // Each switch is given a tag and this controller, so switchButtonToggled can tell the
            // two switches apart by tag.
            QVSwitchAccessory::install(*cell, QVConfigHost::customLockScreen(), kCustomLockScreenSwitchTag, me);
            break;
        case 1:
            chooseLockScreenCell_ = cell;
            break;
        case 2:
            toggleBlurBackgroundCell_ = cell;
            QVSwitchAccessory::install(*cell, QVConfigHost::blurLockScreenBackgroundEnabled(), kBlurSwitchTag, me);
            // The enabled look is applied when row 2 is built. It reaches only those of the three
            // cells whose weak handles are already set.
            if (QVConfigHost::customLockScreen()) {
                enableChooseLockScreenImageWidgets();
            } else {
                disableChooseLockScreenImageWidgets();
            }
            break;
        default:
            break;
    }
    return cell;
}

void QVLockScreenViewController::setWidgetsEnabled(bool enabled) {
    // Enabled means black text and full preview alpha; disabled means gray text and an alpha of
    // 0.7.
    const UIKit::UIColor textColor = enabled ? UIKit::UIColor::blackColor() : UIKit::UIColor::grayColor();
    if (auto cell = toggleCustomLockScreenCell()) {
        // The own-picture switch is set to match, so "enabled" and "own picture on" stay the same
        // thing.
        if (auto toggle = std::dynamic_pointer_cast<UIKit::UISwitch>(cell->accessoryView())) toggle->setOn(enabled);
    }
    if (auto cell = chooseLockScreenCell()) {
        // A disabled choose row ignores taps.
        cell->setUserInteractionEnabled(enabled);
        cell->textLabel()->setTextColor(textColor);
    }
    if (auto cell = toggleBlurBackgroundCell()) {
        cell->textLabel()->setTextColor(textColor);
        if (auto toggle = std::dynamic_pointer_cast<UIKit::UISwitch>(cell->accessoryView())) toggle->setEnabled(enabled);
    }
    if (auto preview = previewImageView()) preview->setAlpha(enabled ? 1.0 : kDisabledPreviewAlpha);
}

void QVLockScreenViewController::enableChooseLockScreenImageWidgets() { setWidgetsEnabled(true); }

void QVLockScreenViewController::disableChooseLockScreenImageWidgets() { setWidgetsEnabled(false); }

void QVLockScreenViewController::tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView,
                                                                  const UIKit::NSIndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Only the choose row opens the picker; every row is deselected first so none stays
    // highlighted.
    if (indexPath.section() == 0 && indexPath.row() == 1) openPhotoPicker();
}

void QVLockScreenViewController::openPhotoPicker() {
    auto picker = std::make_shared<UIKit::UIImagePickerController>();
    picker->setDelegate(sharedAs<QVLockScreenViewController>());
    // Editing is allowed because the result handler reads only the edited image.
    picker->setAllowsEditing(true);
    picker->setSourceType(UIKit::UIImagePickerControllerSourceType::PhotoLibrary);
    // On iPad the picker is shown as a form sheet.
    if (Foundation::Device::current().idiom == Foundation::UserInterfaceIdiom::Pad) {
        picker->setModalPresentationStyle(UIKit::UIModalPresentationStyle::FormSheet);
    }
    presentViewController(picker, true);
}

void QVLockScreenViewController::switchButtonToggled(UIKit::UISwitch& sender) {
    const bool on = sender.isOn();
    if (sender.tag() == kCustomLockScreenSwitchTag) {
        // Turning the own picture on is refused until a picture exists; the picker opens instead,
        // and its result turns the setting on.
        if (on && !QVConfigHost::lockScreenImage()) {
            // Nothing to show yet: the switch waits for a pick.
            sender.setOn(false, false);
            openPhotoPicker();
            return;
        }
        if (!QVConfigHost::setCustomLockScreen(on)) {
            // The switch goes back to its previous position, animated, so it keeps showing the
            // stored value.
            sender.setOn(!on, true);
            QVSaveFailedAlert::show();
            return;
        }
        if (on) {
            enableChooseLockScreenImageWidgets();
        } else {
            disableChooseLockScreenImageWidgets();
        }
    } else if (sender.tag() == kBlurSwitchTag) {
        if (!QVConfigHost::setBlurLockScreenBackgroundEnabled(on)) {
            sender.setOn(!on, true);
            QVSaveFailedAlert::show();
            return;
        }
        // The preview is redrawn with the new blur state only when a picture is stored.
        if (auto picture = QVConfigHost::lockScreenImage()) showPreviewOf(picture, on);
    }
}

void QVLockScreenViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    UIKit::UIImagePickerController& picker, const UIKit::UIImagePickerMediaInfo& info) {
    std::shared_ptr<CoreGraphics::Image> picture;
    // Only a non-null edited-image entry is used; anything else leaves the picture empty.
    if (auto it = info.find(UIKit::UIImagePickerControllerEditedImage); it != info.end() && it->second) {
        picture = it->second->CGImage();
    }
    if (!picture) {
        ZLOG_ERROR("The photo picker gave no edited picture; nothing stored");
        picker.dismissViewControllerAnimated(true);
        return;
    }
    // The three pictures first: the own picture is turned on only once all are stored.
    const bool stored = QVConfigHost::saveLockScreenImage(picture) &&
                        QVConfigHost::saveDarkenedLockScreenImage(NWUtil::darkenedImage(picture)) &&
                        QVConfigHost::saveDarkenedAndBluredLockScreenImage(NWUtil::darkenedAndBlurredImage(picture)) &&
                        QVConfigHost::setCustomLockScreen(true);
    // The picker is dismissed whether or not the saves succeeded.
    picker.dismissViewControllerAnimated(true);
    if (!stored) {
        QVSaveFailedAlert::show();
    } else {
        showPreviewOf(picture, QVConfigHost::blurLockScreenBackgroundEnabled());
    }
    // Reloaded even after a failure. numberOfSectionsInTableView now sees whether a picture
    // exists, and the section-0 switches are rebuilt from the stored settings.
    if (auto table = tableView()) table->reloadData();
}

void QVLockScreenViewController::imagePickerControllerDidCancel(UIKit::UIImagePickerController& picker) {
    // Cancelling changes nothing; a switch that opened the picker stays off.
    picker.dismissViewControllerAnimated(true);
}

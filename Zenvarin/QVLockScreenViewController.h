#pragma once
// The lock-screen picture screen (storyboard "Setting"): the user's own picture behind
// the lock screens. Section 0: the own-picture switch ("CustomLockScreen"), the row
// that opens the photo picker, and the blur switch ("BlurLockScreenBackground");
// section 1, shown once a picture is stored, the preview: the picture darkened (and
// blurred while blur is on) as the lock screens show it, with the screen's
// proportions. A pick stores the picture and its darkened and darkened-and-blurred
// forms (QVConfigHost), and turns the own picture on.
//
// The scene's metrics: "previewHeight" (points; default 240), the preview's height in
// its row.

#include <memory>

#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIImagePickerController.h"
#include "Platform/UIKit/UISwitch.h"
#include "ProductCommon/QVTableViewController.h"

class QVLockScreenViewController : public QVTableViewController, public UIKit::UIImagePickerControllerDelegate {
public:
    static constexpr const char* kClassName = "QVLockScreenViewController";
    static constexpr long kCustomLockScreenSwitchTag = 0;
    static constexpr long kBlurSwitchTag = 2;
    static constexpr const char* kPreviewIdentifier = "previewImageView";
    static constexpr const char* kMetricPreviewHeight = "previewHeight";
    static constexpr double kDisabledPreviewAlpha = 0.7;

    // Outlets and the rows' cells (taken when the rows are configured).
    std::shared_ptr<UIKit::UIImageView> previewImageView() const { return previewImageView_.lock(); }
    std::shared_ptr<UIKit::NSLayoutConstraint> previewImageViewWidth() const { return previewImageViewWidth_.lock(); }
    std::shared_ptr<UIKit::UITableViewCell> toggleCustomLockScreenCell() const {
        return toggleCustomLockScreenCell_.lock();
    }
    std::shared_ptr<UIKit::UITableViewCell> chooseLockScreenCell() const { return chooseLockScreenCell_.lock(); }
    std::shared_ptr<UIKit::UITableViewCell> toggleBlurBackgroundCell() const {
        return toggleBlurBackgroundCell_.lock();
    }

    // The scene's title is a key of the default string table.
    void awakeFromNib() override;
    // Puts the preview into its row.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    long numberOfSectionsInTableView(UIKit::UITableView& tableView) override;
    std::shared_ptr<UIKit::UITableViewCell> tableViewCellForRowAtIndexPath(
        UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;

    void imagePickerControllerDidFinishPickingMediaWithInfo(UIKit::UIImagePickerController& picker,
                                                            const UIKit::UIImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(UIKit::UIImagePickerController& picker) override;

    void enableChooseLockScreenImageWidgets();
    void disableChooseLockScreenImageWidgets();
    void switchButtonToggled(UIKit::UISwitch& sender);

private:
    void openPhotoPicker();
    void showPreviewOf(const std::shared_ptr<CoreGraphics::Image>& picture, bool blurred);
    void setWidgetsEnabled(bool enabled);

    std::weak_ptr<UIKit::UIImageView> previewImageView_;
    std::weak_ptr<UIKit::NSLayoutConstraint> previewImageViewWidth_;
    std::weak_ptr<UIKit::UITableViewCell> toggleCustomLockScreenCell_;
    std::weak_ptr<UIKit::UITableViewCell> chooseLockScreenCell_;
    std::weak_ptr<UIKit::UITableViewCell> toggleBlurBackgroundCell_;
};

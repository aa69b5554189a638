/*
 * Builds the picker's only screen, a table controller listing UIPhotoLibrary picture names, and
 * turns its row taps and Cancel button into pickPictureNamed and cancel on the picker. loadView
 * puts the list on the navigation stack, and the list holds the picker weakly. pickPictureNamed
 * reads the picture, optionally crops and shrinks it to the main screen, and hands the result to
 * the delegate, while cancel reports cancellation the same way. Without a delegate, both dismiss
 * the picker themselves.
 */
#include "Platform/UIKit/UIImagePickerController.h"

#include <cmath>

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIPhotoLibrary.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITableViewController.h"

namespace UIKit {

namespace {

constexpr const char* kPictureCellIdentifier = "PhotoCell";

// The picker's one screen: the library's pictures, one row each.
class PhotoListViewController : public UITableViewController {
public:
    // The picker is held weakly because the picker's navigation stack holds this controller, so a
    // strong pointer back would form a cycle.
    explicit PhotoListViewController(std::weak_ptr<UIImagePickerController> picker)
        : UITableViewController(UITableViewStyle::Plain), picker_(std::move(picker)) {
        setTitle(UIImagePickerController::kTitle);
    }

    void viewDidLoad() override {
        UITableViewController::viewDidLoad();
        std::weak_ptr<UIImagePickerController> picker = picker_;
        navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithTitle(
            UIImagePickerController::kCancelTitle, UIBarButtonItemStyle::Plain, nullptr, [picker](UIBarButtonItem&) {
                if (auto p = picker.lock()) p->cancel();
            }));
        names_ = UIPhotoLibrary::pictureNames();
    }

    void viewWillAppear(bool animated) override {
        UITableViewController::viewWillAppear(animated);
        // Names are read again before each appearance so that pictures added to the library since
        // the last showing are listed; the table is reloaded to match.
        names_ = UIPhotoLibrary::pictureNames();
        if (auto table = tableView()) table->reloadData();
    }

    long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override {
        (void)tableView;
        // One section only; any other section is empty.
        return section == 0 ? static_cast<long>(names_.size()) : 0;
    }

    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                    const NSIndexPath& indexPath) override {
        auto cell = tableView.dequeueReusableCellWithIdentifier(kPictureCellIdentifier);
        if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, kPictureCellIdentifier);
        const auto row = static_cast<std::size_t>(indexPath.row());
        // A row past the current names gets an empty title rather than an out-of-range read.
        cell->textLabel()->setText(row < names_.size() ? names_[row] : std::string());
        return cell;
    }

    void tableViewDidSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override {
        tableView.deselectRowAtIndexPath(indexPath, true);
        const auto row = static_cast<std::size_t>(indexPath.row());
        // Same bound as above: a tap on a row past the names picks nothing.
        if (row >= names_.size()) return;
        if (auto picker = picker_.lock()) picker->pickPictureNamed(names_[row]);
    }

private:
    std::weak_ptr<UIImagePickerController> picker_;
    std::vector<std::string> names_;
};

}  // namespace

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType sourceType) {
    return sourceType != UIImagePickerControllerSourceType::Camera;
}

void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType sourceType) {
    if (!isSourceTypeAvailable(sourceType)) {
        ZLOG_ERROR("The image picker's source {} is not available on this device", static_cast<int>(sourceType));
        return;
    }
    sourceType_ = sourceType;
}

void UIImagePickerController::loadView() {
    UINavigationController::loadView();
    if (viewControllers().empty()) {
        // Only an empty stack gets the list, so view controllers set before the view loads are
        // kept.
        setViewControllers({std::make_shared<PhotoListViewController>(sharedAs<UIImagePickerController>())}, false);
    }
}

bool UIImagePickerController::pickPictureNamed(const std::string& name) {
    // Keeps the picker alive through the delegate call, which may dismiss and release it.
    auto keep = sharedAs<UIImagePickerController>();
    auto picture = UIPhotoLibrary::pictureNamed(name);
    if (!picture) return false;
    UIImagePickerMediaInfo info;
    info[UIImagePickerControllerOriginalImage] = UIImage::imageWithCGImage(picture);
    if (allowsEditing_) {
        const auto screen = UIScreen::mainScreen();
        const CGRect bounds = screen ? screen->bounds() : CGRectZero;
        // The crop keeps the screen's width to height ratio; if it yields nothing, the uncropped
        // picture is used.
        auto edited = UIPhotoLibrary::centreCropped(picture, bounds.width(), bounds.height());
        if (!edited) edited = picture;
        // No larger than the screen's pixels: a huge photo costs its users nothing more
        // than a screen-sized one.
        const double scale = screen ? screen->scale() : 1.0;
        // The limits are in pixels: a 320 by 568 point screen at scale 2 gives 640 by 1136.
        // fittedWithin's result replaces the picture only when it returns one.
        const int maxWidth = static_cast<int>(std::lround(bounds.width() * scale));
        const int maxHeight = static_cast<int>(std::lround(bounds.height() * scale));
        if (auto fitted = CoreGraphics::Image::fittedWithin(edited, maxWidth, maxHeight)) edited = fitted;
        info[UIImagePickerControllerEditedImage] = UIImage::imageWithCGImage(edited);
    }
    // A delegate is told and left to dismiss the picker; the picker dismisses itself only when
    // there is no delegate.
    if (auto d = delegate()) {
        d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    } else {
        dismissViewControllerAnimated(true);
    }
    return true;
}

void UIImagePickerController::cancel() {
    auto keep = sharedAs<UIImagePickerController>();
    if (auto d = delegate()) {
        d->imagePickerControllerDidCancel(*this);
    } else {
        dismissViewControllerAnimated(true);
    }
}

}  // namespace UIKit

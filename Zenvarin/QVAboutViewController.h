#pragma once
// The About screen (scene "about" of the storyboard "More", pushed from the More
// screen). Above the rows, the upper view (section 0's header) shows the logo, the
// app's name, its version (a tap shows what is new) and the copyright. Section 0: follow
// us (row 0), feedback mail (row 1) and the home page in a web-page screen (row 2).
//
// The upper view is as high as the table shows between the bars, less the lower area
// (kLowerAreaHeight), and at least kMinimumUpperHeight: so the rows stand above the tab
// bar. Its areas are centred over the rows; on an indented table the table's left inset
// already moves the header by the indentation, so their centres are pulled back by it.
//
// The developer door: five quick taps on the logo ask for the door text in a secure
// alert; a text whose digest (NWUtil::advSha1WithString) is the Configuration.plist
// entry "DeveloperDoorDigest" opens the developer screens (the initial scene of the
// storyboard "Develop"; a form sheet on an iPad) and remembers it
// ("DeveloperDoorOpened"), after which five taps open them at once. A wrong text shows
// and stores nothing; without a well-formed digest entry (40 lower-case hexadecimal
// digits) the door never opens (logged).

#include <memory>
#include <optional>
#include <string>

#include "Platform/MessageUI/MFMailComposeViewController.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITapGestureRecognizer.h"
#include "ProductCommon/QVTableViewController.h"

class QVAboutViewController : public QVTableViewController,
                              public UIKit::UIAlertViewDelegate,
                              public MessageUI::MFMailComposeViewControllerDelegate {
public:
    static constexpr const char* kClassName = "QVAboutViewController";
    static constexpr const char* kWebSceneIdentifier = "webview";
    static constexpr const char* kDevelopStoryboardName = "Develop";
    static constexpr const char* kDoorDigestKey = "DeveloperDoorDigest";
    // The logo's accessibility identifier (the device's `tap-logo` finds it by it).
    static constexpr const char* kLogoIdentifier = "QVAbout.logo";
    static constexpr const char* kVersionIdentifier = "QVAbout.version";
    static constexpr long kRowFollowUs = 0;
    static constexpr long kRowFeedback = 1;
    static constexpr long kRowHomePage = 2;
    static constexpr int kDoorTaps = 5;
    static constexpr double kLowerAreaHeight = 235;
    static constexpr double kMinimumUpperHeight = 250;
    static constexpr const char* kDoorTitle = "Developer";
    static constexpr const char* kDoorMessage = "Should I open the door for you?";
    static constexpr const char* kDoorCancel = "Cancel";
    static constexpr const char* kDoorOpen = "Open";

    // The outlets (made with the view).
    std::shared_ptr<UIKit::UIImageView> logoImageView() const { return logoImageView_.lock(); }
    std::shared_ptr<UIKit::UILabel> appNameLabel() const { return appNameLabel_.lock(); }
    std::shared_ptr<UIKit::UILabel> versionLabel() const { return versionLabel_.lock(); }
    std::shared_ptr<UIKit::UIView> upperView() const { return upperView_; }
    std::shared_ptr<UIKit::NSLayoutConstraint> upperAreaCenter() const { return upperAreaCenter_.lock(); }
    std::shared_ptr<UIKit::NSLayoutConstraint> copyrightCenter() const { return copyrightCenter_.lock(); }
    // The logo's five-tap recognizer.
    std::shared_ptr<UIKit::UITapGestureRecognizer> logoTapRecognizer() const { return logoTap_.lock(); }

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    void logoTapped();
    void versionLabelTapped();
    void openDeveloperScreens();
    void alertViewClickedButtonAtIndex(UIKit::UIAlertView& alertView, long buttonIndex) override;
    void tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    bool respondsToMailComposeControllerDidFinishWithResultError() const override { return true; }
    void mailComposeControllerDidFinishWithResultError(MessageUI::MFMailComposeViewController& controller,
                                                       MessageUI::MFMailComposeResult result,
                                                       const UIKit::NSError* error) override;

    // Section 0's header is the upper view.
    std::shared_ptr<UIKit::UIView> tableViewViewForHeaderInSection(UIKit::UITableView& tableView, long section) override;
    UIKit::CGFloat tableViewHeightForHeaderInSection(UIKit::UITableView& tableView, long section) override;

    // The configured door digest when it is well formed, else nothing (logged).
    static std::optional<std::string> doorDigest();

private:
    void buildUpperView();
    // Gives the upper view its height for the table's height now; whether it changed.
    bool sizeUpperView();

    std::shared_ptr<UIKit::UIView> upperView_;
    std::weak_ptr<UIKit::UIImageView> logoImageView_;
    std::weak_ptr<UIKit::UILabel> appNameLabel_, versionLabel_;
    std::weak_ptr<UIKit::NSLayoutConstraint> upperAreaCenter_, copyrightCenter_;
    std::weak_ptr<UIKit::UITapGestureRecognizer> logoTap_;
    std::shared_ptr<UIKit::UIAlertView> doorAlert_;
};

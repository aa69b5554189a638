#pragma once
// The More screen (the initial scene's root of the storyboard "More"). Section 0:
// feedback mail (row 0), the share sheet (row 1) and a manual check for a new version
// (row 2); section 1 leads to the About screen through the storyboard. A heart button
// in the navigation bar posts a few kind words to the first social service with an
// account (Twitter, Facebook, Sina Weibo, and from iOS 7 on Tencent Weibo); without
// one there is no button.
//
// The new-version check reads the shared remote configuration container on a
// background queue and answers on the main queue, only while the screen shows: an
// answer that comes after the user has left shows no alert. One check runs at a
// time: taps on its row while one runs start nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/MessageUI/MFMailComposeViewController.h"
#include "Platform/Services/RemoteConfig.h"
#include "Platform/UIKit/UIAlertView.h"
#include "ProductCommon/QVTableViewController.h"

class QVMoreViewController : public QVTableViewController,
                             public UIKit::UIAlertViewDelegate,
                             public MessageUI::MFMailComposeViewControllerDelegate {
public:
    static constexpr const char* kClassName = "QVMoreViewController";
    static constexpr long kRowFeedback = 0;
    static constexpr long kRowShare = 1;
    static constexpr long kRowCheckNewVersion = 2;
    static constexpr long kNewVersionAlertTag = 27;
    static constexpr const char* kHeartImageName = "ic_heart";
    // The package manager's page of a package: the entry's "%@" is the package name.
    static constexpr const char* kPackageManagerURLFormKey = "PackageManagerURLForm";
    // The product's home page.
    static constexpr const char* kHomePageURLKey = "HomePageURL";

    // As the storyboard makes it: not showing, no social service yet.
    void initWithCoder();

    bool isShowing() const { return isShowing_; }
    const std::optional<std::string>& targetServiceType() const { return targetServiceType_; }
    // Whether a new-version check is running.
    bool isCheckingNewVersion() const { return checking_; }

    // The first social service with an account, or nothing.
    static std::optional<std::string> selectSLServiceType();

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The heart button's action.
    void postLoveWords();
    void tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    void showShareSheet();
    void checkNewVersion();

    bool respondsToMailComposeControllerDidFinishWithResultError() const override { return true; }
    void mailComposeControllerDidFinishWithResultError(MessageUI::MFMailComposeViewController& controller,
                                                       MessageUI::MFMailComposeResult result,
                                                       const UIKit::NSError* error) override;
    void alertViewClickedButtonAtIndex(UIKit::UIAlertView& alertView, long buttonIndex) override;

private:
    // The main-queue half of the check.
    void answerNewVersionCheck(const std::shared_ptr<Services::RemoteConfigContainer>& container);

    bool isShowing_ = false;
    bool checking_ = false;
    std::optional<std::string> targetServiceType_;
};

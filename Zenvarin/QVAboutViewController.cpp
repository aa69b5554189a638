#include "Zenvarin/QVAboutViewController.h"

#include <algorithm>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITextField.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVConfiguration.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVFeedbackMail.h"
#include "Zenvarin/QVMoreViewController.h"
#include "Zenvarin/QVWebViewController.h"
#include "Zenvarin/QVWhatsNewDialog.h"

namespace {

constexpr const char* kInfoShortVersion = "CFBundleShortVersionString";
constexpr const char* kLogoImageName = "MyIcon";
// Keys of the default string table.
constexpr const char* kTextAppName = "AppName";
constexpr const char* kTextVersion = "LABEL_VERSION";
constexpr const char* kTextCopyright = "LABEL_COPYRIGHT";
constexpr const char* kTextHomePageTitle = "VIEW_CONTROLLER_TITLE_HOME_PAGE";

constexpr const char* kEventCategory = "promotion";
constexpr const char* kEventActionFollowUs = "follow_us";
constexpr const char* kEventLabelTwitter = "twitter";

// The upper area: the logo over the app's name over the version.
constexpr double kAreaWidth = 240;
constexpr double kLogoSide = 72;
constexpr double kLabelHeight = 24;
// The area stacks the 72-point logo, an 8-point gap and the name and version labels of 24 points
// each: 72 + 8 + 48 = 128 points high.
constexpr double kAreaHeight = kLogoSide + 8 + 2 * kLabelHeight;
constexpr double kCopyrightHeight = 20;
constexpr double kCopyrightBottomMargin = 8;
// doorDigest accepts a configured digest only at exactly this length.
constexpr std::size_t kDigestLength = 40;

// Yields an empty string when the main bundle, the info key or its string value is missing, so the
// version label then shows the format with an empty argument.
std::string shortVersion() {
    auto bundle = Foundation::Bundle::mainBundle();
    const Foundation::Value* value = bundle ? bundle->objectForInfoDictionaryKey(kInfoShortVersion) : nullptr;
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : std::string();
}

}  // namespace

void QVAboutViewController::awakeFromNib() {
    QVTableViewController::awakeFromNib();
    // The storyboard's title is used as the key of its own localized text; an empty title is left
    // as it is.
    if (!title().empty()) setTitle(QVAppText::localized(title()));
}

// Returns nothing when the key is absent or when the value is not exactly 40 characters of 0-9 and
// a-f. Upper-case hexadecimal is rejected here, and the door check later compares strings exactly.
std::optional<std::string> QVAboutViewController::doorDigest() {
    const auto digest = QVConfiguration::stringValue(kDoorDigestKey);
    if (!digest) {
        ZLOG_ERROR("No developer door digest is configured; the developer door stays shut");
        return std::nullopt;
    }
    const bool wellFormed = digest->size() == kDigestLength &&
                            std::all_of(digest->begin(), digest->end(), [](char c) {
                                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                            });
    if (!wellFormed) {
        ZLOG_ERROR("The developer door digest is not 40 lower-case hexadecimal digits; the developer door stays shut");
        return std::nullopt;
    }
    return digest;
}

void QVAboutViewController::buildUpperView() {
    using UIKit::NSLayoutAttribute;
    using UIKit::NSLayoutConstraint;
    using UIKit::NSLayoutRelation;
    const UIKit::CGRect bounds = view()->bounds();
    // The header starts at the view's width and the minimum height; sizeUpperView gives it its
    // real height afterwards.
    upperView_ = std::make_shared<UIKit::UIView>(UIKit::CGRectMake(0, 0, bounds.width(), kMinimumUpperHeight));

    // The area is positioned by constraints, but its own subviews use fixed frames inside its 240
    // by 128 box.
    auto area = std::make_shared<UIKit::UIView>(UIKit::CGRectMake(0, 0, kAreaWidth, kAreaHeight));
    area->setTranslatesAutoresizingMaskIntoConstraints(false);
    upperView_->addSubview(area);
    auto logo = std::make_shared<UIKit::UIImageView>(UIKit::UIImage::imageNamed(kLogoImageName));
    // x = (240 - 72) / 2 = 84, which centres the logo in the area.
    logo->setFrame(UIKit::CGRectMake((kAreaWidth - kLogoSide) / 2, 0, kLogoSide, kLogoSide));
    logo->setAccessibilityIdentifier(kLogoIdentifier);
    area->addSubview(logo);
    auto name = std::make_shared<UIKit::UILabel>(UIKit::CGRectMake(0, kLogoSide + 8, kAreaWidth, kLabelHeight));
    name->setTextAlignment(UIKit::NSTextAlignment::Center);
    name->setFont(UIKit::UIFont::boldSystemFontOfSize(18));
    name->setText(QVAppText::localized(kTextAppName));
    area->addSubview(name);
    auto version = std::make_shared<UIKit::UILabel>(
        UIKit::CGRectMake(0, kLogoSide + 8 + kLabelHeight, kAreaWidth, kLabelHeight));
    version->setTextAlignment(UIKit::NSTextAlignment::Center);
    version->setFont(UIKit::UIFont::systemFontOfSize(14));
    version->setAccessibilityIdentifier(kVersionIdentifier);
    area->addSubview(version);

    auto copyright = std::make_shared<UIKit::UILabel>(UIKit::CGRectMake(0, 0, kAreaWidth, kCopyrightHeight));
    copyright->setTranslatesAutoresizingMaskIntoConstraints(false);
    copyright->setTextAlignment(UIKit::NSTextAlignment::Center);
    copyright->setFont(UIKit::UIFont::systemFontOfSize(11));
    copyright->setText(QVAppText::localized(kTextCopyright));
    upperView_->addSubview(copyright);

    auto areaCenter = NSLayoutConstraint::constraintWithItem(area, NSLayoutAttribute::CenterX, NSLayoutRelation::Equal,
                                                             upperView_, NSLayoutAttribute::CenterX, 1, 0);
    auto copyrightCenter = NSLayoutConstraint::constraintWithItem(
        copyright, NSLayoutAttribute::CenterX, NSLayoutRelation::Equal, upperView_, NSLayoutAttribute::CenterX, 1, 0);
    upperView_->addConstraints({
        areaCenter,
        NSLayoutConstraint::constraintWithItem(area, NSLayoutAttribute::CenterY, NSLayoutRelation::Equal, upperView_,
                                               NSLayoutAttribute::CenterY, 1, -kCopyrightHeight / 2),
        copyrightCenter,
        NSLayoutConstraint::constraintWithItem(copyright, NSLayoutAttribute::Bottom, NSLayoutRelation::Equal,
                                               upperView_, NSLayoutAttribute::Bottom, 1, -kCopyrightBottomMargin),
    });
    // These members are weak, so their getters return null once the views are gone; callers such
    // as viewDidLoad use the result directly.
    logoImageView_ = logo;
    appNameLabel_ = name;
    versionLabel_ = version;
    // Both centre constraints are kept so that viewDidLoad can shift their constants on an
    // indented table.
    upperAreaCenter_ = areaCenter;
    copyrightCenter_ = copyrightCenter;
}

void QVAboutViewController::viewDidLoad() {
    QVTableViewController::viewDidLoad();
    navigationItem()->setRightBarButtonItem(nullptr);
    buildUpperView();
    // The recognizer closures capture only this weak pointer, so they never keep the controller
    // alive; each closure locks it and does nothing if it is gone.
    std::weak_ptr<QVAboutViewController> weakSelf = sharedAs<QVAboutViewController>();

    auto logo = logoImageView();
    auto logoTap = std::make_shared<UIKit::UITapGestureRecognizer>();
    logoTap->setNumberOfTapsRequired(kDoorTaps);
    logoTap->addTarget(sharedAs<QVAboutViewController>(), [weakSelf](UIKit::UIGestureRecognizer& recognizer) {
        auto self = weakSelf.lock();
        // Only the Recognized state counts, so the handler runs once per completed five-tap
        // sequence.
        if (self && recognizer.state() == UIKit::UIGestureRecognizerStateRecognized) self->logoTapped();
    });
    logo->addGestureRecognizer(logoTap);
    logo->setUserInteractionEnabled(true);
    logoTap_ = logoTap;

    auto version = versionLabel();
    version->setText(QVAppText::withArgument(QVAppText::localized(kTextVersion), shortVersion()));
    auto versionTap = std::make_shared<UIKit::UITapGestureRecognizer>();
    versionTap->addTarget(sharedAs<QVAboutViewController>(), [weakSelf](UIKit::UIGestureRecognizer& recognizer) {
        auto self = weakSelf.lock();
        if (self && recognizer.state() == UIKit::UIGestureRecognizerStateRecognized) self->versionLabelTapped();
    });
    version->addGestureRecognizer(versionTap);
    version->setUserInteractionEnabled(true);

    // The first sizing uses the bounds known now; later layout passes correct it.
    sizeUpperView();
    if (shouldEnableIndentation()) {
        // With an indentation of 10, for example, both centres move 10 points left of the header's
        // centre.
        upperAreaCenter()->setConstant(-indentationWidth());
        copyrightCenter()->setConstant(-indentationWidth());
    }
}

void QVAboutViewController::viewWillLayoutSubviews() {
    QVTableViewController::viewWillLayoutSubviews();
    // The table's height between the bars is known once it is laid out in them.
    if (sizeUpperView()) {
        if (auto table = tableView()) table->reloadData();
    }
}

bool QVAboutViewController::sizeUpperView() {
    if (!upperView_) return false;
    UIKit::CGRect frame = upperView_->frame();
    // Bounds 600 high give 600 - 235 = 365; bounds 400 high give 165, which is raised to the 250
    // minimum.
    const double height = std::max(view()->bounds().height() - kLowerAreaHeight, kMinimumUpperHeight);
    // Returning false here is what stops viewWillLayoutSubviews from reloading in a loop.
    if (frame.height() == height) return false;
    frame.size.height = height;
    upperView_->setFrame(frame);
    return true;
}

void QVAboutViewController::viewDidAppear(bool animated) {
    QVTableViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

std::shared_ptr<UIKit::UIView> QVAboutViewController::tableViewViewForHeaderInSection(UIKit::UITableView& tableView,
                                                                                    long section) {
    // Before viewDidLoad builds the upper view, section 0 falls back to the base class's header.
    if (section == 0 && upperView_) return upperView_;
    return QVTableViewController::tableViewViewForHeaderInSection(tableView, section);
}

UIKit::CGFloat QVAboutViewController::tableViewHeightForHeaderInSection(UIKit::UITableView& tableView, long section) {
    if (section == 0 && upperView_) return upperView_->frame().height();
    return QVTableViewController::tableViewHeightForHeaderInSection(tableView, section);
}

void QVAboutViewController::versionLabelTapped() {
    QVWhatsNewDialog::showWhatsNewDialogInViewController(navigationController());
}

// ---- the developer door ----

void QVAboutViewController::logoTapped() {
    if (QVConfigHost::developerDoorOpened()) {
        openDeveloperScreens();
        return;
    }
    // A second tap sequence while the alert is still on screen does not stack another alert.
    if (doorAlert_ && doorAlert_->isVisible()) return;
    doorAlert_ = UIKit::UIAlertView::alertWithTitle(kDoorTitle, kDoorMessage, sharedAs<QVAboutViewController>(),
                                                    std::string(kDoorCancel), {kDoorOpen});
    doorAlert_->setAlertViewStyle(UIKit::UIAlertViewStyle::SecureTextInput);
    doorAlert_->show();
}

void QVAboutViewController::alertViewClickedButtonAtIndex(UIKit::UIAlertView& alertView, long buttonIndex) {
    // Only this screen's door alert and its button index 1 (Open, listed after Cancel) are acted
    // on; Cancel and any other alert return at once.
    if (&alertView != doorAlert_.get() || buttonIndex != 1) return;
    auto field = alertView.textFieldAtIndex(0);
    // A missing text field is treated as empty text, which still goes through the digest
    // comparison.
    const std::string text = field ? field->text() : std::string();
    const auto digest = doorDigest();
    // Without a well-formed configured digest, no text can match, so the flag is never set.
    if (!digest || NWUtil::advSha1WithString(text) != *digest) {
        ZLOG_INFO("The developer door stays shut");
        return;
    }
    // The flag is stored before opening so that later taps in logoTapped skip the alert.
    QVConfigHost::setDeveloperDoorOpened(true);
    openDeveloperScreens();
}

void QVAboutViewController::openDeveloperScreens() {
    auto storyboard = UIKit::UIStoryboard::storyboardWithName(kDevelopStoryboardName, Foundation::Bundle::mainBundle());
    auto developer = storyboard ? storyboard->instantiateInitialViewController() : nullptr;
    if (!developer) {
        ZLOG_ERROR("The developer screens cannot be made");
        return;
    }
    // Only an iPad gets a form sheet; other devices use the scene's own presentation style.
    if (Foundation::Device::current().idiom == Foundation::UserInterfaceIdiom::Pad) {
        developer->setModalPresentationStyle(UIKit::UIModalPresentationStyle::FormSheet);
    }
    presentViewController(developer, true);
}

// ---- rows ----

void QVAboutViewController::tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView,
                                                             const UIKit::NSIndexPath& indexPath) {
    // Only section 0's three rows are handled here; other sections keep the base class's
    // behaviour.
    if (indexPath.section() != 0) {
        QVTableViewController::tableViewDidSelectRowAtIndexPath(tableView, indexPath);
        return;
    }
    // The row is deselected first so it never stays highlighted, even when the home page fails to
    // open.
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row() == kRowFollowUs) {
        NWUtil::followUsInTwitter();
        Services::Analytics::sendEvent(kEventCategory, kEventActionFollowUs, kEventLabelTwitter);
    } else if (indexPath.row() == kRowFeedback) {
        QVFeedbackMail::send(sharedAs<QVAboutViewController>(), sharedAs<QVAboutViewController>());
    } else if (indexPath.row() == kRowHomePage) {
        auto board = storyboard();
        // The cast yields null when the scene is not a QVWebViewController, and that case falls
        // into the error below.
        auto web = board ? std::dynamic_pointer_cast<QVWebViewController>(
                               board->instantiateViewControllerWithIdentifier(kWebSceneIdentifier))
                         : nullptr;
        auto homePage = QVConfiguration::stringValue(QVMoreViewController::kHomePageURLKey);
        auto navigation = navigationController();
        // If any of the scene, the configured URL or the navigation controller is missing, the
        // failure is logged and nothing is pushed.
        if (!web || !homePage || !navigation) {
            ZLOG_ERROR("The home page cannot be shown");
            return;
        }
        web->setUrl(*homePage);
        web->setTitle(QVAppText::localized(kTextHomePageTitle));
        navigation->pushViewController(web, true);
    }
}

void QVAboutViewController::mailComposeControllerDidFinishWithResultError(
    MessageUI::MFMailComposeViewController& controller, MessageUI::MFMailComposeResult result,
    const UIKit::NSError* error) {
    (void)result;
    (void)error;
    // The composer is dismissed whatever the result or error; neither value is inspected.
    controller.dismissViewControllerAnimated(true);
}

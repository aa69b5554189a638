/*
 * Builds the recovery e-mail screen in code. loadView lays out the field from the scene's metrics
 * and puts a Save button in the navigation item. viewDidLoad fills the field from the stored
 * address and focuses it. The button and the return key both lead to saveButtonClicked, which
 * validates, then stores and pops or shows an alert. didMoveToParentViewController tells the
 * delegate when the screen is no longer a child of its parent.
 */
#include "Zenvarin/QVRetrievePasscodeViewController.h"

#include <string_view>

#include "Platform/Foundation/Log.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "ProductCommon/NWUtil.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVSaveFailedAlert.h"

namespace {

constexpr double kDefaultFieldTop = 20;
constexpr double kDefaultFieldHeight = 44;
constexpr double kDefaultSideMargin = 15;
constexpr const char* kDefaultSaveKey = "SAVE";

// The address check refuses blanks at either end, so trimming the ASCII white space
// and line breaks is all a valid address can need.
std::string trimmed(std::string_view text) {
    // The ASCII space, tab, newline, vertical tab, form feed and carriage return.
    constexpr std::string_view kBlanks = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(kBlanks);
    // Empty or all-blank text trims to an empty string; past this point a non-blank character
    // exists, so find_last_not_of cannot fail.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

void QVRetrievePasscodeViewController::awakeFromNib() {
    // Only a non-empty title is looked up in the string table; an empty one stays empty.
    if (!title().empty()) setTitle(QVAppText::localized(title()));
}

void QVRetrievePasscodeViewController::loadView() {
    UIKit::UIViewController::loadView();
    auto root = viewIfLoaded();
    // Each metric falls back to its constant when the scene does not give it, so by default the
    // field sits 20 points down, is 44 tall and is inset 15 from each side.
    const double top = storyboardMetricNumber(kMetricFieldTop, kDefaultFieldTop);
    const double height = storyboardMetricNumber(kMetricFieldHeight, kDefaultFieldHeight);
    const double margin = storyboardMetricNumber(kMetricSideMargin, kDefaultSideMargin);
    const auto bounds = root->bounds();
    auto field = std::make_shared<UIKit::UITextField>(
        UIKit::CGRect{{margin, top}, {bounds.size.width - 2 * margin, height}});
    field->setAccessibilityIdentifier(kEmailFieldIdentifier);
    field->setBorderStyle(UIKit::UITextBorderStyle::RoundedRect);
    field->setKeyboardType(UIKit::UIKeyboardType::EmailAddress);
    field->setReturnKeyType(UIKit::UIReturnKeyType::Done);
    field->setAutocapitalizationType(UIKit::UITextAutocapitalizationType::None);
    field->setAutocorrectionType(UIKit::UITextAutocorrectionType::No);
    field->setClearButtonMode(UIKit::UITextFieldViewMode::WhileEditing);
    const std::string placeholder = storyboardMetricString(kMetricPlaceholder, std::string());
    if (!placeholder.empty()) field->setPlaceholder(QVAppText::localized(placeholder));
    field->setAutoresizingMask(UIKit::UIViewAutoresizingFlexibleWidth);
    root->addSubview(field);
    // Only a weak reference is kept; the root view holds the field.
    emailTextField_ = field;

    // The handler captures a weak pointer, so the navigation item does not keep the controller
    // alive, and a tap after the controller is gone does nothing.
    std::weak_ptr<QVRetrievePasscodeViewController> weakSelf = sharedAs<QVRetrievePasscodeViewController>();
    auto save = UIKit::UIBarButtonItem::itemWithTitle(
        QVAppText::localized(storyboardMetricString(kMetricSaveButton, kDefaultSaveKey)),
        UIKit::UIBarButtonItemStyle::Done, nullptr, [weakSelf](UIKit::UIBarButtonItem&) {
            if (auto self = weakSelf.lock()) self->saveButtonClicked();
        });
    navigationItem()->setRightBarButtonItem(save);
}

void QVRetrievePasscodeViewController::viewDidLoad() {
    UIKit::UIViewController::viewDidLoad();
    auto field = emailTextField();
    // Without the field, the delegate, text and focus all stay unset.
    if (!field) return;
    field->setDelegate(sharedAs<QVRetrievePasscodeViewController>());
    // With no stored address, the field starts empty.
    field->setText(QVConfigHost::authEmail().value_or(std::string()));
    field->becomeFirstResponder();
}

void QVRetrievePasscodeViewController::viewDidAppear(bool animated) {
    UIKit::UIViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

void QVRetrievePasscodeViewController::didMoveToParentViewController(
    const std::shared_ptr<UIKit::UIViewController>& parent) {
    UIKit::UIViewController::didMoveToParentViewController(parent);
    // A non-null parent that is the current parent means the screen has just been added; any other
    // call, such as one with a null parent on removal, reaches the delegate.
    if (parent && parent == parentViewController()) return;
    if (auto d = delegate()) d->viewControllerDidPopup(*this);
}

bool QVRetrievePasscodeViewController::textFieldShouldReturn(UIKit::UITextField& textField) {
    (void)textField;
    saveButtonClicked();
    // Returning false declines the field's own handling of return; the save above has already run.
    return false;
}

void QVRetrievePasscodeViewController::saveButtonClicked() {
    auto field = emailTextField();
    const std::string text = field ? field->text() : std::string();
    // The length first: the pattern is not run over a text of any length.
    if (trimmed(text).size() <= kMaxAddressLength && !NWUtil::isStringEmpty(text) && NWUtil::validateEmail(text)) {
        if (!QVConfigHost::setAuthEmail(trimmed(text))) {
            QVSaveFailedAlert::show();  // the screen stays, with the address as typed
            return;
        }
        // Popping removes the screen from its navigation controller, which leads to
        // didMoveToParentViewController and so to the delegate.
        if (auto nav = navigationController()) {
            nav->popViewControllerAnimated(true);
        } else {
            // Here the address is already stored, but the screen stays and the delegate is not
            // told.
            ZLOG_WARN("The recovery e-mail screen saved outside a navigation controller");
        }
        return;
    }
    ZLOG_INFO("The recovery e-mail address is empty or malformed; nothing stored");
    auto alert = UIKit::UIAlertView::alertWithTitle(QVAppText::localized(kInvalidAddressTitleKey),
                                                    QVAppText::localized(kInvalidAddressMessageKey), {},
                                                    QVAppText::localized(kOKKey));
    // Focus returns to the field before the alert shows, so editing can resume at once.
    if (field) field->becomeFirstResponder();
    alert->show();
}

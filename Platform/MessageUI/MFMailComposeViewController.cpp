/*
 * Implements the mail composer. Each setter stores its field in mail_ and calls refresh(), which
 * retitles the sheet at once and updates the labels and body view once loadView has built them.
 * loadView makes sheet_ the navigation root and wires its Cancel and Send buttons through a weak
 * pointer back to this controller. send checks the device's account flag, then appends a copy of
 * the mail to one process-wide list under a mutex before reporting to the delegate through
 * finish(). cancel only reports. Every composer shares that sent-mail list.
 */
#include "Platform/MessageUI/MFMailComposeViewController.h"

#include <mutex>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/HTMLText.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UITextView.h"

namespace MessageUI {
namespace {

using namespace UIKit;

// Two 44-point rows are inset 15 on each side. For a width of 375 the labels are 345 wide, and the
// body starts at y = 88 and fills the rest.
constexpr CGFloat kMargin = 15;
constexpr CGFloat kFieldHeight = 44;

struct SentMailStore {
    std::mutex mutex;
    std::vector<MFSentMail> mail;
};

// Allocated once and never deleted, so it is never destroyed at exit. Initialisation of the
// function-local static is thread-safe.
SentMailStore& store() {
    static auto* s = new SentMailStore();
    return *s;
}

// The separator is added only after non-empty output, so {"a", "b"} gives "a, b" but {"", "b"}
// gives "b".
std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

}  // namespace

// sheet_ exists from construction, so setters called before loadView can already set its title.
MFMailComposeViewController::MFMailComposeViewController() : sheet_(std::make_shared<UIViewController>()) {}

MFMailComposeViewController::~MFMailComposeViewController() = default;

bool MFMailComposeViewController::canSendMail() { return Foundation::Device::current().mailAccountConfigured; }

void MFMailComposeViewController::setToRecipients(std::vector<std::string> recipients) {
    mail_.toRecipients = std::move(recipients);
    refresh();
}

void MFMailComposeViewController::setSubject(std::string subject) {
    mail_.subject = std::move(subject);
    refresh();
}

void MFMailComposeViewController::setMessageBodyIsHTML(std::string body, bool isHTML) {
    mail_.body = std::move(body);
    mail_.bodyIsHTML = isHTML;
    refresh();
}

void MFMailComposeViewController::loadView() {
    UINavigationController::loadView();
    // The button closures hold only a weak pointer, so they do not keep the composer alive. Once
    // it is gone, a tap does nothing.
    std::weak_ptr<MFMailComposeViewController> weak = sharedAs<MFMailComposeViewController>();
    auto item = sheet_->navigationItem();
    item->setLeftBarButtonItem(UIBarButtonItem::itemWithBarButtonSystemItem(
        UIBarButtonSystemItem::Cancel, nullptr, [weak](UIBarButtonItem&) {
            if (auto me = weak.lock()) me->cancel();
        }));
    item->setRightBarButtonItem(UIBarButtonItem::itemWithTitle(kTitleSend, UIBarButtonItemStyle::Done, nullptr,
                                                               [weak](UIBarButtonItem&) {
                                                                   if (auto me = weak.lock()) me->send();
                                                               }));
    auto content = sheet_->view();
    const CGFloat width = content->bounds().size.width;
    toLabel_ = std::make_shared<UILabel>(CGRect{{kMargin, 0}, {width - 2 * kMargin, kFieldHeight}});
    subjectLabel_ = std::make_shared<UILabel>(CGRect{{kMargin, kFieldHeight}, {width - 2 * kMargin, kFieldHeight}});
    bodyView_ = std::make_shared<UITextView>(
        CGRect{{0, 2 * kFieldHeight}, {width, content->bounds().size.height - 2 * kFieldHeight}});
    for (const auto& label : {toLabel_, subjectLabel_}) {
        label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        content->addSubview(label);
    }
    bodyView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    content->addSubview(bodyView_);
    // The sheet is installed only when the stack is empty, so another loadView does not reset it.
    if (viewControllers().empty()) setViewControllers({sheet_}, false);
    refresh();
}

void MFMailComposeViewController::refresh() {
    sheet_->setTitle(mail_.subject.empty() ? kTitleNewMessage : mail_.subject);
    // Labels exist only after loadView. Before that, only the title is updated.
    if (!toLabel_) return;
    toLabel_->setText(kToPrefix + joined(mail_.toRecipients, ", "));
    subjectLabel_->setText(kSubjectPrefix + mail_.subject);
    // An HTML body is shown as its visible text, while mail_.body keeps the markup unchanged.
    bodyView_->setText(mail_.bodyIsHTML ? HTMLText::visibleText(mail_.body) : mail_.body);
}

void MFMailComposeViewController::send() {
    if (!canSendMail()) {
        ZLOG_ERROR("Cannot send the mail \"{}\": no mail account is set up", mail_.subject);
        // The error lives on this stack frame. The delegate may use the pointer only during its
        // call.
        const NSError error{kErrorDomain, kErrorCodeSendFailed, "No mail account is set up"};
        finish(MFMailComposeResult::Failed, &error);
        return;
    }
    {
        auto& s = store();
        std::lock_guard lock(s.mutex);
        // A copy is stored, so later edits to this composer do not change the recorded mail.
        s.mail.push_back(mail_);
    }
    ZLOG_INFO("Mail sent to {}: \"{}\"", joined(mail_.toRecipients, ", "), mail_.subject);
    finish(MFMailComposeResult::Sent, nullptr);
}

void MFMailComposeViewController::cancel() { finish(MFMailComposeResult::Cancelled, nullptr); }

void MFMailComposeViewController::finish(MFMailComposeResult result, const NSError* error) {
    // Holds a strong reference, so the composer outlives the delegate call even if the delegate
    // drops the last other reference while dismissing it.
    auto keep = sharedAs<MFMailComposeViewController>();
    auto d = mailComposeDelegate();
    // With no delegate, the result is dropped with a warning. A sent mail has already been
    // recorded by then.
    if (!d || !d->respondsToMailComposeControllerDidFinishWithResultError()) {
        ZLOG_WARN("The mail composer has no delegate to tell it finished");
        return;
    }
    d->mailComposeControllerDidFinishWithResultError(*this, result, error);
}

std::vector<MFSentMail> MFMailComposeViewController::sentMail() {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    // Returns a copy taken under the lock, so callers never see the list change under them.
    return s.mail;
}

void MFMailComposeViewController::resetSentMail() {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    s.mail.clear();
}

}  // namespace MessageUI

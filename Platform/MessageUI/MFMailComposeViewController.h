#pragma once
// The mail composer: a screen (a navigation controller) showing the recipients, the
// subject and the body, with "Cancel" and "Send" bar buttons. Nothing leaves the
// machine: Send records the mail in the process's list of sent mail (sentMail(),
// which the device's screen report reads), then tells the delegate; Cancel only
// tells it. The delegate dismisses the composer, as on the phone: it stays on screen
// until then. Whether mail can be sent is a device fact (an account is set up); Send
// without one fails and records nothing.

#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UINavigationController.h"

namespace UIKit {
class UILabel;
class UITextView;
}

namespace MessageUI {

class MFMailComposeViewController;

enum class MFMailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    virtual bool respondsToMailComposeControllerDidFinishWithResultError() const { return false; }
    // `error` is null unless the result is Failed.
    virtual void mailComposeControllerDidFinishWithResultError(MFMailComposeViewController& controller,
                                                               MFMailComposeResult result,
                                                               const UIKit::NSError* error) {
        (void)controller;
        (void)result;
        (void)error;
    }
};

// One mail sent through a composer.
struct MFSentMail {
    std::vector<std::string> toRecipients;
    std::string subject;
    std::string body;
    bool bodyIsHTML = false;
};

class MFMailComposeViewController : public UIKit::UINavigationController {
public:
    static constexpr const char* kErrorDomain = "MFMailComposeErrorDomain";
    static constexpr long kErrorCodeSendFailed = 1;
    static constexpr const char* kTitleSend = "Send";
    static constexpr const char* kTitleNewMessage = "New Message";
    static constexpr const char* kToPrefix = "To: ";
    static constexpr const char* kSubjectPrefix = "Subject: ";

    MFMailComposeViewController();
    ~MFMailComposeViewController() override;

    // Whether the device has a mail account (Foundation::DeviceFacts::mailAccountConfigured).
    static bool canSendMail();

    std::shared_ptr<MFMailComposeViewControllerDelegate> mailComposeDelegate() const { return delegate_.lock(); }
    void setMailComposeDelegate(std::weak_ptr<MFMailComposeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::vector<std::string>& toRecipients() const { return mail_.toRecipients; }
    void setToRecipients(std::vector<std::string> recipients);
    const std::string& subject() const { return mail_.subject; }
    void setSubject(std::string subject);
    const std::string& messageBody() const { return mail_.body; }
    bool isMessageBodyHTML() const { return mail_.bodyIsHTML; }
    void setMessageBodyIsHTML(std::string body, bool isHTML);

    // What the bar buttons do.
    void send();
    void cancel();

    // Every mail sent in this process, oldest first; the reset is for tests.
    static std::vector<MFSentMail> sentMail();
    static void resetSentMail();

    void loadView() override;

private:
    void finish(MFMailComposeResult result, const UIKit::NSError* error);
    void refresh();

    MFSentMail mail_;
    std::weak_ptr<MFMailComposeViewControllerDelegate> delegate_;
    std::shared_ptr<UIKit::UIViewController> sheet_;
    std::shared_ptr<UIKit::UILabel> toLabel_, subjectLabel_;
    std::shared_ptr<UIKit::UITextView> bodyView_;
};

}  // namespace MessageUI

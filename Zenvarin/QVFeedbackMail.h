#pragma once
// The feedback mail that the More and About screens send alike: to the maker's
// support address ("SupportMailAddress" of Configuration.plist), the subject
// "[Zenvarin_VERSION]_DATE" (the app's short version, the date written
// "yyyy/MM/dd-HH:mm:ss" in local time) and the body "PLATFORM-SYSTEM\n\n\n\n" (the
// device's platform string and system version). With a mail account the composer
// shows, presented animated by the screen, which is its delegate; without one the
// system opens a "mailto:" address whose subject is percent-encoded. Without a
// support address nothing is sent (logged).

#include <memory>
#include <string>

#include "Platform/MessageUI/MFMailComposeViewController.h"
#include "Platform/UIKit/UIViewController.h"

class QVFeedbackMail {
public:
    static constexpr const char* kSupportAddressKey = "SupportMailAddress";
    static constexpr const char* kDateFormat = "yyyy/MM/dd-HH:mm:ss";
    static constexpr const char* kMailtoScheme = "mailto:";

    // The subject for the current date.
    static std::string subject();
    static std::string body();
    // "mailto:ADDRESS?subject=SUBJECT", the subject percent-encoded (UTF-8 bytes; only
    // letters, digits and "-._~" are kept as they are).
    static std::string mailtoURL(const std::string& address, const std::string& subject);

    // Sends the mail as described above; false when nothing could be shown or opened.
    static bool send(const std::shared_ptr<UIKit::UIViewController>& presenter,
                     std::weak_ptr<MessageUI::MFMailComposeViewControllerDelegate> delegate);
};

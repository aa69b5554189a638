/*
 * Builds the feedback mail's parts and sends it. subject() joins the bundle's short version with
 * the formatted current time, body() joins the platform and system version, and send() either
 * fills an in-app composer or falls back to a mailto URL built by mailtoURL. The support address
 * is read from configuration first, and nothing is sent when it is absent or empty.
 */
#include "Zenvarin/QVFeedbackMail.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIDevice.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVConfiguration.h"

namespace {

constexpr const char* kInfoShortVersion = "CFBundleShortVersionString";
// The subject "[Zenvarin_VERSION]_DATE" in its parts.
constexpr const char* kSubjectStart = "[Zenvarin_";
constexpr const char* kSubjectMiddle = "]_";
constexpr const char* kSubjectParameter = "?subject=";
constexpr const char* kBodySeparator = "-";
constexpr const char* kBodyEnd = "\n\n\n\n";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Any failed lookup (no main bundle, no key, not a string) gives an empty version, so the subject
// starts "[Zenvarin_]_" followed by the date.
std::string shortVersion() {
    auto bundle = Foundation::Bundle::mainBundle();
    const Foundation::Value* value = bundle ? bundle->objectForInfoDictionaryKey(kInfoShortVersion) : nullptr;
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : std::string();
}

std::string percentEncoded(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only ASCII letters, digits and "-._~" stay; every other byte, including each byte of a
        // multi-byte UTF-8 character, becomes %XX. A space becomes %20 and "/" becomes %2F.
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                          byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (keep) {
            out.push_back(c);
        } else {
            out.push_back('%');
            // High nibble, then low nibble, in upper-case hex: byte 0x3A gives "3", then "A".
            out.push_back(kHexDigits[byte >> 4]);
            out.push_back(kHexDigits[byte & 0x0F]);
        }
    }
    return out;
}

}  // namespace

std::string QVFeedbackMail::subject() {
    Foundation::DateFormatter formatter;
    formatter.setDateFormat(kDateFormat);
    // The date is the shared clock's current time, written with kDateFormat.
    const std::string date = formatter.stringFromDate(Foundation::Clock::shared()->now());
    return kSubjectStart + shortVersion() + kSubjectMiddle + date;
}

std::string QVFeedbackMail::body() {
    return NWUtil::systemPlatform() + kBodySeparator + UIKit::UIDevice::currentDevice()->systemVersion() + kBodyEnd;
}

std::string QVFeedbackMail::mailtoURL(const std::string& address, const std::string& subject) {
    // Only the subject is encoded; the address goes in as it is.
    return std::string(kMailtoScheme) + address + kSubjectParameter + percentEncoded(subject);
}

bool QVFeedbackMail::send(const std::shared_ptr<UIKit::UIViewController>& presenter,
                          std::weak_ptr<MessageUI::MFMailComposeViewControllerDelegate> delegate) {
    const auto address = QVConfiguration::stringValue(kSupportAddressKey);
    if (!address || address->empty()) {
        ZLOG_ERROR("No support mail address is configured; the feedback mail is not sent");
        return false;
    }
    if (MessageUI::MFMailComposeViewController::canSendMail()) {
        // Mail is available but there is no presenter: nothing is shown, and the mailto fallback
        // is not tried.
        if (!presenter) return false;
        auto composer = std::make_shared<MessageUI::MFMailComposeViewController>();
        // The delegate is handed on as a weak reference, so the composer does not keep it alive.
        composer->setMailComposeDelegate(std::move(delegate));
        composer->setToRecipients({*address});
        composer->setSubject(subject());
        composer->setMessageBodyIsHTML(body(), false);
        presenter->presentViewController(composer, true);
        return true;
    }
    // Without a mail account the result is whatever openURL reports.
    return UIKit::UIApplication::sharedApplication().openURL(mailtoURL(*address, subject()));
}

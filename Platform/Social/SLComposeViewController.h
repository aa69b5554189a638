#pragma once
// The social compose sheet: a card over the screen showing the service's name and
// the text to post, with "Cancel" and "Post" buttons. A service is available when
// the device has an account for it (Foundation::DeviceFacts::socialAccounts).
// Nothing leaves the machine: Post records the post in the process's list of posts
// (posts(), which the device's screen report reads). Either button dismisses the
// sheet (animated) and then calls the completion handler with Done or Cancelled.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/UIViewController.h"

namespace UIKit {
class UIButton;
class UILabel;
class UITextView;
}

namespace Social {

inline constexpr const char* SLServiceTypeTwitter = "com.apple.social.twitter";
inline constexpr const char* SLServiceTypeFacebook = "com.apple.social.facebook";
inline constexpr const char* SLServiceTypeSinaWeibo = "com.apple.social.sinaweibo";
inline constexpr const char* SLServiceTypeTencentWeibo = "com.apple.social.tencentweibo";

enum class SLComposeViewControllerResult { Cancelled = 0, Done = 1 };

// One post sent through a compose sheet.
struct SLPost {
    std::string serviceType;
    std::string text;
};

class SLComposeViewController : public UIKit::UIViewController {
public:
    using CompletionHandler = std::function<void(SLComposeViewControllerResult result)>;

    static constexpr const char* kTitlePost = "Post";
    static constexpr const char* kTitleCancel = "Cancel";
    static constexpr const char* kIdentifierSheet = "SLComposeSheet";

    explicit SLComposeViewController(std::string serviceType);

    // A known service type with an account on the device.
    static bool isAvailableForServiceType(const std::string& serviceType);
    // A sheet for a known service type (available or not); null for any other (logged).
    static std::shared_ptr<SLComposeViewController> composeViewControllerForServiceType(
        const std::string& serviceType);
    // The service's name as the sheet shows it ("Twitter", "Sina Weibo"...), or empty.
    static std::string serviceName(const std::string& serviceType);

    const std::string& serviceType() const { return serviceType_; }
    const std::string& initialText() const { return text_; }
    // False (and nothing changes) once the sheet has been presented.
    bool setInitialText(std::string text);
    void setCompletionHandler(CompletionHandler handler) { handler_ = std::move(handler); }

    // What the buttons do.
    void post();
    void cancel();

    // Every post made in this process, oldest first; the reset is for tests.
    static std::vector<SLPost> posts();
    static void resetPosts();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void finish(SLComposeViewControllerResult result);

    std::string serviceType_;
    std::string text_;
    CompletionHandler handler_;
    bool presented_ = false;
    std::shared_ptr<UIKit::UIView> card_;
    std::shared_ptr<UIKit::UILabel> titleLabel_;
    std::shared_ptr<UIKit::UITextView> textView_;
    std::shared_ptr<UIKit::UIButton> cancelButton_, postButton_;
};

}  // namespace Social

#pragma once
// The share sheet: a list of buttons over the screen, one per activity offered for
// the items (texts and URLs), then "Cancel". The system's activities are offered as
// the phone offers them for such items: AirDrop, add to reading list (with a URL)
// and Tencent Weibo from iOS 7 on; mail only with a mail account set up; a social
// service only with an account for it (Foundation::DeviceFacts); assign to contact
// and save to camera roll never (they take images). Excluded types are not offered;
// the app's own activities follow the system's.
//
// Nothing leaves the machine: choosing an activity records what was shared (the
// items' texts joined by a space, and the subject) in the process's list of shares
// (shares(), which the device's screen report reads), runs an app activity's
// performActivity, dismisses the sheet (animated) and calls the completion handler
// with the activity's type and true. Cancel dismisses it and calls the handler with
// an empty type and false.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/UIViewController.h"

namespace UIKit {

class UIButton;

inline constexpr const char* UIActivityTypePostToFacebook = "com.apple.UIKit.activity.PostToFacebook";
inline constexpr const char* UIActivityTypePostToTwitter = "com.apple.UIKit.activity.PostToTwitter";
inline constexpr const char* UIActivityTypePostToWeibo = "com.apple.UIKit.activity.PostToWeibo";
inline constexpr const char* UIActivityTypePostToTencentWeibo = "com.apple.UIKit.activity.TencentWeibo";
inline constexpr const char* UIActivityTypeMessage = "com.apple.UIKit.activity.Message";
inline constexpr const char* UIActivityTypeMail = "com.apple.UIKit.activity.Mail";
inline constexpr const char* UIActivityTypePrint = "com.apple.UIKit.activity.Print";
inline constexpr const char* UIActivityTypeCopyToPasteboard = "com.apple.UIKit.activity.CopyToPasteboard";
inline constexpr const char* UIActivityTypeAssignToContact = "com.apple.UIKit.activity.AssignToContact";
inline constexpr const char* UIActivityTypeSaveToCameraRoll = "com.apple.UIKit.activity.SaveToCameraRoll";
inline constexpr const char* UIActivityTypeAddToReadingList = "com.apple.UIKit.activity.AddToReadingList";
inline constexpr const char* UIActivityTypeAirDrop = "com.apple.UIKit.activity.AirDrop";

// One thing to share: a text or a URL.
struct UIActivityItem {
    enum class Kind { Text, URL };
    Kind kind = Kind::Text;
    std::string value;

    static UIActivityItem text(std::string text) { return {Kind::Text, std::move(text)}; }
    static UIActivityItem URL(std::string url) { return {Kind::URL, std::move(url)}; }
};

// An app's own activity.
class UIActivity {
public:
    virtual ~UIActivity() = default;
    virtual std::string activityType() const = 0;
    virtual std::string activityTitle() const = 0;
    virtual bool canPerformWithActivityItems(const std::vector<UIActivityItem>& items) const {
        (void)items;
        return true;
    }
    virtual void performActivity() {}
};

// One share made through the sheet.
struct UIActivityShare {
    std::string activityType;
    std::string text;      // the items' values joined by a space
    std::string subject;   // set with setValueForKey("subject", ...)
};

class UIActivityViewController : public UIViewController {
public:
    using CompletionHandler = std::function<void(const std::string& activityType, bool completed)>;

    static constexpr const char* kKeySubject = "subject";
    static constexpr const char* kTitleCancel = "Cancel";
    static constexpr const char* kIdentifierSheet = "UIActivitySheet";

    UIActivityViewController(std::vector<UIActivityItem> activityItems,
                             std::vector<std::shared_ptr<UIActivity>> applicationActivities);

    const std::vector<UIActivityItem>& activityItems() const { return items_; }
    const std::vector<std::string>& excludedActivityTypes() const { return excluded_; }
    void setExcludedActivityTypes(std::vector<std::string> types) { excluded_ = std::move(types); }
    void setCompletionHandler(CompletionHandler handler) { handler_ = std::move(handler); }
    // Key-value setting: only "subject" (a string) is known; anything else is logged
    // and ignored.
    void setValueForKey(const std::string& key, const Foundation::Value& value);
    const std::string& subject() const { return subject_; }

    // The activities the sheet offers now, in order: type and button title.
    struct OfferedActivity {
        std::string type;
        std::string title;
    };
    std::vector<OfferedActivity> offeredActivities() const;
    // What a button does: false (nothing done) when `type` is not offered.
    bool chooseActivity(const std::string& type);
    void cancel();

    // Every share made in this process, oldest first; the reset is for tests.
    static std::vector<UIActivityShare> shares();
    static void resetShares();

    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void finish(const std::string& type, bool completed);

    std::vector<UIActivityItem> items_;
    std::vector<std::shared_ptr<UIActivity>> appActivities_;
    std::vector<std::string> excluded_;
    std::string subject_;
    CompletionHandler handler_;
    std::shared_ptr<UIView> card_;
    std::vector<std::shared_ptr<UIButton>> buttons_;   // the activities', then Cancel
};

}  // namespace UIKit

#pragma once
// Offers the maker's other app, Tarnwick, once: when Photos is locked, or at a normal
// start with an open count of 51 or more, unless Tarnwick is installed or the offer
// was shown before ("TarnwickPromoted"). "GET_IT" opens the store address that the
// remote configuration container holds, only when it is https or the store's own
// scheme. Its owner keeps it alive while the offer is on screen.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/UIKit/UIAlertView.h"
#include "Zenvarin/QVAppHost.h"

class QVPromotionController : public UIKit::UIAlertViewDelegate,
                              public std::enable_shared_from_this<QVPromotionController> {
public:
    static constexpr const char* kPromotedApp = "com.halvendor.Tarnwick";
    static constexpr const char* kTriggerApp = "com.apple.mobileslideshow";
    static constexpr std::int64_t kOpenCountThreshold = 51;
    static constexpr long kAlertTag = 27;
    static constexpr const char* kScreenName = "PromoteTarnwickDialog";
    static constexpr const char* kContainerStoreURL = "appstore_url_tarnwick";
    static constexpr const char* kEventCategory = "promotion";
    static constexpr const char* kEventAction = "promote_tarnwick";
    static constexpr const char* kEventLabel = "get_it";
    // Keys of the default string table.
    static constexpr const char* kTextTitle = "DIALOG_TITLE_PROMOTE_TARNWICK";
    static constexpr const char* kTextMessage = "DIALOG_MESSAGE_PROMOTE_TARNWICK";
    static constexpr const char* kTextAppName = "APPNAME_TARNWICK";
    static constexpr const char* kTextCancel = "CANCEL";
    static constexpr const char* kTextGetIt = "GET_IT";

    bool doPromotionIfNeededWhenNewAppsLocked(const QVAppHost::AppList& apps);
    bool doPromotionIfNeededWhenAppNormalStartsLockedApps(std::int64_t openCount, const QVAppHost::AppList& lockedApps);
    static bool isTarnwickContainedInApps(const QVAppHost::AppList& apps);
    void promoteTarnwick();
    void alertViewClickedButtonAtIndex(UIKit::UIAlertView& alertView, long buttonIndex) override;

    // Whether the store address may be opened: https, or the store's own scheme.
    static bool isAllowedStoreURL(const std::string& url);

private:
    bool promoteIf(bool triggered);
};

#pragma once
// A local notification: what an app asks the system to show the user (a banner
// with its alert body, a sound) and hands back to the app when the user opens it.
// The application presents it (UIApplication::presentLocalNotificationNow); it is
// a value the app fills in and then gives away.
//
// As a property list (toDictionary / fromDictionary), so that a host process can
// show it as a banner and hand it back: "alertBody", "alertAction", "hasAction",
// "soundName", "userInfo", "repeatInterval", "applicationIconBadgeNumber",
// "fireDate"; absent keys are the defaults below.

#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace UIKit {

// Calendar units, the repeat intervals of a local notification.
enum NSCalendarUnit : unsigned long {
    NSCalendarUnitNone = 0,
    NSCalendarUnitEra = 1ul << 1,
    NSCalendarUnitYear = 1ul << 2,
    NSCalendarUnitMonth = 1ul << 3,
    NSCalendarUnitDay = 1ul << 4,
    NSCalendarUnitHour = 1ul << 5,
    NSCalendarUnitMinute = 1ul << 6,
    NSCalendarUnitSecond = 1ul << 7,
    NSCalendarUnitWeekOfYear = 1ul << 13,
};

class UILocalNotification {
public:
    // The system's default notification sound.
    static constexpr const char* UILocalNotificationDefaultSoundName = "UILocalNotificationDefaultSoundName";

    static constexpr const char* kKeyAlertBody = "alertBody";
    static constexpr const char* kKeyAlertAction = "alertAction";
    static constexpr const char* kKeyHasAction = "hasAction";
    static constexpr const char* kKeySoundName = "soundName";
    static constexpr const char* kKeyUserInfo = "userInfo";
    static constexpr const char* kKeyRepeatInterval = "repeatInterval";
    static constexpr const char* kKeyBadgeNumber = "applicationIconBadgeNumber";
    static constexpr const char* kKeyFireDate = "fireDate";

    const std::string& alertBody() const { return alertBody_; }
    void setAlertBody(std::string body) { alertBody_ = std::move(body); }
    // The title of the action button or slider ("slide to <action>"); none by default.
    const std::optional<std::string>& alertAction() const { return alertAction_; }
    void setAlertAction(std::optional<std::string> action) { alertAction_ = std::move(action); }
    bool hasAction() const { return hasAction_; }
    void setHasAction(bool has) { hasAction_ = has; }
    // None means silent.
    const std::optional<std::string>& soundName() const { return soundName_; }
    void setSoundName(std::optional<std::string> name) { soundName_ = std::move(name); }
    const Foundation::Dictionary& userInfo() const { return userInfo_; }
    void setUserInfo(Foundation::Dictionary info) { userInfo_ = std::move(info); }
    // NSCalendarUnitNone (0): shown once.
    NSCalendarUnit repeatInterval() const { return repeatInterval_; }
    void setRepeatInterval(NSCalendarUnit unit) { repeatInterval_ = unit; }
    // 0 leaves the badge as it is.
    long applicationIconBadgeNumber() const { return badgeNumber_; }
    void setApplicationIconBadgeNumber(long number) { badgeNumber_ = number; }
    const std::optional<Foundation::Date>& fireDate() const { return fireDate_; }
    void setFireDate(std::optional<Foundation::Date> date) { fireDate_ = std::move(date); }

    Foundation::Dictionary toDictionary() const;
    // Entries of the wrong type are left at their defaults (logged).
    static std::shared_ptr<UILocalNotification> fromDictionary(const Foundation::Dictionary& dict);

private:
    std::string alertBody_;
    std::optional<std::string> alertAction_;
    bool hasAction_ = true;
    std::optional<std::string> soundName_;
    Foundation::Dictionary userInfo_;
    NSCalendarUnit repeatInterval_ = NSCalendarUnitNone;
    long badgeNumber_ = 0;
    std::optional<Foundation::Date> fireDate_;
};

}  // namespace UIKit

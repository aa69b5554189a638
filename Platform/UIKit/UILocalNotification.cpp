/*
 * Converts a local notification to and from a property-list dictionary keyed by the class's
 * constants. toDictionary leaves out unset optionals, an empty user info and a zero badge.
 * fromDictionary starts from a default notification and overwrites only the keys present with the
 * expected value type.
 */
#include "Platform/UIKit/UILocalNotification.h"

#include "Platform/Foundation/Log.h"

namespace UIKit {

Foundation::Dictionary UILocalNotification::toDictionary() const {
    Foundation::Dictionary d;
    d[kKeyAlertBody] = alertBody_;
    if (alertAction_) d[kKeyAlertAction] = *alertAction_;
    d[kKeyHasAction] = hasAction_;
    if (soundName_) d[kKeySoundName] = *soundName_;
    if (!userInfo_.empty()) d[kKeyUserInfo] = userInfo_;
    // Stored as a signed integer; fromDictionary casts it back to the calendar-unit enum.
    d[kKeyRepeatInterval] = static_cast<long long>(repeatInterval_);
    if (badgeNumber_ != 0) d[kKeyBadgeNumber] = badgeNumber_;
    if (fireDate_) d[kKeyFireDate] = *fireDate_;
    return d;
}

std::shared_ptr<UILocalNotification> UILocalNotification::fromDictionary(const Foundation::Dictionary& dict) {
    auto n = std::make_shared<UILocalNotification>();
    // Returns null both for a missing key and, after a warning, for a value of another type, so
    // either case keeps the default.
    auto entry = [&](const char* key, Foundation::Value::Type type) -> const Foundation::Value* {
        auto it = dict.find(key);
        if (it == dict.end()) return nullptr;
        if (it->second.type() != type) {
            ZLOG_WARN("Local notification entry {} is a {}, not a {}; ignored", key, it->second.typeName(),
                      Foundation::Value::typeName(type));
            return nullptr;
        }
        return &it->second;
    };
    using Type = Foundation::Value::Type;
    if (auto v = entry(kKeyAlertBody, Type::String)) n->alertBody_ = *v->stringValue();
    if (auto v = entry(kKeyAlertAction, Type::String)) n->alertAction_ = *v->stringValue();
    if (auto v = entry(kKeyHasAction, Type::Boolean)) n->hasAction_ = *v->boolValue();
    if (auto v = entry(kKeySoundName, Type::String)) n->soundName_ = *v->stringValue();
    if (auto v = entry(kKeyUserInfo, Type::Dictionary)) n->userInfo_ = *v->dictionaryValue();
    if (auto v = entry(kKeyRepeatInterval, Type::Integer)) {
        n->repeatInterval_ = static_cast<NSCalendarUnit>(*v->integerValue());
    }
    // An absent badge comes back as 0, which leaves the badge as it is.
    if (auto v = entry(kKeyBadgeNumber, Type::Integer)) n->badgeNumber_ = static_cast<long>(*v->integerValue());
    if (auto v = entry(kKeyFireDate, Type::Date)) n->fireDate_ = *v->dateValue();
    return n;
}

}  // namespace UIKit

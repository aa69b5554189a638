/*
 * Plain accessors of UTRTrackInfo: each getter returns a reference to the stored text, valid until
 * the object dies or the matching setter replaces it. Each setter takes its value by copy and
 * moves it into place, so a caller passing a temporary or std::move pays for no second copy.
 */
#include "Zenvarin/UTRTrackInfo.h"

#include <utility>

// Nothing here checks, trims or validates a value, so whatever text was set, empty included, is
// what the report's field builders send.
const std::string& UTRTrackInfo::productId() const { return productId_; }
void UTRTrackInfo::setProductId(std::string value) { productId_ = std::move(value); }

const std::string& UTRTrackInfo::deviceId() const { return deviceId_; }
void UTRTrackInfo::setDeviceId(std::string value) { deviceId_ = std::move(value); }

const std::string& UTRTrackInfo::email() const { return email_; }
void UTRTrackInfo::setEmail(std::string value) { email_ = std::move(value); }

const std::string& UTRTrackInfo::userId() const { return userId_; }
void UTRTrackInfo::setUserId(std::string value) { userId_ = std::move(value); }

const std::string& UTRTrackInfo::userTrackId() const { return userTrackId_; }
void UTRTrackInfo::setUserTrackId(std::string value) { userTrackId_ = std::move(value); }

const std::string& UTRTrackInfo::language() const { return language_; }
void UTRTrackInfo::setLanguage(std::string value) { language_ = std::move(value); }

const std::string& UTRTrackInfo::deviceModel() const { return deviceModel_; }
void UTRTrackInfo::setDeviceModel(std::string value) { deviceModel_ = std::move(value); }

const std::string& UTRTrackInfo::osVersion() const { return osVersion_; }
void UTRTrackInfo::setOsVersion(std::string value) { osVersion_ = std::move(value); }

const std::string& UTRTrackInfo::appVersion() const { return appVersion_; }
void UTRTrackInfo::setAppVersion(std::string value) { appVersion_ = std::move(value); }

const std::string& UTRTrackInfo::priorAppVersion() const { return priorAppVersion_; }
void UTRTrackInfo::setPriorAppVersion(std::string value) { priorAppVersion_ = std::move(value); }

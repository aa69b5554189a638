#pragma once
// The facts one usage report carries (device, user and app), filled by the caller and
// handed to a UTR report. Each report sends only its own fields; a fact the caller
// leaves unset goes out as an empty value.

#include <string>

class UTRTrackInfo {
public:
    const std::string& productId() const;
    void setProductId(std::string value);
    const std::string& deviceId() const;
    void setDeviceId(std::string value);
    const std::string& email() const;
    void setEmail(std::string value);
    const std::string& userId() const;
    void setUserId(std::string value);
    const std::string& userTrackId() const;
    void setUserTrackId(std::string value);
    const std::string& language() const;
    void setLanguage(std::string value);
    const std::string& deviceModel() const;
    void setDeviceModel(std::string value);
    const std::string& osVersion() const;
    void setOsVersion(std::string value);
    const std::string& appVersion() const;
    void setAppVersion(std::string value);
    const std::string& priorAppVersion() const;
    void setPriorAppVersion(std::string value);

private:
    std::string productId_;
    std::string deviceId_;
    std::string email_;
    std::string userId_;
    std::string userTrackId_;
    std::string language_;
    std::string deviceModel_;
    std::string osVersion_;
    std::string appVersion_;
    std::string priorAppVersion_;
};

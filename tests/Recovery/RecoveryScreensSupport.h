#pragma once
// Fixture of the forgotten-code screen tests: the lock-screen kit's fixture (a device
// root whose settings-app bundle is a copy of Zenvarin/Resources) plus
//   - the mail service pointed at a local test server (Configuration.plist);
//   - validate delegates that keep the codes as the app does (QVPasscodeHost, whose
//     reset stores the configuration's default and returns it).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "NWLock/NWLockTestSupport.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Services/HTTPClient.h"
#include "Platform/UIKit/UIKit.h"
#include "ProductCommon/NWLock/NWAuthCodeController.h"
#include "ProductCommon/NWLock/NWLockPasscodeValidateDelegate.h"
#include "ProductCommon/NWLock/NWPatternLockPatternValidateDelegate.h"
#include "ProductCommon/NWLock/NWRecoveryKit.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVMailService.h"
#include "QVPasscodeHost.h"

namespace recoveryscreenstest {

namespace fs = std::filesystem;
using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;

// The passcode delegate of the app: codes live in QVPasscodeHost.
class HostPasscodeValidator : public NWLockPasscodeValidateDelegate {
public:
    int resets = 0;
    bool isInputedPasscodeCorrect(const std::string& passcode) override {
        return QVPasscodeHost::isPasscodeCorrect(passcode);
    }
    bool respondsToResetPasscode() const override { return true; }
    std::string resetPasscode() override {
        ++resets;
        const std::string code = QVPasscodeHost::defaultPasscode().value_or("");
        QVPasscodeHost::storePasscode(code);
        return code;
    }
};

class HostPatternValidator : public NWPatternLockPatternValidateDelegate {
public:
    int resets = 0;
    bool isPatternCodeCorrect(const std::string& code) override { return QVPasscodeHost::isPatternCodeCorrect(code); }
    bool respondsToResetPatternCode() const override { return true; }
    std::string resetPatternCode() override {
        ++resets;
        const std::string code = QVPasscodeHost::defaultPattern().value_or("");
        QVPasscodeHost::storePatternCode(code);
        return code;
    }
};

class RecoveryScreensTest : public nwlocktest::NWLockTest {
protected:
    void SetUp() override {
        nwlocktest::NWLockTest::SetUp();
        NWRecoveryKit::registerClasses();
        Services::HTTPClient::setSharedClient(nullptr);
        QVConfiguration::reset();
        hostPasscode = std::make_shared<HostPasscodeValidator>();
        hostPattern = std::make_shared<HostPatternValidator>();
    }
    void TearDown() override {
        Foundation::DispatchQueue::drainAll();
        UIKit::UIAlertView::forgetShownAlerts();
        NWAuthCodeController::setRandomSource(nullptr);
        QVConfiguration::reset();
        nwlocktest::NWLockTest::TearDown();
    }

    // Points the mail service at `baseURL` over plain http (a local server).
    void configureMailService(const std::string& baseURL) {
        const std::string path = bundlePath + "/" + QVConfiguration::kFileName;
        auto current = Foundation::PropertyList::readFile(path);
        Dictionary contents = current && current->dictionaryValue() ? *current->dictionaryValue() : Dictionary{};
        contents[QVMailService::kMailServiceURLKey] = Value(baseURL);
        contents[QVMailService::kAllowInsecureMailServiceKey] = Value(true);
        ASSERT_TRUE(Foundation::PropertyList::writeFile(path, Value(contents), Foundation::PropertyList::Format::Xml));
        QVConfiguration::reset();
    }

    // Every new recovery code comes from `draw`.
    static void useDraw(std::uint32_t draw) {
        NWAuthCodeController::setRandomSource([draw] { return draw; });
    }
    static bool codeFileExists() { return fs::exists(NWAuthCodeController::authCodeFilePath()); }
    static std::string readCodeFileBytes() {
        std::ifstream in(NWAuthCodeController::authCodeFilePath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool lockoutFileExists() { return fs::exists(NWLockUtil::lockoutFilePath()); }

    std::shared_ptr<HostPasscodeValidator> hostPasscode;
    std::shared_ptr<HostPatternValidator> hostPattern;
};

}  // namespace recoveryscreenstest

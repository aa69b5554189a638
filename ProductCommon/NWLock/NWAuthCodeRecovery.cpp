/*
 * Runs the recovery flow on top of an NWAuthCodeController. sendAuthMail generates a code on the
 * calling thread, posts the mail form to a global queue, then stores the result or rolls it back,
 * and finally hops to the main queue for the completion. The sending_ flag is read and written
 * only there. resetWithAuthCode applies its checks in a fixed order and calls the reset operation
 * last, after the code and lockout files are gone. maskedMailAddress counts UTF-8 characters, not
 * bytes.
 */
#include "ProductCommon/NWLock/NWAuthCodeRecovery.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/NWUtil.h"

namespace {

constexpr const char* kLogBusy = "A recovery mail request is already under way";
constexpr const char* kLogStoreFailed = "Store AuthCode failed!";
constexpr const char* kLogSendFailed = "Send auth mail failed!";
constexpr const char* kLogMatched = "AuthCode matched, reset Passcode!";
constexpr const char* kLogDropFailed = "Drop AuthCode failed";
constexpr const char* kLogClearLockoutFailed = "Clear lockout deadline failed";
constexpr const char* kLogNoResetDelegate = "The recovery code matched but no validate delegate can reset the code";

// Byte offsets at which the UTF-8 characters of `text` start.
std::vector<std::size_t> characterStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) starts.push_back(i);
    }
    return starts;
}

}  // namespace

// A null controller is replaced by a new, unloaded store.
NWAuthCodeRecovery::NWAuthCodeRecovery(std::shared_ptr<NWAuthCodeController> controller)
    : controller_(controller ? std::move(controller) : std::make_shared<NWAuthCodeController>()) {}

std::shared_ptr<NWAuthCodeRecovery> NWAuthCodeRecovery::create(std::shared_ptr<NWAuthCodeController> controller) {
    return std::make_shared<NWAuthCodeRecovery>(std::move(controller));
}

bool NWAuthCodeRecovery::sendAuthMail(const std::string& address, SendCompletion completion) {
    if (sending_) {
        ZLOG_WARN(kLogBusy);
        return false;
    }
    sending_ = true;

    // What the store held before, for a request that fails.
    const auto previousSha1 = controller_->authCodeSha1();
    // Read before generateAuthCode replaces them, so a failed request can put them back.
    const double previousBirthTime = controller_->authCodeBirthTime();
    const std::string code = controller_->generateAuthCode();
    // Lets the failure path tell whether the store still holds this request's code.
    const auto generatedSha1 = controller_->authCodeSha1();
    Services::FormFields form = QVAuthMailSender::authMailForm(address, code);

    Foundation::DispatchQueue::global(Foundation::QueuePriority::Default)
        .async([self = shared_from_this(), form = std::move(form), completion = std::move(completion), previousSha1,
                previousBirthTime, generatedSha1]() mutable {
            QVAuthMailSender::Result result = QVAuthMailSender::sendAuthMailForm(form);
            const auto& store = self->controller_;
            if (result.sent()) {
                if (!store->storeAuthCode()) ZLOG_ERROR(kLogStoreFailed);
            } else {
                ZLOG_ERROR(kLogSendFailed);
                // Rolls back only when nothing has replaced this request's digest meanwhile. A
                // newer code or a load that happened since is left in place.
                if (store->authCodeSha1() == generatedSha1) {
                    store->setAuthCodeSha1(previousSha1);
                    store->setAuthCodeBirthTime(previousBirthTime);
                }
            }
            Foundation::DispatchQueue::main().async(
                [self = std::move(self), result = std::move(result), completion = std::move(completion)] {
                    // Cleared before the completion runs, so the completion may start another
                    // request.
                    self->sending_ = false;
                    if (completion) completion(result);
                });
        });
    return true;
}

NWAuthCodeRecovery::ResetResult NWAuthCodeRecovery::resetWithAuthCode(const std::optional<std::string>& enteredCode,
                                                                      const ResetOperation& resetOperation) {
    // The checks run in this order, so an expired code reports AuthCodeExpired even when the text
    // would not have matched.
    if (NWUtil::isStringEmpty(enteredCode)) return {ResetOutcome::NoAuthCodeInputed, {}};
    if (controller_->isAuthCodeExpired()) return {ResetOutcome::AuthCodeExpired, {}};
    if (!controller_->validateAuthCode(*enteredCode)) return {ResetOutcome::AuthCodeNotMatch, {}};
    if (!resetOperation) {
        ZLOG_ERROR(kLogNoResetDelegate);
        return {ResetOutcome::NoResetDelegate, {}};
    }

    ZLOG_INFO(kLogMatched);
    // Failures here are logged only. The reset operation still runs afterwards and gives the new
    // code.
    if (!controller_->dropAuthCode()) ZLOG_ERROR(kLogDropFailed);
    if (!NWLockUtil::clearLockoutDeadLine()) ZLOG_ERROR(kLogClearLockoutFailed);
    return {ResetOutcome::Reset, resetOperation()};
}

NWAuthCodeRecovery::ResetResult NWAuthCodeRecovery::resetPasscodeWithAuthCode(
    const std::optional<std::string>& enteredCode, const std::weak_ptr<NWLockPasscodeValidateDelegate>& delegate) {
    ResetOperation reset;
    // The delegate is locked once. The lambda holds it strongly, so it stays alive through the
    // call. If the delegate is gone, the operation is left empty, and a matching code then gives
    // NoResetDelegate.
    if (auto validator = delegate.lock()) {
        reset = [validator] { return validator->resetPasscode(); };
    }
    return resetWithAuthCode(enteredCode, reset);
}

NWAuthCodeRecovery::ResetResult NWAuthCodeRecovery::resetPatternCodeWithAuthCode(
    const std::optional<std::string>& enteredCode,
    const std::weak_ptr<NWPatternLockPatternValidateDelegate>& delegate) {
    ResetOperation reset;
    if (auto validator = delegate.lock()) {
        reset = [validator] { return validator->resetPatternCode(); };
    }
    return resetWithAuthCode(enteredCode, reset);
}

std::string NWAuthCodeRecovery::maskedMailAddress(const std::string& address) {
    const std::vector<std::size_t> starts = characterStarts(address);
    const auto at = std::find_if(starts.begin(), starts.end(),
                                 [&](std::size_t offset) { return address[offset] == kAtSign; });
    if (at == starts.end()) return address;
    const auto atIndex = static_cast<std::size_t>(at - starts.begin());
    if (atIndex < 3) return address;
    const std::size_t masked = std::min(atIndex - 2, kMaxMaskedCharacters);
    // Characters 1 .. masked (inclusive) become asterisks.
    std::string result = address.substr(0, starts[1]);
    result.append(masked, kMaskCharacter);
    // The index 1 + masked is at most atIndex - 1, so it always lies within starts.
    result += address.substr(starts[1 + masked]);
    return result;
}

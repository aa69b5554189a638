#pragma once
// The steps of the forgotten-code screens that involve no view: mailing a new recovery
// code and resetting the passcode or pattern with an entered one. Both recovery
// screens (passcode and pattern) hold one of these beside their NWAuthCodeController
// and put their own progress overlay, alerts and navigation around it.
//
// Sending (sendAuthMail), on the main thread:
//   1. a new code (generateAuthCode: the store's digest and birth time change at once);
//   2. the mail request's form is built here, then sent from the global queue of
//      default priority; on a confirmed mail the store writes its file ("Store AuthCode
//      failed!" when that fails), otherwise "Send auth mail failed!" is logged, the file
//      is left as it was and the store goes back to the code it held before this
//      request, so that an earlier mailed code keeps matching on the open screen;
//   3. the completion runs on the main queue with the request's result.
// Only one request runs at a time: while one is under way, sendAuthMail refuses.
//
// Resetting (resetWithAuthCode), on the main thread, with the text of the code field:
//   empty or only white space -> NoAuthCodeInputed; else an expired code (more than
//   1200 s old) -> AuthCodeExpired; else a text whose digest does not match ->
//   AuthCodeNotMatch (nothing changes; no limit on attempts); else the code file and
//   the lockout file are deleted (failures logged, the reset goes on) and the validate
//   delegate's reset operation stores the default code and returns it -> Reset. The kit
//   never stores a code itself. The reset does not unlock: the user then enters the
//   new code on the lock screen.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ProductCommon/NWLock/NWAuthCodeController.h"
#include "ProductCommon/NWLock/NWLockPasscodeValidateDelegate.h"
#include "ProductCommon/NWLock/NWPatternLockPatternValidateDelegate.h"
#include "ProductCommon/NWLock/QVAuthMailSender.h"

class NWAuthCodeRecovery : public std::enable_shared_from_this<NWAuthCodeRecovery> {
public:
    // The masked address shows at most this many asterisks.
    static constexpr std::size_t kMaxMaskedCharacters = 10;
    static constexpr char kMaskCharacter = '*';
    static constexpr char kAtSign = '@';

    enum class ResetOutcome {
        NoAuthCodeInputed,   // the field is empty or white space only
        AuthCodeExpired,     // the code is more than 1200 seconds old (or there is none)
        AuthCodeNotMatch,    // the text does not match the code
        NoResetDelegate,     // matched, but nobody can perform the reset; nothing changed
        Reset,               // code and lockout files deleted; newCode holds the default
    };
    struct ResetResult {
        ResetOutcome outcome = ResetOutcome::NoAuthCodeInputed;
        std::string newCode;   // the code the reset stored (Reset only)
    };

    using SendCompletion = std::function<void(const QVAuthMailSender::Result&)>;
    using ResetOperation = std::function<std::string()>;

    // A recovery flow on `controller` (a new store when null). The store is not loaded
    // here: the screen calls loadAuthCode when its view loads.
    static std::shared_ptr<NWAuthCodeRecovery> create(std::shared_ptr<NWAuthCodeController> controller = nullptr);

    const std::shared_ptr<NWAuthCodeController>& authCodeController() const { return controller_; }
    // A mail request is under way (until its completion has run).
    bool isSendingAuthMail() const { return sending_; }

    // Mails a new code to `address`; false (logged, completion not called) while
    // another request is under way. `completion` may be empty.
    bool sendAuthMail(const std::string& address, SendCompletion completion);

    // Checks `enteredCode` (nothing counts as empty) and, when it matches, resets with
    // `resetOperation` (empty: NoResetDelegate).
    ResetResult resetWithAuthCode(const std::optional<std::string>& enteredCode, const ResetOperation& resetOperation);
    // The same with the passcode validate delegate's resetPasscode.
    ResetResult resetPasscodeWithAuthCode(const std::optional<std::string>& enteredCode,
                                          const std::weak_ptr<NWLockPasscodeValidateDelegate>& delegate);
    // The same with the pattern validate delegate's resetPatternCode.
    ResetResult resetPatternCodeWithAuthCode(const std::optional<std::string>& enteredCode,
                                             const std::weak_ptr<NWPatternLockPatternValidateDelegate>& delegate);

    // The address as the recovery screen shows it: with the first "@" at character a
    // (counted from 0) and a >= 3, the min(a - 2, 10) characters after the first become
    // "*"; otherwise unchanged.
    static std::string maskedMailAddress(const std::string& address);

    explicit NWAuthCodeRecovery(std::shared_ptr<NWAuthCodeController> controller);

private:
    std::shared_ptr<NWAuthCodeController> controller_;
    bool sending_ = false;   // main thread only
};

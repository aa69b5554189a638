/*
 * Tests the forgotten-code recovery path end to end. A recovery object mails a six-digit code
 * through a local HTTP server and keeps it in a code file. It later resets the passcode or pattern
 * through a validate delegate when an entered code matches within its life, then deletes the code
 * file and the lockout file. The keeper delegates count resets and swap their stored code for a
 * fixed default, so a test can tell the reset ran and compare the code it returned. The fixture's
 * send drains the dispatch queues so the mail completion has run before it returns, and mailedCode
 * recovers each mailed code from the recorded requests.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/DispatchQueue.h"
#include "ProductCommon/NWLock/NWAuthCodeRecovery.h"
#include "ProductCommon/NWLock/NWLockPasscodeValidateDelegate.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/NWLock/NWPatternLockPatternValidateDelegate.h"
#include "Recovery/RecoveryTestSupport.h"
#include "Services/LocalHTTPServer.h"

namespace {

using namespace recoverytest;
using zvtest::LocalHTTPServer;
using zvtest::ScriptedReply;
using Outcome = NWAuthCodeRecovery::ResetOutcome;

constexpr const char* kAddress = "owner@example.com";
constexpr const char* kDefaultPasscode = "8629";
constexpr const char* kDefaultPattern = "03678";

// Keeps the passcode as the app does; its reset stores the default and returns it.
class PasscodeKeeper : public NWLockPasscodeValidateDelegate {
public:
    // Starts unlike kDefaultPasscode, so a reset shows: afterwards "1111" is refused and the
    // default accepted.
    std::string stored = "1111";
    int resets = 0;
    bool isInputedPasscodeCorrect(const std::string& passcode) override { return passcode == stored; }
    bool respondsToResetPasscode() const override { return true; }
    // Counts the call and stores the default; the returned string is what the recovery hands back
    // as newCode.
    std::string resetPasscode() override {
        ++resets;
        stored = kDefaultPasscode;
        return stored;
    }
};

class PatternKeeper : public NWPatternLockPatternValidateDelegate {
public:
    // Starts unlike kDefaultPattern, so a pattern reset is visible in stored.
    std::string stored = "01258";
    int resets = 0;
    bool isPatternCodeCorrect(const std::string& code) override { return code == stored; }
    bool respondsToResetPatternCode() const override { return true; }
    std::string resetPatternCode() override {
        ++resets;
        stored = kDefaultPattern;
        return stored;
    }
};

// Status 200 with Status exactly "Success" is the only reply the sender counts as sent.
ScriptedReply success() { return ScriptedReply::json(200, R"({"Status":"Success"})"); }

class AuthCodeRecoveryTest : public RecoveryTest {
protected:
    // Sends one mail through `recovery` and waits for its completion; the result.
    QVAuthMailSender::Result send(const std::shared_ptr<NWAuthCodeRecovery>& recovery) {
        int calls = 0;
        QVAuthMailSender::Result seen;
        EXPECT_TRUE(recovery->sendAuthMail(kAddress, [&](const QVAuthMailSender::Result& result) {
            ++calls;
            seen = result;
        }));
        Foundation::DispatchQueue::drainAll();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(recovery->isSendingAuthMail());
        return seen;
    }
    // The code the service was asked to mail in request `index`.
    static std::string mailedCode(LocalHTTPServer& server, std::size_t index) {
        const auto requests = server.requests();
        if (index >= requests.size()) return {};
        for (const auto& [name, value] : decodeForm(requests[index].body))
            if (name == "AuthCode") return value;
        return {};
    }
    static bool lockoutFileExists() { return fs::exists(NWLockUtil::lockoutFilePath()); }
};

TEST_F(AuthCodeRecoveryTest, MailedCodeResetsToTheDefaultPasscode) {
    LocalHTTPServer server(success());
    configureMailService(server.url());
    auto recovery = NWAuthCodeRecovery::create();
    recovery->authCodeController()->loadAuthCode();
    // Before any mail there is no file, so loading leaves no usable code.
    EXPECT_FALSE(recovery->authCodeController()->hasAvailableAuthCode());

    ASSERT_TRUE(send(recovery).sent());
    const std::string code = mailedCode(server, 0);
    ASSERT_EQ(code.size(), 6u);
    // The code file appears only after the service confirmed the mail.
    ASSERT_TRUE(codeFileExists());

    // Five failures earlier locked the screens out.
    NWLockUtil::storeLockoutDeadLine();
    ASSERT_TRUE(lockoutFileExists());

    // A screen opened later starts from the file.
    auto reopened = NWAuthCodeRecovery::create();
    reopened->authCodeController()->loadAuthCode();
    ASSERT_TRUE(reopened->authCodeController()->hasAvailableAuthCode());

    auto keeper = std::make_shared<PasscodeKeeper>();
    LogCapture log;
    // A matching reset calls the delegate once and drops the code from memory. It also deletes
    // both the code file and the lockout file.
    const auto result = reopened->resetPasscodeWithAuthCode(code, keeper);
    EXPECT_EQ(result.outcome, Outcome::Reset);
    EXPECT_EQ(result.newCode, kDefaultPasscode) << "the new passcode comes back to be shown";
    EXPECT_EQ(keeper->resets, 1);
    EXPECT_EQ(keeper->stored, kDefaultPasscode);
    EXPECT_FALSE(codeFileExists());
    EXPECT_FALSE(lockoutFileExists());
    EXPECT_FALSE(reopened->authCodeController()->hasAuthCode());
    EXPECT_TRUE(log.contains("AuthCode matched, reset Passcode!"));
    // The reset does not unlock: the lock now wants the default, not the old one.
    EXPECT_TRUE(keeper->isInputedPasscodeCorrect(kDefaultPasscode));
    EXPECT_FALSE(keeper->isInputedPasscodeCorrect("1111"));
    // The code is spent.
    EXPECT_EQ(reopened->resetPasscodeWithAuthCode(code, keeper).outcome, Outcome::AuthCodeExpired);
    EXPECT_EQ(keeper->resets, 1);
}

// Empty field first, then the age, then the digest; nothing changes until the right
// code comes within its life.
TEST_F(AuthCodeRecoveryTest, ResetChecksTheEntryInOrder) {
    // Every generated code now comes from draw 5417. The "without leading zeros" case shows the
    // code is padded to six digits, so "5417" alone does not match.
    useDraw(5'417);
    auto recovery = NWAuthCodeRecovery::create();
    auto store = recovery->authCodeController();
    const std::string code = store->generateAuthCode();
    ASSERT_TRUE(store->storeAuthCode());
    NWLockUtil::storeLockoutDeadLine();
    const std::string fileBefore = readCodeFileBytes();
    auto keeper = std::make_shared<PasscodeKeeper>();
    // Each case sets the clock to this birth time plus its age.
    const double birth = store->authCodeBirthTime();

    struct Case {
        const char* name;
        double age;
        std::optional<std::string> entry;
        Outcome outcome;
    };
    // Rows fix the order of checks. A blank entry (none, empty or whitespace only) gives
    // NoAuthCodeInputed even at 5000 s. Past 1200 s both the right code (1200.001) and a wrong one
    // (1300) give AuthCodeExpired. Only within the life does a wrong entry give AuthCodeNotMatch.
    const std::vector<Case> cases = {
        {"no text", 10, std::nullopt, Outcome::NoAuthCodeInputed},
        {"empty", 10, std::string(""), Outcome::NoAuthCodeInputed},
        {"white space", 10, std::string(" \t\n"), Outcome::NoAuthCodeInputed},
        {"empty beats expired", 5000, std::string(""), Outcome::NoAuthCodeInputed},
        {"wrong", 10, std::string("005418"), Outcome::AuthCodeNotMatch},
        {"trailing space", 10, code + " ", Outcome::AuthCodeNotMatch},
        {"without leading zeros", 10, std::string("5417"), Outcome::AuthCodeNotMatch},
        {"wrong again", 1200, std::string("123456"), Outcome::AuthCodeNotMatch},
        {"right but a moment too late", 1200.001, code, Outcome::AuthCodeExpired},
        {"expired beats wrong", 1300, std::string("123456"), Outcome::AuthCodeExpired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock->set(birth + c.age);
        const auto result = recovery->resetPasscodeWithAuthCode(c.entry, keeper);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_TRUE(result.newCode.empty());
        EXPECT_EQ(keeper->resets, 0);
        // Comparing bytes shows a refused entry rewrites nothing in the file, not even a counter
        // or time.
        EXPECT_EQ(readCodeFileBytes(), fileBefore) << "the file stays as it was";
        EXPECT_TRUE(lockoutFileExists());
        EXPECT_TRUE(store->hasAuthCode());
    }

    // After any number of wrong entries the right code still works, at exactly 1200 s.
    clock->set(birth + 1200);
    const auto result = recovery->resetPasscodeWithAuthCode(code, keeper);
    EXPECT_EQ(result.outcome, Outcome::Reset);
    EXPECT_EQ(result.newCode, kDefaultPasscode);
    EXPECT_FALSE(codeFileExists());
    EXPECT_FALSE(lockoutFileExists());
}

TEST_F(AuthCodeRecoveryTest, PatternResetAndAMissingDelegate) {
    auto recovery = NWAuthCodeRecovery::create();
    auto store = recovery->authCodeController();
    const std::string code = store->generateAuthCode();
    ASSERT_TRUE(store->storeAuthCode());
    NWLockUtil::storeLockoutDeadLine();

    // A delegate that is gone performs nothing, and nothing is spent.
    std::weak_ptr<PatternKeeper> gone;
    {
        auto temporary = std::make_shared<PatternKeeper>();
        gone = temporary;
    }
    // An expired delegate and an empty one both give NoResetDelegate before the code is spent.
    // Both files therefore stay, and the later reset with a live delegate still succeeds.
    EXPECT_EQ(recovery->resetPatternCodeWithAuthCode(code, gone).outcome, Outcome::NoResetDelegate);
    EXPECT_EQ(recovery->resetWithAuthCode(code, {}).outcome, Outcome::NoResetDelegate);
    EXPECT_TRUE(codeFileExists());
    EXPECT_TRUE(lockoutFileExists());

    auto keeper = std::make_shared<PatternKeeper>();
    const auto result = recovery->resetPatternCodeWithAuthCode(code, keeper);
    EXPECT_EQ(result.outcome, Outcome::Reset);
    EXPECT_EQ(result.newCode, kDefaultPattern);
    EXPECT_EQ(keeper->stored, kDefaultPattern);
    EXPECT_FALSE(codeFileExists());
    EXPECT_FALSE(lockoutFileExists());
}

// A code that matched in memory resets even when neither file can be deleted (the
// code file was never written, there was no lockout); both failures are logged.
TEST_F(AuthCodeRecoveryTest, ResetGoesOnWhenTheFilesCannotBeDeleted) {
    // The code exists only in memory: it was never stored, and no lockout was recorded. The reset
    // still succeeds, and the two failed deletions show up only as log lines.
    auto recovery = NWAuthCodeRecovery::create();
    const std::string code = recovery->authCodeController()->generateAuthCode();
    auto keeper = std::make_shared<PasscodeKeeper>();
    LogCapture log;
    const auto result = recovery->resetPasscodeWithAuthCode(code, keeper);
    EXPECT_EQ(result.outcome, Outcome::Reset);
    EXPECT_EQ(keeper->resets, 1);
    EXPECT_TRUE(log.contains("Drop AuthCode failed"));
    EXPECT_TRUE(log.contains("Clear lockout deadline failed"));
}

// A failed mail leaves the file as it was and the open screen keeps accepting the code
// of the earlier mail; a later confirmed mail replaces it.
TEST_F(AuthCodeRecoveryTest, FailedMailKeepsTheEarlierCode) {
    // Replies are used in order. Request 0 succeeds and request 1 fails on status 500 despite a
    // success body. Request 2 fails on a refused Status, and request 3 succeeds.
    LocalHTTPServer server(std::vector<ScriptedReply>{
        success(), ScriptedReply::json(500, R"({"Status":"Success"})"),
        ScriptedReply::json(200, R"({"Status":"Failure","Message":"try later"})"), success()});
    configureMailService(server.url());
    auto recovery = NWAuthCodeRecovery::create();
    auto store = recovery->authCodeController();

    ASSERT_TRUE(send(recovery).sent());
    const std::string first = mailedCode(server, 0);
    const std::string fileAfterFirst = readCodeFileBytes();
    // Digest, birth time and file bytes are captured so the failed sends can be shown to change
    // none of them.
    const auto digestAfterFirst = store->authCodeSha1();
    const double birthAfterFirst = store->authCodeBirthTime();

    // Moving the clock on makes any rewrite of the birth time detectable.
    clock->advance(30);
    LogCapture log;
    for (std::size_t i : {1u, 2u}) {
        SCOPED_TRACE(i);
        const auto result = send(recovery);
        EXPECT_FALSE(result.sent());
        const std::string unsent = mailedCode(server, i);
        // Each failed send still generated and mailed its own six-digit code; that code is simply
        // not kept.
        ASSERT_EQ(unsent.size(), 6u);
        EXPECT_EQ(readCodeFileBytes(), fileAfterFirst);
        EXPECT_EQ(store->authCodeSha1(), digestAfterFirst);
        EXPECT_DOUBLE_EQ(store->authCodeBirthTime(), birthAfterFirst);
        EXPECT_TRUE(store->validateAuthCode(first));
        // A new random code can equal the first by chance, so the refusal is checked only when
        // they differ.
        if (unsent != first) {
            EXPECT_FALSE(store->validateAuthCode(unsent));
        }
    }
    EXPECT_TRUE(log.contains("Send auth mail failed!"));

    ASSERT_TRUE(send(recovery).sent());
    const std::string third = mailedCode(server, 3);
    EXPECT_TRUE(store->validateAuthCode(third));
    if (third != first) {
        EXPECT_FALSE(store->validateAuthCode(first));
    }
    EXPECT_NE(readCodeFileBytes(), fileAfterFirst);
    // The replacing code's birth time is the time of the confirmed send, 30 s after the first.
    EXPECT_DOUBLE_EQ(store->authCodeBirthTime(), clock->now());

    // Nothing logged any of the codes.
    for (const auto& line : log.lines()) {
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(line.find(mailedCode(server, i)), std::string::npos) << line;
        }
    }
}

TEST_F(AuthCodeRecoveryTest, FailedFirstMailLeavesNoCode) {
    auto recovery = NWAuthCodeRecovery::create();
    // Nothing listens on the closed port, so the send fails with BadResponseCode and no code is
    // stored.
    configureMailService("http://127.0.0.1:" + std::to_string(LocalHTTPServer::closedPort()));
    const auto result = send(recovery);
    EXPECT_EQ(result.outcome, QVAuthMailSender::Outcome::BadResponseCode);
    EXPECT_FALSE(codeFileExists());
    EXPECT_FALSE(recovery->authCodeController()->hasAuthCode());
}

// One request at a time; the completion comes on the main queue after the service
// answered, never on the caller's stack.
TEST_F(AuthCodeRecoveryTest, OneRequestAtATime) {
    auto held = success();
    // AnswerWhenReleased holds the reply until release(), keeping the first request in flight.
    held.kind = ScriptedReply::Kind::AnswerWhenReleased;
    LocalHTTPServer server(held);
    configureMailService(server.url());
    auto recovery = NWAuthCodeRecovery::create();

    int calls = 0;
    bool onMain = false;
    ASSERT_TRUE(recovery->sendAuthMail(kAddress, [&](const QVAuthMailSender::Result&) {
        ++calls;
        onMain = Foundation::DispatchQueue::main().isCurrent();
    }));
    EXPECT_TRUE(recovery->isSendingAuthMail());
    // A second send while one is in flight is refused outright. Its completion never runs, and the
    // server records only one request.
    EXPECT_FALSE(recovery->sendAuthMail(kAddress, [&](const QVAuthMailSender::Result&) { ++calls; }));
    EXPECT_EQ(calls, 0);
    server.release();
    Foundation::DispatchQueue::drainAll();
    EXPECT_EQ(calls, 1);
    // The completion ran during drainAll on the main queue, not inside sendAuthMail; calls was
    // still 0 before release.
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(recovery->isSendingAuthMail());
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(codeFileExists());
}

// The table shows the masking rules. Only the part before the first '@' is masked. Parts of at
// most two characters, addresses without '@' and the empty string stay as they are. Otherwise the
// first and last characters stay, and at most ten stars replace the middle. For example,
// "abcdefghijklmno" (15 characters) becomes "a", ten stars, then "lmno". Lengths are counted in
// UTF-8 characters.
TEST_F(AuthCodeRecoveryTest, MaskedAddressTable) {
    struct Case {
        const char* address;
        const char* shown;
    };
    for (const auto& c : std::vector<Case>{
             {"ab@example.com", "ab@example.com"},
             {"a@example.com", "a@example.com"},
             {"@example.com", "@example.com"},
             {"abc@example.com", "a*c@example.com"},
             {"abcd@x.org", "a**d@x.org"},
             {"abcdefghijkl@example.com", "a**********l@example.com"},
             {"abcdefghijklmno@example.com", "a**********lmno@example.com"},
             {"no-at-sign.example.com", "no-at-sign.example.com"},
             {"abc@def@example.com", "a*c@def@example.com"},
             {"\xC3\xA9mile@example.com", "\xC3\xA9***e@example.com"},   // characters, not bytes
             {"", ""},
         }) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(NWAuthCodeRecovery::maskedMailAddress(c.address), c.shown);
    }
}

}  // namespace

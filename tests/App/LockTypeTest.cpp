// Changing the lock type: the settings screen's lock-type row verifies the current
// credential, the lock-type screen asks for a credential of the new type and only then
// stores it and the type; the settings screen lays its rows out again when it shows.

#include <functional>

#include "App/SettingsScreenFixture.h"

namespace apptest {
namespace {

using Lines = std::vector<std::string>;

// Both mappings send 0 to 0 and 1 to 1. Every other value, including negatives and INT64_MIN, goes
// to 0.
TEST(LockTypeMapping, ZeroAndOneStayEveryOtherValueIsPasscode) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0}, {1, 1}, {2, 0}, {7, 0}, {-1, 0}, {INT64_MIN, 0}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(QVLockTypeViewController::lockTypeByIndex(value), expected) << value;
        EXPECT_EQ(QVLockTypeViewController::indexByLockType(value), expected) << value;
    }
}

// Records each lock type passed to the change callback, in order, so a test can check there was
// exactly one notice with the new type.
class Listener : public QVLockTypeViewControllerDelegate {
public:
    void QVLockTypeViewControllerLockTypeDidChange(QVLockTypeViewController&, std::int64_t lockType) override {
        types.push_back(lockType);
    }
    std::vector<std::int64_t> types;
};

class LockTypeTest : public SettingsScreenFixture {
protected:
    // The lock-type screen's section-0 rows as `screen` prints them.
    static Lines typeRows() { return rows(); }
    // The expected lock-type rows, with the checkmark on Passcode when passcode is true and on
    // Pattern otherwise.
    static Lines checked(bool passcode) {
        return passcode ? Lines{"\"Passcode\" checked", "\"Pattern\""} : Lines{"\"Passcode\"", "\"Pattern\" checked"};
    }
};

// One road for each direction: the current credential is verified (a wrong one stays
// in the prompt), then a credential of the new type is set, stored before the type.
struct Road {
    const char* name;
    // The current lock type, 0 or 1. The test takes the new type as 1 - from.
    std::int64_t from;
    std::function<void()> storeCurrent;
    // enterWrong and enterRight answer the verification prompt. setNew enters the new credential
    // as many times as setting it takes.
    std::function<void()> enterWrong, enterRight, setNew;
    // The preference key that must change just before "LockType".
    const char* newKey;
    // newStored checks the new credential. formerStillStored checks that the credential of the
    // former type was not removed.
    std::function<bool()> newStored, formerStillStored;
    Lines rowsAfter;  // the type-dependent rows of the settings screen afterwards
};

class LockTypeRoadTest : public LockTypeTest, public ::testing::WithParamInterface<Road> {};

TEST_P(LockTypeRoadTest, VerifiedChangeStoresTheCredentialThenTheTypeAndTheSettingsFollow) {
    const Road& road = GetParam();
    road.storeCurrent();
    QVConfigHost::setLockType(road.from);
    show();
    const std::int64_t to = 1 - road.from;

    tap("Lock Type");
    // Tapping the row keeps the stack at one screen, because the lock-type screen is pushed only
    // after verification.
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the storyboard's segue never runs";
    if (road.from == 0) {
        ASSERT_TRUE(passcodePrompt());
        EXPECT_EQ(passcodePrompt()->passcodeAction(), KQPasscodeAction::Enter);
        EXPECT_EQ(passcodePrompt()->requestCode(), QVRequestCodeVerifyLockTypeChange);
    } else {
        ASSERT_TRUE(patternPrompt());
        EXPECT_EQ(patternPrompt()->patternAction(), NWSetPatternViewController::kActionValidate);
        EXPECT_EQ(patternPrompt()->requestCode(), QVRequestCodeVerifyLockTypeChange);
    }
    road.enterWrong();
    EXPECT_TRUE(nav->presentedViewController()) << "a wrong entry stays in the prompt";
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    road.enterRight();
    EXPECT_FALSE(nav->presentedViewController());
    auto screen = lockTypeScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "Lock Type");
    EXPECT_EQ(typeRows(), checked(road.from == 0));
    auto listener = std::make_shared<Listener>();
    screen->setDelegate(listener);
    // Discards the changes recorded so far, so the later check sees only what setting the new
    // credential stored.
    takeChanges();

    // The checked row does nothing; the other asks for a new credential of its type.
    tap(road.from == 0 ? "Passcode" : "Pattern");
    EXPECT_FALSE(nav->presentedViewController());
    // The other row opens a prompt that sets a credential, with no request code or validate
    // delegate, unlike the verification prompt.
    tap(to == 0 ? "Passcode" : "Pattern");
    if (to == 0) {
        ASSERT_TRUE(passcodePrompt());
        EXPECT_EQ(passcodePrompt()->passcodeAction(), KQPasscodeAction::Set);
        EXPECT_EQ(passcodePrompt()->requestCode(), QVRequestCodeNone);
    } else {
        ASSERT_TRUE(patternPrompt());
        EXPECT_EQ(patternPrompt()->patternAction(), NWSetPatternViewController::kActionSet);
        EXPECT_FALSE(patternPrompt()->patternValidateDelegate());
    }
    road.setNew();
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(QVConfigHost::lockType(), to);
    EXPECT_EQ(screen->selectedIndex(), to);
    EXPECT_EQ(typeRows(), checked(to == 0));
    // The order matters: the credential's key is stored first, then "LockType".
    EXPECT_EQ(takeChanges(), (Lines{road.newKey, "LockType"}));
    EXPECT_EQ(listener->types, std::vector<std::int64_t>{to});
    EXPECT_TRUE(road.newStored());
    EXPECT_TRUE(road.formerStillStored()) << "the credential left behind stays";

    // The settings screen keeps its cached type until it shows again after going back.
    EXPECT_EQ(settings->lockTypeCache(), road.from);
    ASSERT_TRUE(UIKit::UIApplicationHostScreen::back().ok);
    pass();
    EXPECT_EQ(settings->lockTypeCache(), to) << "reloaded on appearing";
    Lines typeDependent;
    // Keeps only the rows whose text depends on the type, found by their "Change", "Shuffle" and
    // "Invisible" prefixes.
    for (const auto& line : rows()) {
        if (line.starts_with("\"Change") || line.starts_with("\"Shuffle") || line.starts_with("\"Invisible"))
            typeDependent.push_back(line);
    }
    EXPECT_EQ(typeDependent, road.rowsAfter);
    EXPECT_EQ(cell(0, 2)->detailTextLabel()->text(), to == 0 ? "Passcode" : "Pattern");
}

// One instance for each direction, each named after its Road.
INSTANTIATE_TEST_SUITE_P(
    BothWays, LockTypeRoadTest,
    ::testing::Values(
        Road{"PasscodeToPattern",
             0,
             [] { QVPasscodeHost::storePasscode("1234"); },
             [] { SettingsScreenFixture::type("9999"); },
             [] { SettingsScreenFixture::type("1234"); },
             [] {
                 // The pattern is drawn twice to set it, once to enter and once to confirm.
                 SettingsScreenFixture::draw("03678");
                 SettingsScreenFixture::draw("03678");
                 SettingsScreenFixture::pass();
             },
             "PatternCode",
             [] { return QVPasscodeHost::isPatternCodeCorrect("03678"); },
             [] { return QVPasscodeHost::isPasscodeCorrect("1234"); },
             {"\"Change Pattern\"", "\"Invisible Pattern\" off"}},
        Road{"PatternToPasscode",
             1,
             [] { QVPasscodeHost::storePatternCode("2587"); },
             [] { SettingsScreenFixture::draw("0123"); },
             [] { SettingsScreenFixture::draw("2587"); },
             [] {
                 // The passcode is typed twice to set it, once to enter and once to confirm.
                 SettingsScreenFixture::type("4321");
                 SettingsScreenFixture::type("4321");
             },
             "Passcode",
             [] { return QVPasscodeHost::isPasscodeCorrect("4321"); },
             [] { return QVPasscodeHost::isPatternCodeCorrect("2587"); },
             {"\"Change Passcode\"", "\"Shuffle Dial Pad\" off"}}),
    [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

// With no credential of the current type stored, the screen is pushed at once with no prompt, so
// the stack holds two screens. For type 7 the Passcode row is checked because the mapping gives 0,
// yet the stored passcode still brings no verification.
TEST_F(LockTypeTest, WithoutACredentialOfTheCurrentTypeTheScreenOpensAtOnce) {
    struct Case {
        const char* name;
        std::int64_t lockType;
        std::function<void()> store;
        bool passcodeChecked;
    } cases[] = {
        // A pattern is no credential of the passcode type, and the other way round.
        {"passcode type, pattern stored", 0, [] { QVPasscodeHost::storePatternCode("0124"); }, true},
        {"pattern type, passcode stored", 1, [] { QVPasscodeHost::storePasscode("1234"); }, false},
        {"another type, both stored", 7, [] { QVPasscodeHost::storePasscode("1234"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVConfigHost::resetPreferences();
        c.store();
        QVConfigHost::setLockType(c.lockType);
        show();
        tap("Lock Type");
        EXPECT_FALSE(nav->presentedViewController());
        ASSERT_TRUE(lockTypeScreen());
        EXPECT_EQ(nav->viewControllers().size(), 2u);
        EXPECT_EQ(typeRows(), checked(c.passcodeChecked));
    }
}

// From either type: cancelling the verification opens nothing; cancelling the new
// credential keeps the type, the checkmark and every credential.
TEST_F(LockTypeTest, CancellingAPromptChangesNothing) {
    struct Case {
        const char* what;
        std::int64_t lockType;
        std::function<void()> store, verify, startNew;
        std::function<bool()> currentKept, newStored;
    };
    const Case cases[] = {
        {"from passcode", 0, [] { QVPasscodeHost::storePasscode("1234"); }, [] { type("1234"); },
         [this] {
             tap("Pattern");
             ASSERT_TRUE(patternPrompt());
             draw("0124");
         },
         [] { return QVPasscodeHost::isPasscodeCorrect("1234"); }, [] { return QVPasscodeHost::isPatternCodeReady(); }},
        {"from pattern", 1, [] { QVPasscodeHost::storePatternCode("0124"); }, [] { draw("0124"); },
         [this] {
             tap("Passcode");
             ASSERT_TRUE(passcodePrompt());
             type("1357");
         },
         [] { return QVPasscodeHost::isPatternCodeCorrect("0124"); }, [] { return QVPasscodeHost::isPasscodeReady(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVConfigHost::resetPreferences();
        c.store();
        QVConfigHost::setLockType(c.lockType);
        show();
        tap("Lock Type");
        // First round: the verification prompt is cancelled straight away.
        ASSERT_TRUE(c.lockType == 0 ? bool(passcodePrompt()) : bool(patternPrompt()));
        tap("Cancel");
        EXPECT_FALSE(nav->presentedViewController());
        EXPECT_EQ(nav->viewControllers().size(), 1u) << "the lock-type screen is not opened";

        tap("Lock Type");
        c.verify();
        ASSERT_TRUE(lockTypeScreen());
        // Discards the changes from the verification, so the empty list at the end shows that
        // cancelling stored nothing.
        takeChanges();
        c.startNew();
        tap("Cancel");
        EXPECT_FALSE(nav->presentedViewController());
        EXPECT_EQ(QVConfigHost::lockType(), c.lockType);
        EXPECT_EQ(lockTypeScreen()->selectedIndex(), c.lockType);
        EXPECT_EQ(typeRows(), checked(c.lockType == 0));
        EXPECT_TRUE(c.currentKept());
        EXPECT_FALSE(c.newStored());
        EXPECT_TRUE(takeChanges().empty());
    }
}

// Going from pattern back to passcode sets a new passcode without asking for the former one. It
// replaces the former passcode and leaves the pattern stored.
TEST_F(LockTypeTest, BackToPasscodeSetsANewPasscodeOverTheFormerOne) {
    QVPasscodeHost::storePasscode("1234");
    QVPasscodeHost::storePatternCode("0124");
    QVConfigHost::setLockType(1);
    show();
    tap("Lock Type");
    draw("0124");
    ASSERT_TRUE(lockTypeScreen());
    tap("Passcode");
    ASSERT_TRUE(passcodePrompt());
    EXPECT_EQ(passcodePrompt()->passcodeAction(), KQPasscodeAction::Set) << "no verification of the former passcode";
    type("8642");
    type("8642");
    EXPECT_EQ(QVConfigHost::lockType(), 0);
    EXPECT_TRUE(QVPasscodeHost::isPasscodeCorrect("8642"));
    EXPECT_FALSE(QVPasscodeHost::isPasscodeCorrect("1234"));
    EXPECT_TRUE(QVPasscodeHost::isPatternCodeCorrect("0124"));
}

}  // namespace
}  // namespace apptest

// The kit's class operations: the lockout file, the text lookup and the one-placeholder
// substitution of table texts.

#include <sys/stat.h>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "NWLock/NWLockTestSupport.h"

namespace nwlocktest {
namespace {

class LockoutStoreTest : public NWLockTest {};

TEST_F(LockoutStoreTest, StoreWritesDeadlineInPrivateTemporaryDirectory) {
    // storeLockoutDeadLine returns the deadline it wrote, 30 s past the virtual clock's current
    // time; the clock does not move within this test, so now() still gives that same base.
    const double deadline = NWLockUtil::storeLockoutDeadLine();
    EXPECT_DOUBLE_EQ(deadline, now() + 30.0);

    const std::string path = NWLockUtil::lockoutFilePath();
    // The lockout file sits in the tmp directory under the device root's home, so each test's
    // fresh root starts without one.
    EXPECT_EQ(path, Foundation::Paths::homeDirectory() + "/tmp/com.halvendor.Zenvarin.Lockout.plist");
    auto contents = Foundation::PropertyList::readFile(path);
    ASSERT_TRUE(contents);
    ASSERT_TRUE(contents->find("deadline"));
    ASSERT_TRUE(contents->find("deadline")->realValue());
    EXPECT_DOUBLE_EQ(*contents->find("deadline")->realValue(), deadline);
    // The dictionary holds the deadline entry and nothing else.
    EXPECT_EQ(contents->dictionaryValue()->size(), 1u);

    struct stat dir {};
    ASSERT_EQ(::stat(Foundation::Paths::temporaryDirectory().c_str(), &dir), 0);
    // Masking with 0777 and expecting 0700 means the temporary directory grants its owner
    // everything and grants group and other users nothing.
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    struct stat file {};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    // Only the group and other bits are checked here; the owner's own bits may be anything.
    EXPECT_EQ(file.st_mode & 077, 0u) << "other users must not read or write the lockout file";

    // Loading gives back exactly the double that was stored.
    EXPECT_DOUBLE_EQ(NWLockUtil::loadLockoutDeadLine(), deadline);
}

TEST_F(LockoutStoreTest, LaterStoreReplacesEarlierDeadline) {
    NWLockUtil::storeLockoutDeadLine();
    // Moving the clock 12 s makes the two deadlines differ, so a load equal to the second shows
    // the file was replaced, not kept.
    clock->advance(12);
    const double second = NWLockUtil::storeLockoutDeadLine();
    EXPECT_DOUBLE_EQ(NWLockUtil::loadLockoutDeadLine(), second);
    EXPECT_DOUBLE_EQ(second, now() + 30.0);
}

TEST_F(LockoutStoreTest, LoadGivesZeroForMissingUnreadableOrIncompleteFiles) {
    // The fresh root has no lockout file yet; 0.0 is what every failed load returns.
    EXPECT_EQ(NWLockUtil::loadLockoutDeadLine(), 0.0) << "missing";

    const std::string path = NWLockUtil::lockoutFilePath();
    // Raw bytes are written directly, bypassing writeLockoutFile, so the file exists but cannot be
    // parsed as a property list.
    ASSERT_TRUE(Foundation::Files::writeAtomically(path, std::string_view("\x01\x02 not a property list")));
    EXPECT_EQ(NWLockUtil::loadLockoutDeadLine(), 0.0) << "unreadable";

    writeLockoutFile(Foundation::Dictionary{{"deadline", Foundation::Value("tomorrow")}});
    EXPECT_EQ(NWLockUtil::loadLockoutDeadLine(), 0.0) << "wrong type";

    writeLockoutFile(Foundation::Dictionary{{"until", Foundation::Value(now() + 20)}});
    EXPECT_EQ(NWLockUtil::loadLockoutDeadLine(), 0.0) << "no deadline entry";

    writeLockoutFile(Foundation::Array{Foundation::Value(now() + 20)});
    EXPECT_EQ(NWLockUtil::loadLockoutDeadLine(), 0.0) << "not a dictionary";

    writeLockoutFile(Foundation::Dictionary{{"deadline", Foundation::Value(now() - 5)}});
    // Loading applies no time check; deciding whether a deadline still counts is left to
    // runningLockoutDeadline.
    EXPECT_DOUBLE_EQ(NWLockUtil::loadLockoutDeadLine(), now() - 5) << "a past deadline is still what the file holds";
}

TEST_F(LockoutStoreTest, RunningLockoutOnlyForDeadlinesLessThan1800SecondsAhead) {
    struct Case {
        const char* name;
        double offset;
        bool running;
    };
    // The window is open at both ends: offset 0 and offset 1800 are not running, while 1 and 1799
    // are, so a far-future deadline such as now+1e9 is treated as no lockout.
    const Case cases[] = {
        {"past", -1, false},   {"now", 0, false},         {"next second", 1, true},
        {"now+1799", 1799, true}, {"now+1800", 1800, false}, {"far future", 1e9, false},
    };
    for (const auto& c : cases) {
        // Each case rewrites the file, so no case depends on the previous one.
        writeLockoutFile(Foundation::Dictionary{{"deadline", Foundation::Value(now() + c.offset)}});
        EXPECT_EQ(NWLockUtil::runningLockoutDeadline().has_value(), c.running) << c.name;
    }
}

TEST_F(LockoutStoreTest, ClearDeletesTheFileAndFailsWithoutOne) {
    // The fresh root has no file, so clearing reports false.
    EXPECT_FALSE(NWLockUtil::clearLockoutDeadLine());
    NWLockUtil::storeLockoutDeadLine();
    EXPECT_TRUE(NWLockUtil::clearLockoutDeadLine());
    EXPECT_FALSE(Foundation::Files::exists(NWLockUtil::lockoutFilePath()));
    EXPECT_EQ(NWLockUtil::loadLockoutDeadLine(), 0.0);
    // After the deletion a second clear again finds nothing and reports false.
    EXPECT_FALSE(NWLockUtil::clearLockoutDeadLine());
}

TEST_F(LockoutStoreTest, SecondsLeftCountFrom30DownTo1) {
    const double deadline = now() + 30;
    EXPECT_EQ(NWLockUtil::lockoutSecondsLeft(deadline, now()), 30);
    // The remaining time is rounded up: 29.5 s left shows as 30.
    EXPECT_EQ(NWLockUtil::lockoutSecondsLeft(deadline, now() + 0.5), 30);
    EXPECT_EQ(NWLockUtil::lockoutSecondsLeft(deadline, now() + 1), 29);
    EXPECT_EQ(NWLockUtil::lockoutSecondsLeft(deadline, now() + 29), 1);
    // 0.1 s left still shows as 1, and only an exactly reached deadline gives 0.
    EXPECT_EQ(NWLockUtil::lockoutSecondsLeft(deadline, now() + 29.9), 1);
    EXPECT_EQ(NWLockUtil::lockoutSecondsLeft(deadline, now() + 30), 0);
}

// ---- texts ----

TEST_F(LockoutStoreTest, TextsComeFromTheSettingsAppBundle) {
    // The first lookup picks the bundle and caches it, which is why cachedBundle is set
    // afterwards.
    EXPECT_EQ(NWLockUtil::l("CANCEL"), "Cancel");
    ASSERT_TRUE(NWLockUtil::cachedBundle());
    EXPECT_EQ(NWLockUtil::cachedBundle()->bundlePath(), bundlePath);
    // An unknown key comes back as the key itself.
    EXPECT_EQ(NWLockUtil::l("NO_SUCH_KEY_IN_THE_TABLE"), "NO_SUCH_KEY_IN_THE_TABLE");
}

TEST_F(LockoutStoreTest, TextsFollowThePreferredLanguage) {
    auto facts = Foundation::DeviceFacts{};
    facts.preferredLanguages = {"zh-Hans-CN"};
    // Only the preferred language is set in the replaced device facts; the lookup follows it to
    // the Chinese table.
    Foundation::Device::setCurrent(facts);
    EXPECT_EQ(NWLockUtil::l("CANCEL"), "取消");
    // The Chinese locked-out text carries one %ld, which is substituted with 12.
    EXPECT_EQ(NWLockUtil::textWithLongValue(NWLockUtil::l("ENTER_PROMPT_LOCKED_OUT"), 12), "尝试次数过多，请在 12 秒后重试");
}

TEST_F(LockoutStoreTest, WithoutTheSettingsAppTextsComeFromTheMainBundle) {
    const std::string elsewhere = root + "/OtherBundle";
    // With nothing left at the settings-app path, the lookup must fall back to the main bundle;
    // resetting the cache forces that choice to be made afresh.
    fs::rename(bundlePath, elsewhere);
    Foundation::Bundle::setMainBundle(Foundation::Bundle::bundleWithPath(elsewhere));
    NWLockUtil::resetCachedBundle();
    EXPECT_EQ(NWLockUtil::l("DELETE"), "Delete");
    EXPECT_EQ(NWLockUtil::cachedBundle()->bundlePath(), elsewhere);

    // The choice is kept for the life of the process: a settings app installed later
    // is not looked at again.
    fs::create_directories(bundlePath);
    // The empty directory recreated at bundlePath is ignored because the cached bundle is reused.
    EXPECT_EQ(NWLockUtil::l("DELETE"), "Delete");
    EXPECT_EQ(NWLockUtil::cachedBundle()->bundlePath(), elsewhere);
}

TEST_F(LockoutStoreTest, EveryKitTextHasEnglishAndChineseWithTheSamePlaceholders) {
    // The tables are read from the resource sources themselves, not from the fixture's copy.
    auto en = Foundation::PropertyList::readFile(std::string(ZV_RESOURCES_DIR) + "/en.lproj/NWLock.strings");
    auto zh = Foundation::PropertyList::readFile(std::string(ZV_RESOURCES_DIR) + "/zh-Hans.lproj/NWLock.strings");
    ASSERT_TRUE(en && en->dictionaryValue());
    ASSERT_TRUE(zh && zh->dictionaryValue());
    // Equal sizes plus every English key being found in Chinese make the two key sets the same.
    ASSERT_EQ(en->dictionaryValue()->size(), zh->dictionaryValue()->size());
    for (const auto& [key, value] : *en->dictionaryValue()) {
        const auto* other = zh->find(key);
        ASSERT_TRUE(other && other->stringValue()) << key;
        ASSERT_TRUE(value.stringValue()) << key;
        for (const char* placeholder : {"%ld", "%@"}) {
            auto count = [placeholder](const std::string& s) {
                std::size_t n = 0;
                // Each match restarts the search one character further on, so every occurrence of
                // the placeholder is counted.
                for (auto at = s.find(placeholder); at != std::string::npos; at = s.find(placeholder, at + 1)) ++n;
                return n;
            };
            EXPECT_EQ(count(*value.stringValue()), count(*other->stringValue())) << key << " " << placeholder;
            // At most one of each kind is allowed, matching the single-placeholder substitution
            // tested below.
            EXPECT_LE(count(*value.stringValue()), 1u) << key;
        }
    }
    // These are the texts the lock screens look up.
    for (const char* key : {"CANCEL", "DELETE", "ENTER_PROMPT_ENTER_PASSCODE", "ENTER_PROMPT_ENTER_PASSCODE_WITH_TOUCHID",
                            "ENTER_PROMPT_LOCKED_OUT", "BUTTON_TITLE_FORGOT_PASSCODE"}) {
        EXPECT_TRUE(en->find(key)) << key;
    }
}

TEST(NWLockTextTest, OnePlaceholderIsSubstitutedAnythingElseShowsAsItStands) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // A text is substituted only when it holds exactly one %ld, with %% turning into %; two
    // placeholders, a different specifier, a mix of kinds, a trailing % or %s all come back
    // exactly as written.
    const Case longCases[] = {
        {"Try again in %ld s", "Try again in 7 s"},
        {"%ld", "7"},
        {"100%% sure, %ld left", "100% sure, 7 left"},
        {"No placeholder", "No placeholder"},
        {"Two %ld and %ld", "Two %ld and %ld"},
        {"Wrong %d kind", "Wrong %d kind"},
        {"Wrong %@ kind", "Wrong %@ kind"},
        {"Extra %ld and %@", "Extra %ld and %@"},
        {"Dangling %", "Dangling %"},
        {"%s crash bait %ld", "%s crash bait %ld"},
    };
    for (const auto& c : longCases) EXPECT_EQ(NWLockUtil::textWithLongValue(c.text, 7), c.expected) << c.text;

    EXPECT_EQ(NWLockUtil::textWithStringValue("Your code is %@.", "0042"), "Your code is 0042.");
    // textWithStringValue fills only %@, so a %ld is left standing.
    EXPECT_EQ(NWLockUtil::textWithStringValue("Your code is %ld.", "0042"), "Your code is %ld.");
    EXPECT_EQ(NWLockUtil::textWithStringValue("%@ %@", "x"), "%@ %@");
    // The %% in the text collapses to %, while the inserted value's own %ld is copied verbatim.
    EXPECT_EQ(NWLockUtil::textWithStringValue("Value with %% in it: %@", "%ld"), "Value with % in it: %ld")
        << "the value itself is never read as a format";
}

}  // namespace
}  // namespace nwlocktest

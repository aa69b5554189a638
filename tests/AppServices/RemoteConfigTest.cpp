// The remote configuration container: the device driver's writes, opening on a
// thread of the opener's own, refresh, typed reads, missing and corrupt files, the
// logger's levels and preview links.

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Services/RemoteConfig.h"
#include "Platform/Services/RemoteConfigStore.h"
#include "support/TestSupport.h"

namespace zvtest {
namespace {

using namespace Services;
using Lines = std::vector<std::string>;

// Container identifier used by every test here. The store keeps one property list per container
// and names the file after this identifier.
constexpr const char* kContainer = "GTM-TEST1";

// Records every message with its level's word in front, such as "warning " or "error ", so tests
// can match a line with rfind(prefix, 0) == 0. It filters nothing itself. The level test still
// sees only warning and error lines after setLogLevel(Warning), so the manager must consult
// logLevel() before it calls a method here.
class RecordingLogger : public RemoteConfigLogger {
public:
    void error(const std::string& m) override { add("error " + m); }
    void warning(const std::string& m) override { add("warning " + m); }
    void info(const std::string& m) override { add("info " + m); }
    void debug(const std::string& m) override { add("debug " + m); }
    void verbose(const std::string& m) override { add("verbose " + m); }
    // Stored atomically because the opener delivers on a thread other than the main one, so the
    // level can be read there while a test sets it here.
    void setLogLevel(RemoteConfigLogLevel level) override { level_ = level; }
    RemoteConfigLogLevel logLevel() const override { return level_; }
    // Returns the lines and empties the list under the lock. Each check therefore sees only what
    // was logged since the previous take.
    Lines take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    // Takes the lock because lines can arrive from the opener's thread while the main thread calls
    // take().
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::mutex mutex_;
    Lines lines_;
    // Starts at Verbose so every level is recorded until a test lowers it.
    std::atomic<RemoteConfigLogLevel> level_{RemoteConfigLogLevel::Verbose};
};

// Keeps the last container it was handed, whether that call ran on the main run loop's thread, and
// how many calls there were.
class Notifier : public RemoteConfigContainerNotifier {
public:
    void containerAvailable(const std::shared_ptr<RemoteConfigContainer>& c) override {
        container = c;
        onMainThread = Foundation::RunLoop::main().isCurrentThread();
        ++calls;
    }
    std::shared_ptr<RemoteConfigContainer> container;
    // Read by open() only after at least one call, so its starting value never decides a check.
    std::atomic<bool> onMainThread{true};
    std::atomic<int> calls{0};
};

class RemoteConfigTest : public DeviceRootTest {
protected:
    // A new manager with a new recording logger for each test, so log lines and manager state
    // never carry over between tests. The container files live under the device root that
    // DeviceRootTest sets up.
    void SetUp() override {
        DeviceRootTest::SetUp();
        manager = std::make_shared<RemoteConfigManager>();
        logger = std::make_shared<RecordingLogger>();
        manager->setLogger(logger);
    }

    // Opens a container the way the app does, preferring fresh data and giving no value for the
    // optional argument. It then waits for the global dispatch queues, so the notifier has run
    // before the checks. At most one delivery is allowed, and it must have come off the main
    // thread. The result is null when nothing was delivered, as with a bad identifier.
    std::shared_ptr<RemoteConfigContainer> open(const std::string& id = kContainer) {
        auto notifier = std::make_shared<Notifier>();
        RemoteConfigContainerOpener::openContainerWithId(id, manager, RemoteConfigOpenType::PreferFresh,
                                                         std::nullopt, notifier);
        // Without this wait the notifier may not have run yet, and the container would read as
        // null.
        Foundation::DispatchQueue::waitForGlobalQueues();
        EXPECT_LE(notifier->calls.load(), 1);
        if (notifier->calls > 0) {
            EXPECT_FALSE(notifier->onMainThread);
        }
        return notifier->container;
    }

    std::shared_ptr<RemoteConfigManager> manager;
    std::shared_ptr<RecordingLogger> logger;
};

TEST_F(RemoteConfigTest, WrittenValuesReachAContainerOpenedOnAnotherThreadAndRefreshSeesChanges) {
    // Writes go straight to the store, before any container is open.
    ASSERT_TRUE(RemoteConfigStore::setInteger(kContainer, "latest_bundle_version", 21));
    ASSERT_TRUE(RemoteConfigStore::setString(kContainer, "latest_short_version", "2.1"));
    ASSERT_TRUE(RemoteConfigStore::setString(kContainer, "appstore_url_tarnwick", "https://example.com/t"));
    // The first write creates the container's file under the device root.
    EXPECT_TRUE(std::filesystem::exists(root + "/var/mobile/Library/RemoteConfig/GTM-TEST1.plist"));

    auto container = open();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->containerId(), kContainer);
    EXPECT_EQ(container->int64ForKey("latest_bundle_version"), 21);
    EXPECT_EQ(container->stringForKey("latest_short_version"), "2.1");
    // Absent keys and keys of the other type.
    EXPECT_EQ(container->int64ForKey("nothing"), 0);
    EXPECT_EQ(container->stringForKey("nothing"), std::nullopt);
    EXPECT_EQ(container->int64ForKey("latest_short_version"), 0);
    EXPECT_EQ(container->stringForKey("latest_bundle_version"), std::nullopt);

    // The server changes its answer: seen only after a refresh; a write keeps the other keys.
    ASSERT_TRUE(RemoteConfigStore::setInteger(kContainer, "latest_bundle_version", 1ll << 40));
    // Removing a present key and removing a key that never existed both succeed.
    ASSERT_TRUE(RemoteConfigStore::removeKey(kContainer, "appstore_url_tarnwick"));
    ASSERT_TRUE(RemoteConfigStore::removeKey(kContainer, "never_there"));
    // The open container keeps the values it read when it opened. The store's new value shows only
    // after refresh().
    EXPECT_EQ(container->int64ForKey("latest_bundle_version"), 21);
    container->refresh();
    // The value 2^40 checks that a full 64-bit integer survives the trip through the file.
    EXPECT_EQ(container->int64ForKey("latest_bundle_version"), 1ll << 40);
    EXPECT_EQ(container->stringForKey("appstore_url_tarnwick"), std::nullopt);
    EXPECT_EQ(container->stringForKey("latest_short_version"), "2.1");
    // isDefault() is false once values have been read from a file.
    EXPECT_FALSE(container->isDefault());

    // Read from another thread while the main thread refreshes (the More screen's check).
    std::thread reader([&] {
        // 200 reads race 50 refreshes. Every read must still see "2.1", never an empty or
        // half-replaced set of values.
        for (int i = 0; i < 200; ++i) EXPECT_EQ(container->stringForKey("latest_short_version"), "2.1");
    });
    for (int i = 0; i < 50; ++i) container->refresh();
    reader.join();
}

TEST_F(RemoteConfigTest, MissingCorruptAndBadContainersAreEmptyAndLogged) {
    // Never fetched: empty, an info line.
    auto missing = open();
    ASSERT_TRUE(missing);
    // No file was ever written, so the container holds only defaults.
    EXPECT_TRUE(missing->isDefault());
    auto lines = logger->take();
    ASSERT_FALSE(lines.empty());
    // The last line must start with "info ": a missing file is not an error.
    EXPECT_EQ(lines.back().rfind("info ", 0), 0u) << lines.back();

    // Corrupt: empty, an error line; the next write replaces it.
    const auto path = *RemoteConfigStore::pathForContainer(kContainer);
    // No write has happened yet in this test, so the folder must be made before a corrupt file can
    // be planted.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Two corrupt inputs: a truncated XML property list, and a well-formed one whose top object is
    // an array instead of a dictionary. Each refresh must log exactly one error line and leave the
    // container at its defaults.
    for (const char* bytes : {"<?xml version=\"1.0\"?><plist><dict><key>a", "<plist><array/></plist>"}) {
        std::ofstream(path) << bytes;
        missing->refresh();
        EXPECT_TRUE(missing->isDefault());
        lines = logger->take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("error ", 0), 0u) << lines[0];
    }
    // A store write succeeds over the corrupt file, and the next refresh reads the new value.
    ASSERT_TRUE(RemoteConfigStore::setInteger(kContainer, "latest_bundle_version", 3));
    missing->refresh();
    EXPECT_EQ(missing->int64ForKey("latest_bundle_version"), 3);

    // Identifiers that would leave the folder are refused everywhere.
    for (const char* bad : {"", ".", "..", "../x", "a/b"}) {
        SCOPED_TRACE(bad);
        // Refused: the empty name, the dot entries, and any name containing a slash, so a
        // container path never leaves the folder.
        EXPECT_FALSE(RemoteConfigStore::pathForContainer(bad));
        EXPECT_FALSE(RemoteConfigStore::setInteger(bad, "k", 1));
        // read() reports BadIdentifier rather than treating the container as missing.
        EXPECT_EQ(RemoteConfigStore::read(bad).status, RemoteConfigStore::Status::BadIdentifier);
        EXPECT_EQ(open(bad), nullptr);
    }
    // An empty key is refused for writes as well.
    EXPECT_FALSE(RemoteConfigStore::setString(kContainer, "", "x"));
}

// The container is a user file: 0600, its lock never opened through a planted link
// (which would create a file wherever the link points) nor a FIFO.
TEST_F(RemoteConfigTest, TheContainerAndItsLockArePrivateAndNoLinkIsFollowed) {
    namespace fs = std::filesystem;
    const auto path = *RemoteConfigStore::pathForContainer(kContainer);
    ASSERT_TRUE(RemoteConfigStore::setString(kContainer, "k", "v"));
    // The first write creates both the container and its .lock file with mode 0600.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(path + ".lock").permissions(), fs::perms(0600));

    // A container written by an earlier version at 0644 becomes private at the next write.
    fs::permissions(path, fs::perms(0644));
    fs::permissions(path + ".lock", fs::perms(0644));
    ASSERT_TRUE(RemoteConfigStore::setString(kContainer, "k", "w"));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(path + ".lock").permissions(), fs::perms(0600));

    // The target sits in a separate temporary folder, so any file created through the link would
    // be visible there.
    const std::string outside = makeTempDir("remote-config-outside") + "/created-through-a-link";
    fs::remove(path + ".lock");
    fs::create_symlink(outside, path + ".lock");
    // The write must fail when the lock path is a symbolic link.
    EXPECT_FALSE(RemoteConfigStore::setString(kContainer, "k", "x"));
    EXPECT_FALSE(fs::exists(outside)) << "the planted link was followed";
    fs::remove(path + ".lock");
    // A FIFO in place of the lock file. Opening a FIFO for writing with no reader would normally
    // wait for one.
    ASSERT_EQ(::mkfifo((path + ".lock").c_str(), 0600), 0);
    EXPECT_FALSE(RemoteConfigStore::setString(kContainer, "k", "x"));  // refused, without blocking
    // Neither refused write touched the container: "k" still holds "w" from the last successful
    // write.
    EXPECT_EQ(RemoteConfigStore::read(kContainer).values.at("k"), Foundation::Value("w"));
}

// The server's strings are short; one of megabytes is left out (logged), whatever its
// key, and the rest of the container is read as ever.
TEST_F(RemoteConfigTest, StringsLongerThanTheBoundAreLeftOut) {
    // Exactly the bound in length. The two values written above exceed it by one byte and by about
    // 3 MiB.
    const std::string longest(RemoteConfigContainer::kMaxStringValueBytes, 'v');
    ASSERT_TRUE(RemoteConfigStore::setString(kContainer, "latest_short_version", std::string(3 * 1024 * 1024, '9')));
    ASSERT_TRUE(RemoteConfigStore::setString(kContainer, "appstore_url_tarnwick", longest + "x"));
    ASSERT_TRUE(RemoteConfigStore::setString(kContainer, "note", longest));
    ASSERT_TRUE(RemoteConfigStore::setInteger(kContainer, "latest_bundle_version", 22));
    auto container = open();
    ASSERT_TRUE(container);
    // Values over the bound read as absent, whatever their key.
    EXPECT_EQ(container->stringForKey("latest_short_version"), std::nullopt);
    EXPECT_EQ(container->stringForKey("appstore_url_tarnwick"), std::nullopt);
    // A value of exactly the bound is kept, so the limit is inclusive.
    EXPECT_EQ(container->stringForKey("note"), longest) << "4096 bytes are kept";
    // Integers in the same file are unaffected by the dropped strings.
    EXPECT_EQ(container->int64ForKey("latest_bundle_version"), 22);
    std::size_t warnings = 0;
    for (const auto& line : logger->take()) {
        // Counts only warnings that name this container and the 4096-byte bound. Two values were
        // over it, so two warnings are expected.
        warnings += line.rfind("warning Container GTM-TEST1: the value of ", 0) == 0 &&
                    line.find("more than 4096; it is left out") != std::string::npos;
    }
    EXPECT_EQ(warnings, 2u);
}

TEST_F(RemoteConfigTest, TheLoggerSeesWhatItsLevelLetsThroughAndPreviewLinksAreHandled) {
    // At Warning, only warning and error messages reach the logger, and they keep the order they
    // were sent in.
    logger->setLogLevel(RemoteConfigLogLevel::Warning);
    manager->log(RemoteConfigLogLevel::Verbose, "v");
    manager->log(RemoteConfigLogLevel::Debug, "d");
    manager->log(RemoteConfigLogLevel::Info, "i");
    manager->log(RemoteConfigLogLevel::Warning, "w");
    manager->log(RemoteConfigLogLevel::Error, "e");
    EXPECT_EQ(logger->take(), (Lines{"warning w", "error e"}));
    // At Verbose, the debug and verbose levels pass as well.
    logger->setLogLevel(RemoteConfigLogLevel::Verbose);
    manager->log(RemoteConfigLogLevel::Debug, "d");
    manager->log(RemoteConfigLogLevel::Verbose, "v");
    EXPECT_EQ(logger->take(), (Lines{"debug d", "verbose v"}));

    struct Case {
        const char* url;
        bool handled;
    };
    // Handled only when the host is "preview" and the query has a non-empty id. The path and the
    // scheme do not matter. A missing id, an empty id, another host, or no scheme at all is
    // refused.
    for (const auto& c : {Case{"tagmanager.c.com.halvendor.zenvarin://preview/p?id=GTM-TEST1&gtm_auth=x", true},
                          Case{"scheme://preview?id=GTM-TEST1", true},
                          Case{"scheme://preview/p?gtm_auth=x", false},
                          Case{"scheme://preview/p?id=", false},
                          Case{"zenvarin://open?id=GTM-TEST1", false},
                          Case{"preview", false}}) {
        EXPECT_EQ(manager->previewWithUrl(c.url), c.handled) << c.url;
    }
    // Each handled link adds one record under kRecordPreview, so two handled cases give two
    // records.
    EXPECT_EQ(Foundation::Recorder::records(RemoteConfigManager::kRecordPreview).size(), 2u);

    // The shared manager starts with a logger of its own and gets it back for null.
    auto shared = RemoteConfigManager::sharedInstance();
    // sharedInstance() returns the same manager on every call.
    EXPECT_EQ(shared, RemoteConfigManager::sharedInstance());
    shared->setLogger(logger);
    EXPECT_EQ(shared->logger(), logger);
    // Passing null restores a default logger of the manager's own rather than leaving it without
    // one.
    shared->setLogger(nullptr);
    ASSERT_TRUE(shared->logger());
    EXPECT_NE(shared->logger(), logger);
}

}  // namespace
}  // namespace zvtest

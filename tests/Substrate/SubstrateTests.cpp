/*
 * Tests cover method replacement with MSHookMessageEx, typed instance-variable reads with
 * MSHookIvar, loading libraries from the injection folder, and the Darwin notification registry.
 * LogCapture swaps the global log for an in-memory ring buffer so tests can check log lines, and
 * it restores the previous mask when destroyed. Hook tests register classes at run time under
 * names unique to each test, because registrations outlive a test. The loader and notification
 * tests run under DeviceRootTest, and the notification fixture resets the registry around each
 * test. Handlers run only when the main run loop is drained, which lets tests tell posting apart
 * from delivery.
 */
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Runtime.h"
#include "Platform/Substrate/DarwinNotifications.h"
#include "Platform/Substrate/Substrate.h"
#include "support/TestSupport.h"

namespace {

using Foundation::Args;
using Foundation::Class;
using Foundation::Method;
using Foundation::Object;

// Captures every log line (all levels) until destroyed.
class LogCapture {
public:
    // The buffer keeps the last 256 lines. The "%v" pattern writes only the message text, so
    // matching is unaffected by timestamps or level prefixes. The current mask is saved before
    // every level is switched on.
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)), mask_(Log::mask()) {
        Log::configure({sink_}, std::make_unique<spdlog::pattern_formatter>("%v"));
        Log::setMask(Log::kMaskAll);
    }
    // Puts back the saved mask, then the default sinks; the captured lines go away with the sink.
    ~LogCapture() {
        Log::setMask(mask_);
        Log::resetToDefault();
    }

    // Waits (briefly) for the asynchronous writer, then tells whether a line has all parts.
    bool contains(const std::vector<std::string>& parts) {
        // Lines are written asynchronously, so one flush and scan could miss a line. This polls
        // for up to five seconds, flushing and rescanning every 2 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            Log::flush();
            for (const auto& line : sink_->last_formatted()) {
                bool all = true;
                // A line matches only if it contains every part. An empty list matches any line,
                // but only once at least one line has been captured.
                for (const auto& part : parts) all = all && line.find(part) != std::string::npos;
                if (all) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

private:
    // Shared with the logger that configure installs, which writes into it.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    // The mask in force before capture, restored by the destructor.
    int mask_;
};

// ---- method replacement and ivars ----

// Each test uses its own class names: classes are never unregistered.
TEST(SubstrateHook, ReplacementGetsTheOriginalAndCanCallIt) {
    // A base class and a subclass, so the test can check that hooking the subclass leaves the base
    // alone.
    Class* base = Class::registerClass("SubstrateTestBase");
    Class* cls = Class::registerClass("SubstrateTestIcon", base);
    ASSERT_TRUE(base && cls);
    // The method is inherited: the original handed back is the superclass's.
    base->addMethod("launch:", [](Object&, const Args& args) -> std::any {
        return Foundation::argumentAs<int>(args, 0).value_or(-1) * 10;
    });
    auto icon = std::make_shared<Object>(cls);
    auto other = std::make_shared<Object>(base);

    Method original;
    int calls = 0;
    // MSHookMessageEx stores the subclass's previous implementation in original, here the
    // inherited one. The lambda captures original by reference, so it sees that stored value. For
    // 4: the base returns 40, the replacement adds 1, giving 41.
    ASSERT_TRUE(Substrate::MSHookMessageEx(cls, "launch:", [&](Object& self, const Args& args) -> std::any {
        ++calls;
        auto result = std::any_cast<int>(original(self, args));
        return result + 1;
    }, &original));
    ASSERT_TRUE(original);
    EXPECT_EQ(std::any_cast<int>(icon->performSelector("launch:", {4})), 41);
    EXPECT_EQ(calls, 1);
    // The superclass keeps its own implementation.
    EXPECT_EQ(std::any_cast<int>(other->performSelector("launch:", {4})), 40);

    // A second hook by name wraps the first.
    Method first;
    // Hooking by class name finds the same class. first receives the earlier replacement, so 4
    // goes to 40, then 41, then 82. The earlier replacement still runs, so calls reaches 2.
    ASSERT_TRUE(Substrate::MSHookMessageEx("SubstrateTestIcon", "launch:", [&](Object& self, const Args& args) -> std::any {
        return std::any_cast<int>(first(self, args)) * 2;
    }, &first));
    EXPECT_EQ(std::any_cast<int>(icon->performSelector("launch:", {4})), 82);
    EXPECT_EQ(calls, 2);
}

TEST(SubstrateHook, AbsentClassOrMethodIsSkippedWithALogLine) {
    // Each failing hook must return false, leave the out-parameter and the class unchanged, and
    // say why in the log.
    LogCapture log;
    Class* cls = Class::registerClass("SubstrateTestController");
    ASSERT_TRUE(cls);
    cls->addMethod("present", [](Object&, const Args&) -> std::any { return 1; });
    // A distinct return value, 99, shows later that failed hooks never wrote to original.
    const Method sentinel = [](Object&, const Args&) -> std::any { return 99; };
    const Method replacement = [](Object&, const Args&) -> std::any { return 2; };

    Method original = sentinel;
    // A null class pointer is logged with the selector and "no such class".
    EXPECT_FALSE(Substrate::MSHookMessageEx(static_cast<Class*>(nullptr), "present", replacement, &original));
    EXPECT_TRUE(log.contains({"present", "no such class"}));
    EXPECT_FALSE(Substrate::MSHookMessageEx("SubstrateTestNoSuchClass", "present", replacement, &original));
    EXPECT_TRUE(log.contains({"SubstrateTestNoSuchClass", "no such class"}));
    // The missing-method line names both the class and the selector.
    EXPECT_FALSE(Substrate::MSHookMessageEx(cls, "absent:", replacement, &original));
    EXPECT_TRUE(log.contains({"SubstrateTestController", "absent:", "no such method"}));
    // An empty replacement is refused as well; no log line is checked for this case.
    EXPECT_FALSE(Substrate::MSHookMessageEx(cls, "present", Method{}, &original));

    // Nothing changed: the original out-parameter is untouched, the class keeps its method
    // and gains none.
    EXPECT_EQ(std::any_cast<int>(original(*std::make_shared<Object>(cls), {})), 99);
    // The class still runs its own present implementation and has not gained absent:.
    auto object = std::make_shared<Object>(cls);
    EXPECT_EQ(std::any_cast<int>(object->performSelector("present")), 1);
    EXPECT_FALSE(cls->instancesRespondToSelector("absent:"));

    // A null out-parameter is allowed.
    EXPECT_TRUE(Substrate::MSHookMessageEx(cls, "present", replacement, nullptr));
    // With a null out-parameter the hook still succeeds, and the replacement runs from then on.
    EXPECT_EQ(std::any_cast<int>(object->performSelector("present")), 2);
}

TEST(SubstrateIvar, ReadsByNameAndType) {
    // MSHookIvar returns an optional that holds a value only when the named ivar exists and holds
    // the requested type.
    Class* cls = Class::registerClass("SubstrateTestSnapshotView");
    ASSERT_TRUE(cls);
    auto view = std::make_shared<Object>(cls);
    auto imageView = std::make_shared<Object>(cls);
    view->setIvar("_snapshotImageView", imageView);
    view->setIvar("_count", 3);

    // Comparing get() shows it is the same object that was stored, not an equal copy.
    auto found = Substrate::MSHookIvar<std::shared_ptr<Object>>(view.get(), "_snapshotImageView");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->get(), imageView.get());
    EXPECT_EQ(Substrate::MSHookIvar<int>(view.get(), "_count"), 3);

    EXPECT_FALSE(Substrate::MSHookIvar<std::shared_ptr<Object>>(view.get(), "_snapshotImage").has_value());
    // _count holds an int, so asking for it as std::string gives no value rather than a
    // conversion.
    EXPECT_FALSE(Substrate::MSHookIvar<std::string>(view.get(), "_count").has_value());  // wrong type
    // A null object gives no value.
    EXPECT_FALSE(Substrate::MSHookIvar<int>(nullptr, "_count").has_value());
}

// ---- loading the injection folder ----

// A real shared object of the system, found from one of its symbols.
std::string systemSharedObject() {
    // dladdr reports which loaded file contains the address of cos. Any failure yields an empty
    // path, which the loader test asserts against.
    double (*cosine)(double) = &::cos;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(cosine), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

// Adds nothing of its own; it gives the loader tests DeviceRootTest's setup and teardown.
class SubstrateLoadTest : public zvtest::DeviceRootTest {};

// Only A, C and F are loadable .dylib files. B holds text and B2 is empty. D.txt lacks the suffix
// and E is a folder, so neither is even tried.
TEST_F(SubstrateLoadTest, LoadsLibrariesInNameOrderAndSurvivesBadFiles) {
    namespace fs = std::filesystem;
    const std::string library = systemSharedObject();
    ASSERT_FALSE(library.empty());
    const fs::path dir = Foundation::Paths::injectionDirectory();
    fs::create_directories(dir);
    // A copy of a real shared object stays loadable under any name.
    fs::copy_file(library, dir / "C.dylib");
    fs::copy_file(library, dir / "A.dylib");
    { std::ofstream(dir / "B.dylib") << "not a library"; }
    std::ofstream(dir / "B2.dylib").close();  // empty
    fs::copy_file(library, dir / "D.txt");
    fs::create_directories(dir / "E.dylib");  // a folder, not a file
    fs::create_symlink(dir / "A.dylib", dir / "F.dylib");  // a link to a library is followed

    LogCapture log;
    auto report = Substrate::loadInjectedLibraries();
    // count() counts loaded libraries only: A, C and the link F, in name order.
    ASSERT_EQ(report.count(), 3u);
    EXPECT_EQ(report.loaded[0].path, (dir / "A.dylib").string());
    EXPECT_EQ(report.loaded[1].path, (dir / "C.dylib").string());
    EXPECT_EQ(report.loaded[2].path, (dir / "F.dylib").string());
    for (const auto& loaded : report.loaded) EXPECT_NE(loaded.handle, nullptr);
    // The handle is live: dlsym finds cos through it.
    EXPECT_NE(dlsym(report.loaded[0].handle, "cos"), nullptr);
    // Failures are listed in name order too, and D.txt and E are not among them.
    ASSERT_EQ(report.failed.size(), 2u);
    EXPECT_EQ(report.failed[0], (dir / "B.dylib").string());
    EXPECT_EQ(report.failed[1], (dir / "B2.dylib").string());
    EXPECT_TRUE(log.contains({"Fail to load injected library", "B.dylib"}));
    EXPECT_TRUE(log.contains({"Loaded injected library", "A.dylib"}));
}

TEST_F(SubstrateLoadTest, MissingOrEmptyFolderLoadsNothing) {
    // The folder does not exist yet. The call still returns an empty report with no failures, then
    // behaves the same once the folder exists but is empty.
    auto report = Substrate::loadInjectedLibraries();
    EXPECT_EQ(report.count(), 0u);
    EXPECT_TRUE(report.failed.empty());
    std::filesystem::create_directories(Foundation::Paths::injectionDirectory());
    EXPECT_EQ(Substrate::loadInjectedLibraries().count(), 0u);
}

// ---- Darwin notifications ----

namespace DN = Substrate::DarwinNotifications;

// Resetting before and after each test keeps tokens, states and handlers from leaking between
// tests.
class DarwinNotificationsTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        zvtest::DeviceRootTest::SetUp();
        DN::reset();
    }
    void TearDown() override {
        DN::reset();
        zvtest::DeviceRootTest::TearDown();
    }
};

// Two handlers listen to kLockStateName and one to another name. A post runs only the first two,
// in registration order, and only when the run loop is drained.
TEST_F(DarwinNotificationsTest, PostRunsEveryHandlerOnTheNextTurnWithTheCurrentState) {
    std::vector<std::pair<int, std::uint64_t>> seen;  // (which handler, state read)
    auto handlerFor = [&seen](int which) {
        return [&seen, which](int token) {
            // 77 is a starting value: if notifyGetState left it unwritten, 77 would show up in
            // seen.
            std::uint64_t state = 77;
            EXPECT_EQ(DN::notifyGetState(token, &state), DN::kStatusOK);
            seen.emplace_back(which, state);
        };
    };
    int first = 0, second = 0, other = 0;
    ASSERT_EQ(DN::notifyRegisterDispatch(DN::kLockStateName, &first, handlerFor(1)), DN::kStatusOK);
    ASSERT_EQ(DN::notifyRegisterDispatch(DN::kLockStateName, &second, handlerFor(2)), DN::kStatusOK);
    ASSERT_EQ(DN::notifyRegisterDispatch("com.example.other", &other, handlerFor(3)), DN::kStatusOK);
    // Each registration gets its own token, even for the same name.
    EXPECT_NE(first, second);

    // postWithState stores 1 as the name's state and queues the delivery.
    EXPECT_EQ(DN::postWithState(DN::kLockStateName, 1), DN::kStatusOK);
    EXPECT_TRUE(seen.empty());  // never during the post
    Foundation::RunLoop::main().drain();
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::uint64_t>>{{1, 1}, {2, 1}}));

    // The state is read when the handler runs, not when the post was made.
    seen.clear();
    EXPECT_EQ(DN::postWithState(DN::kLockStateName, 1), DN::kStatusOK);
    int check = 0;
    // A check-only registration gives a second token to write through. Setting 0 before the drain
    // makes both handlers read 0, so the state is read at delivery.
    ASSERT_EQ(DN::notifyRegisterCheck(DN::kLockStateName, &check), DN::kStatusOK);
    EXPECT_EQ(DN::notifySetState(check, 0), DN::kStatusOK);
    Foundation::RunLoop::main().drain();
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::uint64_t>>{{1, 0}, {2, 0}}));

    // A handler cancelled before delivery is not called.
    seen.clear();
    EXPECT_EQ(DN::notifyPost(DN::kLockStateName), DN::kStatusOK);
    // The delivery to first is already queued, but cancelling before the drain drops it. Handler 2
    // still runs and reads the 0 set earlier.
    EXPECT_EQ(DN::notifyCancel(first), DN::kStatusOK);
    Foundation::RunLoop::main().drain();
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::uint64_t>>{{2, 0}}));
}

TEST_F(DarwinNotificationsTest, StateBelongsToTheName) {
    // State belongs to the name and is shared by every token on it; an unset name reads as 0.
    int a = 0, b = 0, other = 0;
    ASSERT_EQ(DN::notifyRegisterCheck(DN::kLockStateName, &a), DN::kStatusOK);
    ASSERT_EQ(DN::notifyRegisterCheck(DN::kLockStateName, &b), DN::kStatusOK);
    ASSERT_EQ(DN::notifyRegisterCheck("com.example.other", &other), DN::kStatusOK);
    // 5 is a starting value that the read must overwrite.
    std::uint64_t state = 5;
    EXPECT_EQ(DN::notifyGetState(a, &state), DN::kStatusOK);
    EXPECT_EQ(state, 0u);  // unset

    // All 64 bits set, to show the full width is stored and read back.
    EXPECT_EQ(DN::notifySetState(a, 0xFFFFFFFFFFFFFFFFull), DN::kStatusOK);
    EXPECT_EQ(DN::notifyGetState(b, &state), DN::kStatusOK);
    EXPECT_EQ(state, 0xFFFFFFFFFFFFFFFFull);  // full 64 bits, shared by every token of the name
    EXPECT_EQ(DN::stateForName(DN::kLockStateName), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(DN::notifyGetState(other, &state), DN::kStatusOK);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(Foundation::RunLoop::main().pendingBlockCount(), 0u);  // setting the state posts nothing
}

// Every bad call returns an error status and leaves its out-parameter as it was: token stays -1
// and state stays 9.
TEST_F(DarwinNotificationsTest, BadArgumentsAreRefused) {
    LogCapture log;
    int token = -1;
    std::uint64_t state = 9;
    EXPECT_EQ(DN::notifyPost(""), DN::kStatusInvalidName);
    // An empty name gives kStatusInvalidName, whether posting or registering.
    EXPECT_EQ(DN::notifyRegisterDispatch("", &token, [](int) {}), DN::kStatusInvalidName);
    // An empty handler or a null token pointer gives kStatusFailed.
    EXPECT_EQ(DN::notifyRegisterDispatch(DN::kLockStateName, &token, DN::Handler{}), DN::kStatusFailed);
    EXPECT_EQ(DN::notifyRegisterDispatch(DN::kLockStateName, nullptr, [](int) {}), DN::kStatusFailed);
    EXPECT_EQ(token, -1);
    // 12345 was never handed out, so all three token calls return kStatusInvalidToken.
    EXPECT_EQ(DN::notifyGetState(12345, &state), DN::kStatusInvalidToken);
    EXPECT_EQ(state, 9u);
    EXPECT_EQ(DN::notifySetState(12345, 1), DN::kStatusInvalidToken);
    EXPECT_EQ(DN::notifyCancel(12345), DN::kStatusInvalidToken);
    // The unknown token is named in the log line.
    EXPECT_TRUE(log.contains({"unknown Darwin notification token 12345"}));
    // Posting with no one listening is fine and queues nothing.
    EXPECT_EQ(DN::notifyPost(DN::kLockStateName), DN::kStatusOK);
    EXPECT_EQ(Foundation::RunLoop::main().pendingBlockCount(), 0u);
}

TEST_F(DarwinNotificationsTest, HandlerMayPostAndCancelDuringDelivery) {
    // The handler posts again on its first call and cancels its own token on its second.
    int token = 0;
    int calls = 0;
    ASSERT_EQ(DN::notifyRegisterDispatch(DN::kLockStateName, &token, [&](int t) {
        ++calls;
        if (calls == 1) {
            DN::notifyPost(DN::kLockStateName);  // delivered on a later turn
        } else {
            DN::notifyCancel(t);
        }
    }), DN::kStatusOK);
    DN::notifyPost(DN::kLockStateName);
    // One drain delivers both the first post and the repost queued during it, so calls is 2 after
    // a single drain.
    Foundation::RunLoop::main().drain();
    EXPECT_EQ(calls, 2);
    DN::notifyPost(DN::kLockStateName);
    Foundation::RunLoop::main().drain();
    // After the self-cancel, a further post reaches no handler.
    EXPECT_EQ(calls, 2);
}

}  // namespace

/*
 * Specifies how the RunLoop behaves under a virtual clock. Timers and target-tagged delayed calls
 * fire only as virtual time is advanced, in due-time order, with ties broken by scheduling order.
 * Repeating timers fire once per interval however time moves. Invalidation, per-target
 * cancellation and reset remove pending work, and callbacks may schedule, cancel or advance time
 * reentrantly. File-descriptor read sources are served while readable or hung up, and perform,
 * stop and runUntil from other threads wake or end a running loop. A second fixture runs the main
 * loop on the real clock, where advanceBy takes wall time.
 */
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FoundationCore/CoreFixture.h"
#include "Platform/Foundation/RunLoop.h"

using namespace Foundation;

namespace {

using RunLoopTest = zvtest::VirtualTimeTest;

// What fired, and when (seconds since the test began).
struct Firing {
    std::string name;
    // Virtual seconds since the test began; the exact equality below holds because virtual time
    // moves by exact steps.
    double at;
    bool operator==(const Firing&) const = default;
};

// gtest calls this to show a Firing in failure messages as name@time.
void PrintTo(const Firing& f, std::ostream* os) { *os << f.name << "@" << f.at; }

TEST_F(RunLoopTest, TimersAndDelayedCallsFireInTimeOrderAtTheirDueTime) {
    std::vector<Firing> fired;
    auto note = [&](std::string name) { fired.push_back({std::move(name), elapsed()}); };
    int a = 0, b = 0;

    // Six entries mixing timers and delayed calls; pendingTimerCount counts both kinds.
    loop.scheduleTimer(3, false, [&](Timer&) { note("timer3"); });
    loop.performAfterDelay(&a, 1, [&] { note("call1"); });
    loop.scheduleTimer(2, false, [&](Timer&) { note("timer2"); });
    loop.performAfterDelay(&b, 2, [&] { note("call2"); });   // same time as timer2, scheduled after it
    loop.scheduleTimer(2, false, [&](Timer&) { note("timer2b"); });
    loop.performAfterDelay(&a, 0, [&] { note("call0"); });
    EXPECT_EQ(loop.pendingTimerCount(), 6u);

    // Each callback sees the clock at its own due time, not at the end of the step: call0 records
    // 0 although this step goes to 0.5.
    loop.advanceBy(0.5);
    EXPECT_EQ(fired, (std::vector<Firing>{{"call0", 0}}));
    loop.advanceBy(10);
    // At the shared 2 s due time the order is scheduling order, whether the entry is a timer or a
    // delayed call.
    EXPECT_EQ(fired, (std::vector<Firing>{{"call0", 0},
                                          {"call1", 1},
                                          {"timer2", 2},
                                          {"call2", 2},
                                          {"timer2b", 2},
                                          {"timer3", 3}}));
    // Once everything has fired, advanceBy still moves the clock the whole way: 0.5 + 10 = 10.5.
    EXPECT_DOUBLE_EQ(elapsed(), 10.5);
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST_F(RunLoopTest, NothingFiresUntilVirtualTimeIsAdvanced) {
    bool fired = false;
    loop.performAfterDelay(this, 1, [&] { fired = true; });
    // runOnce returns false when it performed nothing, and it does not move virtual time.
    EXPECT_FALSE(loop.runOnce(0));
    loop.drain();
    EXPECT_FALSE(fired);
    loop.advanceBy(0.999);
    EXPECT_FALSE(fired);
    // The extra 0.001 brings the total to the 1 s due time, which counts as due.
    loop.advanceBy(0.001);
    EXPECT_TRUE(fired);
}

TEST_F(RunLoopTest, CountdownTimerTicksOncePerSecondAndStopsItselfAtZero) {
    int remaining = 30;
    std::vector<double> ticks;
    // A repeating 1 s timer: tick n is recorded at elapsed n, and the 30th tick invalidates the
    // timer from its own callback.
    auto timer = loop.scheduleTimer(1, true, [&](Timer& t) {
        ticks.push_back(elapsed());
        if (--remaining == 0) t.invalidate();
    });
    EXPECT_TRUE(timer->repeats());
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 1);

    loop.advanceBy(29);
    EXPECT_EQ(remaining, 1);
    EXPECT_TRUE(timer->isValid());
    // After 29 ticks the next due time is 30 s past the start.
    EXPECT_DOUBLE_EQ(timer->fireDate() - start, 30);
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_DOUBLE_EQ(ticks[i], double(i + 1)) << i;

    loop.advanceBy(1);
    EXPECT_EQ(remaining, 0);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
    // Once the timer is invalidated, further advancing adds no ticks.
    loop.advanceBy(5);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(ticks.size(), 30u);
}

TEST_F(RunLoopTest, RepeatingTimerFiresOncePerIntervalHoweverTimeAdvances) {
    struct Case {
        const char* name;
        std::function<void(RunLoop&, VirtualClock&)> advance;
        int expected;
    };
    // Each case moves time against a 0.5 s repeating timer. Every case that reaches 2 s gives
    // exactly 4 firings (0.5, 1, 1.5, 2), with no extra burst or double firing, and 0.49 gives
    // none.
    const std::vector<Case> cases = {
        {"one big step", [](RunLoop& loop, VirtualClock&) { loop.advanceBy(2.0); }, 4},
        {"quarter steps",
         [](RunLoop& loop, VirtualClock&) {
             for (int i = 0; i < 8; ++i) loop.advanceBy(0.25);
         },
         4},
        {"landing on each due time then standing still",
         [](RunLoop& loop, VirtualClock&) {
             for (int i = 0; i < 4; ++i) {
                 loop.advanceBy(0.5);
                 // A zero step, a drain and a zero runOnce at the same instant must not fire the
                 // timer again for a due time already served.
                 loop.advanceBy(0);
                 loop.drain();
                 loop.runOnce(0);
             }
         },
         4},
        {"clock set forward directly, then drained",
         [](RunLoop& loop, VirtualClock& clock) {
             // Moving the clock directly bypasses the loop; the drain that follows must still fire
             // once for each of the four intervals that passed.
             clock.advance(2.0);
             loop.drain();
         },
         4},
        {"short of the first due time", [](RunLoop& loop, VirtualClock&) { loop.advanceBy(0.49); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty loop, and its timer is invalidated at the end of the
        // case.
        loop.reset();
        int fired = 0;
        std::vector<double> dueTimes;
        auto timer = loop.scheduleTimer(0.5, true, [&](Timer& t) {
            ++fired;
            dueTimes.push_back(t.fireDate());
        });
        c.advance(loop, *clock);
        EXPECT_EQ(fired, c.expected);
        // The fireDate seen inside the callback strictly increases from one firing to the next.
        for (std::size_t i = 1; i < dueTimes.size(); ++i) EXPECT_GT(dueTimes[i], dueTimes[i - 1]);
        EXPECT_TRUE(timer->isValid());
        timer->invalidate();
    }
}

TEST_F(RunLoopTest, OneShotTimerFiresOnceAndInvalidationStopsTimers) {
    int oneShot = 0, cancelled = 0, cancelledByOther = 0;
    auto once = loop.scheduleTimer(1, false, [&](Timer&) { ++oneShot; });
    auto early = loop.scheduleTimer(1, false, [&](Timer&) { ++cancelled; });
    std::shared_ptr<Timer> victim;
    // Fires at 2 s and invalidates victim, which is due at the same moment but was scheduled
    // later, so victim never fires.
    loop.scheduleTimer(2, false, [&](Timer&) { victim->invalidate(); });
    victim = loop.scheduleTimer(2, true, [&](Timer&) { ++cancelledByOther; });   // same time, scheduled later
    early->invalidate();
    EXPECT_FALSE(early->isValid());
    early->invalidate();   // twice is harmless
    // Invalidating early takes the timer out of the pending count: 4 scheduled leaves 3 pending.
    EXPECT_EQ(loop.pendingTimerCount(), 3u);

    loop.advanceBy(10);
    EXPECT_EQ(oneShot, 1);
    // A one-shot timer becomes invalid after its single firing.
    EXPECT_FALSE(once->isValid());
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(cancelledByOther, 0);
    EXPECT_FALSE(victim->isValid());
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST_F(RunLoopTest, TimerKeptOnlyByTheLoopStillFiresAndCanBeDropped) {
    int fired = 0;
    // The returned timer is discarded; three firings and a pending count of 0 afterwards show that
    // the loop keeps it until it invalidates itself.
    loop.scheduleTimer(1, true, [&](Timer& t) {
        if (++fired == 3) t.invalidate();   // the loop holds the only reference
    });
    loop.advanceBy(5);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST_F(RunLoopTest, DelayedCallsAreCancelledPerTarget) {
    int lockTarget = 0, touchTarget = 0;
    std::vector<std::string> fired;
    loop.performAfterDelay(&lockTarget, 1, [&] { fired.push_back("lock1"); });
    loop.performAfterDelay(&touchTarget, 1, [&] { fired.push_back("touch1"); });
    loop.performAfterDelay(&lockTarget, 5, [&] { fired.push_back("lock5"); });
    auto timer = loop.scheduleTimer(1, false, [&](Timer&) { fired.push_back("timer"); });

    // Cancelling one target drops both of its calls, lock1 and lock5, and leaves touch1 and the
    // timer.
    loop.cancelPreviousPerformRequests(&lockTarget);
    EXPECT_EQ(loop.pendingTimerCount(), 2u);   // timers are not delayed calls
    loop.cancelPreviousPerformRequests(nullptr);   // nothing of that target
    loop.advanceBy(10);
    EXPECT_EQ(fired, (std::vector<std::string>{"touch1", "timer"}));
}

TEST_F(RunLoopTest, DelayedCallCancelledFromInsideACallback) {
    int self = 0, other = 0;
    std::vector<std::string> fired;
    // self1 runs first of the two 1 s calls because it was scheduled first. It then cancels other1
    // (due at the same instant), other2 and its own later self3.
    loop.performAfterDelay(&self, 1, [&] {
        fired.push_back("self1");
        loop.cancelPreviousPerformRequests(&other);   // including one due right now
        loop.cancelPreviousPerformRequests(&self);    // its own, while it runs
    });
    loop.performAfterDelay(&other, 1, [&] { fired.push_back("other1"); });
    loop.performAfterDelay(&other, 2, [&] { fired.push_back("other2"); });
    loop.performAfterDelay(&self, 3, [&] { fired.push_back("self3"); });
    loop.advanceBy(5);
    EXPECT_EQ(fired, std::vector<std::string>{"self1"});
}

TEST_F(RunLoopTest, CallbacksScheduleAndPostReentrantly) {
    std::vector<Firing> fired;
    auto note = [&](std::string name) { fired.push_back({std::move(name), elapsed()}); };
    loop.performAfterDelay(this, 1, [&] {
        note("first");
        loop.perform([&] { note("posted"); });                          // before time moves on
        loop.performAfterDelay(this, 0, [&] { note("immediate"); });    // at the same time
        loop.scheduleTimer(1, false, [&](Timer&) {
            note("nested");
            loop.performAfterDelay(this, 0.5, [&] { note("deepest"); });
        });
    });
    loop.performAfterDelay(this, 1.5, [&] { note("later"); });
    loop.advanceBy(5);
    // posted and immediate both run at 1 s, before later at 1.5. The nested timer, scheduled at 1
    // s, is due at 2 and schedules deepest for 2.5.
    EXPECT_EQ(fired, (std::vector<Firing>{{"first", 1},
                                          {"posted", 1},
                                          {"immediate", 1},
                                          {"later", 1.5},
                                          {"nested", 2},
                                          {"deepest", 2.5}}));
}

TEST_F(RunLoopTest, NestedAdvanceFromACallbackKeepsTimeMovingForward) {
    std::vector<Firing> fired;
    auto note = [&](std::string name) { fired.push_back({std::move(name), elapsed()}); };
    loop.performAfterDelay(this, 1, [&] {
        note("outer");
        loop.advanceBy(2);   // a modal wait inside a callback
        note("outer-done");
    });
    loop.performAfterDelay(this, 2, [&] { note("inner"); });
    loop.performAfterDelay(this, 4, [&] { note("after"); });
    loop.advanceBy(5);
    // The nested advance from 1 to 3 fires inner at 2 while outer is still on the stack. The outer
    // advance then resumes from 3, fires after at 4 and ends at 5 without going back.
    EXPECT_EQ(fired, (std::vector<Firing>{{"outer", 1}, {"inner", 2}, {"outer-done", 3}, {"after", 4}}));
    EXPECT_DOUBLE_EQ(elapsed(), 5);
}

TEST_F(RunLoopTest, ResetForgetsEverythingAndInvalidatesTimers) {
    int fired = 0;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    auto timer = loop.scheduleTimer(1, true, [&](Timer&) { ++fired; });
    loop.performAfterDelay(this, 1, [&] { ++fired; });
    loop.perform([&] { ++fired; });
    loop.addReadSource(fds[0], [&] { ++fired; });
    // A byte is now waiting on the pipe, so only the reset keeps the read source from being
    // called.
    ASSERT_EQ(::write(fds[1], "x", 1), 1);

    // reset drops the timer, the delayed call, the posted block and the read source, and
    // invalidates the timer.
    loop.reset();
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
    EXPECT_EQ(loop.pendingBlockCount(), 0u);
    loop.advanceBy(3);
    EXPECT_EQ(fired, 0);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(RunLoopTest, ExceptionInACallbackIsContained) {
    bool after = false;
    // A throwing callback must not stop a later one from firing.
    loop.performAfterDelay(this, 1, [] { throw std::runtime_error("boom"); });
    loop.performAfterDelay(this, 2, [&] { after = true; });
    loop.advanceBy(3);
    EXPECT_TRUE(after);
}

// Owns both ends of a pipe. ok records whether pipe() succeeded, and the write end is marked -1
// once closed so that the destructor does not close it again.
class Pipe {
public:
    Pipe() { ok = ::pipe(fds) == 0; }
    ~Pipe() {
        closeWriteEnd();
        if (ok) ::close(fds[0]);
    }
    void closeWriteEnd() {
        if (ok && fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
    int readEnd() const { return fds[0]; }
    // Writes one byte and returns true only if that byte was written.
    bool put(char c) { return ::write(fds[1], &c, 1) == 1; }
    bool ok = false;

private:
    int fds[2] = {-1, -1};
};

TEST_F(RunLoopTest, ReadSourceCalledWhenReadableUntilRemoved) {
    Pipe pipe;
    ASSERT_TRUE(pipe.ok);
    std::string received;
    // The callback captures id by reference, so it sees the value assigned here and can remove its
    // own source.
    RunLoop::SourceId id = 0;
    id = loop.addReadSource(pipe.readEnd(), [&] {
        char c;
        if (::read(pipe.readEnd(), &c, 1) == 1) received += c;
        if (c == '!') loop.removeSource(id);   // removal from inside its own callback
    });
    // 0 is the refusal value, as BadSourcesAreRefusedOrDropped shows for fd -1.
    ASSERT_NE(id, 0u);

    // The pipe is empty, so nothing is readable and runOnce(0) does nothing.
    EXPECT_FALSE(loop.runOnce(0));
    ASSERT_TRUE(pipe.put('a'));
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(received, "a");
    ASSERT_TRUE(pipe.put('b'));
    loop.advanceBy(1);   // sources are served while virtual time moves too
    EXPECT_EQ(received, "ab");
    ASSERT_TRUE(pipe.put('!'));
    ASSERT_TRUE(pipe.put('c'));
    // The '!' callback removes the source, so 'c' stays unread in the pipe.
    loop.drain();
    EXPECT_EQ(received, "ab!");
    // 'c' is still waiting in the pipe, yet with its source gone runOnce has nothing to do.
    EXPECT_FALSE(loop.runOnce(0));
}

TEST_F(RunLoopTest, ReadSourceCalledOnHangUp) {
    Pipe pipe;
    ASSERT_TRUE(pipe.ok);
    bool hungUp = false;
    RunLoop::SourceId id = 0;
    id = loop.addReadSource(pipe.readEnd(), [&] {
        char c;
        // read returns 0 at end of file, that is, once the write end is closed.
        if (::read(pipe.readEnd(), &c, 1) == 0) {
            hungUp = true;
            loop.removeSource(id);
        }
    });
    // Closing the only write end makes the read end report hang-up, which drain must deliver to
    // the source.
    pipe.closeWriteEnd();
    loop.drain();
    EXPECT_TRUE(hungUp);
}

TEST_F(RunLoopTest, BadSourcesAreRefusedOrDropped) {
    // A negative descriptor is refused with id 0.
    EXPECT_EQ(loop.addReadSource(-1, [] {}), 0u);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int calls = 0;
    loop.addReadSource(fds[0], [&] { ++calls; });
    ::close(fds[0]);   // closed without removing its source
    ::close(fds[1]);
    loop.drain();      // must not spin or crash
    // The closed descriptor produces no callback.
    EXPECT_EQ(calls, 0);
    loop.removeSource(12345);   // unknown ids are ignored
}

TEST_F(RunLoopTest, PerformFromAnotherThreadWakesABlockedRunOnce) {
    std::atomic<bool> ran{false};
    std::thread poster([&] {
        // The sleep lets runOnce start blocking before the block is posted, so the block has to
        // wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        RunLoop::main().perform([&] { ran = true; });
    });
    const auto begin = std::chrono::steady_clock::now();
    bool did = false;
    // Blocks (in real time) until the block arrives; the generous limit only matters if waking fails.
    for (int i = 0; i < 3 && !did; ++i) did = loop.runOnce(30.0);
    const auto waited = std::chrono::steady_clock::now() - begin;
    poster.join();
    EXPECT_TRUE(did);
    EXPECT_TRUE(ran.load());
    // The wait stays far below the 30 s timeouts, so the loop was woken by perform and did not
    // time out.
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST_F(RunLoopTest, StopFromAnotherThreadEndsRun) {
    std::atomic<int> blocks{0};
    std::thread other([&] {
        for (int i = 0; i < 10; ++i) RunLoop::main().perform([&] { ++blocks; });
        // The stop is posted after the ten counters, so run ends only once all ten have run.
        RunLoop::main().perform([] { RunLoop::main().stop(); });
    });
    loop.run();
    other.join();
    EXPECT_EQ(blocks.load(), 10);

    // stop() from inside ends the run too; a stop already asked for ends the next one at once.
    loop.perform([&] { loop.stop(); });
    loop.run();
    // A stop asked for while no run is active is remembered, so the next run returns at once
    // instead of blocking.
    loop.stop();
    loop.run();
}

TEST_F(RunLoopTest, RunUntilWaitsForThePredicate) {
    std::atomic<bool> flag{false};
    std::thread setter([&] { RunLoop::main().perform([&] { flag = true; }); });
    EXPECT_TRUE(loop.runUntil([&] { return flag.load(); }, 30.0));
    setter.join();
    // A predicate that stays false makes runUntil return false at its timeout, including a zero
    // timeout.
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0));
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.02));
}

TEST_F(RunLoopTest, LoopThreadIsTheThreadThatRunsIt) {
    EXPECT_TRUE(loop.isCurrentThread());
    bool otherSeesItself = true;
    std::thread([&] { otherSeesItself = RunLoop::main().isCurrentThread(); }).join();
    EXPECT_FALSE(otherSeesItself);

    // A private loop belongs to whoever runs it.
    RunLoop privateLoop;
    // Running the private loop on another thread makes that thread its owner until the main thread
    // runs it.
    std::thread([&] { privateLoop.runOnce(0); }).join();
    EXPECT_FALSE(privateLoop.isCurrentThread());
    privateLoop.runOnce(0);
    EXPECT_TRUE(privateLoop.isCurrentThread());
}

TEST_F(RunLoopTest, TimersOfADestroyedLoopCanStillBeInvalidated) {
    std::shared_ptr<Timer> timer;
    {
        RunLoop privateLoop;
        timer = privateLoop.scheduleTimer(1, true, [](Timer&) {});
        EXPECT_EQ(privateLoop.pendingTimerCount(), 1u);
    }
    // Destroying the loop invalidates its timers, and the shared_ptr keeps the timer object alive,
    // so invalidate can still be called afterwards.
    EXPECT_FALSE(timer->isValid());
    timer->invalidate();
}

// Uses the real clock, so timeouts and advanceBy take wall time; the main loop is reset before and
// after each test.
class RealClockRunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setShared(std::make_shared<RealClock>());
        RunLoop::main().reset();
    }
    void TearDown() override { RunLoop::main().reset(); }
};

TEST_F(RealClockRunLoopTest, AdvanceByRunsTheLoopForThatLong) {
    bool fired = false;
    RunLoop::main().performAfterDelay(this, 0.01, [&] { fired = true; });
    const auto begin = std::chrono::steady_clock::now();
    RunLoop::main().advanceBy(0.05);
    EXPECT_TRUE(fired);
    // advanceBy(0.05) must take about 50 ms of real time; the check accepts 45 ms or more.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(45));
}

TEST_F(RealClockRunLoopTest, FastRepeatingTimerDoesNotTrapDrain) {
    int fired = 0;
    // An interval of 0 makes the timer due again as soon as each firing ends.
    auto timer = RunLoop::main().scheduleTimer(0, true, [&](Timer&) { ++fired; });
    RunLoop::main().advanceBy(0.01);
    RunLoop::main().drain();   // returns although the timer is always about due
    EXPECT_GT(fired, 0);
    timer->invalidate();
}

}  // namespace

/*
 * Exercises DispatchQueue on top of the main RunLoop under the virtual-time fixture, using the
 * four global priorities, the main queue and named serial queues. The tests pin down where a block
 * runs: on a worker, on the main thread, or inline on the caller. They also fix ordering and
 * exclusivity on serial queues. waitForGlobalQueues waits for global and serial work, including
 * work that queues more work, but does not run main-queue blocks. drainAll also runs the main
 * queue and whatever the loop has due now. A block that throws must not stop later blocks.
 */
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FoundationCore/CoreFixture.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"

using namespace Foundation;

namespace {

using DispatchQueueTest = zvtest::VirtualTimeTest;

// Every global priority the tests loop over; GlobalSyncRunsInlineOnTheCaller checks that each has
// a distinct label.
const QueuePriority kPriorities[] = {QueuePriority::Background, QueuePriority::Low, QueuePriority::Default,
                                     QueuePriority::High};

TEST_F(DispatchQueueTest, GlobalWorkHopsBackToMainAndDrainAllFinishesIt) {
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> onWorker{0};
    std::vector<QueuePriority> finishedOnMain;   // touched only on the main thread
    for (auto priority : kPriorities) {
        DispatchQueue::global(priority).async([&, priority, mainThread] {
            // A block counts only when it runs off the main thread, with its own global queue
            // current and the main queue not current; all four must qualify.
            if (std::this_thread::get_id() != mainThread && DispatchQueue::global(priority).isCurrent() &&
                !DispatchQueue::main().isCurrent())
                ++onWorker;
            DispatchQueue::main().async([&, priority] {
                EXPECT_TRUE(DispatchQueue::main().isCurrent());
                // ...and back out once more, as a rebuild that reports progress would.
                DispatchQueue::global(QueuePriority::Background).async([&, priority] {
                    DispatchQueue::main().async([&, priority] { finishedOnMain.push_back(priority); });
                });
            });
        });
    }
    // drainAll has to keep going across the hops global, main, global, main; stopping after one
    // pass would leave finishedOnMain short of 4.
    DispatchQueue::drainAll();
    EXPECT_EQ(onWorker.load(), 4);
    EXPECT_EQ(finishedOnMain.size(), 4u);
    // Nothing may be left pending on the main loop once drainAll returns.
    EXPECT_EQ(loop.pendingBlockCount(), 0u);
}

TEST_F(DispatchQueueTest, MainQueueWorkWaitsForTheRunLoop) {
    bool ran = false;
    DispatchQueue::main().async([&] { ran = true; });
    EXPECT_FALSE(ran);
    DispatchQueue::waitForGlobalQueues();   // not the main queue's business
    EXPECT_FALSE(ran);
    // A zero-timeout runOnce is enough to run the queued main block.
    loop.runOnce(0);
    EXPECT_TRUE(ran);
}

TEST_F(DispatchQueueTest, WaitForGlobalQueuesWaitsForWorkThatQueuesMoreWork) {
    std::atomic<int> leaves{0};
    auto serial = DispatchQueue::createSerial("test.fanout");
    for (int i = 0; i < 20; ++i) {
        // 20 outer blocks each post 5 Low blocks, and each of those posts one serial block: 20 × 5
        // = 100 leaves, all of which the wait must cover.
        DispatchQueue::global(kPriorities[i % 4]).async([&, serial] {
            for (int j = 0; j < 5; ++j) {
                DispatchQueue::global(QueuePriority::Low).async([&, serial] {
                    serial->async([&] { ++leaves; });
                });
            }
        });
    }
    DispatchQueue::waitForGlobalQueues();
    EXPECT_EQ(leaves.load(), 100);
}

TEST_F(DispatchQueueTest, SerialQueueRunsInOrderOneAtATime) {
    auto queue = DispatchQueue::createSerial("test.serial");
    EXPECT_EQ(queue->label(), "test.serial");
    std::vector<int> order;   // unsynchronised on purpose: only the queue touches it
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::set<std::thread::id> threads;
    for (int i = 0; i < 500; ++i) {
        queue->async([&, i] {
            // running counts blocks in flight, so a second block running at the same time would
            // push it above 1.
            if (++running > 1) overlapped = true;
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            --running;
        });
    }
    // A sync from elsewhere runs after everything queued before it.
    std::size_t seenBySync = 0;
    queue->sync([&] { seenBySync = order.size(); });
    EXPECT_EQ(seenBySync, 500u);
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(order[i], i);
    EXPECT_FALSE(overlapped.load());
    // Every serial block ran on one thread, and that thread is not the caller's.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(DispatchQueueTest, SyncFromTheQueuesOwnThreadRunsInline) {
    auto queue = DispatchQueue::createSerial("test.reentrant");
    auto other = DispatchQueue::createSerial("test.other");
    std::vector<std::string> steps;
    bool currentInside = false, otherCurrent = false, firstCurrentOnOther = true;
    queue->async([&] {
        steps.push_back("outer");
        currentInside = queue->isCurrent();
        queue->sync([&] { steps.push_back("inner"); });   // would deadlock if it queued
        other->sync([&] {
            otherCurrent = other->isCurrent();
            // While other's block runs, queue is no longer reported current, even though queue's
            // block is still on the stack below it.
            firstCurrentOnOther = queue->isCurrent();
            steps.push_back("on-other");
        });
        steps.push_back("outer-end");
    });
    DispatchQueue::waitForGlobalQueues();
    EXPECT_EQ(steps, (std::vector<std::string>{"outer", "inner", "on-other", "outer-end"}));
    EXPECT_TRUE(currentInside);
    EXPECT_TRUE(otherCurrent);
    EXPECT_FALSE(firstCurrentOnOther);
    // Outside any of its blocks the queue is not current.
    EXPECT_FALSE(queue->isCurrent());
}

TEST_F(DispatchQueueTest, GlobalSyncRunsInlineOnTheCaller) {
    for (auto priority : kPriorities) {
        auto& queue = DispatchQueue::global(priority);
        std::thread::id ranOn;
        bool current = false;
        // sync on a global queue runs on the calling thread and makes that queue current only
        // while the block runs.
        queue.sync([&] {
            ranOn = std::this_thread::get_id();
            current = queue.isCurrent();
        });
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_TRUE(current);
        EXPECT_FALSE(queue.isCurrent());
    }
    std::set<std::string> labels;
    for (auto priority : kPriorities) labels.insert(DispatchQueue::global(priority).label());
    EXPECT_EQ(labels.size(), 4u);
}

TEST_F(DispatchQueueTest, MainSyncRunsInlineOnMainAndOnMainFromElsewhere) {
    bool inlineRan = false;
    DispatchQueue::main().sync([&] { inlineRan = true; });
    EXPECT_TRUE(inlineRan);

    // A worker that needs the main thread while the main thread waits for the workers.
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> workerContinued{false};
    DispatchQueue::global(QueuePriority::High).async([&, mainThread] {
        // The worker calls main().sync while the main thread sits in waitForGlobalQueues, so that
        // wait must serve main requests or neither side could go on.
        DispatchQueue::main().sync([&, mainThread] { ranOnMain = std::this_thread::get_id() == mainThread; });
        workerContinued = true;
    });
    DispatchQueue::waitForGlobalQueues();
    EXPECT_TRUE(ranOnMain.load());
    EXPECT_TRUE(workerContinued.load());
    loop.drain();   // the run loop's copy of the request finds it already done
    EXPECT_EQ(loop.pendingBlockCount(), 0u);
}

TEST_F(DispatchQueueTest, MainSyncFromAThreadIsServedByTheRunningLoop) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        DispatchQueue::main().sync([] {});
        done = true;
    });
    // The worker's sync blocks until the running loop performs its request; 30 s is only an upper
    // bound in real time.
    EXPECT_TRUE(loop.runUntil([&] { return done.load(); }, 30.0));
    worker.join();
}

TEST_F(DispatchQueueTest, SerialQueueReleasedWhileBusyFinishesItsWork) {
    std::atomic<int> ran{0};
    {
        // ran is checked right after the scope ends with no wait in between, so releasing the last
        // reference must not return before the 50 queued blocks have run.
        auto queue = DispatchQueue::createSerial("test.released");
        for (int i = 0; i < 50; ++i) queue->async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);

    // The last reference let go from inside one of its own blocks.
    auto queue = DispatchQueue::createSerial("test.self-release");
    auto holder = std::make_shared<std::shared_ptr<DispatchQueue>>(queue);
    queue->async([holder, &ran] {
        // With queue reset below, the holder's copy is the last reference, so it is released from
        // inside one of the queue's own blocks.
        holder->reset();
        ++ran;
    });
    queue.reset();
    DispatchQueue::waitForGlobalQueues();
    EXPECT_EQ(ran.load(), 51);
}

TEST_F(DispatchQueueTest, DrainAllAlsoFiresWhatIsDueNowAndLeavesTheFuture) {
    bool now = false, later = false;
    DispatchQueue::global(QueuePriority::Default).async([&] {
        DispatchQueue::main().async([&] {
            // Delay 0 is due at the current virtual time, so drainAll fires it; delay 1 stays
            // pending until the clock is advanced.
            loop.performAfterDelay(this, 0, [&] { now = true; });
            loop.performAfterDelay(this, 1, [&] { later = true; });
        });
    });
    DispatchQueue::drainAll();
    EXPECT_TRUE(now);
    EXPECT_FALSE(later);
    loop.advanceBy(1);
    EXPECT_TRUE(later);
}

TEST_F(DispatchQueueTest, ExceptionInABlockIsContained) {
    std::atomic<bool> after{false};
    auto queue = DispatchQueue::createSerial("test.throws");
    // An int is thrown from a serial block and from a global block; the serial queue must still
    // run the block queued after the throwing one.
    queue->async([] { throw 42; });
    queue->async([&] { after = true; });
    DispatchQueue::global(QueuePriority::Low).async([] { throw 7; });
    DispatchQueue::waitForGlobalQueues();
    EXPECT_TRUE(after.load());
}

}  // namespace

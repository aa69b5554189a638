#pragma once
// Dispatch queues: the main queue (blocks on the main run loop), four global queues
// of background, low, default and high priority (real threads), and private serial
// queues. Tests drain them deterministically with `waitForGlobalQueues`.
//
// The main thread is the main run loop's thread (RunLoop::isCurrentThread): the thread
// that last ran the main run loop, else the one that loaded the platform library.
// `sync` on a global queue runs the block inline on the calling thread; on a serial
// queue it waits its turn, unless called from that queue's own blocks.

#include <functional>
#include <memory>
#include <string>

namespace Foundation {

enum class QueuePriority { Background, Low, Default, High };

class DispatchQueue {
public:
    static DispatchQueue& main();
    static DispatchQueue& global(QueuePriority priority);
    // A new serial queue: blocks run one at a time, in order, on a thread of its own.
    static std::shared_ptr<DispatchQueue> createSerial(std::string label);

    virtual ~DispatchQueue() = default;
    virtual void async(std::function<void()> block) = 0;
    // Runs `block` and waits for it. From the queue's own thread (or the main thread
    // for the main queue) it runs inline, so it never deadlocks on itself.
    virtual void sync(std::function<void()> block) = 0;
    virtual const std::string& label() const = 0;
    // Whether the calling thread is this queue's.
    virtual bool isCurrent() const = 0;

    // Blocks until every global and serial queue is idle: nothing queued or running,
    // including work queued by work that was waited for (for tests). Called on the main
    // thread, it meanwhile runs the blocks other threads send with `main().sync`, so that
    // such a worker cannot hang the wait. Called from a queued block, it does not wait
    // for that block itself.
    static void waitForGlobalQueues();
    // Waits for the global queues, then drains the main run loop, until both are idle.
    static void drainAll();
};

}  // namespace Foundation

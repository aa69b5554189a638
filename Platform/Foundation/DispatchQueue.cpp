#include "Platform/Foundation/DispatchQueue.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"

// The main thread is the main run loop's thread (RunLoop::isCurrentThread): the thread
// that last ran the main run loop, or, before anything ran it, the thread that loaded
// the platform library. The main queue's blocks run on the main run loop.
//
// Every block queued on a global or serial queue is counted from `async` until it has
// run and been released, so that `waitForGlobalQueues` can tell when all of them are
// idle; a block that queues more work does so before its own count is released.
//
// A block that calls `DispatchQueue::main().sync` from another thread must not hang a
// main thread that is waiting for the queues: `waitForGlobalQueues`, called on the main
// thread, runs such pending requests while it waits.

namespace Foundation {
namespace {

constexpr char kMainQueueLabel[] = "com.apple.main-thread";
constexpr char kBackgroundQueueLabel[] = "com.apple.root.background-qos";
constexpr char kLowQueueLabel[] = "com.apple.root.utility-qos";
constexpr char kDefaultQueueLabel[] = "com.apple.root.default-qos";
constexpr char kHighQueueLabel[] = "com.apple.root.user-initiated-qos";

constexpr int kGlobalQueueThreads = 2;
constexpr std::size_t kThreadNameMax = 15;   // pthread names, without the terminator
// `drainAll` gives up after this many rounds that each found work.
constexpr int kMaxDrainAllRounds = 100000;

void runGuarded(const std::string& label, const std::function<void()>& block) {
    try {
        block();
    } catch (const std::exception& e) {
        ZLOG_ERROR("Block on queue {} threw an exception: {}", label, e.what());
    } catch (...) {
        ZLOG_ERROR("Block on queue {} threw an unknown exception", label);
    }
}

void nameThisThread(const std::string& label) {
    std::string name = label.size() > kThreadNameMax ? label.substr(label.size() - kThreadNameMax) : label;
    pthread_setname_np(pthread_self(), name.c_str());
}

// The queues the calling thread is running a block of, innermost last (a block may
// `sync` onto another queue, which runs inline).
thread_local std::vector<const DispatchQueue*> tCurrentQueues;
// Queued blocks (counted ones) the calling thread is running right now.
thread_local std::size_t tRunningQueuedBlocks = 0;

class QueueScope {
public:
    explicit QueueScope(const DispatchQueue* queue) { tCurrentQueues.push_back(queue); }
    ~QueueScope() { tCurrentQueues.pop_back(); }
    QueueScope(const QueueScope&) = delete;
    QueueScope& operator=(const QueueScope&) = delete;
};

bool onQueue(const DispatchQueue* queue) {
    return std::find(tCurrentQueues.begin(), tCurrentQueues.end(), queue) != tCurrentQueues.end();
}

// A block sent to the main queue with `sync` from another thread. Whoever claims it
// first (the main run loop, or the main thread waiting for the queues) runs it.
struct MainSyncRequest {
    std::function<void()> block;
    std::mutex mutex;
    std::condition_variable cv;
    bool claimed = false;
    bool done = false;

    void runIfUnclaimed(const DispatchQueue* mainQueue) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (claimed) return;
            claimed = true;
        }
        {
            QueueScope scope(mainQueue);
            runGuarded(kMainQueueLabel, block);
        }
        std::function<void()> released = std::move(block);
        released = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        cv.notify_all();
    }

    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return done; });
    }
};

struct WorkTally {
    std::mutex mutex;
    std::condition_variable cv;
    std::size_t outstanding = 0;   // queued or running blocks of global and serial queues
    std::deque<std::shared_ptr<MainSyncRequest>> mainSync;
};

WorkTally& tally() {
    // Never destroyed: worker threads may still be finishing at process exit.
    static WorkTally* instance = new WorkTally();
    return *instance;
}

void beginWork() {
    auto& t = tally();
    std::lock_guard<std::mutex> lock(t.mutex);
    ++t.outstanding;
}

void endWork() {
    auto& t = tally();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        --t.outstanding;
    }
    t.cv.notify_all();
}

// Runs a counted block on the calling (worker) thread, releases it, then uncounts it.
void runQueuedBlock(const DispatchQueue* queue, std::function<void()>& block) {
    {
        QueueScope scope(queue);
        ++tRunningQueuedBlocks;
        runGuarded(queue->label(), block);
        --tRunningQueuedBlocks;
    }
    block = nullptr;   // what it captured goes before the queue counts as idle
    endWork();
}

class MainQueue final : public DispatchQueue {
public:
    void async(std::function<void()> block) override {
        if (!block) {
            ZLOG_WARN("Empty block sent to queue {}", label_);
            return;
        }
        RunLoop::main().perform(std::move(block));
    }

    void sync(std::function<void()> block) override {
        if (!block) {
            ZLOG_WARN("Empty block sent to queue {}", label_);
            return;
        }
        if (isCurrent()) {
            QueueScope scope(this);
            runGuarded(label_, block);
            return;
        }
        auto request = std::make_shared<MainSyncRequest>();
        request->block = std::move(block);
        auto& t = tally();
        {
            std::lock_guard<std::mutex> lock(t.mutex);
            t.mainSync.push_back(request);
        }
        t.cv.notify_all();
        RunLoop::main().perform([request, this] {
            auto& t = tally();
            {
                std::lock_guard<std::mutex> lock(t.mutex);
                auto it = std::find(t.mainSync.begin(), t.mainSync.end(), request);
                if (it != t.mainSync.end()) t.mainSync.erase(it);
            }
            request->runIfUnclaimed(this);
        });
        request->wait();
    }

    const std::string& label() const override { return label_; }
    bool isCurrent() const override { return RunLoop::main().isCurrentThread(); }

private:
    std::string label_ = kMainQueueLabel;
};

// A global queue: a few worker threads, started on first use, never stopped.
class ConcurrentQueue final : public DispatchQueue {
public:
    explicit ConcurrentQueue(std::string label) : label_(std::move(label)) {}

    void async(std::function<void()> block) override {
        if (!block) {
            ZLOG_WARN("Empty block sent to queue {}", label_);
            return;
        }
        beginWork();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!started_) start();
            if (threadCount_ > 0) {
                queue_.push_back(std::move(block));
                block = nullptr;
            }
        }
        if (block) {   // no worker thread could be started: run it here rather than lose it
            runQueuedBlock(this, block);
            return;
        }
        cv_.notify_one();
    }

    // Runs inline on the calling thread, as the block then has the queue to itself
    // as far as the caller is concerned.
    void sync(std::function<void()> block) override {
        if (!block) {
            ZLOG_WARN("Empty block sent to queue {}", label_);
            return;
        }
        QueueScope scope(this);
        runGuarded(label_, block);
    }

    const std::string& label() const override { return label_; }
    bool isCurrent() const override { return onQueue(this); }

private:
    void start() {
        started_ = true;
        for (int i = 0; i < kGlobalQueueThreads; ++i) {
            try {
                // Detached: the queue lives for the whole process and its workers
                // simply stay blocked on it at exit.
                std::thread([this] { workerLoop(); }).detach();
                ++threadCount_;
            } catch (const std::exception& e) {
                ZLOG_ERROR("Cannot start a thread for queue {}: {}", label_, e.what());
            }
        }
    }

    void workerLoop() {
        nameThisThread(label_);
        while (true) {
            std::function<void()> block;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                cv_.wait(lock, [this] { return !queue_.empty(); });
                block = std::move(queue_.front());
                queue_.pop_front();
            }
            runQueuedBlock(this, block);
        }
    }

    const std::string label_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool started_ = false;
    int threadCount_ = 0;
};

// A serial queue: one worker thread of its own, stopped (after finishing what is
// queued) when the last reference to the queue goes away.
class SerialQueue final : public DispatchQueue {
public:
    explicit SerialQueue(std::string label) : state_(std::make_shared<State>()) {
        state_->label = std::move(label);
        state_->identity = this;
        try {
            thread_ = std::thread([state = state_] { workerLoop(state); });
        } catch (const std::exception& e) {
            ZLOG_ERROR("Cannot start the thread of queue {}: {}", state_->label, e.what());
        }
    }

    ~SerialQueue() override {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->shutdown = true;
        }
        state_->cv.notify_all();
        if (!thread_.joinable()) return;
        // Let go from inside one of its own blocks: the thread finishes on its own.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    void async(std::function<void()> block) override {
        if (!block) {
            ZLOG_WARN("Empty block sent to queue {}", state_->label);
            return;
        }
        beginWork();
        if (!thread_.joinable()) {   // no thread: run it here rather than lose it
            runQueuedBlock(this, block);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->queue.push_back(std::move(block));
        }
        state_->cv.notify_one();
    }

    void sync(std::function<void()> block) override {
        if (!block) {
            ZLOG_WARN("Empty block sent to queue {}", state_->label);
            return;
        }
        if (onQueue(this) || !thread_.joinable()) {
            QueueScope scope(this);
            runGuarded(state_->label, block);
            return;
        }
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        async([&] {
            runGuarded(state_->label, block);
            {
                std::lock_guard<std::mutex> lock(mutex);
                done = true;
            }
            cv.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return done; });
    }

    const std::string& label() const override { return state_->label; }
    bool isCurrent() const override { return onQueue(this); }

private:
    struct State {
        std::string label;
        const DispatchQueue* identity = nullptr;
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::function<void()>> queue;
        bool shutdown = false;
    };

    static void workerLoop(std::shared_ptr<State> state) {
        nameThisThread(state->label);
        while (true) {
            std::function<void()> block;
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                state->cv.wait(lock, [&] { return state->shutdown || !state->queue.empty(); });
                if (state->queue.empty()) return;
                block = std::move(state->queue.front());
                state->queue.pop_front();
            }
            {
                QueueScope scope(state->identity);
                ++tRunningQueuedBlocks;
                runGuarded(state->label, block);
                --tRunningQueuedBlocks;
            }
            block = nullptr;
            endWork();
        }
    }

    std::shared_ptr<State> state_;
    std::thread thread_;
};

MainQueue& mainQueue() {
    static MainQueue* instance = new MainQueue();
    return *instance;
}

}  // namespace

DispatchQueue& DispatchQueue::main() { return mainQueue(); }

DispatchQueue& DispatchQueue::global(QueuePriority priority) {
    // Never destroyed: their threads stay blocked on them at process exit.
    static ConcurrentQueue* const queues[] = {
        new ConcurrentQueue(kBackgroundQueueLabel),
        new ConcurrentQueue(kLowQueueLabel),
        new ConcurrentQueue(kDefaultQueueLabel),
        new ConcurrentQueue(kHighQueueLabel),
    };
    switch (priority) {
        case QueuePriority::Background: return *queues[0];
        case QueuePriority::Low: return *queues[1];
        case QueuePriority::Default: return *queues[2];
        case QueuePriority::High: return *queues[3];
    }
    ZLOG_WARN("Unknown queue priority {}; using the default queue", static_cast<int>(priority));
    return *queues[2];
}

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(std::string label) {
    return std::make_shared<SerialQueue>(std::move(label));
}

void DispatchQueue::waitForGlobalQueues() {
    auto& t = tally();
    const bool onMainThread = RunLoop::main().isCurrentThread();
    // Called from inside a queued block, that block itself is not waited for.
    const std::size_t own = tRunningQueuedBlocks;
    std::unique_lock<std::mutex> lock(t.mutex);
    while (true) {
        if (onMainThread && !t.mainSync.empty()) {
            auto request = std::move(t.mainSync.front());
            t.mainSync.pop_front();
            lock.unlock();
            request->runIfUnclaimed(&mainQueue());
            request.reset();
            lock.lock();
            continue;
        }
        if (t.outstanding <= own) return;
        t.cv.wait(lock);
    }
}

void DispatchQueue::drainAll() {
    auto& t = tally();
    for (int round = 0; round < kMaxDrainAllRounds; ++round) {
        waitForGlobalQueues();
        RunLoop::main().drain();
        bool queuesIdle;
        {
            std::lock_guard<std::mutex> lock(t.mutex);
            queuesIdle = t.outstanding <= tRunningQueuedBlocks && t.mainSync.empty();
        }
        // Checked after the queues: a block that posts to the main queue does so before it ends.
        if (queuesIdle && RunLoop::main().pendingBlockCount() == 0) return;
    }
    ZLOG_WARN("drainAll stopped after {} rounds that all found work", kMaxDrainAllRounds);
}

}  // namespace Foundation

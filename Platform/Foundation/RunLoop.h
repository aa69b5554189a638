#pragma once
// The main run loop: timers, delayed calls cancellable per target, file-descriptor
// sources and blocks posted from any thread. Single-threaded: everything it calls
// runs on the thread that runs it.
//
// Time comes from Clock::shared(). On a virtual clock nothing fires until the
// clock is advanced, through `advanceBy`, which fires every timer and delayed call
// due in between, in time order, at its own due time. Things due at the same time
// fire in the order they were scheduled. Callbacks may schedule, cancel, post and
// even run the loop again; nothing is locked while they run.
//
// A repeating timer's next due time is its last one plus its interval. On a virtual
// clock a timer that fell behind (the clock was set forward directly) fires once for
// every interval it missed; on the real clock it skips the missed ones, as a timer
// on a busy thread does.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace Foundation {

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
public:
    void invalidate();
    bool isValid() const;
    double fireDate() const;   // next due time, seconds since 1970
    double timeInterval() const;
    bool repeats() const;

private:
    friend class RunLoop;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

class RunLoop {
public:
    // The process's main run loop.
    static RunLoop& main();

    // A timer firing `interval` seconds from now, and every `interval` after that when
    // it repeats, until invalidated. The run loop keeps the timer while it is valid.
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats,
                                         std::function<void(Timer&)> fire);

    // Calls `block` after `delay` seconds, unless cancelled for `target` first.
    void performAfterDelay(const void* target, double delay, std::function<void()> block);
    // Cancels every pending delayed call of `target`.
    void cancelPreviousPerformRequests(const void* target);

    // Calls `onReadable` on this run loop whenever `fd` is readable (or hung up).
    using SourceId = std::uint64_t;
    SourceId addReadSource(int fd, std::function<void()> onReadable);
    void removeSource(SourceId id);

    // Queues `block` for the next turn. Safe from any thread; wakes the loop.
    void perform(std::function<void()> block);

    // One turn: runs posted blocks, due timers and readable sources, waiting up to
    // `maxWaitSeconds` (real time) when there is nothing to do. Returns whether it did
    // anything.
    bool runOnce(double maxWaitSeconds = 0);
    // Runs until `stop` is called.
    void run();
    // Runs turns until `predicate` holds or `timeoutSeconds` of real time pass.
    bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);
    void stop();

    // Virtual clock: moves time forward by `seconds`, firing what falls due in time
    // order. On the real clock it runs the loop for that long.
    void advanceBy(double seconds);
    // Runs everything ready now (posted blocks, due timers, readable sources) without
    // waiting, until nothing is left.
    void drain();

    // Pending timers and delayed calls (for tests).
    std::size_t pendingTimerCount() const;
    // Blocks posted with `perform` that have not run yet.
    std::size_t pendingBlockCount() const;

    // Whether the calling thread is this loop's thread: the one that last ran it
    // (run, runOnce, runUntil, advanceBy, drain), or, before it ever ran, the one that
    // created it. The main run loop is created while the platform library loads, so
    // until something runs it elsewhere its thread is the process's main thread.
    bool isCurrentThread() const;

    // Forget every timer, delayed call, source and posted block (between tests).
    void reset();

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Foundation

#include "Platform/Foundation/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"

namespace Foundation {

namespace {

// A repeating timer never fires more often than this (a zero interval would spin).
constexpr double kMinimumRepeatInterval = 0.0001;
// `drain` gives up after this many turns that each found work (a block that keeps
// posting itself, a source that stays readable and is never read).
constexpr int kMaxDrainTurns = 100000;
// `run` re-checks for `stop` at least this often (seconds), even when nothing wakes it.
constexpr double kRunWaitSlice = 1.0;
// `runUntil` re-checks its predicate at least this often (seconds).
constexpr double kRunUntilSlice = 0.01;
// Longest single wait in poll (seconds); longer waits are simply cut short.
constexpr double kMaxPollWait = 3600;

// Schedule key: due time, then scheduling order, so that things due at the same
// time fire in the order they were scheduled.
using Key = std::pair<double, std::uint64_t>;

double sanitizedDelay(double seconds) { return seconds > 0 ? seconds : 0; }   // NaN -> 0

template <typename F>
void invokeGuarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        ZLOG_ERROR("Run loop {} threw an exception: {}", what, e.what());
    } catch (...) {
        ZLOG_ERROR("Run loop {} threw an unknown exception", what);
    }
}

}  // namespace

struct RunLoopEntry {
    std::shared_ptr<Timer> timer;   // a timer, or else a delayed call:
    const void* target = nullptr;
    std::function<void()> block;
};

struct RunLoopSource {
    int fd = -1;
    std::shared_ptr<std::function<void()>> onReadable;
};

// Everything the loop holds. Timers refer to it weakly, so that invalidating a timer
// of a loop that is gone is harmless.
struct RunLoopState {
    mutable std::mutex mutex;
    std::map<Key, RunLoopEntry> schedule;
    std::deque<std::function<void()>> posted;
    std::map<RunLoop::SourceId, RunLoopSource> sources;
    std::uint64_t nextSeq = 1;
    RunLoop::SourceId nextSourceId = 1;
    bool stopRequested = false;
    int wakeFd = -1;
    std::atomic<std::thread::id> thread;

    void wake() const {
        if (wakeFd < 0) return;
        std::uint64_t one = 1;
        while (::write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    void clearWake() const {
        if (wakeFd < 0) return;
        std::uint64_t value = 0;
        while (::read(wakeFd, &value, sizeof value) < 0 && errno == EINTR) {
        }
    }
};

struct Timer::Impl {
    mutable std::mutex mutex;
    bool valid = true;
    double fireDate = 0;
    double interval = 0;
    bool repeats = false;
    std::shared_ptr<std::function<void(Timer&)>> fire;
    std::weak_ptr<RunLoopState> loop;
    Key key{};
};

// ---- Timer ----

void Timer::invalidate() {
    if (!impl_) return;
    auto self = weak_from_this().lock();   // keeps us alive while the loop lets go of us
    std::shared_ptr<std::function<void(Timer&)>> fire;
    std::shared_ptr<RunLoopState> loop;
    Key key;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (!impl_->valid) return;
        impl_->valid = false;
        fire = std::move(impl_->fire);
        loop = impl_->loop.lock();
        key = impl_->key;
    }
    RunLoopEntry removed;
    if (loop) {
        std::lock_guard<std::mutex> lock(loop->mutex);
        auto it = loop->schedule.find(key);
        if (it != loop->schedule.end() && it->second.timer.get() == this) {
            removed = std::move(it->second);
            loop->schedule.erase(it);
        }
    }
    // `removed` and `fire` are released here, with no lock held.
}

bool Timer::isValid() const {
    if (!impl_) return false;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->valid;
}

double Timer::fireDate() const {
    if (!impl_) return 0;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->fireDate;
}

double Timer::timeInterval() const {
    if (!impl_) return 0;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->interval;
}

bool Timer::repeats() const {
    if (!impl_) return false;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->repeats;
}

// ---- RunLoop ----

struct RunLoop::Impl {
    std::shared_ptr<RunLoopState> state = std::make_shared<RunLoopState>();

    void markThread() { state->thread.store(std::this_thread::get_id()); }

    // Runs the blocks posted before this call (those they post wait for the next turn).
    bool runPosted() {
        std::size_t count;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            count = state->posted.size();
        }
        bool did = false;
        for (std::size_t i = 0; i < count; ++i) {
            std::function<void()> block;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (state->posted.empty()) break;   // reset from inside a block
                block = std::move(state->posted.front());
                state->posted.pop_front();
            }
            did = true;
            if (block) invokeGuarded("block", block);
        }
        return did;
    }

    // Fires the earliest entry due by `horizon` that was scheduled before the turn began
    // (sequence below `seqLimit`). Returns false when there is none.
    bool fireOneDue(double horizon, std::uint64_t seqLimit, const Clock& clock) {
        RunLoopEntry entry;
        std::shared_ptr<std::function<void(Timer&)>> fire;
        std::shared_ptr<Timer::Impl> timerImpl;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            auto it = state->schedule.begin();
            while (it != state->schedule.end() && it->first.first <= horizon && it->first.second >= seqLimit) ++it;
            if (it == state->schedule.end() || it->first.first > horizon) return false;
            const Key key = it->first;
            entry = std::move(it->second);
            state->schedule.erase(it);
            if (entry.timer) {
                timerImpl = entry.timer->impl_;
                std::lock_guard<std::mutex> timerLock(timerImpl->mutex);
                if (!timerImpl->valid) return true;   // invalidated concurrently; nothing to fire
                fire = timerImpl->fire;
                if (timerImpl->repeats) {
                    // Rescheduled before it runs, so that it can invalidate itself and
                    // so that it counts as pending while it runs.
                    const double interval = timerImpl->interval;
                    double next = key.first + interval;
                    if (!clock.isVirtual()) {
                        const double now = clock.now();
                        if (next <= now) next = key.first + interval * (std::floor((now - key.first) / interval) + 1);
                        if (next <= key.first) next = now + interval;   // rounding on huge gaps
                    }
                    const Key nextKey{next, state->nextSeq++};
                    timerImpl->key = nextKey;
                    timerImpl->fireDate = next;
                    state->schedule.emplace(nextKey, RunLoopEntry{entry.timer, nullptr, {}});
                }
            }
        }
        if (entry.timer) {
            if (fire && *fire) invokeGuarded("timer", [&] { (*fire)(*entry.timer); });
            if (!timerImpl->repeats) {
                std::shared_ptr<std::function<void(Timer&)>> released;
                {
                    std::lock_guard<std::mutex> timerLock(timerImpl->mutex);
                    timerImpl->valid = false;
                    released = std::move(timerImpl->fire);
                }
            }
        } else if (entry.block) {
            invokeGuarded("delayed call", entry.block);
        }
        return true;
        // `entry` and `fire` are released here, with no lock held.
    }

    // Polls the wake-up descriptor and the sources, waiting up to `timeoutSeconds`
    // (0: not at all). With `dispatch`, calls the callbacks of the readable sources.
    bool pollSources(double timeoutSeconds, bool dispatch) {
        std::vector<pollfd> fds;
        std::vector<SourceId> ids;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            fds.reserve(state->sources.size() + 1);
            fds.push_back(pollfd{state->wakeFd, POLLIN, 0});
            for (const auto& [id, source] : state->sources) {
                fds.push_back(pollfd{source.fd, POLLIN, 0});
                ids.push_back(id);
            }
        }
        timespec timeout{};
        if (timeoutSeconds > kMaxPollWait) timeoutSeconds = kMaxPollWait;
        if (timeoutSeconds > 0) {
            timeout.tv_sec = static_cast<time_t>(timeoutSeconds);
            timeout.tv_nsec = static_cast<long>((timeoutSeconds - static_cast<double>(timeout.tv_sec)) * 1e9);
            if (timeout.tv_nsec >= 1'000'000'000L) timeout.tv_nsec = 999'999'999L;
            if (timeout.tv_nsec < 0) timeout.tv_nsec = 0;
        }
        int ready = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
        if (ready < 0) {
            if (errno != EINTR) ZLOG_ERROR("Run loop poll failed: {}", std::strerror(errno));
            return false;
        }
        if (ready == 0) return false;
        if (fds[0].revents & POLLIN) state->clearWake();
        if (!dispatch) return false;

        bool did = false;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const short revents = fds[i + 1].revents;
            if (revents == 0) continue;
            if (revents & POLLNVAL) {
                RunLoopSource dropped;
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    auto it = state->sources.find(ids[i]);
                    if (it == state->sources.end()) continue;
                    dropped = std::move(it->second);
                    state->sources.erase(it);
                }
                ZLOG_WARN("Run loop source {} on closed descriptor {} removed", ids[i], fds[i + 1].fd);
                continue;
            }
            std::shared_ptr<std::function<void()>> onReadable;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                auto it = state->sources.find(ids[i]);
                if (it == state->sources.end()) continue;   // removed by an earlier callback
                onReadable = it->second.onReadable;
            }
            did = true;
            if (onReadable && *onReadable) invokeGuarded("source", *onReadable);
        }
        return did;
    }

    // One pass: posted blocks, due timers and delayed calls, readable sources.
    bool turn(double horizon, const Clock& clock) {
        bool did = runPosted();
        std::uint64_t seqLimit;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            seqLimit = state->nextSeq;
        }
        while (fireOneDue(horizon, seqLimit, clock)) did = true;
        if (pollSources(0, true)) did = true;
        return did;
    }

    bool runOnce(double maxWaitSeconds) {
        markThread();
        auto clock = Clock::shared();
        bool did = turn(clock->now(), *clock);
        if (did || !(maxWaitSeconds > 0)) return did;

        double wait = maxWaitSeconds;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (!state->posted.empty() || state->stopRequested) wait = 0;
            if (!state->schedule.empty()) {
                const double untilDue = state->schedule.begin()->first.first - clock->now();
                if (untilDue <= 0) {
                    wait = 0;
                } else if (!clock->isVirtual() && untilDue < wait) {
                    wait = untilDue;
                }
            }
        }
        if (wait > 0) pollSources(wait, false);
        clock = Clock::shared();
        return turn(clock->now(), *clock);
    }

    void drain() {
        markThread();
        auto clock = Clock::shared();
        const double start = clock->now();
        for (int i = 0; i < kMaxDrainTurns; ++i) {
            clock = Clock::shared();
            // On the real clock only what was due when draining began, so that a fast
            // repeating timer cannot keep the drain going forever.
            const double horizon = clock->isVirtual() ? clock->now() : start;
            if (!turn(horizon, *clock)) return;
        }
        ZLOG_WARN("Run loop drain stopped after {} turns that all found work", kMaxDrainTurns);
    }

    bool earliestDue(double* due) const {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->schedule.empty()) return false;
        *due = state->schedule.begin()->first.first;
        return true;
    }
};

namespace {
// The main run loop exists from the moment the platform library loads, so that its
// thread starts out as the thread that loaded it (the process's main thread).
[[maybe_unused]] const bool gMainRunLoopCreated = (RunLoop::main(), true);
}  // namespace

RunLoop& RunLoop::main() {
    // Never destroyed: background threads and static destructors may still post to it.
    static RunLoop* loop = new RunLoop();
    return *loop;
}

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {
    impl_->state->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl_->state->wakeFd < 0) ZLOG_ERROR("Run loop cannot create its wake-up descriptor: {}", std::strerror(errno));
    impl_->markThread();
}

RunLoop::~RunLoop() {
    reset();
    if (impl_->state->wakeFd >= 0) ::close(impl_->state->wakeFd);
    impl_->state->wakeFd = -1;
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> fire) {
    auto timer = std::make_shared<Timer>();
    timer->impl_ = std::make_shared<Timer::Impl>();
    auto& ti = *timer->impl_;
    interval = sanitizedDelay(interval);
    if (repeats && interval < kMinimumRepeatInterval) interval = kMinimumRepeatInterval;
    ti.interval = interval;
    ti.repeats = repeats;
    ti.fireDate = Clock::shared()->now() + interval;
    if (!fire) {
        ZLOG_WARN("Run loop asked to schedule a timer without a callback");
        ti.valid = false;
        return timer;
    }
    ti.fire = std::make_shared<std::function<void(Timer&)>>(std::move(fire));
    ti.loop = impl_->state;
    auto& st = *impl_->state;
    std::lock_guard<std::mutex> lock(st.mutex);
    std::lock_guard<std::mutex> timerLock(ti.mutex);
    ti.key = Key{ti.fireDate, st.nextSeq++};
    st.schedule.emplace(ti.key, RunLoopEntry{timer, nullptr, {}});
    return timer;
}

void RunLoop::performAfterDelay(const void* target, double delay, std::function<void()> block) {
    if (!block) {
        ZLOG_WARN("Run loop asked to perform an empty block after a delay");
        return;
    }
    const double due = Clock::shared()->now() + sanitizedDelay(delay);
    auto& st = *impl_->state;
    std::lock_guard<std::mutex> lock(st.mutex);
    st.schedule.emplace(Key{due, st.nextSeq++}, RunLoopEntry{nullptr, target, std::move(block)});
}

void RunLoop::cancelPreviousPerformRequests(const void* target) {
    std::vector<RunLoopEntry> cancelled;
    auto& st = *impl_->state;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        for (auto it = st.schedule.begin(); it != st.schedule.end();) {
            if (!it->second.timer && it->second.target == target) {
                cancelled.push_back(std::move(it->second));
                it = st.schedule.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The cancelled blocks are released here, with no lock held.
}

RunLoop::SourceId RunLoop::addReadSource(int fd, std::function<void()> onReadable) {
    if (fd < 0) {
        ZLOG_ERROR("Run loop cannot watch invalid descriptor {}", fd);
        return 0;
    }
    if (!onReadable) {
        ZLOG_ERROR("Run loop cannot watch descriptor {} without a callback", fd);
        return 0;
    }
    auto& st = *impl_->state;
    SourceId id;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        id = st.nextSourceId++;
        st.sources.emplace(id, RunLoopSource{fd, std::make_shared<std::function<void()>>(std::move(onReadable))});
    }
    st.wake();   // a loop blocked in poll starts watching the new descriptor
    return id;
}

void RunLoop::removeSource(SourceId id) {
    RunLoopSource removed;
    auto& st = *impl_->state;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        auto it = st.sources.find(id);
        if (it == st.sources.end()) return;
        removed = std::move(it->second);
        st.sources.erase(it);
    }
    st.wake();
}

void RunLoop::perform(std::function<void()> block) {
    if (!block) {
        ZLOG_WARN("Run loop asked to perform an empty block");
        return;
    }
    auto& st = *impl_->state;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        st.posted.push_back(std::move(block));
    }
    st.wake();
}

bool RunLoop::runOnce(double maxWaitSeconds) { return impl_->runOnce(maxWaitSeconds); }

void RunLoop::run() {
    impl_->markThread();
    auto& st = *impl_->state;
    while (true) {
        {
            std::lock_guard<std::mutex> lock(st.mutex);
            if (st.stopRequested) {
                st.stopRequested = false;
                return;
            }
        }
        impl_->runOnce(kRunWaitSlice);
    }
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    impl_->markThread();
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        if (predicate && predicate()) return true;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double remaining = timeoutSeconds - elapsed;
        if (!(remaining > 0)) {
            impl_->runOnce(0);
            return predicate && predicate();
        }
        impl_->runOnce(std::min(kRunUntilSlice, remaining));
    }
}

void RunLoop::stop() {
    auto& st = *impl_->state;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        st.stopRequested = true;
    }
    st.wake();
}

void RunLoop::advanceBy(double seconds) {
    seconds = sanitizedDelay(seconds);
    auto clock = std::dynamic_pointer_cast<VirtualClock>(Clock::shared());
    if (!clock) {
        runUntil([] { return false; }, seconds);
        return;
    }
    impl_->markThread();
    const double target = clock->now() + seconds;
    impl_->drain();
    while (Clock::shared() == clock) {
        double due;
        if (!impl_->earliestDue(&due) || due > target) break;
        if (due > clock->now()) clock->set(due);
        impl_->drain();
    }
    if (Clock::shared() != clock) {
        ZLOG_WARN("Run loop clock replaced while advancing it");
        return;
    }
    if (clock->now() < target) clock->set(target);
    impl_->drain();
}

void RunLoop::drain() { impl_->drain(); }

std::size_t RunLoop::pendingTimerCount() const {
    std::lock_guard<std::mutex> lock(impl_->state->mutex);
    return impl_->state->schedule.size();
}

std::size_t RunLoop::pendingBlockCount() const {
    std::lock_guard<std::mutex> lock(impl_->state->mutex);
    return impl_->state->posted.size();
}

bool RunLoop::isCurrentThread() const { return impl_->state->thread.load() == std::this_thread::get_id(); }

void RunLoop::reset() {
    auto& st = *impl_->state;
    std::map<Key, RunLoopEntry> schedule;
    std::deque<std::function<void()>> posted;
    std::map<SourceId, RunLoopSource> sources;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        schedule.swap(st.schedule);
        posted.swap(st.posted);
        sources.swap(st.sources);
        st.stopRequested = false;
    }
    st.clearWake();
    std::vector<std::shared_ptr<std::function<void(Timer&)>>> released;
    for (auto& [key, entry] : schedule) {
        if (!entry.timer) continue;
        std::lock_guard<std::mutex> timerLock(entry.timer->impl_->mutex);
        entry.timer->impl_->valid = false;
        released.push_back(std::move(entry.timer->impl_->fire));
    }
    // Everything is released here, with no lock held.
}

}  // namespace Foundation

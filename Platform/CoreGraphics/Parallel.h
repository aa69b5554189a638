#pragma once
// Sharing a loop over rows (or strips) of a picture among a few short-lived threads.

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace CoreGraphics::Parallel {

inline constexpr int kMaxThreads = 8;
// Below this much work per thread, starting a thread costs more than it saves.
inline constexpr long kPixelsPerThread = 96 * 1024;
inline constexpr int kChunksPerThread = 4;

// A thread count for work on `pixels` pixels: `requested` when positive, else as many
// as the machine has, at most kMaxThreads, and one per kPixelsPerThread.
inline int threadCountFor(long pixels, int requested = 0) {
    if (requested > 0) return std::min(requested, 64);
    long hardware = std::max(1u, std::thread::hardware_concurrency());
    long byWork = std::max(1L, pixels / kPixelsPerThread);
    return static_cast<int>(std::min({hardware, static_cast<long>(kMaxThreads), byWork}));
}

// Runs body(begin, end, worker) over [0, count) in chunks of at least `minChunk`,
// shared out among `threads` threads, the caller's among them; `worker` (0 up to
// threads - 1) tells which thread runs the chunk, for per-thread scratch memory. A
// thread that cannot be started leaves its share to the others. Returns when every
// chunk is done.
template <typename Body>
void forRange(int count, int threads, const Body& body, int minChunk = 1) {
    if (count <= 0) return;
    threads = std::clamp(threads, 1, count);
    if (threads == 1) {
        body(0, count, 0);
        return;
    }
    const int chunks = std::max(1, std::min(count / std::max(1, minChunk), threads * kChunksPerThread));
    const int chunkSize = (count + chunks - 1) / chunks;
    std::atomic<int> next{0};
    auto worker = [&](int index) {
        for (;;) {
            int begin = next.fetch_add(chunkSize);
            if (begin >= count) return;
            body(begin, std::min(count, begin + chunkSize), index);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(worker, t);
        } catch (...) {
            break;  // fewer threads; the caller's loop below still does every chunk
        }
    }
    worker(0);
    for (auto& helper : helpers) helper.join();
}

}  // namespace CoreGraphics::Parallel

// Reading a 16,000-item binary property list (an array of strings, and the keyed archive
// of the same array) through our reader, beside its floor: libplist's bare parse of the
// same bytes (plist_from_bin and plist_free, no walk), measured in the same run.
// Goal: each read within a small multiple of its floor, i.e. linear in the item count.

#include <plist/plist.h>

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/PropertyList.h"

namespace {

using Foundation::Array;
using Foundation::Data;
using Foundation::Value;

constexpr int kItemCount = 16'000;
// Identifiers of the usual length: com.example.vendor3.app120.
constexpr const char* kIdentifierVendor = "com.example.vendor";
constexpr const char* kIdentifierApp = ".app";
constexpr const char* kSetupFailed = "cannot build the benchmark's property lists\n";
constexpr const char* kNotRead = "not read";
constexpr const char* kFileBytesCounter = "bytes";
constexpr const char* kItemsCounter = "items";

struct Fixture {
    Data array;
    Data archive;

    Fixture() {
        Array items;
        items.reserve(kItemCount);
        for (int i = 0; i < kItemCount; ++i)
            items.emplace_back(kIdentifierVendor + std::to_string(i % 17) + kIdentifierApp + std::to_string(i));
        auto arrayBytes = Foundation::PropertyList::serialize(Value(items), Foundation::PropertyList::Format::Binary);
        auto archiveBytes = Foundation::KeyedArchiver::archivedDataWithRootObject(Value(items));
        if (!arrayBytes || !archiveBytes) {
            std::fputs(kSetupFailed, stderr);
            return;
        }
        array = std::move(*arrayBytes);
        archive = std::move(*archiveBytes);
    }
};

const Fixture& fixture() {
    static const Fixture* f = new Fixture();
    return *f;
}

void bareParse(benchmark::State& state, const Data& bytes) {
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &root);
        if (!root) state.SkipWithError(kNotRead);
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
    state.counters[kFileBytesCounter] = static_cast<double>(bytes.size());
    state.counters[kItemsCounter] = kItemCount;
}

// Floor of the array read.
void BM_ArrayBareLibplistParse(benchmark::State& state) { bareParse(state, fixture().array); }

void BM_ArrayRead(benchmark::State& state) {
    const Data& bytes = fixture().array;
    for (auto _ : state) {
        auto value = Foundation::PropertyList::parse(bytes);
        if (!value || !value->arrayValue() || value->arrayValue()->size() != kItemCount) state.SkipWithError(kNotRead);
        benchmark::DoNotOptimize(value);
    }
    state.counters[kFileBytesCounter] = static_cast<double>(bytes.size());
    state.counters[kItemsCounter] = kItemCount;
}

// Floor of the keyed archive read.
void BM_ArchiveBareLibplistParse(benchmark::State& state) { bareParse(state, fixture().archive); }

void BM_ArchiveRead(benchmark::State& state) {
    const Data& bytes = fixture().archive;
    for (auto _ : state) {
        auto value = Foundation::KeyedUnarchiver::unarchiveObjectWithData(bytes);
        if (!value || !value->arrayValue() || value->arrayValue()->size() != kItemCount) state.SkipWithError(kNotRead);
        benchmark::DoNotOptimize(value);
    }
    state.counters[kFileBytesCounter] = static_cast<double>(bytes.size());
    state.counters[kItemsCounter] = kItemCount;
}

BENCHMARK(BM_ArrayBareLibplistParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveBareLibplistParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

/*
 * Keeps one list of records for the whole process behind a mutex: record appends to it, records
 * copies out all of it or just one kind in the order added, and clear empties it.
 */
#include "Platform/Foundation/Recorder.h"

#include <mutex>

namespace Foundation {
namespace {

struct RecorderState {
    std::mutex mutex;
    std::vector<Record> records;
};

RecorderState& recorderState() {
    // Allocated once and never deleted, so records made during static destruction still find a
    // live list and mutex.
    static RecorderState* state = new RecorderState();
    return *state;
}

}  // namespace

void Recorder::record(std::string kind, std::string detail) {
    auto& state = recorderState();
    std::lock_guard lock(state.mutex);
    state.records.push_back(Record{std::move(kind), std::move(detail)});
}

std::vector<Record> Recorder::records(const std::string& kind) {
    auto& state = recorderState();
    std::lock_guard lock(state.mutex);
    if (kind.empty()) return state.records;
    std::vector<Record> out;
    for (const auto& record : state.records)
        if (record.kind == kind) out.push_back(record);
    return out;
}

void Recorder::clear() {
    auto& state = recorderState();
    std::lock_guard lock(state.mutex);
    state.records.clear();
}

}  // namespace Foundation

#pragma once
// Binary property lists written byte by byte, for the readers' tests: what no writer of
// ours would produce (shared references, cycles, bad bytes in strings).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/Value.h"

namespace handmade {

using Foundation::Data;

inline Data bytesOf(const std::string& s) { return Data(s.begin(), s.end()); }

inline void putBigEndian(Data& out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A binary property list whose objects are given raw; references and offsets are 4 bytes.
inline Data binaryWithObjects(const std::vector<Data>& objects, std::uint64_t top = 0) {
    Data out = bytesOf("bplist00");
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const std::uint64_t table = out.size();
    for (auto offset : offsets) putBigEndian(out, offset, 4);
    for (int i = 0; i < 6; ++i) out.push_back(0);
    out.push_back(4);  // offset size
    out.push_back(4);  // reference size
    putBigEndian(out, objects.size(), 8);
    putBigEndian(out, top, 8);
    putBigEndian(out, table, 8);
    return out;
}

// An object's marker: the kind, and the count in its low nibble or after it.
inline Data marker(std::uint8_t kind, std::uint64_t count) {
    if (count < 15) return Data{static_cast<std::uint8_t>((kind << 4) | count)};
    Data out{static_cast<std::uint8_t>((kind << 4) | 0x0F), 0x13};  // then an 8-byte integer
    putBigEndian(out, count, 8);
    return out;
}

inline Data arrayObject(const std::vector<std::uint32_t>& refs) {
    Data out = marker(0xA, refs.size());
    for (auto ref : refs) putBigEndian(out, ref, 4);
    return out;
}

inline Data dictionaryObject(const std::vector<std::uint32_t>& keys, const std::vector<std::uint32_t>& values) {
    Data out = marker(0xD, keys.size());
    for (auto ref : keys) putBigEndian(out, ref, 4);
    for (auto ref : values) putBigEndian(out, ref, 4);
    return out;
}

// An "ASCII" string object: the bytes as given, whatever they are.
inline Data stringObject(const std::string& bytes) {
    Data out = marker(0x5, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// A whole list: a dictionary of strings, keys and values as given (an Info.plist or a
// strings table holding text that is not UTF-8, say).
inline Data stringDictionary(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<Data> objects(1);   // the dictionary itself, first
    std::vector<std::uint32_t> keys, values;
    for (const auto& [key, value] : entries) {
        keys.push_back(static_cast<std::uint32_t>(objects.size()));
        objects.push_back(stringObject(key));
        values.push_back(static_cast<std::uint32_t>(objects.size()));
        objects.push_back(stringObject(value));
    }
    objects[0] = dictionaryObject(keys, values);
    return binaryWithObjects(objects);
}

inline Data dataObject(std::size_t size, std::uint8_t fill) {
    Data out = marker(0x4, size);
    out.insert(out.end(), size, fill);
    return out;
}

inline const Data kTrue{0x09};

}  // namespace handmade

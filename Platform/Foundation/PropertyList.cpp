/*
 * Reads and writes property lists in binary and XML form through libplist, converting between
 * libplist trees and Value. parse refuses empty or oversized input, then measures the input's
 * structure itself (BinaryChecker when the bytes start with the binary magic, checkXmlStructure
 * otherwise) before libplist parses it, and finally TreeReader turns the tree into a Value under
 * one shared Cost budget. serialize runs WriteCheck against default Limits, builds a tree with
 * toNode and has libplist write it. readFile and writeFile wrap these around Files. Failures are
 * the static strings below, and callers tell them apart by comparing pointers, so each reason must
 * stay a distinct constant.
 */
#include "Platform/Foundation/PropertyList.h"

#include <plist/plist.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UTF8.h"

namespace Foundation::PropertyList {
namespace {

// libplist keeps dates as seconds since 2001-01-01 00:00:00 UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;
constexpr double kMicrosecondsPerSecond = 1000000.0;

// The eight bytes that open every binary property list; parse uses them to choose between the
// binary and XML readers.
constexpr const char* kBinaryMagic = "bplist00";
constexpr std::size_t kBinaryMagicLength = 8;
// A binary list ends in a 32-byte trailer: byte 6 is the offset size, byte 7 the reference size,
// then three big-endian 64-bit fields for the object count, the top object and the offset table's
// position.
constexpr std::size_t kBinaryTrailerLength = 32;
// The first byte of a binary date object: kind 3 in the high nibble, with an 8-byte big-endian
// double after it.
constexpr std::uint8_t kBinaryDateMarker = 0x33;
// The keyed archiver's reference as XML writes it: a dictionary with this one key.
constexpr const char* kXmlUidKey = "CF$UID";
// Prefixes checkXmlStructure matches after a '<'. The closing forms begin with "</", so they never
// match the opening prefixes.
constexpr const char* kXmlArrayOpen = "<array";
constexpr const char* kXmlDictOpen = "<dict";
constexpr const char* kXmlArrayClose = "</array";
constexpr const char* kXmlDictClose = "</dict";
constexpr const char* kXmlTagDelimiters = "<>";
constexpr char kXmlTagEnd = '>';
constexpr char kXmlSelfClosing = '/';

// Reasons parse and readFile put in `error`. parse and WriteCheck::charge compare these by
// address, so the same text in another constant would not match.
constexpr const char* kErrorEmpty = "empty input";
constexpr const char* kErrorTooLarge = "input too large";
constexpr const char* kErrorNotAPropertyList = "not a property list";
constexpr const char* kErrorMalformedBinary = "malformed binary property list";
constexpr const char* kErrorTooDeep = "property list nested too deeply";
constexpr const char* kErrorTooManyObjects = "property list expands to too many objects";
constexpr const char* kErrorTooManyBytes = "property list expands to too many bytes";
constexpr const char* kErrorUnsupportedType = "property list holds an unsupported object";
constexpr const char* kErrorMissingFile = "no such file";
constexpr const char* kErrorUnreadableFile = "cannot read the file";
constexpr const char* kErrorNotRegularFile = "not a regular file";
constexpr const char* kErrorFileTooLarge = "file too large";

// Reasons WriteCheck gives for a tree that cannot be written; they are kept apart from the parse
// errors above.
constexpr const char* kReasonNull = "a null value";
constexpr const char* kReasonNulCharacter = "a string holding a NUL character";
constexpr const char* kReasonNotUtf8 = "a string that is not valid UTF-8";
constexpr const char* kReasonKeyNulCharacter = "a key holding a NUL character";
constexpr const char* kReasonKeyNotUtf8 = "a key that is not valid UTF-8";
constexpr const char* kReasonDate = "a date outside 1933-2069";
constexpr const char* kReasonTooDeep = "nesting deeper than a reader takes";
constexpr const char* kReasonTooManyObjects = "more objects than a reader takes";
constexpr const char* kReasonTooManyBytes = "more bytes than a reader takes";

// Log formats; each {} takes the next argument given to the log call.
constexpr const char* kLogRefused = "Refusing a property list of {} bytes: {}";
constexpr const char* kLogCannotSerialize = "Cannot write a property list holding {}";
constexpr const char* kLogSerializeFailed = "Cannot serialize a property list";
constexpr const char* kLogSerializedTooLarge = "Cannot write a property list of {} bytes: more than a reader takes";

// Frees a whole libplist tree through its root, skipping null. PlistPtr owns a root until
// release() hands it to a parent or a caller.
struct PlistDeleter {
    void operator()(void* node) const {
        if (node) plist_free(static_cast<plist_t>(node));
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// `error` is optional; with nullptr the reason is dropped.
void setError(std::string* error, const char* text) {
    if (error) *error = text;
}

// ---- Budget --------------------------------------------------------------------------

// What a tree has cost so far against the limits: objects and string/data bytes.
struct Cost {
    // Objects counted so far: one per value, plus one per dictionary key.
    std::uint64_t objects = 0;
    // String and data bytes counted so far, with UTF-16 text counted at its largest UTF-8 size.
    std::uint64_t bytes = 0;
};

// Adds `more` to `total`; the reason when that passes a limit, else nullptr. Every
// addend has passed the limits itself, so the sums cannot overflow.
const char* charge(Cost& total, const Cost& more, const Limits& limits) {
    total.objects += more.objects;
    total.bytes += more.bytes;
    if (total.objects > limits.maxObjects) return kErrorTooManyObjects;
    if (total.bytes > limits.maxExpandedBytes) return kErrorTooManyBytes;
    return nullptr;
}

// ---- Binary structure check --------------------------------------------------------
//
// libplist 2.2 walks binary object references recursively and copies shared ones, so a
// crafted file (a long chain of nested arrays, or a small graph referencing one object
// many times) exhausts the stack or memory. Before handing bytes to it, measure the
// nesting depth and the expanded size (objects and bytes) of the object graph
// ourselves, in one pass over the references and without recursion.

class BinaryChecker {
public:
    // Keeps a pointer to the bytes and a reference to the limits, so both must outlive the
    // checker.
    BinaryChecker(const std::uint8_t* bytes, std::size_t size, const Limits& limits)
        : bytes_(bytes), size_(size), limits_(limits) {}

    // nullptr when fine, else the reason.
    const char* check() {
        // Anything shorter than the magic plus the trailer (40 bytes) cannot hold a trailer at
        // all.
        if (size_ < kBinaryMagicLength + kBinaryTrailerLength) return kErrorMalformedBinary;
        const std::uint8_t* trailer = bytes_ + size_ - kBinaryTrailerLength;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
        const std::uint64_t topObject = readBigEndian(trailer + 16, 8);
        const std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
        // Widths outside 1 to 8 could not be read into 64 bits by readBigEndian.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return kErrorMalformedBinary;
        if (objectCount == 0 || topObject >= objectCount) return kErrorMalformedBinary;
        const std::uint64_t tableEnd = size_ - kBinaryTrailerLength;
        // Objects lie between the magic and the offset table, and the table must begin no later
        // than the trailer.
        if (tableOffset < kBinaryMagicLength || tableOffset > tableEnd) return kErrorMalformedBinary;
        // The offset table must fit before the trailer; that keeps every objectOffset read in
        // bounds. Example: in a 100-byte file the trailer starts at 68; with the table at 60 and
        // 2-byte offsets, at most 4 objects fit.
        if (objectCount > (tableEnd - tableOffset) / offsetSize_) return kErrorMalformedBinary;
        objectCount_ = objectCount;
        tableOffset_ = tableOffset;
        return walk(topObject);
    }

private:
    // The high nibble of an object's marker byte gives its kind; only these kinds carry a length.
    static constexpr std::uint8_t kKindData = 0x4;
    static constexpr std::uint8_t kKindAsciiString = 0x5;
    static constexpr std::uint8_t kKindUtf16String = 0x6;
    static constexpr std::uint8_t kKindArray = 0xA;
    static constexpr std::uint8_t kKindSet = 0xC;
    static constexpr std::uint8_t kKindDictionary = 0xD;
    // A UTF-16 unit becomes at most three bytes of UTF-8.
    static constexpr std::uint64_t kUtf8BytesPerUtf16Unit = 3;

    // Reads `n` bytes, most significant first. `n` stays at most 8 at every call, so no byte is
    // shifted out.
    static std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }

    // The object's offset, or false when it lies outside the object area.
    bool objectOffset(std::uint64_t index, std::uint64_t& offset) const {
        // `index` is below objectCount_, which check() fitted inside the table. Requiring the
        // offset to be below the table keeps at least the marker byte readable.
        offset = readBigEndian(bytes_ + tableOffset_ + index * offsetSize_, offsetSize_);
        return offset >= kBinaryMagicLength && offset < tableOffset_;
    }

    // An object's element count (from its marker, or the integer after it when the
    // marker says 15) and where its contents start.
    bool objectCount(std::uint64_t offset, std::uint64_t& count, std::uint64_t& position) const {
        // The low nibble holds a count from 0 to 14 directly. 15 means an integer object follows
        // whose marker 0x1N gives its width as 2^N bytes; for example 0x12 is a 4-byte count.
        // Widths over 8 bytes, and counts that run into the table, are malformed.
        count = bytes_[offset] & 0x0F;
        position = offset + 1;
        if (count != 0x0F) return true;
        if (position >= tableOffset_) return false;
        const std::uint8_t intMarker = bytes_[position];
        if ((intMarker >> 4) != 0x1) return false;
        const std::uint64_t width = std::uint64_t{1} << (intMarker & 0x0F);
        if (width > 8 || position + 1 + width > tableOffset_) return false;
        count = readBigEndian(bytes_ + position + 1, width);
        position += 1 + width;
        return true;
    }

    // What one object is. A container's references start at `refsStart` and number
    // `refCount` (a dictionary's keys and values counted together); a scalar's cost is
    // its own. False for malformed objects.
    struct Object {
        bool isContainer = false;
        std::uint64_t refsStart = 0, refCount = 0;
        Cost scalarCost;
    };
    // Kinds without a length (booleans, integers, reals, dates, references and others) cost one
    // object and are left for libplist to read. Sized kinds have their length checked against the
    // space before the offset table.
    bool describe(std::uint64_t index, Object& object) const {
        std::uint64_t offset = 0;
        if (!objectOffset(index, offset)) return false;
        const std::uint8_t kind = bytes_[offset] >> 4;
        object.isContainer = kind == kKindArray || kind == kKindSet || kind == kKindDictionary;
        object.scalarCost = Cost{1, 0};
        const bool sized = object.isContainer || kind == kKindData || kind == kKindAsciiString ||
                           kind == kKindUtf16String;
        if (!sized) return true;
        std::uint64_t count = 0, position = 0;
        if (!objectCount(offset, count, position)) return false;
        if (object.isContainer) {
            const std::uint64_t perEntry = kind == kKindDictionary ? 2 : 1;
            // Dividing, rather than multiplying the count, keeps the bound free of overflow.
            // Example: 20 bytes before the table with 2-byte references leaves room for 10
            // references, so a dictionary may hold at most 5 entries.
            const std::uint64_t available = (tableOffset_ - position) / refSize_;
            if (count > available / perEntry) return false;
            object.refsStart = position;
            object.refCount = count * perEntry;
            return true;
        }
        // For UTF-16 strings the count is in 2-byte units. Each unit is charged three bytes, so 10
        // units count as 30 bytes.
        const std::uint64_t unit = kind == kKindUtf16String ? 2 : 1;
        if (count > (tableOffset_ - position) / unit) return false;
        object.scalarCost.bytes = kind == kKindUtf16String ? count * kUtf8BytesPerUtf16Unit : count;
        // libplist asserts (and aborts) when a string holds a NUL character: refuse those.
        if (kind == kKindData) return true;
        // A NUL is a 0 byte in ASCII text, or a unit of two 0 bytes in UTF-16 text. Data is
        // skipped because it may hold any byte.
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t* p = bytes_ + position + i * unit;
            if (unit == 1 ? p[0] == 0 : (p[0] == 0 && p[1] == 0)) return false;
        }
        return true;
    }

    // An iterative depth-first walk. An object referenced many times charges its full expanded
    // cost at every reference, so the budget matches the copies libplist would make. Example: an
    // array that references one 100-string array three times costs 1 + 3 × 101 objects.
    const char* walk(std::uint64_t top) {
        // 0 unvisited, 1 on the current path, 2 done (its expanded cost known).
        std::vector<std::uint8_t> state(objectCount_, 0);
        std::vector<Cost> expanded(objectCount_);
        // `next` is the index of the next reference to follow. `total` starts at one object for
        // the container itself and collects its children's expanded costs.
        struct Frame {
            std::uint64_t object, refsStart, refCount, next;
            Cost total;
        };
        std::vector<Frame> stack;
        // Enters `object`: a scalar is done at once (its cost in `scalar`), a container
        // is pushed.
        auto enter = [&](std::uint64_t object, const Cost*& scalar) -> const char* {
            Object described;
            if (!describe(object, described)) return kErrorMalformedBinary;
            if (!described.isContainer) {
                state[object] = 2;
                expanded[object] = described.scalarCost;
                scalar = &expanded[object];
                return nullptr;
            }
            if (stack.size() >= static_cast<std::size_t>(limits_.maxNestingDepth)) return kErrorTooDeep;
            state[object] = 1;
            stack.push_back(Frame{object, described.refsStart, described.refCount, 0, Cost{1, 0}});
            scalar = nullptr;
            return nullptr;
        };
        const Cost* scalar = nullptr;
        // A root that is not a container is charged against a fresh budget, and the walk ends
        // there.
        if (const char* failure = enter(top, scalar)) return failure;
        if (scalar) {
            Cost total;
            return charge(total, *scalar, limits_);
        }
        while (!stack.empty()) {
            Frame& frame = stack.back();
            // Every reference has been followed, so the container's expanded cost is final. It is
            // recorded for later references to it and then added to its parent.
            if (frame.next == frame.refCount) {
                state[frame.object] = 2;
                expanded[frame.object] = frame.total;
                const Cost total = frame.total;
                stack.pop_back();
                if (stack.empty()) return nullptr;  // every addition to the root's total was checked
                if (const char* failure = charge(stack.back().total, total, limits_)) return failure;
                continue;
            }
            // describe() checked that all refCount references lie before the table, so this read
            // stays in bounds.
            const std::uint64_t child = readBigEndian(bytes_ + frame.refsStart + frame.next * refSize_, refSize_);
            ++frame.next;
            if (child >= objectCount_) return kErrorMalformedBinary;
            // An object still on the current path has been reached again; libplist would recurse
            // into it without end.
            if (state[child] == 1) return kErrorMalformedBinary;  // a cycle
            // Already measured: its stored expanded cost is charged again rather than walked
            // again.
            if (state[child] == 2) {
                if (const char* failure = charge(frame.total, expanded[child], limits_)) return failure;
                continue;
            }
            if (const char* failure = enter(child, scalar)) return failure;
            // `frame` may have moved when a container was pushed; a scalar is charged at once.
            if (scalar) {
                if (const char* failure = charge(stack.back().total, *scalar, limits_)) return failure;
            }
        }
        return nullptr;
    }

    const std::uint8_t* bytes_;
    std::size_t size_;
    const Limits& limits_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    std::uint64_t objectCount_ = 0, tableOffset_ = 0;
};

// libplist's XML reader is not recursive, but the tree it builds is walked recursively
// (by us and by plist_free): refuse deep nesting before parsing, and more elements than
// the limit allows. Counting tags is conservative (text that merely looks like a tag
// counts too, and so does the root's <plist>).
const char* checkXmlStructure(std::string_view text, const Limits& limits) {
    int depth = 0;
    std::uint64_t elements = 0;
    std::size_t position = 0;
    while ((position = text.find('<', position)) != std::string_view::npos) {
        const std::string_view rest = text.substr(position);
        const bool opens = rest.starts_with(kXmlArrayOpen) || rest.starts_with(kXmlDictOpen);
        const bool closes = rest.starts_with(kXmlArrayClose) || rest.starts_with(kXmlDictClose);
        if (rest.size() > 1 && std::isalpha(static_cast<unsigned char>(rest[1])) && ++elements > limits.maxObjects)
            return kErrorTooManyObjects;
        if (opens) {
            // The tag ends at the next '>' (a '<' first means it never closed).
            const auto end = rest.find_first_of(kXmlTagDelimiters, 1);
            // A tag such as "<dict/>" ends in "/>" and opens nothing, so it adds no depth.
            const bool selfClosing = end != std::string_view::npos && rest[end] == kXmlTagEnd && rest[end - 1] == kXmlSelfClosing;
            if (!selfClosing && ++depth > limits.maxNestingDepth) return kErrorTooDeep;
        } else if (closes && depth > 0) {
            --depth;
        }
        // Moves past this '<' so the next search starts after it.
        ++position;
    }
    return nullptr;
}

// ---- libplist tree -> Value ---------------------------------------------------------

// The exact date of a node as its binary form stores it (a big-endian double after the
// date marker), or nullopt.
std::optional<double> dateFromBinaryForm(plist_t node) {
    char* out = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &out, &length);
    if (!out) return std::nullopt;
    std::optional<double> result;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(out);
    if (length >= kBinaryMagicLength + kBinaryTrailerLength) {
        const std::uint8_t* trailer = bytes + length - kBinaryTrailerLength;
        const unsigned offsetSize = trailer[6];
        std::uint64_t tableOffset = 0;
        for (int i = 24; i < 32; ++i) tableOffset = (tableOffset << 8) | trailer[i];
        if (offsetSize >= 1 && offsetSize <= 8 && tableOffset + offsetSize <= length) {
            std::uint64_t offset = 0;
            for (unsigned i = 0; i < offsetSize; ++i) offset = (offset << 8) | bytes[tableOffset + i];
            // A date needs its marker byte plus eight bytes of value.
            if (offset + 9 <= length && bytes[offset] == kBinaryDateMarker) {
                std::uint64_t bits = 0;
                for (int i = 1; i <= 8; ++i) bits = (bits << 8) | bytes[offset + i];
                double d = 0;
                std::memcpy(&d, &bits, sizeof d);
                result = d;
            }
        }
    }
    plist_to_bin_free(out);
    return result;
}

// Returns Unix time. Examples: seconds 3 and microseconds 500000 give 3.5, while seconds -5 and
// microseconds 250000 give -5.25. Seconds 0 with microseconds 250000 could mean +0.25 or -0.25,
// and the binary form decides which.
double dateFromNode(plist_t node) {
    std::int32_t seconds = 0, microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    // libplist 2.2 hands out the fraction without its sign: before 2001 the whole
    // seconds carry the sign, except within the last second before, where only the
    // stored double tells.
    double since2001 = seconds < 0 ? seconds - microseconds / kMicrosecondsPerSecond
                                   : seconds + microseconds / kMicrosecondsPerSecond;
    if (seconds == 0 && microseconds != 0) {
        if (auto exact = dateFromBinaryForm(node)) since2001 = *exact;
    }
    return since2001 + kSecondsFrom1970To2001;
}

// Builds the Value of a libplist tree, charging every object and byte to the budget.
class TreeReader {
public:
    // Each node costs one object, and strings and data add their bytes. A dictionary key costs one
    // object plus its bytes, the same rule BinaryChecker applies when it counts a dictionary's
    // keys as references.
    explicit TreeReader(const Limits& limits) : limits_(limits) {}

    // False (with failure() saying why) when the tree is refused.
    bool read(plist_t node, int depth, Value& out) {
        // The root is read at depth 0, so a tree may reach maxNestingDepth levels below it.
        if (depth > limits_.maxNestingDepth) return fail(kErrorTooDeep);
        if (!charge(Cost{1, 0})) return false;
        switch (plist_get_node_type(node)) {
            case PLIST_BOOLEAN: {
                std::uint8_t b = 0;
                plist_get_bool_val(node, &b);
                out = Value(b != 0);
                return true;
            }
            case PLIST_UINT: {
                // Stored as 64 bits; negative integers come back in two's complement.
                std::uint64_t u = 0;
                plist_get_uint_val(node, &u);
                // The 64-bit pattern is read as signed, so a stored -1 (all bits set) comes back
                // as -1.
                out = Value(static_cast<long long>(static_cast<std::int64_t>(u)));
                return true;
            }
            case PLIST_REAL: {
                double d = 0;
                plist_get_real_val(node, &d);
                out = Value(d);
                return true;
            }
            case PLIST_STRING:
            case PLIST_KEY: {
                std::uint64_t length = 0;
                const char* s = plist_get_string_ptr(node, &length);
                // A null pointer is read as an empty string.
                if (!s) length = 0;
                if (!charge(Cost{0, length})) return false;
                out = Value(std::string(s ? s : "", length));
                return true;
            }
            case PLIST_DATA: {
                std::uint64_t length = 0;
                const char* bytes = plist_get_data_ptr(node, &length);
                if (!bytes) length = 0;
                if (!charge(Cost{0, length})) return false;
                const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
                // Empty data becomes an empty Data, so a null pointer is never used.
                out = Value(length ? Data(begin, begin + length) : Data{});
                return true;
            }
            case PLIST_DATE: out = Value(Date{dateFromNode(node)}); return true;
            case PLIST_UID: {
                std::uint64_t u = 0;
                plist_get_uid_val(node, &u);
                out = Value(Uid{u});
                return true;
            }
            case PLIST_ARRAY: return readArray(node, depth, out);
            case PLIST_DICT: return readDictionary(node, depth, out);
            default: return fail(kErrorUnsupportedType);
        }
    }

    // With no recorded reason, the plain "not a property list" is reported.
    const char* failure() const { return failure_ ? failure_ : kErrorNotAPropertyList; }

private:
    // Only the first reason is kept, so the outer levels that return false after it do not replace
    // it.
    bool fail(const char* reason) {
        if (!failure_) failure_ = reason;
        return false;
    }

    bool charge(const Cost& more) {
        const char* reason = PropertyList::charge(cost_, more, limits_);
        return reason ? fail(reason) : true;
    }

    // libplist 2.2 finds an array's n-th item by walking its list from the start, so
    // items are taken through the iterator, one step each.
    bool readArray(plist_t node, int depth, Value& out) {
        // The iterator is released with std::free through `owner` on every return. The loop ends
        // when libplist hands back no item. On failure the partly built array is discarded.
        Array array;
        array.reserve(plist_array_get_size(node));
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        const std::unique_ptr<void, decltype(&std::free)> owner(it, &std::free);
        for (plist_t item = nullptr; it;) {
            plist_array_next_item(node, it, &item);
            if (!item) break;
            if (!read(item, depth + 1, array.emplace_back())) return false;
        }
        out = Value(std::move(array));
        return true;
    }

    // Each key libplist returns is freed with std::free. It is read as a C string, so it ends at
    // its first NUL. The key is charged before its value is read. With duplicate keys,
    // insert_or_assign keeps the last value.
    bool readDictionary(plist_t node, int depth, Value& out) {
        Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        const std::unique_ptr<void, decltype(&std::free)> owner(it, &std::free);
        while (it) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &rawKey, &item);
            const std::unique_ptr<char, decltype(&std::free)> key(rawKey, &std::free);
            if (!key || !item) break;
            const std::string_view keyText(key.get());
            if (!charge(Cost{1, keyText.size()})) return false;
            Value value;
            if (!read(item, depth + 1, value)) return false;
            dict.insert_or_assign(std::string(keyText), std::move(value));
        }
        // XML spells a keyed archiver's reference as { CF$UID = n }.
        if (dict.size() == 1) {
            const auto& [key, value] = *dict.begin();
            if (key == kXmlUidKey && value.integerValue() && *value.integerValue() >= 0) {
                out = Value(Uid{static_cast<std::uint64_t>(*value.integerValue())});
                return true;
            }
        }
        out = Value(std::move(dict));
        return true;
    }

    const Limits& limits_;
    Cost cost_;
    const char* failure_ = nullptr;
};

// ---- What can be written ------------------------------------------------------------

// Whether `text` is valid UTF-8 without NUL characters, else which of the two it fails.
enum class TextProblem { None, NulCharacter, NotUtf8 };
// NUL is tested first, so text that has both problems reports the NUL.
TextProblem textProblem(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return TextProblem::NulCharacter;
    return isValidUTF8(text) ? TextProblem::None : TextProblem::NotUtf8;
}

// A date as libplist stores it: whole seconds from 2001 (32 bits) and microseconds.
struct StoredDate {
    std::int32_t seconds = 0, microseconds = 0;
};
std::optional<StoredDate> storedDate(const Date& date) {
    const double since2001 = date.timeIntervalSince1970 - kSecondsFrom1970To2001;
    double whole = std::floor(since2001);
    double fraction = std::round((since2001 - whole) * kMicrosecondsPerSecond);
    if (fraction >= kMicrosecondsPerSecond) {
        whole += 1;
        fraction = 0;
    }
    // NaN and infinities are refused here, as is any whole count outside 32 bits; WriteCheck
    // reports that as a date out of range.
    if (!std::isfinite(since2001) || whole < std::numeric_limits<std::int32_t>::min() ||
        whole > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return StoredDate{static_cast<std::int32_t>(whole), static_cast<std::int32_t>(fraction)};
}

// Walks a tree as the reader would take it back: nullptr when it may be written, else
// what it holds that cannot.
class WriteCheck {
public:
    // Costs match TreeReader: one object per value, one object plus its bytes per key, and the
    // same depth rule. A tree that passes should then read back within the default limits. Null
    // has no stored form, so it is refused.
    const char* check(const Value& value, int depth) {
        if (depth > limits_.maxNestingDepth) return kReasonTooDeep;
        if (const char* reason = charge(Cost{1, 0})) return reason;
        switch (value.type()) {
            case Value::Type::Null: return kReasonNull;
            case Value::Type::String: {
                const std::string& text = *value.stringValue();
                switch (textProblem(text)) {
                    case TextProblem::NulCharacter: return kReasonNulCharacter;
                    case TextProblem::NotUtf8: return kReasonNotUtf8;
                    case TextProblem::None: break;
                }
                return charge(Cost{0, text.size()});
            }
            case Value::Type::Data: return charge(Cost{0, value.dataValue()->size()});
            case Value::Type::Date: return storedDate(*value.dateValue()) ? nullptr : kReasonDate;
            case Value::Type::Array:
                for (const auto& item : *value.arrayValue()) {
                    if (const char* reason = check(item, depth + 1)) return reason;
                }
                return nullptr;
            case Value::Type::Dictionary:
                for (const auto& [key, item] : *value.dictionaryValue()) {
                    switch (textProblem(key)) {
                        case TextProblem::NulCharacter: return kReasonKeyNulCharacter;
                        case TextProblem::NotUtf8: return kReasonKeyNotUtf8;
                        case TextProblem::None: break;
                    }
                    if (const char* reason = charge(Cost{1, key.size()})) return reason;
                    if (const char* reason = check(item, depth + 1)) return reason;
                }
                return nullptr;
            case Value::Type::Boolean:
            case Value::Type::Integer:
            case Value::Type::Real:
            case Value::Type::Uid: return nullptr;
        }
        return nullptr;
    }

private:
    // PropertyList::charge returns only the two limit errors or nullptr, and each error becomes
    // its writer reason.
    const char* charge(const Cost& more) {
        const char* reason = PropertyList::charge(cost_, more, limits_);
        if (reason == kErrorTooManyObjects) return kReasonTooManyObjects;
        if (reason == kErrorTooManyBytes) return kReasonTooManyBytes;
        return nullptr;
    }

    // Always the default limits, so writes are checked against what a reader with default limits
    // accepts, not against a caller's limits.
    const Limits limits_{};
    Cost cost_;
};

// ---- Value -> libplist tree ---------------------------------------------------------

// The tree has passed WriteCheck; nullptr only when libplist fails.
plist_t toNode(const Value& value) {
    switch (value.type()) {
        case Value::Type::Null: return nullptr;
        case Value::Type::Boolean: return plist_new_bool(*value.boolValue() ? 1 : 0);
        // Negative integers are stored as their two's-complement bits, which TreeReader reads back
        // as signed.
        case Value::Type::Integer: return plist_new_uint(static_cast<std::uint64_t>(*value.integerValue()));
        case Value::Type::Real: return plist_new_real(*value.realValue());
        case Value::Type::String: return plist_new_string(value.stringValue()->c_str());
        case Value::Type::Data: {
            const Data& data = *value.dataValue();
            return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
        }
        case Value::Type::Date: {
            const auto stored = storedDate(*value.dateValue());
            // libplist takes a signed fraction alongside the whole seconds.
            return stored ? plist_new_date(stored->seconds, stored->microseconds) : nullptr;
        }
        case Value::Type::Uid: return plist_new_uid(value.uidValue()->value);
        case Value::Type::Array: {
            PlistPtr array(plist_new_array());
            for (const auto& item : *value.arrayValue()) {
                plist_t node = toNode(item);
                // When a child fails, returning drops `array`, and PlistPtr frees what has been
                // built so far.
                if (!node) return nullptr;
                plist_array_append_item(array.get(), node);
            }
            return array.release();
        }
        case Value::Type::Dictionary: {
            PlistPtr dict(plist_new_dict());
            for (const auto& [key, item] : *value.dictionaryValue()) {
                plist_t node = toNode(item);
                if (!node) return nullptr;
                plist_dict_set_item(dict.get(), key.c_str(), node);
            }
            return dict.release();
        }
    }
    return nullptr;
}

}  // namespace

// The steps run in order: empty input, then the size limits (libplist takes a 32-bit length), then
// the magic to choose the form, then the structure check, then libplist's parse, then TreeReader.
// Input without the binary magic is always handed to the XML reader. `error` is set only when the
// input is refused.
std::optional<Value> parse(std::string_view bytes, std::string* error, const Limits& limits) {
    auto refuse = [&](const char* reason) -> std::nullopt_t {
        setError(error, reason);
        return std::nullopt;
    };
    // Limits passed are logged; malformed input is the caller's to report.
    auto refuseLogged = [&](const char* reason) -> std::nullopt_t {
        ZLOG_WARN(kLogRefused, bytes.size(), reason);
        return refuse(reason);
    };
    if (bytes.empty()) return refuse(kErrorEmpty);
    if (bytes.size() > limits.maxInputBytes || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return refuseLogged(kErrorTooLarge);
    const bool binary = bytes.size() >= kBinaryMagicLength &&
                        std::memcmp(bytes.data(), kBinaryMagic, kBinaryMagicLength) == 0;
    const char* failure = nullptr;
    if (binary) {
        BinaryChecker checker(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), limits);
        failure = checker.check();
    } else {
        failure = checkXmlStructure(bytes, limits);
    }
    // Malformed binary goes unlogged. Every other failure from the two checks is a passed limit,
    // so it is logged.
    if (failure) return failure == kErrorMalformedBinary ? refuse(failure) : refuseLogged(failure);

    plist_t root = nullptr;
    // Cannot truncate: the size was bounded by 32 bits above.
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (binary) {
        plist_from_bin(bytes.data(), length, &root);
    } else {
        plist_from_xml(bytes.data(), length, &root);
    }
    PlistPtr owner(root);
    // libplist built no tree, so the input is reported as malformed in the form that was chosen.
    if (!root) return refuse(binary ? kErrorMalformedBinary : kErrorNotAPropertyList);
    TreeReader reader(limits);
    Value value;
    if (!reader.read(root, 0, value)) {
        failure = reader.failure();
        // Only passed limits are logged; an unsupported object is left for the caller to report.
        const bool limit = failure == kErrorTooDeep || failure == kErrorTooManyObjects || failure == kErrorTooManyBytes;
        return limit ? refuseLogged(failure) : refuse(failure);
    }
    return std::optional<Value>(std::move(value));
}

// Views the same bytes as characters without copying them.
std::optional<Value> parse(const Data& bytes, std::string* error, const Limits& limits) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error, limits);
}

// Runs the same check serialize runs, so a true result means serialize will not refuse the tree
// for its contents. `reason` is written only on failure.
bool isSerializable(const Value& value, std::string* reason) {
    const char* problem = WriteCheck().check(value, 0);
    if (problem && reason) *reason = problem;
    return problem == nullptr;
}

// Check, then build, then write. The buffer libplist returns is copied into Data and freed with
// the free call that matches its format.
std::optional<Data> serialize(const Value& value, Format format) {
    if (const char* problem = WriteCheck().check(value, 0)) {
        ZLOG_ERROR(kLogCannotSerialize, problem);
        return std::nullopt;
    }
    PlistPtr root(toNode(value));
    if (!root) {
        ZLOG_ERROR(kLogSerializeFailed);
        return std::nullopt;
    }
    char* out = nullptr;
    std::uint32_t length = 0;
    if (format == Format::Binary) {
        plist_to_bin(root.get(), &out, &length);
    } else {
        plist_to_xml(root.get(), &out, &length);
    }
    if (!out) {
        ZLOG_ERROR(kLogSerializeFailed);
        return std::nullopt;
    }
    Data data(reinterpret_cast<const std::uint8_t*>(out), reinterpret_cast<const std::uint8_t*>(out) + length);
    if (format == Format::Binary) {
        plist_to_bin_free(out);
    } else {
        plist_to_xml_free(out);
    }
    // Output larger than the default input limit is refused, so parse with default limits could
    // always read it back.
    if (data.size() > Limits{}.maxInputBytes) {
        ZLOG_ERROR(kLogSerializedTooLarge, data.size());
        return std::nullopt;
    }
    return data;
}

// The read is capped at maxInputBytes. errno values are mapped to this file's reasons: ENOENT is a
// missing file, EFBIG too large, EINVAL or EISDIR not a regular file, and any other value an
// unreadable file. Parse failures set `error` through parse.
std::optional<Value> readFile(const std::string& path, std::string* error, const Limits& limits) {
    int errorNumber = 0;
    auto bytes = Files::readFile(path, &errorNumber, limits.maxInputBytes);
    if (!bytes) {
        if (error) {
            switch (errorNumber) {
                case ENOENT: *error = kErrorMissingFile; break;
                case EFBIG: *error = kErrorFileTooLarge; break;
                case EINVAL:
                case EISDIR: *error = kErrorNotRegularFile; break;
                default: *error = kErrorUnreadableFile; break;
            }
        }
        return std::nullopt;
    }
    return parse(*bytes, error, limits);
}

// Nothing is written when serialize refuses the value. Otherwise the result is whatever
// Files::writeAtomically returns for the path and mode.
bool writeFile(const std::string& path, const Value& value, Format format, unsigned mode) {
    auto bytes = serialize(value, format);
    if (!bytes) return false;
    return Files::writeAtomically(path, *bytes, mode);
}

}  // namespace Foundation::PropertyList

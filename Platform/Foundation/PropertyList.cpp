#include "Platform/Foundation/PropertyList.h"

#include <plist/plist.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"

namespace Foundation::PropertyList {
namespace {

// libplist keeps dates as seconds since 2001-01-01 00:00:00 UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;
constexpr double kMicrosecondsPerSecond = 1000000.0;

// Deeper nesting than this is refused: no settings file, bundle table or archive comes
// near it, and it keeps every recursive walk (ours and libplist's) off the stack's end.
constexpr int kMaxNestingDepth = 512;
// A binary property list may reference one object many times; libplist copies each
// reference, so the expanded tree is bounded too.
constexpr std::uint64_t kMaxExpandedObjects = 4'000'000;

constexpr const char* kBinaryMagic = "bplist00";
constexpr std::size_t kBinaryMagicLength = 8;
constexpr std::size_t kBinaryTrailerLength = 32;
constexpr std::uint8_t kBinaryDateMarker = 0x33;
// The keyed archiver's reference as XML writes it: a dictionary with this one key.
constexpr const char* kXmlUidKey = "CF$UID";
constexpr const char* kXmlArrayOpen = "<array";
constexpr const char* kXmlDictOpen = "<dict";
constexpr const char* kXmlArrayClose = "</array";
constexpr const char* kXmlDictClose = "</dict";
constexpr const char* kXmlTagDelimiters = "<>";
constexpr char kXmlTagEnd = '>';
constexpr char kXmlSelfClosing = '/';

constexpr const char* kErrorEmpty = "empty input";
constexpr const char* kErrorTooLarge = "input too large";
constexpr const char* kErrorNotAPropertyList = "not a property list";
constexpr const char* kErrorMalformedBinary = "malformed binary property list";
constexpr const char* kErrorTooDeep = "property list nested too deeply";
constexpr const char* kErrorTooManyObjects = "property list expands to too many objects";
constexpr const char* kErrorUnsupportedType = "property list holds an unsupported object";
constexpr const char* kErrorMissingFile = "no such file";
constexpr const char* kErrorUnreadableFile = "cannot read the file";

constexpr const char* kLogSerializeNull = "A property list cannot hold a null value";
constexpr const char* kLogSerializeDate = "A property list cannot hold the date {} (outside 1933-2069)";
constexpr const char* kLogSerializeFailed = "Cannot serialize a property list";
constexpr const char* kLogSerializeTooDeep = "A property list cannot be nested this deeply";

struct PlistDeleter {
    void operator()(void* node) const {
        if (node) plist_free(static_cast<plist_t>(node));
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

void setError(std::string* error, const char* text) {
    if (error) *error = text;
}

// ---- Binary structure check --------------------------------------------------------
//
// libplist 2.2 walks binary object references recursively and copies shared ones, so a
// crafted file (a long chain of nested arrays, or a small graph referencing one object
// many times) exhausts the stack or memory. Before handing bytes to it, measure the
// nesting depth and the expanded size of the object graph ourselves, without recursion.

class BinaryChecker {
public:
    BinaryChecker(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    // nullptr when fine, else the reason.
    const char* check() {
        if (size_ < kBinaryMagicLength + kBinaryTrailerLength) return kErrorMalformedBinary;
        const std::uint8_t* trailer = bytes_ + size_ - kBinaryTrailerLength;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
        const std::uint64_t topObject = readBigEndian(trailer + 16, 8);
        const std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return kErrorMalformedBinary;
        if (objectCount == 0 || topObject >= objectCount) return kErrorMalformedBinary;
        const std::uint64_t tableEnd = size_ - kBinaryTrailerLength;
        if (tableOffset < kBinaryMagicLength || tableOffset > tableEnd) return kErrorMalformedBinary;
        if (objectCount > (tableEnd - tableOffset) / offsetSize_) return kErrorMalformedBinary;
        objectCount_ = objectCount;
        tableOffset_ = tableOffset;
        return walk(topObject);
    }

private:
    static std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }

    // The object's offset, or false when it lies outside the object area.
    bool objectOffset(std::uint64_t index, std::uint64_t& offset) const {
        offset = readBigEndian(bytes_ + tableOffset_ + index * offsetSize_, offsetSize_);
        return offset >= kBinaryMagicLength && offset < tableOffset_;
    }

    // An object's element count (from its marker, or the integer after it when the
    // marker says 15) and where its contents start.
    bool objectCount(std::uint64_t offset, std::uint64_t& count, std::uint64_t& position) const {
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

    // For a container object: where its references start and how many there are
    // (a dictionary's keys and values counted together). False for malformed objects;
    // `isContainer` false for scalars.
    bool containerReferences(std::uint64_t index, bool& isContainer, std::uint64_t& refsStart,
                             std::uint64_t& refCount) const {
        std::uint64_t offset = 0;
        if (!objectOffset(index, offset)) return false;
        const std::uint8_t marker = bytes_[offset];
        const std::uint8_t kind = marker >> 4;
        isContainer = kind == 0xA || kind == 0xC || kind == 0xD;
        if (!isContainer) return true;
        std::uint64_t count = 0, position = 0;
        if (!objectCount(offset, count, position)) return false;
        const std::uint64_t perEntry = kind == 0xD ? 2 : 1;
        const std::uint64_t available = (tableOffset_ - position) / refSize_;
        if (count > available / perEntry) return false;
        refsStart = position;
        refCount = count * perEntry;
        return true;
    }

    // libplist asserts (and aborts) when a string holds a NUL character: refuse those.
    bool scalarIsSafe(std::uint64_t index) const {
        std::uint64_t offset = 0;
        if (!objectOffset(index, offset)) return false;
        const std::uint8_t marker = bytes_[offset];
        const std::uint8_t kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6) return true;
        std::uint64_t count = 0, position = 0;
        if (!objectCount(offset, count, position)) return false;
        const std::uint64_t unit = kind == 0x6 ? 2 : 1;
        if (count > (tableOffset_ - position) / unit) return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t* p = bytes_ + position + i * unit;
            if (unit == 1 ? p[0] == 0 : (p[0] == 0 && p[1] == 0)) return false;
        }
        return true;
    }

    const char* walk(std::uint64_t top) {
        // 0 unvisited, 1 on the current path, 2 done.
        std::vector<std::uint8_t> state(objectCount_, 0);
        std::vector<std::uint64_t> expanded(objectCount_, 0);
        struct Frame {
            std::uint64_t object, refsStart, refCount, next, total;
        };
        std::vector<Frame> stack;
        auto enter = [&](std::uint64_t object) -> const char* {
            bool isContainer = false;
            std::uint64_t refsStart = 0, refCount = 0;
            if (!containerReferences(object, isContainer, refsStart, refCount)) return kErrorMalformedBinary;
            if (!isContainer) {
                if (!scalarIsSafe(object)) return kErrorMalformedBinary;
                state[object] = 2;
                expanded[object] = 1;
                return nullptr;
            }
            if (stack.size() >= static_cast<std::size_t>(kMaxNestingDepth)) return kErrorTooDeep;
            state[object] = 1;
            stack.push_back(Frame{object, refsStart, refCount, 0, 1});
            return nullptr;
        };
        if (const char* failure = enter(top)) return failure;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.refCount) {
                state[frame.object] = 2;
                expanded[frame.object] = frame.total;
                const std::uint64_t total = frame.total;
                stack.pop_back();
                if (!stack.empty()) {
                    stack.back().total += total;
                    if (stack.back().total > kMaxExpandedObjects) return kErrorTooManyObjects;
                }
                continue;
            }
            const std::uint64_t child = readBigEndian(bytes_ + frame.refsStart + frame.next * refSize_, refSize_);
            ++frame.next;
            if (child >= objectCount_) return kErrorMalformedBinary;
            if (state[child] == 1) return kErrorMalformedBinary;  // a cycle
            if (state[child] == 2) {
                frame.total += expanded[child];
                if (frame.total > kMaxExpandedObjects) return kErrorTooManyObjects;
                continue;
            }
            const std::size_t depthBefore = stack.size();
            if (const char* failure = enter(child)) return failure;
            if (stack.size() == depthBefore) {  // a scalar: counted at once
                stack.back().total += 1;
                if (stack.back().total > kMaxExpandedObjects) return kErrorTooManyObjects;
            }
        }
        return nullptr;
    }

    const std::uint8_t* bytes_;
    std::size_t size_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    std::uint64_t objectCount_ = 0, tableOffset_ = 0;
};

// libplist's XML reader is not recursive, but the tree it builds is walked recursively
// (by us and by plist_free): refuse deep nesting before parsing. Counting the container
// tags is conservative (text that merely looks like a tag counts too).
bool xmlNestingWithinLimit(const char* bytes, std::size_t size) {
    const std::string_view text(bytes, size);
    int depth = 0;
    std::size_t position = 0;
    while ((position = text.find('<', position)) != std::string_view::npos) {
        const std::string_view rest = text.substr(position);
        const bool opens = rest.starts_with(kXmlArrayOpen) || rest.starts_with(kXmlDictOpen);
        const bool closes = rest.starts_with(kXmlArrayClose) || rest.starts_with(kXmlDictClose);
        if (opens) {
            // The tag ends at the next '>' (a '<' first means it never closed).
            const auto end = rest.find_first_of(kXmlTagDelimiters, 1);
            const bool selfClosing = end != std::string_view::npos && rest[end] == kXmlTagEnd && rest[end - 1] == kXmlSelfClosing;
            if (!selfClosing && ++depth > kMaxNestingDepth) return false;
        } else if (closes && depth > 0) {
            --depth;
        }
        ++position;
    }
    return true;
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

std::optional<Value> fromNode(plist_t node, int depth, const char** failure) {
    if (depth > kMaxNestingDepth) {
        *failure = kErrorTooDeep;
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            // Stored as 64 bits; negative integers come back in two's complement.
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return Value(static_cast<long long>(static_cast<std::int64_t>(u)));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            std::uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            return Value(std::string(s ? s : "", s ? length : 0));
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            Data data;
            if (bytes && length) data.assign(reinterpret_cast<const std::uint8_t*>(bytes),
                                             reinterpret_cast<const std::uint8_t*>(bytes) + length);
            return Value(std::move(data));
        }
        case PLIST_DATE: return Value(Date{dateFromNode(node)});
        case PLIST_UID: {
            std::uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return Value(Uid{u});
        }
        case PLIST_ARRAY: {
            Array array;
            const std::uint32_t count = plist_array_get_size(node);
            array.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                plist_t item = plist_array_get_item(node, i);
                if (!item) {
                    *failure = kErrorNotAPropertyList;
                    return std::nullopt;
                }
                auto value = fromNode(item, depth + 1, failure);
                if (!value) return std::nullopt;
                array.push_back(std::move(*value));
            }
            return Value(std::move(array));
        }
        case PLIST_DICT: {
            Dictionary dict;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            if (!it) return Value(std::move(dict));
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!key || !item) {
                    std::free(key);
                    break;
                }
                auto value = fromNode(item, depth + 1, failure);
                if (!value) {
                    std::free(key);
                    std::free(it);
                    return std::nullopt;
                }
                dict[std::string(key)] = std::move(*value);
                std::free(key);
            }
            std::free(it);
            // XML spells a keyed archiver's reference as { CF$UID = n }.
            if (dict.size() == 1) {
                const auto& [key, value] = *dict.begin();
                if (key == kXmlUidKey && value.integerValue() && *value.integerValue() >= 0)
                    return Value(Uid{static_cast<std::uint64_t>(*value.integerValue())});
            }
            return Value(std::move(dict));
        }
        default: *failure = kErrorUnsupportedType; return std::nullopt;
    }
}

// ---- Value -> libplist tree ---------------------------------------------------------

plist_t toNode(const Value& value, int depth) {
    if (depth > kMaxNestingDepth) {
        ZLOG_ERROR(kLogSerializeTooDeep);
        return nullptr;
    }
    switch (value.type()) {
        case Value::Type::Null: ZLOG_ERROR(kLogSerializeNull); return nullptr;
        case Value::Type::Boolean: return plist_new_bool(*value.boolValue() ? 1 : 0);
        case Value::Type::Integer: return plist_new_uint(static_cast<std::uint64_t>(*value.integerValue()));
        case Value::Type::Real: return plist_new_real(*value.realValue());
        case Value::Type::String: return plist_new_string(value.stringValue()->c_str());
        case Value::Type::Data: {
            const Data& data = *value.dataValue();
            return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
        }
        case Value::Type::Date: {
            const double since2001 = value.dateValue()->timeIntervalSince1970 - kSecondsFrom1970To2001;
            double whole = std::floor(since2001);
            double fraction = std::round((since2001 - whole) * kMicrosecondsPerSecond);
            if (fraction >= kMicrosecondsPerSecond) {
                whole += 1;
                fraction = 0;
            }
            if (!std::isfinite(since2001) || whole < std::numeric_limits<std::int32_t>::min() ||
                whole > std::numeric_limits<std::int32_t>::max()) {
                ZLOG_ERROR(kLogSerializeDate, value.dateValue()->timeIntervalSince1970);
                return nullptr;
            }
            // libplist takes a signed fraction alongside the whole seconds.
            return plist_new_date(static_cast<std::int32_t>(whole), static_cast<std::int32_t>(fraction));
        }
        case Value::Type::Uid: return plist_new_uid(value.uidValue()->value);
        case Value::Type::Array: {
            PlistPtr array(plist_new_array());
            for (const auto& item : *value.arrayValue()) {
                plist_t node = toNode(item, depth + 1);
                if (!node) return nullptr;
                plist_array_append_item(array.get(), node);
            }
            return array.release();
        }
        case Value::Type::Dictionary: {
            PlistPtr dict(plist_new_dict());
            for (const auto& [key, item] : *value.dictionaryValue()) {
                plist_t node = toNode(item, depth + 1);
                if (!node) return nullptr;
                plist_dict_set_item(dict.get(), key.c_str(), node);
            }
            return dict.release();
        }
    }
    return nullptr;
}

}  // namespace

std::optional<Value> parse(std::string_view bytes, std::string* error) {
    if (bytes.empty()) {
        setError(error, kErrorEmpty);
        return std::nullopt;
    }
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        setError(error, kErrorTooLarge);
        return std::nullopt;
    }
    const bool binary = bytes.size() >= kBinaryMagicLength &&
                        std::memcmp(bytes.data(), kBinaryMagic, kBinaryMagicLength) == 0;
    if (binary) {
        BinaryChecker checker(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        if (const char* failure = checker.check()) {
            setError(error, failure);
            return std::nullopt;
        }
    } else if (!xmlNestingWithinLimit(bytes.data(), bytes.size())) {
        setError(error, kErrorTooDeep);
        return std::nullopt;
    }
    plist_t root = nullptr;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (binary) {
        plist_from_bin(bytes.data(), length, &root);
    } else {
        plist_from_xml(bytes.data(), length, &root);
    }
    PlistPtr owner(root);
    if (!root) {
        setError(error, binary ? kErrorMalformedBinary : kErrorNotAPropertyList);
        return std::nullopt;
    }
    const char* failure = kErrorNotAPropertyList;
    auto value = fromNode(root, 0, &failure);
    if (!value) setError(error, failure);
    return value;
}

std::optional<Value> parse(const Data& bytes, std::string* error) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

std::optional<Data> serialize(const Value& value, Format format) {
    PlistPtr root(toNode(value, 0));
    if (!root) return std::nullopt;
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
    return data;
}

std::optional<Value> readFile(const std::string& path, std::string* error) {
    int errorNumber = 0;
    auto bytes = Files::readFile(path, &errorNumber);
    if (!bytes) {
        if (error) *error = errorNumber == ENOENT ? kErrorMissingFile : kErrorUnreadableFile;
        return std::nullopt;
    }
    return parse(*bytes, error);
}

bool writeFile(const std::string& path, const Value& value, Format format, unsigned mode) {
    auto bytes = serialize(value, format);
    if (!bytes) return false;
    return Files::writeAtomically(path, *bytes, mode);
}

}  // namespace Foundation::PropertyList

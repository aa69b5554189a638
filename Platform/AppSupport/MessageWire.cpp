/*
 * Encodes and decodes the frames for messages, syncs and acks, and reads the exec token that
 * stamps them. A message frame is a fixed header (magic, kind, sequence, exec token, in native
 * byte order) followed by a binary property list built by PayloadWriter. That list is a dictionary
 * holding the name and an optional user info dictionary of strings. decodeHeader and decodePayload
 * take the two parts apart, with PayloadReader checking each offset, count and reference against
 * the buffer and capping lookups and decoded bytes. A sync frame is a header only; an ack is its
 * own fixed-size frame carrying a sequence.
 */
#include "Platform/AppSupport/MessageWire.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/ScopedFD.h"

namespace AppSupport::wire {
namespace {

// Message and sync frames share this magic and are told apart by the kind field.
constexpr char kMessageMagic[4] = {'Z', 'V', 'M', '1'};
constexpr char kAckMagic[4] = {'Z', 'V', 'A', '1'};
// Opened relative to a process directory descriptor in execTokenOfProcess.
constexpr char kAuxvFile[] = "auxv";
// The position of each entry here is its index in ExecToken::values, both for this process and
// when read from another one's auxv.
constexpr std::array<unsigned long, 4> kTokenEntries = {AT_RANDOM, AT_SYSINFO_EHDR, AT_ENTRY, AT_PHDR};
// An auxiliary vector holds a few dozen pairs; a larger one is read in part.
constexpr std::size_t kMaxAuxvBytes = 4096;

// Binary property list layout.
constexpr std::string_view kPlistMagic = "bplist00";
// The trailer holds the offset width at byte 6 and the reference width at byte 7, then three
// big-endian 64-bit fields at 8, 16 and 24: the object count, the top object and the position of
// the offset table.
constexpr std::size_t kTrailerBytes = 32;
// A marker byte's high nibble is one of these types. Its low nibble is a count, or kLengthFollows
// when an integer object holding the count comes next.
constexpr std::uint8_t kTypeString = 0x5;
constexpr std::uint8_t kTypeUnicodeString = 0x6;
constexpr std::uint8_t kTypeDictionary = 0xD;
constexpr std::uint8_t kTypeInteger = 0x1;
constexpr std::uint8_t kLengthFollows = 0xF;
// All strings of one message, decoded, at most this many bytes (shared references
// can name one string many times).
constexpr std::size_t kMaxDecodedBytes = 4 * MessagingCenter::kMaxMessageBytes;

// Used only to name an object's kind in failure messages. In the 0x0 group, 0x08 and 0x09 are the
// two booleans and the rest count as null.
const char* typeNameOfMarker(std::uint8_t marker) {
    switch (marker >> 4) {
        case 0x0: return (marker == 0x08 || marker == 0x09) ? "boolean" : "null";
        case 0x1: return "integer";
        case 0x2: return "real";
        case 0x3: return "date";
        case 0x4: return "data";
        case 0x5:
        case 0x6: return "string";
        case 0x8: return "uid";
        case 0xA: return "array";
        case 0xC: return "set";
        case 0xD: return "dictionary";
        default: return "unknown object";
    }
}

// Every caller passes at most 8 bytes; {0x01, 0x02} gives 0x0102.
std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | p[i];
    return value;
}

// Encodes one code point in 1 to 4 bytes: 0xE9 becomes C3 A9. The reader passes only non-surrogate
// values up to 0x10FFFF.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Reads the few object kinds a message may hold, within the bytes before the
// offset table. Every failure sets `why`.
class PayloadReader {
public:
    // Reads the caller's buffer in place, so the bytes must outlive the reader; why must point to
    // a string.
    PayloadReader(const std::uint8_t* bytes, std::size_t size, std::string* why)
        : bytes_(bytes), size_(size), why_(why) {}

    // Must run before any other method, whose reads are all bounded by the fields set here.
    bool readTrailer() {
        if (size_ < kPlistMagic.size() + kTrailerBytes ||
            std::memcmp(bytes_, kPlistMagic.data(), kPlistMagic.size()) != 0) {
            return fail("payload is no binary property list");
        }
        // The trailer is the last kTrailerBytes of the buffer, and the size check above keeps it
        // clear of the magic.
        const std::uint8_t* t = bytes_ + size_ - kTrailerBytes;
        offsetSize_ = t[6];
        refSize_ = t[7];
        objectCount_ = readBigEndian(t + 8, 8);
        top_ = readBigEndian(t + 16, 8);
        tableOffset_ = readBigEndian(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
            return fail("payload has a bad trailer");
        }
        // A count of zero, or one above kMaxPayloadObjects, fails before any table is read.
        if (objectCount_ == 0 || objectCount_ > kMaxPayloadObjects) {
            return fail(fmt::format("payload holds {} objects, more than {}", objectCount_, kMaxPayloadObjects));
        }
        // Keeps later reads inside the buffer: the top is a real object, and the offset table
        // starts after the magic and ends before the trailer with room for objectCount_ entries.
        // The subtractions cannot wrap after the size check, and objectCount_ * offsetSize_ is at
        // most 8 * kMaxPayloadObjects.
        if (top_ >= objectCount_ || tableOffset_ < kPlistMagic.size() ||
            tableOffset_ > size_ - kTrailerBytes ||
            objectCount_ * offsetSize_ > size_ - kTrailerBytes - tableOffset_) {
            return fail("payload has a bad trailer");
        }
        return true;
    }

    std::uint64_t top() const { return top_; }

    // The marker and the start of object `ref`'s data, checked to lie in range.
    bool object(std::uint64_t ref, std::uint8_t* marker, std::size_t* at) {
        // Any reference, from the trailer or from a dictionary, is checked here before its offset
        // is read.
        if (ref >= objectCount_) return fail("payload refers to a missing object");
        // Counts every lookup over the whole decode, so repeated references stop after
        // kMaxPayloadObjects lookups.
        if (++visited_ > kMaxPayloadObjects) return fail("payload refers to too many objects");
        std::uint64_t offset = readBigEndian(bytes_ + tableOffset_ + ref * offsetSize_, offsetSize_);
        // An object must start after the magic and before the offset table, so its marker byte is
        // inside the buffer.
        if (offset < kPlistMagic.size() || offset >= tableOffset_) return fail("payload has a bad object offset");
        *marker = bytes_[offset];
        *at = static_cast<std::size_t>(offset) + 1;
        return true;
    }

    // The element count of the object whose marker is at `at - 1`; moves `at` past it.
    bool count(std::uint8_t marker, std::size_t* at, std::uint64_t* count) {
        // Marker 0x53 is an ASCII string of 3. 0x5F means an integer follows: 0x10 0x14 gives 20
        // from one byte, and `at` moves past both bytes.
        std::uint8_t info = marker & 0x0F;
        if (info != kLengthFollows) {
            *count = info;
            return true;
        }
        if (*at >= tableOffset_) return fail("payload is truncated");
        std::uint8_t intMarker = bytes_[*at];
        // An integer marker's low nibble N means 2^N bytes; N above 3 gives more than 8 and fails.
        std::size_t width = std::size_t{1} << (intMarker & 0x0F);
        if ((intMarker >> 4) != kTypeInteger || width > 8 || *at + 1 + width > tableOffset_) {
            return fail("payload has a bad length");
        }
        *count = readBigEndian(bytes_ + *at + 1, width);
        *at += 1 + width;
        return true;
    }

    // Object `ref` as a string; `what` names it in the failure.
    bool string(std::uint64_t ref, const std::string& what, std::string* out) {
        std::uint8_t marker = 0;
        std::size_t at = 0;
        std::uint64_t length = 0;
        if (!object(ref, &marker, &at)) return false;
        std::uint8_t type = marker >> 4;
        if (type != kTypeString && type != kTypeUnicodeString) {
            return fail(fmt::format("{} is a {}, not a string", what, typeNameOfMarker(marker)));
        }
        if (!count(marker, &at, &length)) return false;
        // A type-6 string holds big-endian UTF-16 units of two bytes each.
        std::uint64_t byteLength = type == kTypeString ? length : length * 2;
        // length is checked against size_ first, so length * 2 cannot overflow; the characters
        // must end before the offset table.
        if (length > size_ || byteLength > tableOffset_ - at) return fail("payload is truncated");
        // Summed over every string read through this reader, so one string named many times is
        // counted each time.
        decoded_ += byteLength;
        if (decoded_ > kMaxDecodedBytes) return fail("payload expands to too many bytes");
        out->clear();
        const std::uint8_t* p = bytes_ + at;
        if (type == kTypeString) {
            // Type 5 must be ASCII, so its bytes are copied as they are.
            for (std::size_t i = 0; i < length; ++i) {
                if (p[i] >= 0x80) return fail(fmt::format("{} is no ASCII string", what));
            }
            out->assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
            return true;
        }
        out->reserve(static_cast<std::size_t>(byteLength));
        for (std::size_t i = 0; i < length; ++i) {
            std::uint32_t unit = static_cast<std::uint32_t>(readBigEndian(p + 2 * i, 2));
            // A high surrogate followed by a low one becomes one code point: D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length) {
                std::uint32_t low = static_cast<std::uint32_t>(readBigEndian(p + 2 * (i + 1), 2));
                if (low >= 0xDC00 && low < 0xE000) {
                    appendUtf8(*out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    ++i;
                    continue;
                }
            }
            // A high surrogate without a low one after it, or a lone low surrogate, fails.
            if (unit >= 0xD800 && unit < 0xE000) return fail(fmt::format("{} is no valid UTF-16 string", what));
            appendUtf8(*out, unit);
        }
        return true;
    }

    // Object `ref` as a dictionary of at most `limit` entries: the references of its
    // keys and values.
    bool dictionary(std::uint64_t ref, const std::string& what, std::size_t limit,
                    std::vector<std::pair<std::uint64_t, std::uint64_t>>* entries) {
        std::uint8_t marker = 0;
        std::size_t at = 0;
        std::uint64_t n = 0;
        if (!object(ref, &marker, &at)) return false;
        if ((marker >> 4) != kTypeDictionary) {
            return fail(fmt::format("{} is a {}, not a dictionary", what, typeNameOfMarker(marker)));
        }
        if (!count(marker, &at, &n)) return false;
        // n is bounded by limit first, so the product below stays small.
        if (n > limit) return fail(fmt::format("{} has {} entries, more than {}", what, n, limit));
        if (2 * n * refSize_ > tableOffset_ - at) return fail("payload is truncated");
        entries->clear();
        for (std::size_t i = 0; i < n; ++i) {
            // The first n references are the keys and the next n are the values, matched by index.
            std::uint64_t key = readBigEndian(bytes_ + at + i * refSize_, refSize_);
            std::uint64_t value = readBigEndian(bytes_ + at + (n + i) * refSize_, refSize_);
            entries->emplace_back(key, value);
        }
        return true;
    }

    // Returns false so that each check can end with return fail(...).
    bool fail(std::string why) {
        *why_ = std::move(why);
        return false;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::string* why_;
    std::size_t offsetSize_ = 0, refSize_ = 0;
    std::uint64_t objectCount_ = 0, top_ = 0, tableOffset_ = 0;
    // Lookups over the whole decode, compared with kMaxPayloadObjects.
    std::size_t visited_ = 0;
    // String bytes over the whole decode, compared with kMaxDecodedBytes.
    std::uint64_t decoded_ = 0;
};

// Code points of a UTF-8 text; false when it is not valid UTF-8.
bool decodeUtf8(std::string_view text, std::vector<std::uint32_t>* out) {
    // Rejects truncated sequences, stray continuation bytes, overlong forms, surrogates and values
    // above 0x10FFFF.
    out->clear();
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<std::uint8_t>(text[i]);
        // The lead byte gives the sequence length; a continuation byte (0x80 to 0xBF) or 0xF8 and
        // above gives 0 and fails.
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        // Keeps the payload bits of the lead byte: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
        std::uint32_t c = length == 1 ? byte : byte & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next >> 6) != 0x2) return false;
            c = (c << 6) | (next & 0x3F);
        }
        constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The shortest-form check rejects C0 80: it decodes to 0, which is below 0x80 for a
        // two-byte form.
        if (c < kShortest[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        out->push_back(c);
        i += length;
    }
    return true;
}

// Writes the binary property list of a message by hand: a dictionary of strings,
// with one-byte references and two-byte offsets (a message is far below 64 KB).
class PayloadWriter {
public:
    // Appends a string object; false when the text is not valid UTF-8.
    bool string(std::string_view text) {
        // Records the object's offset before its marker, so the index of this object is its
        // position in offsets_.
        start();
        // Pure ASCII keeps one byte per character as type 5; any other text is stored as UTF-16.
        bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) {
            marker(kTypeString, text.size());
            out_.insert(out_.end(), text.begin(), text.end());
            return true;
        }
        if (!decodeUtf8(text, &codePoints_)) return false;
        std::size_t units = 0;
        // A code point above 0xFFFF takes two UTF-16 units, so "a😀" is 3 units.
        for (auto c : codePoints_) units += c >= 0x10000 ? 2 : 1;
        marker(kTypeUnicodeString, units);
        auto unit = [&](std::uint32_t u) {
            out_.push_back(static_cast<std::uint8_t>(u >> 8));
            out_.push_back(static_cast<std::uint8_t>(u & 0xFF));
        };
        for (auto c : codePoints_) {
            if (c >= 0x10000) {
                // 0x1F600 minus 0x10000 is 0xF600, giving D800 + 0x3D = D83D and DC00 + 0x200 =
                // DE00.
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        }
        return true;
    }
    // Appends a dictionary object whose keys and values are the objects given.
    void dictionary(const std::vector<std::uint8_t>& keys, const std::vector<std::uint8_t>& values) {
        // Keys and values are object indexes written as one-byte references; those objects may be
        // appended after this one.
        start();
        marker(kTypeDictionary, keys.size());
        out_.insert(out_.end(), keys.begin(), keys.end());
        out_.insert(out_.end(), values.begin(), values.end());
    }
    // The index the next appended object will get.
    std::uint8_t next() const { return static_cast<std::uint8_t>(offsets_.size()); }

    // The finished list, `top` its top object; nullopt when it is too large for
    // two-byte offsets.
    std::optional<Foundation::Data> finish(std::uint8_t top) {
        // The offset table starts where the objects end, and every offset is below it, so this
        // check makes each one fit in two bytes.
        std::size_t table = out_.size();
        if (table > 0xFFFF) return std::nullopt;
        for (auto o : offsets_) {
            out_.push_back(static_cast<std::uint8_t>(o >> 8));
            out_.push_back(static_cast<std::uint8_t>(o & 0xFF));
        }
        std::uint8_t trailer[kTrailerBytes] = {};
        trailer[6] = 2;  // offset size
        trailer[7] = 1;  // reference size
        auto u64 = [&](std::size_t at, std::uint64_t v) {
            for (int i = 7; i >= 0; --i, v >>= 8) trailer[at + static_cast<std::size_t>(i)] = v & 0xFF;
        };
        // Object count, top object and table position, in the order readTrailer reads them back.
        u64(8, offsets_.size());
        u64(16, top);
        u64(24, table);
        out_.insert(out_.end(), trailer, trailer + kTrailerBytes);
        // Moves the buffer out, so the writer is spent after finish.
        return std::move(out_);
    }

private:
    void start() { offsets_.push_back(out_.size()); }
    // A count of 15 or more is written as 0xF plus an eight-byte integer: a count of 20 for type 5
    // gives 5F 13 00 00 00 00 00 00 00 14.
    void marker(std::uint8_t type, std::size_t count) {
        if (count < kLengthFollows) {
            out_.push_back(static_cast<std::uint8_t>((type << 4) | count));
            return;
        }
        out_.push_back(static_cast<std::uint8_t>((type << 4) | kLengthFollows));
        out_.push_back(static_cast<std::uint8_t>((kTypeInteger << 4) | 3));  // eight bytes follow
        for (int shift = 56; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(count >> shift));
    }

    // Starts with the magic, so offsets count from the start of the list.
    Foundation::Data out_ = Foundation::Data(kPlistMagic.begin(), kPlistMagic.end());
    std::vector<std::size_t> offsets_;
    std::vector<std::uint32_t> codePoints_;
};

// Writes in native byte order with memcpy, so the frame needs no alignment.
template <typename T>
void put(Foundation::Data& out, std::size_t at, const T& value) {
    std::memcpy(out.data() + at, &value, sizeof(T));
}

// The magic overload copies exactly four bytes.
void put(Foundation::Data& out, std::size_t at, const char (&magic)[4]) { std::memcpy(out.data() + at, magic, 4); }

template <typename T>
T get(const std::uint8_t* bytes, std::size_t at) {
    T value{};
    std::memcpy(&value, bytes + at, sizeof(T));
    return value;
}

// getauxval gives 0 for an entry the kernel does not supply, and the receiving side keeps a
// missing entry at 0 too.
ExecToken readOwnToken() {
    ExecToken token;
    for (std::size_t i = 0; i < kTokenEntries.size(); ++i) token.values[i] = ::getauxval(kTokenEntries[i]);
    return token;
}

}  // namespace

const ExecToken& currentExecToken() {
    // An exec starts a new image, and with it this static: read once per exec.
    static const ExecToken token = readOwnToken();
    return token;
}

// Leaves the opened auxv descriptor in *auxv for the caller; a failed open or read gives nullopt.
std::optional<ExecToken> execTokenOfProcess(int procDirectory, Foundation::ScopedFD* auxv) {
    Foundation::ScopedFD& fd = *auxv;
    fd.reset(::openat(procDirectory, kAuxvFile, O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    // A stack buffer of kMaxAuxvBytes, read as 64-bit words.
    std::uint64_t pairs[kMaxAuxvBytes / sizeof(std::uint64_t)];
    std::size_t filled = 0;
    // Reads until end of file or a full buffer; a short read continues where it stopped, and EINTR
    // retries.
    while (filled < sizeof(pairs)) {
        ssize_t n = ::read(fd.get(), reinterpret_cast<char*>(pairs) + filled, sizeof(pairs) - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled == 0) return std::nullopt;  // a process that is exiting has no vector left
    // An entry the kernel does not give stays zero, as it does on the sending side.
    ExecToken token;
    // Words come in (type, value) pairs; the bound skips a trailing half pair, and AT_NULL ends
    // the vector.
    for (std::size_t i = 0; i + 1 < filled / sizeof(std::uint64_t); i += 2) {
        if (pairs[i] == AT_NULL) break;
        for (std::size_t k = 0; k < kTokenEntries.size(); ++k) {
            if (pairs[i] == kTokenEntries[k]) {
                token.values[k] = pairs[i + 1];
            }
        }
    }
    return token;
}

std::optional<Foundation::Data> encodeMessage(const Header& header, const std::string& name,
                                              const Foundation::Dictionary* userInfo, std::string* why) {
    // An empty name is refused here, as decodePayload would refuse it.
    if (name.empty()) {
        *why = "the message name is empty";
        return std::nullopt;
    }
    // Objects: 0 the top dictionary, 1 "name", 2 the name, then "userInfo", its
    // dictionary, and its keys and values.
    PayloadWriter writer;
    // The top dictionary maps object 1 to object 2, and object 3 to object 4 when user info is
    // given.
    std::vector<std::uint8_t> topKeys{1}, topValues{2};
    if (userInfo != nullptr) {
        // Entry count and value types are checked before anything is written.
        if (userInfo->size() > kMaxUserInfoEntries) {
            *why = fmt::format("its user info has {} entries, more than {}", userInfo->size(), kMaxUserInfoEntries);
            return std::nullopt;
        }
        for (const auto& [key, value] : *userInfo) {
            if (!value.isString()) {
                *why = fmt::format("value of \"{}\" in its user info is a {}, not a string", key, value.typeName());
                return std::nullopt;
            }
        }
        topKeys.push_back(3);
        topValues.push_back(4);
    }
    writer.dictionary(topKeys, topValues);
    // The && chain stops writing at the first text that is not valid UTF-8.
    bool written = writer.string(MessagingCenter::kMessageNameKey) && writer.string(name);
    if (userInfo != nullptr) {
        written = written && writer.string(MessagingCenter::kMessageUserInfoKey);
        std::vector<std::uint8_t> keys, values;
        for (std::size_t i = 0; i < userInfo->size(); ++i) {
            // With two entries, the keys are objects 5 and 6 and the values 7 and 8.
            keys.push_back(static_cast<std::uint8_t>(5 + i));
            values.push_back(static_cast<std::uint8_t>(5 + userInfo->size() + i));
        }
        writer.dictionary(keys, values);
        // The same dictionary is walked twice in the same order, so key i lines up with value i.
        for (const auto& entry : *userInfo) written = written && writer.string(entry.first);
        for (const auto& entry : *userInfo) written = written && writer.string(*entry.second.stringValue());
    }
    if (!written) {
        *why = "a text in it is not valid UTF-8";
        return std::nullopt;
    }
    // Object 0 is the top dictionary, written first above.
    auto payload = writer.finish(0);
    if (!payload) {
        *why = "it is too large";
        return std::nullopt;
    }
    // Layout: magic at 0, kind at 4, sequence at 8, token word i at 16 + 8i, then the payload at
    // kHeaderBytes.
    Foundation::Data out(kHeaderBytes + payload->size());
    put(out, 0, kMessageMagic);
    put(out, 4, static_cast<std::uint32_t>(Kind::Message));
    put(out, 8, header.sequence);
    for (std::size_t i = 0; i < header.token.values.size(); ++i) put(out, 16 + 8 * i, header.token.values[i]);
    std::memcpy(out.data() + kHeaderBytes, payload->data(), payload->size());
    return out;
}

// A sync frame is a header with no payload, stamped with this process's own token.
Foundation::Data encodeSync(std::uint64_t sequence) {
    Foundation::Data out(kHeaderBytes);
    put(out, 0, kMessageMagic);
    put(out, 4, static_cast<std::uint32_t>(Kind::Sync));
    put(out, 8, sequence);
    const ExecToken& token = currentExecToken();
    for (std::size_t i = 0; i < token.values.size(); ++i) put(out, 16 + 8 * i, token.values[i]);
    return out;
}

std::optional<Header> decodeHeader(const std::uint8_t* bytes, std::size_t size) {
    // Only the header is checked here; the bytes after kHeaderBytes go to decodePayload.
    if (size < kHeaderBytes || std::memcmp(bytes, kMessageMagic, sizeof(kMessageMagic)) != 0) return std::nullopt;
    auto kind = get<std::uint32_t>(bytes, 4);
    // A kind whose value is above Sync's is rejected.
    if (kind > static_cast<std::uint32_t>(Kind::Sync)) return std::nullopt;
    Header header;
    header.kind = static_cast<Kind>(kind);
    header.sequence = get<std::uint64_t>(bytes, 8);
    for (std::size_t i = 0; i < header.token.values.size(); ++i) {
        header.token.values[i] = get<std::uint64_t>(bytes, 16 + 8 * i);
    }
    return header;
}

std::optional<Message> decodePayload(const std::uint8_t* bytes, std::size_t size, std::string* why) {
    PayloadReader reader(bytes, size, why);
    if (!reader.readTrailer()) return std::nullopt;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> top;
    if (!reader.dictionary(reader.top(), "payload", kMaxTopLevelEntries, &top)) return std::nullopt;

    Message message;
    bool named = false;
    std::optional<std::uint64_t> userInfoRef;
    std::string key;
    // Every top-level key must be a string. Keys other than the two known ones are skipped, and
    // for a repeated known key the last one wins.
    for (const auto& [keyRef, valueRef] : top) {
        if (!reader.string(keyRef, "a key of the payload", &key)) return std::nullopt;
        if (key == MessagingCenter::kMessageNameKey) {
            if (!reader.string(valueRef, "message name", &message.name)) return std::nullopt;
            named = true;
        } else if (key == MessagingCenter::kMessageUserInfoKey) {
            // Only remembered here, and read after the loop once the name is known for the failure
            // text.
            userInfoRef = valueRef;
        }
    }
    if (!named) {
        *why = "payload has no message name";
        return std::nullopt;
    }
    if (message.name.empty()) {
        *why = "message name is empty";
        return std::nullopt;
    }
    if (userInfoRef) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;
        if (!reader.dictionary(*userInfoRef, "user info of message " + message.name, kMaxUserInfoEntries,
                               &entries)) {
            return std::nullopt;
        }
        Foundation::Dictionary userInfo;
        std::string value;
        for (const auto& [keyRef, valueRef] : entries) {
            if (!reader.string(keyRef, "a key of the user info", &key)) return std::nullopt;
            if (!reader.string(valueRef, "value of \"" + key + "\" in the user info", &value)) return std::nullopt;
            // A repeated key in the user info fails the whole message instead of keeping one
            // value.
            if (!userInfo.emplace(key, Foundation::Value(value)).second) {
                *why = fmt::format("user info of message {} repeats the key \"{}\"", message.name, key);
                return std::nullopt;
            }
        }
        message.userInfo = std::move(userInfo);
    }
    return message;
}

// The magic is at 0 and the sequence at 8; bytes 4 to 7 stay zero.
std::array<std::uint8_t, kAckBytes> encodeAck(std::uint64_t sequence) {
    std::array<std::uint8_t, kAckBytes> out{};
    std::memcpy(out.data(), kAckMagic, sizeof(kAckMagic));
    std::memcpy(out.data() + 8, &sequence, sizeof(sequence));
    return out;
}

std::optional<std::uint64_t> decodeAck(const std::uint8_t* bytes, std::size_t size) {
    // The size must equal kAckBytes exactly, and the magic must match.
    if (size != kAckBytes || std::memcmp(bytes, kAckMagic, sizeof(kAckMagic)) != 0) return std::nullopt;
    return get<std::uint64_t>(bytes, 8);
}

}  // namespace AppSupport::wire

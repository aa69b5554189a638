/*
 * Converts a Value tree to and from a keyed archive: a binary property list whose "$objects" table
 * holds every object flat, with containers naming their members by Uid, their index in that table.
 * Encoder walks the tree depth-first, appending each object and handing back its index; equal
 * strings and class descriptions are stored once. Decoder follows Uids from the root back into a
 * tree, checking depth, cycles and object and byte counts against the reader's limits, and keeps
 * the first failure as its error. archivedDataWithRootObject and unarchiveObjectWithData wrap
 * these with the archive's header and the property-list step.
 */
#include "Platform/Foundation/KeyedArchiver.h"

#include <map>
#include <utility>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

namespace Foundation {
namespace {

// ---- The archive's vocabulary ------------------------------------------------------

constexpr const char* kArchiverKey = "$archiver";
// The archiver name and the version are written into every archive, and the reader refuses any
// other value of either.
constexpr const char* kArchiverName = "NSKeyedArchiver";
constexpr const char* kVersionKey = "$version";
constexpr std::int64_t kArchiveVersion = 100000;
constexpr const char* kTopKey = "$top";
constexpr const char* kRootKey = "root";
constexpr const char* kObjectsKey = "$objects";
// Entry 0 of every object table; a reference to it stands for nil, which the reader refuses
// anywhere.
constexpr const char* kNullObject = "$null";
constexpr const char* kClassKey = "$class";
constexpr const char* kClassNameKey = "$classname";
constexpr const char* kClassesKey = "$classes";
constexpr const char* kKeysKey = "NS.keys";
constexpr const char* kMembersKey = "NS.objects";
constexpr const char* kStringKey = "NS.string";

constexpr const char* kClassObject = "NSObject";
constexpr const char* kClassDictionary = "NSDictionary";
constexpr const char* kClassMutableDictionary = "NSMutableDictionary";
constexpr const char* kClassArray = "NSArray";
constexpr const char* kClassMutableArray = "NSMutableArray";
constexpr const char* kClassString = "NSString";
constexpr const char* kClassMutableString = "NSMutableString";

// The encoder appends the root first after "$null" (a container reserves its index before its
// members), so the root lands at index 1.
constexpr std::uint64_t kRootUid = 1;
constexpr std::uint64_t kNullUid = 0;

// Containers nested deeper than this are neither written nor read; what the system
// archives is two levels deep.
constexpr int kMaxDepth = 64;
// Objects may be shared, so a small archive can describe a huge tree: decoding stops
// when the objects or string bytes it has produced (each reference counting its whole
// object) pass the reader's limits.

// ---- Messages ---------------------------------------------------------------------

constexpr const char* kLogCannotArchiveType = "Cannot archive a value of type {}";
constexpr const char* kLogArchiveTooDeep = "Cannot archive an object graph nested more than {} levels";
constexpr const char* kLogArchiveSerializeFailed = "Cannot write the keyed archive as a property list";
constexpr const char* kLogCannotArchive = "Cannot archive an object graph holding {}";

constexpr const char* kErrorNotPropertyList = "not a property list: ";
constexpr const char* kErrorNotArchive = "not a keyed archive";
constexpr const char* kErrorWrongArchiver = "unknown archiver";
constexpr const char* kErrorWrongVersion = "unsupported archive version";
constexpr const char* kErrorNoRoot = "archive has no root object reference";
constexpr const char* kErrorNoObjects = "archive has no object table";
constexpr const char* kErrorUidOutOfRange = "object reference out of range";
constexpr const char* kErrorNilObject = "nil object in a collection or at the root";
constexpr const char* kErrorCycle = "object graph has a cycle";
constexpr const char* kErrorTooDeep = "object graph nested too deeply";
constexpr const char* kErrorTooLarge = "object graph expands to too many objects";
constexpr const char* kErrorTooManyBytes = "object graph expands to too many bytes";
constexpr const char* kErrorUnsupportedObject = "unsupported object type";
constexpr const char* kErrorNoClass = "object has no class reference";
constexpr const char* kErrorBadClass = "malformed class description";
constexpr const char* kErrorUnknownClass = "unknown class ";
constexpr const char* kErrorBadMembers = "malformed collection members";
constexpr const char* kErrorKeyNotString = "dictionary key is not a string";
constexpr const char* kErrorDuplicateKey = "dictionary key appears twice";
constexpr const char* kErrorBadString = "malformed string object";
constexpr const char* kErrorNotText = "string that is not valid UTF-8 text";

// A null error pointer discards the text.
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// ---- Writing ----------------------------------------------------------------------

class Encoder {
public:
    // Index 0 is the "$null" entry, so real objects start at 1.
    Encoder() { objects_.emplace_back(kNullObject); }

    // On success `uid` holds the value's index in objects_; on false the table is left
    // part-filled, with placeholders not yet replaced.
    bool encode(const Value& value, int depth, std::uint64_t& uid) {
        switch (value.type()) {
            case Value::Type::String: {
                const std::string& s = *value.stringValue();
                // Equal strings share one entry: archiving ["a", "a"] stores "a" once, and both
                // members refer to the same index.
                if (auto it = strings_.find(s); it != strings_.end()) {
                    uid = it->second;
                    return true;
                }
                uid = append(value);
                strings_.emplace(s, uid);
                return true;
            }
            case Value::Type::Integer:
            case Value::Type::Real:
            // Numbers and booleans are not shared; each occurrence gets its own entry.
            case Value::Type::Boolean: uid = append(value); return true;
            case Value::Type::Dictionary: return encodeDictionary(*value.dictionaryValue(), depth, uid);
            case Value::Type::Array: return encodeArray(*value.arrayValue(), depth, uid);
            case Value::Type::Null:
            case Value::Type::Date:
            case Value::Type::Data:
            // These kinds have no archived form here: the type is logged and encoding stops.
            case Value::Type::Uid: ZLOG_ERROR(kLogCannotArchiveType, value.typeName()); return false;
        }
        return false;
    }

    Array takeObjects() { return std::move(objects_); }

private:
    // The index the value now occupies is the Uid other objects use to refer to it.
    std::uint64_t append(Value value) {
        objects_.push_back(std::move(value));
        return objects_.size() - 1;
    }

    // `depth` is 0 at the root and rises by one per container, so containers at depths 0 to 63 are
    // written and one at depth 64 fails.
    bool enter(int depth) {
        if (depth < kMaxDepth) return true;
        ZLOG_ERROR(kLogArchiveTooDeep, kMaxDepth);
        return false;
    }

    bool encodeDictionary(const Dictionary& dict, int depth, std::uint64_t& uid) {
        if (!enter(depth)) return false;
        // The placeholder fixes the dictionary's index before its members are appended, which is
        // what puts the root at index 1; it is replaced once the members are known.
        uid = append(Value());  // the number is taken before the members'
        Array keys, members;
        keys.reserve(dict.size());
        members.reserve(dict.size());
        // Every key is appended first, then every member; both loops walk `dict` in the same
        // order, so keys[i] pairs with members[i]. Keys are strings, so they share entries with
        // equal string values.
        for (const auto& [key, member] : dict) {
            std::uint64_t keyUid = 0;
            if (!encode(Value(key), depth + 1, keyUid)) return false;
            keys.emplace_back(Uid{keyUid});
        }
        for (const auto& [key, member] : dict) {
            std::uint64_t memberUid = 0;
            if (!encode(member, depth + 1, memberUid)) return false;
            members.emplace_back(Uid{memberUid});
        }
        Dictionary object;
        object[kKeysKey] = Value(std::move(keys));
        object[kMembersKey] = Value(std::move(members));
        // classUid may append a class description after the members, so a class entry's index can
        // be higher than its container's.
        object[kClassKey] = Value(Uid{classUid(kClassDictionary)});
        // Indexed again rather than held by reference, since the appends of the member loops may
        // reallocate objects_.
        objects_[uid] = Value(std::move(object));
        return true;
    }

    bool encodeArray(const Array& array, int depth, std::uint64_t& uid) {
        if (!enter(depth)) return false;
        // The array's index is reserved before its members, as for dictionaries.
        uid = append(Value());
        Array members;
        members.reserve(array.size());
        for (const auto& member : array) {
            std::uint64_t memberUid = 0;
            if (!encode(member, depth + 1, memberUid)) return false;
            members.emplace_back(Uid{memberUid});
        }
        Dictionary object;
        object[kMembersKey] = Value(std::move(members));
        object[kClassKey] = Value(Uid{classUid(kClassArray)});
        objects_[uid] = Value(std::move(object));
        return true;
    }

    // The description names the class and then NSObject; it is appended once per class name per
    // encoder, and later containers reuse its index.
    std::uint64_t classUid(const char* className) {
        if (auto it = classes_.find(className); it != classes_.end()) return it->second;
        Dictionary description;
        description[kClassNameKey] = Value(className);
        description[kClassesKey] = Value(Array{Value(className), Value(kClassObject)});
        const std::uint64_t uid = append(Value(std::move(description)));
        classes_.emplace(className, uid);
        return uid;
    }

    // Entries in order of appending: an entry's position is its Uid.
    Array objects_;
    // String contents, mapped to the index of their one entry.
    std::map<std::string, std::uint64_t> strings_;
    std::map<std::string, std::uint64_t> classes_;
};

// ---- Reading ----------------------------------------------------------------------

enum class ClassKind { Dictionary, Array, String };

// Holds references to the object table and the limits, which must outlive it. onPath_ marks the
// objects on the current descent, so a reference back to one of them is a cycle; an object reached
// by two sibling paths is decoded, and counted, each time.
class Decoder {
public:
    Decoder(const Array& objects, const PropertyList::Limits& limits)
        : objects_(objects), limits_(limits), onPath_(objects.size(), 0) {}

    // Checks run in order: no Uid, out of range, nil, deeper than 64 (a reference at depth 65
    // fails), then the object count, which rises for every reference reached, shared or not.
    // Example: index 1 an array of ten references to index 2, itself an array of ten references to
    // index 3, counts 1 + 10 + 100 objects.
    std::optional<Value> decode(const Value& reference, int depth) {
        const Uid* uid = reference.uidValue();
        if (!uid) return fail(kErrorBadMembers);
        if (uid->value >= objects_.size()) return fail(kErrorUidOutOfRange);
        if (uid->value == kNullUid) return fail(kErrorNilObject);
        if (depth > kMaxDepth) return fail(kErrorTooDeep);
        if (++decoded_ > limits_.maxObjects) return fail(kErrorTooLarge);
        const std::size_t index = static_cast<std::size_t>(uid->value);
        if (onPath_[index]) return fail(kErrorCycle);

        const Value& object = objects_[index];
        switch (object.type()) {
            case Value::Type::String:
                // A plain string entry is charged its byte size each time it is reached, then must
                // be text the archiver could write again.
                if (!chargeBytes(object.stringValue()->size()) || !writable(object)) return std::nullopt;
                return object;
            case Value::Type::Integer:
            case Value::Type::Real:
            // Numbers and booleans come back as stored, charged nothing against the byte limit.
            case Value::Type::Boolean: return object;
            case Value::Type::Dictionary: break;
            // Entries of any other kind are refused; only a dictionary entry can describe a
            // container or a string object.
            default: return fail(kErrorUnsupportedObject);
        }

        // A dictionary entry must carry a Uid naming a class description; the class name decides
        // how the rest is read.
        const Value* classRef = object.find(kClassKey);
        if (!classRef || !classRef->isUid()) return fail(kErrorNoClass);
        auto kind = classKind(*classRef);
        if (!kind) return std::nullopt;

        // The mark covers only the decoding of this container's members and is cleared afterwards,
        // success or failure, so it tracks the current path alone.
        onPath_[index] = 1;
        std::optional<Value> result;
        switch (*kind) {
            case ClassKind::Dictionary: result = decodeDictionary(object, depth); break;
            case ClassKind::Array: result = decodeArray(object, depth); break;
            case ClassKind::String: result = decodeString(object); break;
        }
        onPath_[index] = 0;
        return result;
    }

    const std::string& error() const { return error_; }

private:
    // Only the first failure is kept, so the deepest cause is reported rather than the callers
    // that unwind after it. Returning nullopt_t lets callers return it as any optional.
    std::nullopt_t fail(std::string text) {
        if (error_.empty()) error_ = std::move(text);
        return std::nullopt;
    }

    // Mutable and immutable class names decode alike; any other name fails with "unknown class "
    // and the name. Callers have already checked that `reference` is a Uid.
    std::optional<ClassKind> classKind(const Value& reference) {
        const std::uint64_t uid = reference.uidValue()->value;
        if (uid >= objects_.size() || uid == kNullUid) {
            fail(kErrorUidOutOfRange);
            return std::nullopt;
        }
        const Value* name = objects_[static_cast<std::size_t>(uid)].find(kClassNameKey);
        // A class entry without a string "$classname" is malformed.
        if (!name || !name->isString()) {
            fail(kErrorBadClass);
            return std::nullopt;
        }
        const std::string& className = *name->stringValue();
        if (className == kClassDictionary || className == kClassMutableDictionary) return ClassKind::Dictionary;
        if (className == kClassArray || className == kClassMutableArray) return ClassKind::Array;
        if (className == kClassString || className == kClassMutableString) return ClassKind::String;
        fail(kErrorUnknownClass + className);
        return std::nullopt;
    }

    // The key and member lists must be arrays of equal length; position i of one pairs with
    // position i of the other.
    std::optional<Value> decodeDictionary(const Value& object, int depth) {
        const Value* keys = object.find(kKeysKey);
        const Value* members = object.find(kMembersKey);
        if (!keys || !members || !keys->isArray() || !members->isArray() ||
            keys->arrayValue()->size() != members->arrayValue()->size())
            return fail(kErrorBadMembers);
        Dictionary result;
        const Array& keyRefs = *keys->arrayValue();
        const Array& memberRefs = *members->arrayValue();
        for (std::size_t i = 0; i < keyRefs.size(); ++i) {
            auto key = decode(keyRefs[i], depth + 1);
            if (!key) return std::nullopt;
            // A key must decode to a string; a key of another kind fails.
            if (!key->isString()) return fail(kErrorKeyNotString);
            auto member = decode(memberRefs[i], depth + 1);
            if (!member) return std::nullopt;
            // A key seen twice fails rather than one member replacing the other.
            if (!result.emplace(*key->stringValue(), std::move(*member)).second) return fail(kErrorDuplicateKey);
        }
        return Value(std::move(result));
    }

    std::optional<Value> decodeArray(const Value& object, int depth) {
        const Value* members = object.find(kMembersKey);
        if (!members || !members->isArray()) return fail(kErrorBadMembers);
        Array result;
        result.reserve(members->arrayValue()->size());
        // Members decode in order, and the first failure ends the array.
        for (const auto& reference : *members->arrayValue()) {
            auto member = decode(reference, depth + 1);
            if (!member) return std::nullopt;
            result.push_back(std::move(*member));
        }
        return Value(std::move(result));
    }

    // A string object keeps its text under "NS.string"; that text is charged and checked like a
    // plain string entry.
    std::optional<Value> decodeString(const Value& object) {
        const Value* text = object.find(kStringKey);
        if (!text || !text->isString()) return fail(kErrorBadString);
        if (!chargeBytes(text->stringValue()->size()) || !writable(*text)) return std::nullopt;
        return *text;
    }

    // A string the archiver could write back. The property-list reader keeps whatever
    // bytes a string holds; a graph holding other text could never be archived again.
    bool writable(const Value& string) {
        if (PropertyList::isSerializable(string)) return true;
        fail(kErrorNotText);
        return false;
    }

    // Counts the bytes of one more string copied out; false (failed) past the limit.
    bool chargeBytes(std::size_t size) {
        // The total grows by every copy, so one shared string reached many times can pass
        // maxExpandedBytes on its own.
        decodedBytes_ += size;
        if (decodedBytes_ <= limits_.maxExpandedBytes) return true;
        fail(kErrorTooManyBytes);
        return false;
    }

    const Array& objects_;
    const PropertyList::Limits& limits_;
    std::vector<std::uint8_t> onPath_;
    std::uint64_t decoded_ = 0;
    std::uint64_t decodedBytes_ = 0;
    std::string error_;
};

}  // namespace

std::optional<Data> KeyedArchiver::archivedDataWithRootObject(const Value& rootObject) {
    // The archive stores an equal string once, but reading it back counts every copy:
    // what the unarchiver would refuse is not written.
    std::string reason;
    // The whole tree is checked first, so a graph the property list cannot hold fails, with its
    // reason logged, before any encoding.
    if (!PropertyList::isSerializable(rootObject, &reason)) {
        ZLOG_ERROR(kLogCannotArchive, reason);
        return std::nullopt;
    }
    Encoder encoder;
    std::uint64_t rootUid = 0;
    // Encoder failures have already been logged by the encoder.
    if (!encoder.encode(rootObject, 0, rootUid)) return std::nullopt;
    // The root is always the first object after "$null".
    if (rootUid != kRootUid) return std::nullopt;

    // The header pairs "$top" (holding the root's Uid) with the archiver name, the version and the
    // object table.
    Dictionary top;
    top[kRootKey] = Value(Uid{rootUid});
    Dictionary archive;
    archive[kArchiverKey] = Value(kArchiverName);
    archive[kVersionKey] = Value(static_cast<long long>(kArchiveVersion));
    archive[kTopKey] = Value(std::move(top));
    archive[kObjectsKey] = Value(encoder.takeObjects());
    // The archive is written in the binary property-list format.
    auto data = PropertyList::serialize(Value(std::move(archive)), PropertyList::Format::Binary);
    if (!data) ZLOG_ERROR(kLogArchiveSerializeFailed);
    return data;
}

std::optional<Value> KeyedUnarchiver::unarchiveObjectWithData(const Data& data, std::string* error,
                                                              const PropertyList::Limits& limits) {
    std::string parseError;
    // Parsing applies the same limits that the decoder later checks the expanded graph against.
    auto archive = PropertyList::parse(data, &parseError, limits);
    if (!archive) {
        setError(error, kErrorNotPropertyList + parseError);
        return std::nullopt;
    }
    if (!archive->isDictionary()) {
        setError(error, kErrorNotArchive);
        return std::nullopt;
    }
    const Value* archiver = archive->find(kArchiverKey);
    // Each header check fails with its own text, so the caller learns which part of the archive is
    // wrong.
    if (!archiver || !archiver->isString() || *archiver->stringValue() != kArchiverName) {
        setError(error, kErrorWrongArchiver);
        return std::nullopt;
    }
    const Value* version = archive->find(kVersionKey);
    if (!version || !version->isInteger() || *version->integerValue() != kArchiveVersion) {
        setError(error, kErrorWrongVersion);
        return std::nullopt;
    }
    const Value* top = archive->find(kTopKey);
    const Value* root = top ? top->find(kRootKey) : nullptr;
    if (!root || !root->isUid()) {
        setError(error, kErrorNoRoot);
        return std::nullopt;
    }
    const Value* objects = archive->find(kObjectsKey);
    // Every archive has "$null" at index 0 and its root after it, so an empty table cannot be one.
    if (!objects || !objects->isArray() || objects->arrayValue()->empty()) {
        setError(error, kErrorNoObjects);
        return std::nullopt;
    }
    // The decoder refers into `archive`, which lives until this function returns, past the decode.
    Decoder decoder(*objects->arrayValue(), limits);
    auto result = decoder.decode(*root, 0);
    // The error text is the first failure the decoder met, however deep in the graph.
    if (!result) setError(error, decoder.error());
    return result;
}

}  // namespace Foundation

#pragma once
// Pinyin sort keys and section letters of app names (ICU's "Han-Latin" converter).
//
// Sort key of a name:
//   1. The name is walked one UTF-16 unit at a time. A Chinese character (script Han,
//      one that the converter turns into Latin) becomes its first pinyin syllable,
//      without tone marks, "ü" written "v"; a blank follows the syllable unless the
//      character is the name's last unit. Every other unit is copied unchanged.
//   2. The whole result is lower-cased (root locale).
//   3. Empty: "#". First UTF-16 unit not a Unicode letter or mark: "#" + result.
//      Otherwise the result.
// Section letter of a sort key: its first UTF-16 unit, upper-cased; "#" when empty.
//
// Safe from any thread: the converter is made once (on first use, or by prepare())
// and each character's syllable is kept once converted.

#include <string>
#include <string_view>

namespace QVPinyin {

// The key of a name ("" for an empty name gives "#"). Names are UTF-8; malformed bytes
// count as U+FFFD.
std::string sortKeyForName(std::string_view name);

// The section letter of a sort key.
std::string sectionLetterForSortKey(std::string_view sortKey);

// Keys compare as plain strings in Unicode order, without locale.
inline bool sortKeyLess(const std::string& a, const std::string& b) { return a < b; }

// Makes the converter now (it takes a noticeable moment), e.g. on a background queue
// at start-up. False when the converter is unavailable (then no character counts as
// Chinese).
bool prepare();

// Forgets the syllables kept so far (for benchmarks of the first conversion).
void clearSyllableCache();

}  // namespace QVPinyin

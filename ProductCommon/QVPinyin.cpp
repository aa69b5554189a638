/*
 * Builds sort keys for names so that Chinese characters sort by their pinyin: sortKeyForName()
 * replaces each Han UTF-16 unit with its toneless syllable from the shared Converter, lowercases
 * the result and puts "#" before a key that does not start with a letter or mark.
 * sectionLetterForSortKey() takes the upper-cased first unit of such a key. The Converter creates
 * ICU's Han-Latin transliterator on first use and caches each unit's syllable, all under one
 * mutex; prepare() can create it ahead of time and clearSyllableCache() empties the cache.
 */
#include "ProductCommon/QVPinyin.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include "Platform/Foundation/Log.h"

namespace QVPinyin {
namespace {

constexpr char kConverterId[] = "Han-Latin";
constexpr char16_t kBlank = u' ';
constexpr char16_t kHash = u'#';
constexpr char16_t kLowerU = u'u';
constexpr char16_t kUpperU = u'U';
constexpr char16_t kLowerV = u'v';
constexpr char16_t kUpperV = u'V';
constexpr char16_t kCombiningDiaeresis = 0x0308;
constexpr char kNoKeyFlag[] = "#";

// A Unicode letter or mark (the letter character set), for one UTF-16 unit.
bool isLetterOrMark(char16_t unit) {
    return (U_GET_GC_MASK(unit) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isCombiningMark(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

// The converter and the syllables it gave, shared by every thread behind one mutex
// (an ICU transliterator must not run on two threads at once).
class Converter {
public:
    static Converter& shared() {
        static auto* converter = new Converter();   // used until the process ends
        return *converter;
    }

    bool prepare() {
        std::lock_guard lock(mutex_);
        return ensureLocked();
    }

    void clearCache() {
        std::lock_guard lock(mutex_);
        syllables_.clear();
    }

    // Appends the syllable of a Chinese character; false (nothing appended) for any
    // other unit.
    bool appendSyllable(char16_t unit, icu::UnicodeString& out) {
        UErrorCode status = U_ZERO_ERROR;
        // The script test runs before taking the lock, so units that are not Han never wait on the
        // mutex.
        if (uscript_getScript(unit, &status) != USCRIPT_HAN || U_FAILURE(status)) return false;
        std::lock_guard lock(mutex_);
        auto found = syllables_.find(unit);
        // An empty result is cached too, so each unit is converted at most once until the cache is
        // cleared.
        if (found == syllables_.end()) found = syllables_.emplace(unit, convert(unit)).first;
        // Empty means the converter gave nothing; the caller then copies the unit itself.
        if (found->second.isEmpty()) return false;
        out.append(found->second);
        return true;
    }

private:
    bool ensureLocked() {
        // A failed creation is remembered: later calls return false at once and never try again.
        if (transliterator_ || failed_) return !failed_;
        UErrorCode status = U_ZERO_ERROR;
        transliterator_.reset(icu::Transliterator::createInstance(kConverterId, UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !transliterator_) {
            ZLOG_ERROR("Fail to create the pinyin converter {}: {}", kConverterId, u_errorName(status));
            transliterator_.reset();
            failed_ = true;
            return false;
        }
        status = U_ZERO_ERROR;
        nfd_ = icu::Normalizer2::getNFDInstance(status);
        // Without the normalizer the transliterated text is used undecomposed, so precomposed tone
        // letters such as "ǎ" are kept and "ü" is not turned into "v".
        if (U_FAILURE(status)) {
            ZLOG_ERROR("Fail to get the decomposing normalizer: {}", u_errorName(status));
            nfd_ = nullptr;
        }
        return true;
    }

    // The unit's syllable without tones, "ü" as "v"; empty when the converter does not
    // know it as a Chinese character.
    icu::UnicodeString convert(char16_t unit) {
        if (!ensureLocked()) return {};
        icu::UnicodeString original(unit);
        icu::UnicodeString latin(original);
        transliterator_->transliterate(latin);
        // Output equal to the input means the transliterator had no rule for the unit.
        if (latin == original || latin.isEmpty()) return {};
        icu::UnicodeString decomposed = latin;
        if (nfd_ != nullptr) {
            UErrorCode status = U_ZERO_ERROR;
            decomposed = nfd_->normalize(latin, status);
            if (U_FAILURE(status)) decomposed = latin;
        }
        icu::UnicodeString plain;
        // For example "lǜ" decomposes to l, u, U+0308, U+0300; the marks are dropped and the u
        // followed by a diaeresis becomes v, giving "lv".
        for (int32_t i = 0; i < decomposed.length();) {
            UChar32 c = decomposed.char32At(i);
            int32_t next = decomposed.moveIndex32(i, 1);
            if (isCombiningMark(c)) {
                i = next;
                continue;
            }
            if (c == kLowerU || c == kUpperU) {
                bool diaeresis = false;
                // The whole run of marks after the u is scanned, so a diaeresis is found wherever
                // it stands among them.
                for (int32_t j = next; j < decomposed.length();) {
                    UChar32 mark = decomposed.char32At(j);
                    if (!isCombiningMark(mark)) break;
                    if (mark == kCombiningDiaeresis) diaeresis = true;
                    j = decomposed.moveIndex32(j, 1);
                }
                if (diaeresis) c = c == kLowerU ? kLowerV : kUpperV;
            }
            plain.append(c);
            i = next;
        }
        return plain;
    }

    std::mutex mutex_;
    std::unique_ptr<icu::Transliterator> transliterator_;
    const icu::Normalizer2* nfd_ = nullptr;
    bool failed_ = false;
    std::unordered_map<char16_t, icu::UnicodeString> syllables_;
};

}  // namespace

std::string sortKeyForName(std::string_view name) {
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    Converter& converter = Converter::shared();
    icu::UnicodeString result;
    const int32_t length = source.length();
    for (int32_t i = 0; i < length; ++i) {
        char16_t unit = source.charAt(i);
        if (converter.appendSyllable(unit, result)) {
            // A blank follows each syllable except at the end, e.g. "北京" gives "bei jing".
            if (i + 1 < length) result.append(kBlank);
        } else {
            result.append(unit);
        }
    }
    // The root locale keeps the lowercasing the same whatever the device's language.
    result.toLower(icu::Locale::getRoot());
    if (result.isEmpty()) return kNoKeyFlag;
    // A key starting with anything else, such as "3d", becomes "#3d"; an empty name gave "#" just
    // above.
    if (!isLetterOrMark(result.charAt(0))) result.insert(0, kHash);
    std::string key;
    result.toUTF8String(key);
    return key;
}

std::string sectionLetterForSortKey(std::string_view sortKey) {
    icu::UnicodeString key = icu::UnicodeString::fromUTF8(icu::StringPiece(sortKey.data(), static_cast<int32_t>(sortKey.size())));
    if (key.isEmpty()) return kNoKeyFlag;
    // Only the first UTF-16 unit is upper-cased: "bei jing" gives "B", "#3d" gives "#".
    icu::UnicodeString first(key.charAt(0));
    first.toUpper(icu::Locale::getRoot());
    std::string letter;
    first.toUTF8String(letter);
    return letter;
}

bool prepare() { return Converter::shared().prepare(); }

void clearSyllableCache() { Converter::shared().clearCache(); }

}  // namespace QVPinyin

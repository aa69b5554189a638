#pragma once
// Judges the patterns drawn on the pattern lock screen (and on its recovery screen).
// Held weakly: the caller keeps it alive. Without one, every pattern counts as wrong.

#include <string>

class NWPatternLockPatternValidateDelegate {
public:
    virtual ~NWPatternLockPatternValidateDelegate() = default;

    // Required: whether `patternCode`, a pattern code of at least three dots, is right;
    // false counts one failed attempt.
    virtual bool isPatternCodeCorrect(const std::string& patternCode) = 0;

    // Optional: stores the default pattern and returns its code. Answering it (with a
    // non-empty recovery address) makes the forgotten-pattern button appear.
    virtual bool respondsToResetPatternCode() const { return false; }
    virtual std::string resetPatternCode() { return {}; }
};

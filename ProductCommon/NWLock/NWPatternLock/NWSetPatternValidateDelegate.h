#pragma once
// Judges the current pattern on the set-pattern screen (validate and change actions).
// Held weakly: the caller keeps it alive. Without one, every drawing of the current
// pattern counts as wrong, so those flows can only be cancelled.

#include <string>

class NWSetPatternValidateDelegate {
public:
    virtual ~NWSetPatternValidateDelegate() = default;

    // Required: whether `patternCode`, a pattern code of at least three dots, is the
    // current pattern. Drawings of one or two dots never reach it.
    virtual bool isPatternCorrect(const std::string& patternCode) = 0;
};

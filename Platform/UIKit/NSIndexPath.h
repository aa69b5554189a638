#pragma once
// The place of a row in a table: its section and its row within the section. A value
// type, ordered by section then row.

#include <compare>
#include <string>

namespace UIKit {

class NSIndexPath {
public:
    constexpr NSIndexPath() = default;
    constexpr NSIndexPath(long row, long section) : section_(section), row_(row) {}

    static constexpr NSIndexPath indexPathForRowInSection(long row, long section) { return {row, section}; }

    constexpr long section() const { return section_; }
    constexpr long row() const { return row_; }

    // Section first, then row.
    constexpr auto operator<=>(const NSIndexPath&) const = default;

    // "[section,row]".
    std::string description() const;

private:
    long section_ = 0;
    long row_ = 0;
};

}  // namespace UIKit

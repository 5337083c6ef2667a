// A formula run backwards. A profile's formula turns a raw number X into a
// value; the module has the value and needs the X. A formula can be any
// expression, so the whole raw range is tried once (256 bytes, 65536 words,
// 0 and 1 for a bit) and kept sorted by value: each look-up is then a
// binary search for the raw whose value is nearest.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class TValues;

namespace ecmsim {

class InverseTable {
public:
    // For definition `index` of `values`.
    InverseTable(const TValues& values, std::size_t index);

    struct Pick {
        std::uint32_t raw;
        double value;  // the formula's value at `raw`: what a reader gets back
    };
    // The raw whose value is nearest `target` (the lower value of two as
    // near, then the lower raw); raw 0 with a value that is no number when
    // the formula gives a number for no raw at all. A target that is no
    // number is taken as 0.
    Pick nearest(double target) const;

    bool empty() const { return sorted_.empty(); }

private:
    std::vector<std::pair<double, std::uint32_t>> sorted_;  // finite values only
};

}  // namespace ecmsim

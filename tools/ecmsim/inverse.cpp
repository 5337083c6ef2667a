/*
 * Turns a formula around by trying it on each raw number its kind can hold and sorting the results
 * by value, then by raw. The constructor does all the evaluation; nearest only searches the
 * finished table, so a look-up never calls the formula.
 */
#include "inverse.h"

#include "Values.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ecmsim {

namespace {

std::uint32_t rawCount(TValueKind kind)
{
    switch (kind) {
    case TValueKind::Word:
        return 65536;
    case TValueKind::Bit:
        return 2;
    case TValueKind::Byte:
        break;
    }
    return 256;
}

}  // namespace

InverseTable::InverseTable(const TValues& values, std::size_t index)
{
    const std::uint32_t count = rawCount(values.Defs().at(index).Kind);
    sorted_.reserve(count);
    for (std::uint32_t raw = 0; raw < count; ++raw) {
        const double v = values.Scale(index, raw);
        if (std::isfinite(v))
            sorted_.emplace_back(v, raw);
    }
    std::sort(sorted_.begin(), sorted_.end());
}

InverseTable::Pick InverseTable::nearest(double target) const
{
    if (sorted_.empty())
        return {0, std::numeric_limits<double>::quiet_NaN()};
    // Infinite targets become 0 too, which keeps the distances below finite.
    if (!std::isfinite(target))
        target = 0;
    // The first entry of a value is its lowest raw.
    const auto firstAtLeast = [this](double v) {
        return std::lower_bound(sorted_.begin(), sorted_.end(), v,
                                [](const auto& entry, double t) { return entry.first < t; });
    };
    auto above = firstAtLeast(target);
    // A target beyond the largest value falls back to that value's first entry, its lowest raw.
    if (above == sorted_.end())
        above = firstAtLeast(sorted_.back().first);
    auto best = above;
    if (above != sorted_.begin()) {
        const double below = std::prev(above)->first;
        // With values 10 and 20, target 15 is 5 from both, and <= picks 10.
        if (target - below <= above->first - target)
            best = firstAtLeast(below);
    }
    return {best->second, best->first};
}

}  // namespace ecmsim

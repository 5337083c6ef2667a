/*
 * Sorts samples by two axes into a row-major grid of sums and counts, from which means are worked
 * out on request. TCellFeed turns partial rows into samples by remembering the last axis values,
 * then calls TCellTable::Add, which asks both axes for a cell index and adds to that cell. The
 * constructor checks the axes before they size the grid. AxisFor picks a fixed axis for two known
 * units and otherwise has AxisOver fit round steps to the range.
 */
#include "CellTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

// Whole numbers plainly, others to the precision the step needs.
std::string Number(double v, double step)
{
    char buf[32];
    // A step of 0.05 has a log of about -1.3, which rounds up to 2 decimals; three is the most
    // shown.
    const int decimals = step >= 1 || step <= 0 ? 0 : std::min(3, static_cast<int>(std::ceil(-std::log10(step))));
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

} // namespace

bool TCellAxis::Valid() const
{
    return std::isfinite(From) && std::isfinite(Step) && Step > 0 && Cells >= 1 && Cells <= 256;
}

std::optional<int> TCellAxis::CellOf(double v) const
{
    if (!std::isfinite(v))
        return std::nullopt;
    // Compared as a double before the cast, since a huge value would not fit an int. On the axis
    // {20, 10, 9}, 47 gives 2, 15 gives -1 and so cell 0, and 110 gives 9 and so cell 8.
    const double at = std::floor((v - From) / Step);
    if (at < 0)
        return 0;
    if (at >= Cells)
        return Cells - 1;
    return static_cast<int>(at);
}

std::string TCellAxis::Label(int cell) const
{
    return Number(Start(cell), Step) + "-" + Number(Start(cell + 1), Step);
}

std::string TCellAxis::StartText(int cell) const { return Number(Start(cell), Step); }

TCellAxis RpmAxis() { return {0, 400, 16}; }
TCellAxis MapAxis() { return {20, 10, 9}; }

TCellAxis AxisOver(double low, double high, int cells)
{
    if (cells < 1)
        cells = 1;
    if (!std::isfinite(low) || !std::isfinite(high) || high <= low)
        return {std::isfinite(low) ? low : 0, 1, cells};
    // A round step: 1, 2 or 5 times a power of ten.
    const double raw = (high - low) / cells;
    // For 3 to 97 in 10 cells raw is 9.4 and power 1, so the step becomes 10 and the axis starts
    // at 0.
    const double power = std::pow(10, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    const double from = std::floor(low / step) * step;
    int n = static_cast<int>(std::ceil((high - from) / step));
    // A high value right on the last border would belong to the next cell, so 0 to 100 by 10 gets
    // 11 cells, one more than asked.
    if (from + n * step <= high)
        ++n;
    return {from, step, std::clamp(n, 1, 256)};
}

TCellAxis AxisFor(const std::string &unit, double low, double high)
{
    if (unit == "rpm")
        return RpmAxis();
    if (unit == "kPa")
        return MapAxis();
    return AxisOver(low, high, 10);
}

TCellTable::TCellTable(TCellAxis x, TCellAxis y) : Across(x), Down(y)
{
    if (!Across.Valid() || !Down.Valid())
        throw std::invalid_argument("A table's axis needs a positive step and 1 to 256 cells");
    Cells.resize(static_cast<std::size_t>(Across.Cells) * static_cast<std::size_t>(Down.Cells));
}

std::size_t TCellTable::Index(int col, int row) const
{
    // Checked by column as well as row: in a table 16 wide, column 16 of row 0 would otherwise
    // read column 0 of row 1.
    if (col < 0 || col >= Across.Cells || row < 0 || row >= Down.Cells)
        throw std::out_of_range("No such cell");
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(Across.Cells) + static_cast<std::size_t>(col);
}

bool TCellTable::Add(double x, double y, double v)
{
    const auto col = Across.CellOf(x);
    const auto row = Down.CellOf(y);
    // Tested before anything changes, so a rejected sample leaves sums and counts untouched.
    if (!col || !row || !std::isfinite(v))
        return false;
    TCell &c = Cells[Index(*col, *row)];
    c.Sum += v;
    ++c.N;
    ++Samples;
    return true;
}

void TCellTable::Clear()
{
    for (TCell &c : Cells)
        c = {};
    Samples = 0;
}

std::optional<double> TCellTable::Mean(int col, int row) const
{
    const TCell &c = Cells[Index(col, row)];
    if (c.N == 0)
        return std::nullopt;
    return c.Sum / static_cast<double>(c.N);
}

std::optional<std::pair<double, double>> TCellTable::MeanRange() const
{
    // The first filled cell sets both ends, so empty cells never pull the range towards zero.
    std::optional<std::pair<double, double>> range;
    for (const TCell &c : Cells) {
        if (c.N == 0)
            continue;
        const double m = c.Sum / static_cast<double>(c.N);
        range = range ? std::pair(std::min(range->first, m), std::max(range->second, m)) : std::pair(m, m);
    }
    return range;
}

std::optional<std::pair<int, int>> TCellFeed::Cell(const TCellTable &table) const
{
    if (!LastX || !LastY)
        return std::nullopt;
    const auto col = table.X().CellOf(*LastX);
    const auto row = table.Y().CellOf(*LastY);
    if (!col || !row)
        return std::nullopt;
    return std::pair(*col, *row);
}

void TCellFeed::Add(const std::vector<std::optional<double>> &values, TCellTable &table)
{
    // A row shorter than the index counts as not carrying the value.
    const auto at = [&](std::size_t i) { return i < values.size() ? values[i] : std::nullopt; };
    if (const auto x = at(XIndex))
        LastX = x;
    if (const auto y = at(YIndex))
        LastY = y;
    // The axes are updated first, so a row with all three values uses its own. A value that comes
    // before both axes are known is dropped, not kept for later.
    if (const auto v = at(VIndex); v && LastX && LastY)
        table.Add(*LastX, *LastY, *v);
}

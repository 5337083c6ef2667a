/*
 * Folds decoded rows into the state a live view shows. Each row updates a TBoard's tiles, ages and
 * trouble codes, and a TSession hands the same row to its board and then to one bounded series per
 * value. Both constructors finish through Reset, which empties everything but keeps the number of
 * values. FormulaRange stands apart and works from the profile alone.
 */
#include "Board.h"

#include <algorithm>
#include <cmath>

TBoard::TBoard(std::size_t values, const TCodes *codes) : Items(values), Troubles(codes)
{
    Reset();
}

void TBoard::Reset()
{
    const std::size_t n = Items.size();
    Items.assign(n, TTile{});
    Age.Reset(n);
    if (Troubles)
        CodeState.Reset(*Troubles);
    Count = 0;
    Last = 0;
    CodesSeen = false;
}

void TBoard::Add(const TDecodedRow &row)
{
    // A value carried without a number still reaches its tile and renews its age; one not carried
    // is left as it was.
    for (std::size_t i = 0; i < Items.size() && i < row.Values.size() && i < row.Carried.size(); ++i)
        if (row.Carried[i]) {
            Items[i].Add(row.At, row.Values[i]);
            Age.Came(i, row.At);
        }
    if (Troubles && row.HasCodes) {
        CodeState.Observe(*Troubles, row.Mode, row.Message, row.Data, row.At);
        CodesSeen = true;
    }
    ++Count;
    Last = row.At;
}

TSession::TSession(std::size_t values, const TCodes *codes, std::size_t exactLimit, std::size_t bucketLimit)
    : State(values, codes), ExactLimit(exactLimit), BucketLimit(bucketLimit)
{
    Reset();
}

void TSession::Reset()
{
    State.Reset();
    Plots.assign(State.Tiles().size(), TSeries(ExactLimit, BucketLimit));
}

void TSession::Add(const TDecodedRow &row)
{
    State.Add(row);
    for (std::size_t i = 0; i < Plots.size() && i < row.Values.size(); ++i)
        if (row.Values[i])
            Plots[i].Add(row.At, *row.Values[i]);
}

std::optional<std::pair<double, double>> FormulaRange(const TValues &values, std::size_t index)
{
    const TValueDef &def = values.Defs().at(index);
    const int top = def.Kind == TValueKind::Word ? 0xFFFF : def.Kind == TValueKind::Bit ? 1 : 0xFF;
    std::optional<std::pair<double, double>> range;
    for (int x = 0; x <= top; ++x) {
        const double v = values.Scale(index, x);
        // A raw number whose result is infinite or NaN, as from a division by 0, is left out.
        if (!std::isfinite(v))
            continue;
        if (!range)
            range.emplace(v, v);
        range->first = std::min(range->first, v);
        range->second = std::max(range->second, v);
    }
    return range;
}

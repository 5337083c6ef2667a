/*
 * Holds one value's samples and answers what to draw over a range and what to read at a position.
 * A series works in one of two ways, told apart by Xs. Without Xs, Add fills Exact, the oldest
 * samples spill through Fold into Buckets, and MergePairs thins those when there are too many.
 * With Xs, positions come from a shared vector and Fill makes the numbers in Ys when Load first
 * finds Pending set; Plot and At hand over to PlotRows and AtRow. Both ways search positions by
 * bisection, so these must be in ascending order.
 */
#include "Series.h"

#include <algorithm>
#include <cmath>

// Merging can bring finite positions down to two buckets, one below zero and one from zero up, but
// not always to one. A bucket limit under 2 could therefore keep the loop in Fold running for
// ever.
TSeries::TSeries(std::size_t exactLimit, std::size_t bucketLimit)
    : ExactLimit(std::max<std::size_t>(exactLimit, 1)), BucketLimit(std::max<std::size_t>(bucketLimit, 2))
{
}

TSeries TSeries::OverRows(std::shared_ptr<const std::vector<double>> xs, std::vector<double> ys)
{
    TSeries s;
    s.Xs = std::move(xs);
    // The numbers take the same way through Fill as a lazy column, so padding, count and bounds
    // are worked out in one place. This closure gives its vector away and can run just once.
    s.Pending = [ys = std::move(ys)]() mutable { return std::move(ys); };
    s.Fill();
    return s;
}

TSeries TSeries::OverRows(std::shared_ptr<const std::vector<double>> xs, TColumn column)
{
    TSeries s;
    s.Xs = std::move(xs);
    s.Pending = std::move(column);
    return s;
}

// Const because Empty, Plot and the other readers reach it through Load; what it writes is
// mutable. Dropping Pending makes later Loads do nothing.
void TSeries::Fill() const
{
    std::vector<double> ys = Pending();
    Pending = nullptr;
    // Ys must be as long as Xs, since the readers use one index for both: a short column is padded
    // with NaN, which reads as no sample, and a long one is cut.
    ys.resize(Xs->size(), std::nan(""));
    Valid = 0;
    for (const double y : ys)
        if (!std::isnan(y)) {
            Low = Valid == 0 ? y : std::min(Low, y);
            High = Valid == 0 ? y : std::max(High, y);
            ++Valid;
        }
    Ys = std::move(ys);
}

// With the default limits and 8-byte doubles this is 2 * (32768 * 16 + 4096 * 48) = 1441792 bytes.
std::size_t TSeries::BoundBytes(std::size_t exactLimit, std::size_t bucketLimit)
{
    // The deque's blocks and the vector's doubling at most double the bytes.
    return 2 * (exactLimit * sizeof(TPlotPoint) + bucketLimit * sizeof(TBucket));
}

void TSeries::Add(double x, double y)
{
    if (Empty()) {
        Low = High = y;
    } else {
        Low = std::min(Low, y);
        High = std::max(High, y);
    }
    Exact.push_back({x, y});
    // The oldest sample leaves first, so every bucket lies before the samples still in Exact; Plot
    // and At rely on that order.
    if (Exact.size() > ExactLimit) {
        Fold(Exact.front());
        Exact.pop_front();
    }
}

// Low and High may stay stale here: Add overwrites both while the series is empty.
void TSeries::Clear()
{
    Exact.clear();
    Buckets.clear();
    Span = FirstSpan;
}

void TSeries::Fold(const TPlotPoint &p)
{
    // Buckets lie on a fixed grid of Span. At 0.25, a sample at 1.30 joins a bucket begun at 1.25
    // (both floor to 5), while 1.50 gives 6 and opens a new one.
    if (Buckets.empty() || std::floor(p.X / Span) != std::floor(Buckets.back().X0 / Span)) {
        Buckets.push_back({p.X, p.X, p.X, p.Y, p.X, p.Y});
    } else {
        TBucket &b = Buckets.back();
        b.X1 = p.X;
        if (p.Y < b.Low)
            b.LowX = p.X, b.Low = p.Y;
        if (p.Y > b.High)
            b.HighX = p.X, b.High = p.Y;
    }
    // One doubling joins nothing when the buckets lie far apart, hence a loop.
    while (Buckets.size() > BucketLimit)
        MergePairs();
}

void TSeries::MergePairs()
{
    Span *= 2;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < Buckets.size(); ++i) {
        const TBucket &b = Buckets[i];
        // Compacts in place; kept never passes i, so no unread bucket is overwritten. When Span
        // goes from 0.25 to 0.5, buckets begun at 0 and 0.25 both floor to 0 and join, and one
        // begun at 0.5 stays apart.
        if (kept > 0 && std::floor(b.X0 / Span) == std::floor(Buckets[kept - 1].X0 / Span)) {
            TBucket &into = Buckets[kept - 1];
            into.X1 = b.X1;
            if (b.Low < into.Low)
                into.LowX = b.LowX, into.Low = b.Low;
            if (b.High > into.High)
                into.HighX = b.HighX, into.High = b.High;
        } else {
            Buckets[kept++] = b;
        }
    }
    Buckets.resize(kept);
}

void TSeries::PlotRows(double x0, double x1, int columns, std::vector<TPlotPoint> &out) const
{
    Load();
    const std::vector<double> &xs = *Xs;
    const auto first = static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), x0) - xs.begin());
    const auto last = static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), x1) - xs.begin());
    for (std::size_t k = first; k-- > 0;)   // the sample before the range
        if (!std::isnan(Ys[k])) {
            out.push_back({xs[k], Ys[k]});
            break;
        }
    // Two points per column is also the most that thinning gives inside the columns, so up to that
    // many rows go out whole. Rows without a number count here too.
    if (last - first <= 2 * static_cast<std::size_t>(columns)) {
        for (std::size_t k = first; k < last; ++k)
            if (!std::isnan(Ys[k]))
                out.push_back({xs[k], Ys[k]});
    } else {
        // Each pixel column's lowest and highest sample, in the order they came.
        const double width = (x1 - x0) / columns;
        std::size_t k = first;
        while (k < last) {
            // With x0 = 0, x1 = 100 and 50 columns the width is 2, so a row at 5 falls in column
            // 2. A row exactly at x1 gets column 50, one past the last.
            const auto column = static_cast<long long>(std::floor((xs[k] - x0) / width));
            std::optional<TPlotPoint> low, high;
            for (; k < last && static_cast<long long>(std::floor((xs[k] - x0) / width)) == column; ++k) {
                const double y = Ys[k];
                if (std::isnan(y))
                    continue;
                if (!low || y < low->Y)
                    low = TPlotPoint{xs[k], y};
                if (!high || y > high->Y)
                    high = TPlotPoint{xs[k], y};
            }
            // The column held nothing but NaN; k has already moved past it.
            if (!low)
                continue;
            if (low->X <= high->X) {
                out.push_back(*low);
                if (high->X != low->X || high->Y != low->Y)
                    out.push_back(*high);
            } else {
                out.push_back(*high);
                out.push_back(*low);
            }
        }
    }
    for (std::size_t k = last; k < xs.size(); ++k)   // and the one after it
        if (!std::isnan(Ys[k])) {
            out.push_back({xs[k], Ys[k]});
            break;
        }
}

std::optional<TSeriesReading> TSeries::AtRow(double x) const
{
    Load();
    const std::vector<double> &xs = *Xs;
    // Starts at the last row not after x and walks back over rows without a number.
    for (auto k = static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin()); k-- > 0;)
        if (!std::isnan(Ys[k]))
            return TSeriesReading{Ys[k], Ys[k], true};
    return std::nullopt;
}

void TSeries::Plot(double x0, double x1, int columns, std::vector<TPlotPoint> &out) const
{
    out.clear();
    if (Empty() || !(x1 > x0) || columns < 1)
        return;
    if (Xs) {
        PlotRows(x0, x1, columns, out);
        return;
    }

    // The points of everything that reaches into the range, and of the one
    // bucket or sample on either side of it, in time order.
    std::vector<TPlotPoint> pts;
    // The first bucket that ends at or after x0; with bLast, the first that begins after x1, it
    // encloses the buckets touching the range.
    const auto bFirst = std::lower_bound(Buckets.begin(), Buckets.end(), x0,
                                         [](const TBucket &b, double x) { return b.X1 < x; });
    const auto bLast = std::upper_bound(Buckets.begin(), Buckets.end(), x1,
                                        [](double x, const TBucket &b) { return x < b.X0; });
    const auto eFirst =
        std::lower_bound(Exact.begin(), Exact.end(), x0, [](const TPlotPoint &p, double x) { return p.X < x; });
    const auto eLast =
        std::upper_bound(Exact.begin(), Exact.end(), x1, [](double x, const TPlotPoint &p) { return x < p.X; });
    const auto addBucket = [&pts](const TBucket &b) {
        if (b.LowX <= b.HighX) {
            pts.push_back({b.LowX, b.Low});
            // A bucket of a single sample has the same point at both ends and gives it once.
            if (b.HighX != b.LowX || b.High != b.Low)
                pts.push_back({b.HighX, b.High});
        } else {
            pts.push_back({b.HighX, b.High});
            pts.push_back({b.LowX, b.Low});
        }
    };
    // Buckets all come before the samples.
    if (eFirst != Exact.begin())
        pts.push_back(*(eFirst - 1));
    else if (bFirst != Buckets.begin())
        addBucket(*(bFirst - 1));
    for (auto b = bFirst; b < bLast; ++b)
        addBucket(*b);
    pts.insert(pts.end(), eFirst, eLast);
    if (bLast != Buckets.end())
        addBucket(*bLast);
    else if (eLast != Exact.end())
        pts.push_back(*eLast);

    // A bucket across an edge can have one end outside the range, so the points are cut again
    // here. The nearest one on either side is still kept, for the line to reach the edge.
    const auto inFirst =
        std::lower_bound(pts.begin(), pts.end(), x0, [](const TPlotPoint &p, double x) { return p.X < x; });
    const auto inLast =
        std::upper_bound(pts.begin(), pts.end(), x1, [](double x, const TPlotPoint &p) { return x < p.X; });
    if (inFirst != pts.begin())
        out.push_back(*(inFirst - 1));
    const auto inside = static_cast<std::size_t>(inLast - inFirst);
    if (inside <= 2 * static_cast<std::size_t>(columns)) {
        out.insert(out.end(), inFirst, inLast);
    } else {
        // Each column's lowest and highest point, in the order they came.
        const double width = (x1 - x0) / columns;
        auto it = inFirst;
        while (it != inLast) {
            const auto column = static_cast<long long>(std::floor((it->X - x0) / width));
            TPlotPoint low = *it, high = *it;
            for (++it; it != inLast && static_cast<long long>(std::floor((it->X - x0) / width)) == column; ++it) {
                if (it->Y < low.Y)
                    low = *it;
                if (it->Y > high.Y)
                    high = *it;
            }
            if (low.X <= high.X) {
                out.push_back(low);
                if (high.X != low.X || high.Y != low.Y)
                    out.push_back(high);
            } else {
                out.push_back(high);
                out.push_back(low);
            }
        }
    }
    if (inLast != pts.end())
        out.push_back(*inLast);
}

std::optional<TSeriesReading> TSeries::At(double x) const
{
    if (Xs)
        return AtRow(x);
    // The check against the front guarantees that after is past the beginning, so after - 1
    // exists.
    if (!Exact.empty() && x >= Exact.front().X) {
        const auto after =
            std::upper_bound(Exact.begin(), Exact.end(), x, [](double v, const TPlotPoint &p) { return v < p.X; });
        const TPlotPoint &p = *(after - 1);
        return TSeriesReading{p.Y, p.Y, true};
    }
    const auto after =
        std::upper_bound(Buckets.begin(), Buckets.end(), x, [](double v, const TBucket &b) { return v < b.X0; });
    // A position in the gap behind a bucket still reads that bucket; one before the first bucket
    // reads nothing.
    if (after == Buckets.begin())
        return std::nullopt;
    const TBucket &b = *(after - 1);
    return TSeriesReading{b.Low, b.High, false};
}

std::optional<double> TSeries::NewestUpTo(std::size_t row) const
{
    if (!Xs)
        return std::nullopt;
    Load();
    if (Ys.empty())
        return std::nullopt;
    // A row past the end counts as the last: with 4 rows, row 10 starts k at 4 and tests index 3
    // first.
    for (std::size_t k = std::min(row, Ys.size() - 1) + 1; k-- > 0;)
        if (!std::isnan(Ys[k]))
            return Ys[k];
    return std::nullopt;
}

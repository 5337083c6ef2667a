#pragma once
// One value's samples over a session, in bounded memory: the newest samples
// exactly as they came, the older ones folded into buckets that keep each
// span's lowest and highest point.  When the buckets are too many, pairs of
// them merge and the span doubles, so any session, however long, fits.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct TPlotPoint {
    double X;
    double Y;
};

// What a series holds at one position: the sample itself (Low == High), or
// the range of the bucket it falls in.
struct TSeriesReading {
    double Low;
    double High;
    bool Exact;
};

class TSeries {
public:
    // Samples kept exactly, and buckets kept beyond them.
    static constexpr std::size_t DefaultExact = 32768;
    static constexpr std::size_t DefaultBuckets = 4096;
    // Span of a bucket before the first merge (seconds, or replies).
    static constexpr double FirstSpan = 0.25;

    explicit TSeries(std::size_t exactLimit = DefaultExact, std::size_t bucketLimit = DefaultBuckets);
    // A whole drive's series, read in place: the rows' positions (one vector
    // that every value's series shares) and this value's number at each row
    // (NaN: none there).  Every sample is exact; Add is for other series.
    static TSeries OverRows(std::shared_ptr<const std::vector<double>> xs, std::vector<double> ys);
    // The same with the numbers made by `column` the first time anything
    // asks for them (a drive's value not plotted costs nothing per row).
    using TColumn = std::function<std::vector<double>()>;
    static TSeries OverRows(std::shared_ptr<const std::vector<double>> xs, TColumn column);

    // A sample; positions never go back.
    void Add(double x, double y);
    void Clear();

    bool Empty() const { return Xs ? (Load(), Valid == 0) : Exact.empty() && Buckets.empty(); }
    std::size_t ExactCount() const { return Xs ? (Load(), Valid) : Exact.size(); }
    std::size_t BucketCount() const { return Buckets.size(); }
    double BucketSpan() const { return Span; }
    // Lowest and highest value ever added (none while empty).
    std::optional<double> Lowest() const { return Empty() ? std::nullopt : std::optional(Low); }
    std::optional<double> Highest() const { return Empty() ? std::nullopt : std::optional(High); }
    // Bytes the samples and buckets take at most with these limits.
    static std::size_t BoundBytes(std::size_t exactLimit, std::size_t bucketLimit);

    // The points that draw the series between x0 and x1 on a plot `columns`
    // wide: every sample and bucket end in the range when they are few,
    // otherwise each column's lowest and highest point in time order.  The
    // nearest point on either side of the range comes along, so that the
    // line runs to the plot's edges.
    void Plot(double x0, double x1, int columns, std::vector<TPlotPoint> &out) const;

    // The last sample at or before x; none before the first.
    std::optional<TSeriesReading> At(double x) const;
    // A drive's series: the newest number at or before row `row` (none
    // before the first, and for other series).
    std::optional<double> NewestUpTo(std::size_t row) const;

private:
    struct TBucket {
        double X0, X1;         // first and last position folded in
        double LowX, Low;      // the lowest point
        double HighX, High;    // the highest point
    };
    void Fold(const TPlotPoint &p);
    void MergePairs();
    void PlotRows(double x0, double x1, int columns, std::vector<TPlotPoint> &out) const;
    std::optional<TSeriesReading> AtRow(double x) const;
    void Load() const
    {
        if (Pending)
            Fill();
    }
    void Fill() const;

    std::size_t ExactLimit;
    std::size_t BucketLimit;
    double Span = FirstSpan;
    mutable double Low = 0, High = 0;
    std::deque<TPlotPoint> Exact;
    std::vector<TBucket> Buckets;
    std::shared_ptr<const std::vector<double>> Xs;   // a drive's rows (else none)
    mutable std::vector<double> Ys;
    mutable std::size_t Valid = 0;
    mutable TColumn Pending;   // makes Ys when first asked
};

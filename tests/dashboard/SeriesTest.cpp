// A value's series: the points a plot draws keep every column's extremes,
// few samples are drawn as they came, and memory stays bounded however long
// the session.
#include "Series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

std::vector<TPlotPoint> Drawn(const TSeries &s, double x0, double x1, int columns)
{
    std::vector<TPlotPoint> out;
    s.Plot(x0, x1, columns, out);
    return out;
}

bool Has(const std::vector<TPlotPoint> &pts, TPlotPoint p)
{
    return std::any_of(pts.begin(), pts.end(), [&](const TPlotPoint &q) { return q.X == p.X && q.Y == p.Y; });
}

bool InOrder(const std::vector<TPlotPoint> &pts)
{
    return std::is_sorted(pts.begin(), pts.end(), [](const TPlotPoint &a, const TPlotPoint &b) { return a.X < b.X; });
}

TEST(Series, FewSamplesAreDrawnAsTheyCameWithTheirNeighboursAtTheEdges)
{
    TSeries s;
    for (int i = 0; i < 10; ++i)
        s.Add(i, i * i);
    const auto all = Drawn(s, 0, 9, 50);
    ASSERT_EQ(all.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(all[i].X, i);
        EXPECT_EQ(all[i].Y, i * i);
    }
    // A span inside: the samples in it, and one on either side.
    const auto middle = Drawn(s, 3.5, 6.5, 50);
    ASSERT_EQ(middle.size(), 5u);
    EXPECT_EQ(middle.front().X, 3);
    EXPECT_EQ(middle.back().X, 7);
    // A span between two samples still draws the line across it.
    const auto between = Drawn(s, 4.2, 4.8, 50);
    ASSERT_EQ(between.size(), 2u);
    EXPECT_EQ(between[0].X, 4);
    EXPECT_EQ(between[1].X, 5);
    EXPECT_TRUE(Drawn(s, 5, 5, 50).empty()) << "an empty span draws nothing";
}

// Per column of the plot, the lowest and the highest sample in it are drawn,
// and nothing that was not a sample.
TEST(Series, ManySamplesKeepEachColumnsLowestAndHighest)
{
    for (const int columns : {1, 7, 100, 640}) {
        TSeries s;
        std::mt19937 random(42);
        std::uniform_real_distribution<double> noise(-1, 1);
        std::vector<TPlotPoint> samples;
        for (int i = 0; i < 20000; ++i) {
            const TPlotPoint p{i * 0.05, std::sin(i * 0.001) * 100 + noise(random) + (i == 12345 ? 500 : 0)};
            samples.push_back(p);
            s.Add(p.X, p.Y);
        }
        const double x0 = 0, x1 = samples.back().X;
        const auto pts = Drawn(s, x0, x1, columns);
        EXPECT_LE(pts.size(), 2u * columns + 2) << columns;
        EXPECT_TRUE(InOrder(pts)) << columns;
        const double width = (x1 - x0) / columns;
        for (int c = 0; c < columns; ++c) {
            const double from = x0 + c * width, to = c + 1 == columns ? x1 + 1 : x0 + (c + 1) * width;
            TPlotPoint low{0, INFINITY}, high{0, -INFINITY};
            for (const TPlotPoint &p : samples)
                if (p.X >= from && p.X < to) {
                    if (p.Y < low.Y)
                        low = p;
                    if (p.Y > high.Y)
                        high = p;
                }
            EXPECT_TRUE(Has(pts, low)) << "column " << c << " of " << columns;
            EXPECT_TRUE(Has(pts, high)) << "column " << c << " of " << columns;
        }
        for (const TPlotPoint &p : pts)
            EXPECT_TRUE(Has(samples, p)) << p.X << " " << p.Y;
    }
}

// An hour at 20 samples a second in a series that keeps 1000 exactly and 64
// buckets: the newest stay exact, the rest fold into buckets that still
// hold the extremes, and the counts never pass their limits.
TEST(Series, MemoryStaysBoundedAndOldExtremesStayVisible)
{
    TSeries s(1000, 64);
    double spikeAt = 0;
    for (int i = 0; i < 72000; ++i) {
        const double x = i / 20.0;
        const double y = i == 7000 ? -300 : std::fmod(i, 50);
        if (i == 7000)
            spikeAt = x;
        s.Add(x, y);
        ASSERT_LE(s.ExactCount(), 1000u);
        ASSERT_LE(s.BucketCount(), 64u);
    }
    EXPECT_EQ(s.ExactCount(), 1000u);
    EXPECT_EQ(*s.Lowest(), -300);
    EXPECT_EQ(*s.Highest(), 49);

    const auto whole = Drawn(s, 0, 3600, 800);
    EXPECT_TRUE(InOrder(whole));
    EXPECT_TRUE(Has(whole, {spikeAt, -300})) << "the old spike is still drawn where it was";
    // The newest samples are read back exactly; old ones as their bucket's range.
    const auto last = s.At(3599.9);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->Exact);
    EXPECT_EQ(last->Low, std::fmod(71998, 50));
    const auto old = s.At(spikeAt);
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->Exact);
    EXPECT_EQ(old->Low, -300);
    EXPECT_FALSE(s.At(-1)) << "nothing before the first sample";
    EXPECT_LE(TSeries::BoundBytes(1000, 64), 200000u);
}

TEST(Series, ReadsTheSampleAtOrBefore)
{
    TSeries s;
    s.Add(1, 10);
    s.Add(2, 20);
    s.Add(4, 40);
    const struct {
        double At;
        std::optional<double> Value;
    } cases[] = {{0.5, std::nullopt}, {1, 10}, {1.9, 10}, {2, 20}, {3.99, 20}, {4, 40}, {100, 40}};
    for (const auto &c : cases) {
        const auto r = s.At(c.At);
        ASSERT_EQ(r.has_value(), c.Value.has_value()) << c.At;
        if (r) {
            EXPECT_TRUE(r->Exact);
            EXPECT_EQ(r->Low, *c.Value) << c.At;
        }
    }
}

} // namespace

// Fuel-trim tables: which cell a sample lands in (edges, beyond the axes,
// values that are no number), the means, and rows of several messages.
#include "CellTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(CellTable, SamplesLandInTheirCellsAndEdgeCellsTakeWhatLiesBeyond)
{
    TCellTable t(RpmAxis(), MapAxis());   // 0-6400 by 400, 20-110 by 10
    const struct {
        double rpm, kpa;
        int col, row;
    } cases[] = {
        {0, 20, 0, 0},       {399.99, 29.9, 0, 0}, {400, 30, 1, 1},   {1150, 45, 2, 2},
        {6399, 109, 15, 8},  {6400, 110, 15, 8},   {9000, 250, 15, 8}, {-50, 5, 0, 0},
    };
    for (const auto &c : cases) {
        t.Clear();
        ASSERT_TRUE(t.Add(c.rpm, c.kpa, 128));
        EXPECT_EQ(t.Count(c.col, c.row), 1u) << c.rpm << " rpm " << c.kpa << " kPa";
        EXPECT_EQ(t.Total(), 1u);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    t.Clear();
    EXPECT_FALSE(t.Add(nan, 40, 1));
    EXPECT_FALSE(t.Add(800, inf, 1));
    EXPECT_FALSE(t.Add(800, 40, nan));
    EXPECT_EQ(t.Total(), 0u);
    EXPECT_THROW(t.Count(16, 0), std::out_of_range);
}

TEST(CellTable, CellsShowTheMeanOfTheirSamples)
{
    TCellTable t(RpmAxis(), MapAxis());
    for (double v : {120.0, 130.0, 131.0})
        t.Add(800, 35, v);
    t.Add(1200, 35, 140);
    EXPECT_EQ(t.Count(2, 1), 3u);
    EXPECT_DOUBLE_EQ(*t.Mean(2, 1), 127.0);
    EXPECT_DOUBLE_EQ(*t.Mean(3, 1), 140.0);
    EXPECT_FALSE(t.Mean(4, 1));
    EXPECT_EQ(RpmAxis().Label(2), "800-1200");
    EXPECT_EQ(AxisOver(0, 1, 10).Label(3), "0.3-0.4");
    EXPECT_EQ(RpmAxis().StartText(3), "1200");
    EXPECT_EQ(AxisOver(0, 1, 10).StartText(3), "0.3");
}

TEST(CellTable, AxesOverARangeHaveRoundStepsThatCoverIt)
{
    const struct {
        double low, high;
        int cells;
        double from, step;
    } cases[] = {{0, 255, 10, 0, 50}, {-40, 151, 10, -40, 20}, {0.1, 4.9, 10, 0, 0.5}, {118, 138, 8, 115, 5}};
    for (const auto &c : cases) {
        const TCellAxis a = AxisOver(c.low, c.high, c.cells);
        EXPECT_DOUBLE_EQ(a.From, c.from) << c.low << ".." << c.high;
        EXPECT_DOUBLE_EQ(a.Step, c.step) << c.low << ".." << c.high;
        EXPECT_LE(a.From, c.low);
        EXPECT_GT(a.Start(a.Cells), c.high);
    }
    EXPECT_TRUE(AxisOver(5, 5, 10).Valid());   // one value seen: still an axis
    EXPECT_THROW(TCellTable(TCellAxis{0, 0, 4}, MapAxis()), std::invalid_argument);
}

// A stream whose engine speed and pressure come in message 0 and the trim in
// message 1: each trim sample takes the newest speed and pressure.
TEST(CellTable, RowsOfSeveralMessagesFeedWithTheNewestAxisValues)
{
    TCellTable t(RpmAxis(), MapAxis());
    TCellFeed feed(0, 1, 2);
    using R = std::vector<std::optional<double>>;
    feed.Add(R{std::nullopt, std::nullopt, 128.0}, t);   // no axis values yet: nothing
    feed.Add(R{850.0, 32.0, std::nullopt}, t);
    feed.Add(R{std::nullopt, std::nullopt, 126.0}, t);
    feed.Add(R{2500.0, 60.0, 140.0}, t);                 // all in one row
    feed.Add(R{std::nullopt, std::nullopt, 142.0}, t);
    EXPECT_EQ(t.Total(), 3u);
    EXPECT_EQ(t.Count(2, 1), 1u);
    EXPECT_DOUBLE_EQ(*t.Mean(2, 1), 126.0);
    EXPECT_DOUBLE_EQ(*t.Mean(6, 4), 141.0);
    feed.Reset();
    feed.Add(R{std::nullopt, std::nullopt, 100.0}, t);
    EXPECT_EQ(t.Total(), 3u);
}

// Where the engine runs now: the cell of the newest speed and pressure,
// even before a trim sample lands there; and the span of the means a view
// colours.
TEST(CellTable, TheCurrentCellFollowsTheNewestAxisValues)
{
    TCellTable t(RpmAxis(), MapAxis());
    TCellFeed feed(0, 1, 2);
    using R = std::vector<std::optional<double>>;
    EXPECT_FALSE(t.MeanRange());
    feed.Add(R{850.0, std::nullopt, std::nullopt}, t);
    EXPECT_FALSE(feed.Cell(t));   // no pressure yet
    feed.Add(R{std::nullopt, 32.0, 120.0}, t);
    EXPECT_EQ(feed.Cell(t), std::pair(2, 1));
    feed.Add(R{7000.0, std::nullopt, std::nullopt}, t);
    EXPECT_EQ(feed.Cell(t), std::pair(15, 1));   // beyond the axis: its edge cell
    feed.Add(R{std::nullopt, std::nullopt, 136.0}, t);
    EXPECT_EQ(t.MeanRange(), std::pair(120.0, 136.0));
    t.Clear();
    EXPECT_FALSE(t.MeanRange());
}

} // namespace

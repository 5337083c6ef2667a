#pragma once
// A value averaged in cells of two others: the fuel-trim (BLM, INT) tables
// every tuner reads, engine speed across and manifold pressure down.  Each
// sample falls in the cell of its two axis values; a cell shows the mean of
// its samples and how many there were.  Samples beyond the axes count in
// the edge cells, as the module's own learning cells take everything past
// their last point.
//
//   TCellTable blm(RpmAxis(), MapAxis());
//   blm.Add(rpm, kpa, blmCount);
//   blm.Mean(col, row), blm.Count(col, row)

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Cells of equal width: the first starts at From, each is Step wide.
struct TCellAxis {
    double From = 0;
    double Step = 1;
    int Cells = 1;

    // The cell of `v` (edge cells take what lies beyond); none for a value
    // that is not a number.
    std::optional<int> CellOf(double v) const;
    double Start(int cell) const { return From + Step * cell; }
    // "1200-1600" for the heading of a cell.
    std::string Label(int cell) const;
    // "1200": where a cell begins, for a narrow heading.
    std::string StartText(int cell) const;
    bool Valid() const;
};

// Axes tuners use: engine speed by 400 rpm to 6400, pressure by 10 kPa from
// 20 to 110, and an axis of `cells` over a value's range otherwise.
TCellAxis RpmAxis();
TCellAxis MapAxis();
TCellAxis AxisOver(double low, double high, int cells);
// The axis for a value of `unit` seen between `low` and `high`.
TCellAxis AxisFor(const std::string &unit, double low, double high);

class TCellTable {
public:
    TCellTable(TCellAxis x = RpmAxis(), TCellAxis y = MapAxis());

    const TCellAxis &X() const { return Across; }
    const TCellAxis &Y() const { return Down; }

    // A sample; false when one of the three is not a number (nothing kept).
    bool Add(double x, double y, double v);
    void Clear();

    std::size_t Count(int col, int row) const { return Cells[Index(col, row)].N; }
    std::optional<double> Mean(int col, int row) const;
    std::size_t Total() const { return Samples; }
    // The lowest and highest mean of any cell (none while no cell has a
    // sample): the span a view colours.
    std::optional<std::pair<double, double>> MeanRange() const;

private:
    struct TCell {
        double Sum = 0;
        std::size_t N = 0;
    };
    std::size_t Index(int col, int row) const;

    TCellAxis Across, Down;
    std::vector<TCell> Cells;
    std::size_t Samples = 0;
};

// The samples of a run as rows come: a row carries some values; the table
// takes a sample whenever a row carries its averaged value, with the newest
// axis values seen (the two may come in other messages of the stream).
class TCellFeed {
public:
    TCellFeed(std::size_t x, std::size_t y, std::size_t v) : XIndex(x), YIndex(y), VIndex(v) {}
    // `values[i]` the row's value i when it carried it.
    void Add(const std::vector<std::optional<double>> &values, TCellTable &table);
    void Reset() { LastX.reset(), LastY.reset(); }
    // The cell the newest axis values fall in (where the engine runs now);
    // none before both have come.
    std::optional<std::pair<int, int>> Cell(const TCellTable &table) const;

private:
    std::size_t XIndex, YIndex, VIndex;
    std::optional<double> LastX, LastY;
};

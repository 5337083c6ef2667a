/*
 * Prints stream profiles as text tables: listStreams gives one table of cars and another of the
 * streams without cars, and printFits gives each stream it is handed, followed by that stream's
 * own cars. Both fill a Table first and print it last, because a column's width is known only once
 * its last cell is in. Text is measured and written in its ShownText form, so the padding matches
 * what appears.
 */
#include "streams_cli.h"

#include "cli.h"
#include "ValueOutput.h"

#include <algorithm>
#include <string>
#include <vector>

namespace brivano_run {

namespace {

// Columns padded to the widest cell, two blanks apart; the last unpadded.
class Table {
public:
    void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    void gap() { rows_.emplace_back(); }
    void print(std::ostream &out, const std::string &indent = {}) const
    {
        std::vector<std::size_t> widths;
        for (const auto &cells : rows_)
            for (std::size_t i = 0; i < cells.size(); ++i) {
                // Rows may differ in length: the list only grows, and a new column starts at width
                // 0.
                widths.resize(std::max(widths.size(), i + 1));
                widths[i] = std::max(widths[i], TextWidth(ShownText(cells[i])));
            }
        for (const auto &cells : rows_) {
            std::string line = cells.empty() ? std::string() : indent;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const std::string shown = ShownText(cells[i]);
                line += shown;
                // A cell 4 wide in a column of 6 gets 6 - 4 + 2 = 4 blanks. The min keeps the
                // unsigned subtraction from wrapping.
                if (i + 1 < cells.size())
                    line += std::string(widths[i] - std::min(widths[i], TextWidth(shown)) + 2, ' ');
            }
            // An empty last cell would leave the padding of the column before it at the line's
            // end.
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            out << line << '\n';
        }
    }

private:
    std::vector<std::vector<std::string>> rows_;
};

std::string sideText(TStreamSide side)
{
    const std::string name = SideName(side);
    return name.empty() ? "-" : name;
}

}  // namespace

int listStreams(std::ostream &out)
{
    // The rows below point to cars and profiles, so this vector must outlive them unchanged.
    const std::vector<TStreamProfile> streams = ListStreams();
    if (streams.empty())
        throw RunRefused("brivano-run: no stream profiles found (they are installed in "
                         "<prefix>/share/brivano/streams)\n");
    const std::vector<TCarRow> rows = CarRows(streams);
    if (!rows.empty()) {
        Table cars;
        cars.row({"Engine", "Code", "VIN", "Years", "Stream", "Side", "Bodies"});
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const TCar &c = *rows[i].Car;
            // Only neighbours are compared, so the grouping relies on the order CarRows gives.
            if (i > 0 && !SameEngine(*rows[i - 1].Car, c))
                cars.gap();
            cars.row({c.Engine, c.Code, c.Vin, c.Years, rows[i].Stream->Name, sideText(rows[i].Stream->Side),
                      c.Bodies});
        }
        cars.print(out);
    }
    const std::vector<const TStreamProfile *> others = StreamsWithoutCars(streams);
    if (!others.empty()) {
        // Without a car table above, the plain table needs no heading to set it apart.
        if (!rows.empty())
            out << "\nStreams that list no cars:\n";
        Table plain;
        plain.row({"Name", "Years", "Engines"});
        for (const TStreamProfile *s : others)
            plain.row({s->Name, s->Years, s->Engines});
        plain.print(out);
    }
    return ExitOk;
}

// The fitting streams of a detection, each with its cars.
void printFits(const std::vector<TStreamProfile> &fits, std::ostream &out)
{
    for (const TStreamProfile &s : fits) {
        const std::string side = SideName(s.Side);
        out << ShownText(s.Name) << (side.empty() ? "" : "  " + side + " side") << "  " << ShownText(s.Years) << "  "
            << ShownText(s.Engines) << '\n';
        if (s.Cars.empty())
            continue;
        Table cars;
        // This table has no heading row, so the VIN cell names itself; an empty one stays empty.
        for (const TCar &c : s.Cars)
            cars.row({c.Code, c.Engine, c.Vin.empty() ? "" : "VIN " + c.Vin, c.Years, c.Bodies});
        cars.print(out, "    ");
    }
}

}  // namespace brivano_run

/*
 * Picks a profile's fuel trim, keeps markers in a text file beside a log, and turns a drive's rows
 * into CSV or pairs of values. A marker's place is a count of rows with values, not a row number:
 * ValueRowsUpTo makes the count, AppendMarker and ReadMarkers carry it through the file, and
 * MarkerRow turns it back into a row, so both directions have to count alike. The walks over a
 * drive go through ForDriveRows, which decodes one row at a time, while NewestAt asks the value's
 * series instead.
 */
#include "DeskModel.h"

#include "Utf8Path.h"
#include "ValueOutput.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

std::string Folded(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

constexpr const char *MarkersHeading =
    "# Brivano markers: rows of values before each, seconds since the recording began, label";

// The label on one line: a tab or line break would cut its record.
std::string OneLine(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return out;
}

} // namespace

// The names are listed by preference and the lowest rank wins, wherever its value stands in the
// profile. With "INT" first and "BLM" later, INT sets bestRank to 15 and BLM then takes over with
// rank 0.
std::optional<std::size_t> FindTrim(const TValues &values)
{
    // By preference: the block learn, then the integrator, then a trim by name.
    static const std::array<std::string_view, 17> Names = {
        "blm",          "leftblm",        "blmleft",      "blm1",       "blockLearn",    "blocklearnleft",
        "rightblm",     "blmright",       "blm2",         "blocklearnright", "longtermtrim", "longtermfueltrim",
        "ltft",         "integrator",     "leftintegrator", "int",       "rightintegrator"};
    std::optional<std::size_t> best;
    std::size_t bestRank = Names.size();
    for (std::size_t i = 0; i < values.Size(); ++i) {
        const TValueDef &def = values.Defs()[i];
        if (def.Kind == TValueKind::Bit)
            continue;
        const std::string name = Folded(def.Name);
        // Searching below bestRank lets a later value win by a better name but not by the same
        // one, so of two equal names the first in the profile stays.
        for (std::size_t rank = 0; rank < bestRank; ++rank)
            if (name == Folded(Names[rank])) {
                best = i;
                bestRank = rank;
                break;
            }
    }
    if (best)
        return best;
    // Reached when no listed name matched: the first value, bits aside, with "fueltrim" anywhere
    // in its name.
    for (std::size_t i = 0; i < values.Size(); ++i)
        if (values.Defs()[i].Kind != TValueKind::Bit && Folded(values.Defs()[i].Name).find("fueltrim") != std::string::npos)
            return i;
    return std::nullopt;
}

// The row is decoded anew at each call, so a caller that needs it twice should keep it. A `k` past
// the end throws std::out_of_range.
TDecodedRow DriveRow(const TDrive &drive, std::size_t k) { return drive.Rows().at(k); }

void ForDriveRows(const TDrive &drive, std::size_t from, std::size_t to,
                  const std::function<void(std::size_t, const TDecodedRow &)> &each)
{
    // A bound past the last row is cut to the drive's size; `from` at or beyond `to` visits
    // nothing.
    to = std::min(to, drive.Rows().size());
    for (std::size_t k = from; k < to; ++k)
        each(k, DriveRow(drive, k));
}

std::optional<double> NewestAt(const TDrive &drive, std::size_t row, std::size_t index)
{
    // The value's column, not each row decoded: a value seldom there is
    // looked for far back.
    if (index >= drive.Series().size())
        return std::nullopt;
    return drive.Series()[index].NewestUpTo(row);
}

std::string MarkersPath(const std::string &logPath)
{
    // A dot starts an extension when it lies in the last part of the path and does not directly
    // follow the slash: "logs.d/drive" gives "logs.d/drive.markers" and "logs/.alt" gives
    // "logs/.alt.markers".
    const std::size_t slash = logPath.find_last_of('/');
    const std::size_t dot = logPath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? logPath.substr(0, dot) : logPath) + ".markers";
}

std::vector<TMarker> ReadMarkers(const std::string &path)
{
    std::vector<TMarker> out;
    std::ifstream in(PathOfUtf8(path), std::ios::binary);
    if (!in) {
        if (errno == ENOENT)
            return out;
        throw EMarkers("Cannot read the markers " + path + ": " + std::strerror(errno));
    }
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The file is opened as binary and its lines end in CR LF, so the CR is still here and
        // would become part of the label.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        const auto bad = [&](const char *why) {
            return EMarkers(path + " line " + std::to_string(number) + ": " + why);
        };
        const std::size_t tab1 = line.find('\t');
        // A missing first tab passes its npos on, so the one test below catches lines with no tab
        // and with a single one.
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos)
            throw bad("a marker is its rows, its seconds and its label, separated by tabs");
        TMarker m;
        // The number must use up its whole field: "12x", "-1" and an empty field are all refused.
        const std::string_view rows(line.data(), tab1);
        if (const auto [end, ec] = std::from_chars(rows.data(), rows.data() + rows.size(), m.Rows);
            ec != std::errc() || end != rows.data() + rows.size())
            throw bad("the rows before a marker are a whole number");
        const std::string_view seconds(line.data() + tab1 + 1, tab2 - tab1 - 1);
        // An empty field leaves Seconds unset, which is how AppendMarker writes a marker without a
        // time.
        if (!seconds.empty()) {
            double s = 0;
            const auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), s);
            if (ec != std::errc() || end != seconds.data() + seconds.size() || !std::isfinite(s) || s < 0)
                throw bad("the seconds of a marker are a number of seconds or nothing");
            m.Seconds = s;
        }
        m.Label = line.substr(tab2 + 1);
        out.push_back(std::move(m));
    }
    // getline stops at the end of the file and at a failed read alike; bad() tells the second
    // apart.
    if (in.bad())
        throw EMarkers("Cannot read the markers " + path + ": " + std::strerror(errno));
    return out;
}

void AppendMarker(const std::string &path, const TMarker &marker)
{
    std::error_code ec;
    // An existing but empty file counts as fresh too, so it still gets its heading.
    const bool fresh = !std::filesystem::exists(PathOfUtf8(path), ec) || std::filesystem::file_size(PathOfUtf8(path), ec) == 0;
    std::ofstream out(PathOfUtf8(path), std::ios::binary | std::ios::app);
    if (out) {
        if (fresh)
            out << MarkersHeading << "\r\n";
        out << marker.Rows << '\t'
            << (marker.Seconds ? SecondsText(std::llround(*marker.Seconds * 1000)) : std::string()) << '\t'
            << OneLine(marker.Label) << "\r\n";
        // Flushed before the test below, since a write that failed later, in the destructor, would
        // go unreported.
        out.flush();
    }
    if (!out)
        throw EMarkers("Cannot write the markers " + path + ": " + std::strerror(errno));
}

std::optional<std::size_t> MarkerRow(const TDrive &drive, const TMarker &marker)
{
    if (drive.Rows().empty())
        return std::nullopt;
    std::size_t seen = 0;
    std::size_t at = 0;
    bool done = marker.Rows == 0;
    // The walk cannot be broken off, so `done` lets the remaining rows pass. With rows value,
    // codes, value, value, a marker of 2 gives row 2, and a marker of 9 ends at the last row of
    // values, row 3.
    ForDriveRows(drive, 0, drive.Rows().size(), [&](std::size_t k, const TDecodedRow &row) {
        if (done || !row.HasValues)
            return;
        at = k;
        done = ++seen == marker.Rows;
    });
    return at;
}

std::size_t ValueRowsUpTo(const TDrive &drive, std::size_t row)
{
    std::size_t n = 0;
    ForDriveRows(drive, 0, row + 1, [&](std::size_t, const TDecodedRow &r) { n += r.HasValues ? 1 : 0; });
    return n;
}

std::string SpanCsv(const TDrive &drive, const TValues &values, const TCodes &codes, double x0, double x1)
{
    if (x1 < x0)
        std::swap(x0, x1);
    std::string text = CsvHeader(values, codes);
    TCodeTrack set;
    set.Reset(codes);
    // Walks from row 0 even for a late span, because the codes set at its first row depend on the
    // replies before it.
    ForDriveRows(drive, 0, drive.Rows().size(), [&](std::size_t, const TDecodedRow &row) {
        // Codes before values, as a run writes them: a row carries the codes set with its reply.
        if (row.HasCodes)
            set.Observe(codes, row.Mode, row.Message, row.Data, row.At);
        if (!row.HasValues || row.At < x0 || row.At > x1)
            return;
        // Without a recording's clock At is an entry number, so no milliseconds are passed on;
        // with one, 12.3456 s becomes 12346.
        std::optional<int64_t> ms;
        if (drive.Timed())
            ms = std::llround(row.At * 1000);
        text += CsvRow(ms, row.Values, codes, set.SetNow());
    });
    return text;
}

// `x` is taken before `y`, so a row carrying both pairs its own two numbers. A row with x = 5
// alone gives no point, but a later row with y = 7 then gives (5, 7).
std::optional<std::pair<double, double>> TPairFeed::Add(const TValueRow &values)
{
    const auto at = [&](std::size_t i) { return i < values.size() ? values[i] : std::nullopt; };
    if (const auto x = at(XIndex))
        LastX = x;
    if (const auto y = at(YIndex); y && LastX)
        return std::pair(*LastX, *y);
    return std::nullopt;
}

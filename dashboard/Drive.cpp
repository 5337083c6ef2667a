/*
 * Reads a log once into a compact store and decodes its rows again whenever they are asked for.
 * The constructor puts the replies' data bytes end to end in one arena, notes where each lies, and
 * gives each row a time: from the recording's CSV if that fits, else the entry number. Row, the
 * series' columns and Advance all work from that store, trading repeated decoding for memory.
 * Advance brings a board to a given row, starting from boards kept at coarse and fine steps so
 * that a far jump need not replay the drive from its start.
 */
#include "Drive.h"

#include "ReplyMessage.h"
#include "Utf8Path.h"
#include "ValueOutput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace {

// Only the text is folded to lower case, and only A to Z, so `end` must be given in lower case.
bool EndsWithNoCase(const std::string &text, std::string_view end)
{
    if (text.size() < end.size())
        return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i])
            return false;
    }
    return true;
}

// Takes a finite number of zero or more that fills the whole text; an empty field, "3s" or "-1"
// gives none.
std::optional<double> Number(std::string_view text)
{
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0)
        return std::nullopt;
    return v;
}

std::optional<std::vector<double>> ReadCsvTimesUpTo(const std::string &path, const std::string &heading,
                                                    std::size_t rows);

} // namespace

// The addresses of `values` and `codes` are kept and used for later decoding, so both must outlive
// the drive and whatever still draws on its series.
TDrive::TDrive(const std::string &path, const TValues &values, const TCodes &codes, TFraming framing,
               const TReplyLengths &lengths, const TProgress &progress)
    : Store(std::make_shared<TStore>()), Times(std::make_shared<std::vector<double>>())
{
    ValueCount = values.Size();
    Troubles = &codes;
    Store->Named = &values;
    TTraceReader log(path, framing);
    // Refused before any reply is read, with the reason as the exception's text.
    if (const std::string why = CannotDecode(log.Kind(), values, codes); !why.empty())
        throw EDriveRefused(why);
    std::error_code failed;
    const uint64_t total = progress ? std::filesystem::file_size(PathOfUtf8(path), failed) : 0;

    // A recording's CSV read first, so that the boards kept on the way
    // stand on its clock; whether it is this trace's own is known at the end.
    std::optional<std::vector<double>> csvTimes;
    // "drive.alt" looks for "drive.csv" beside it; other kinds of log go without a clock.
    if (log.Kind() == TLogKind::Trace && EndsWithNoCase(path, ".alt"))
        csvTimes = CsvTimesOf(path.substr(0, path.size() - 4) + ".csv", values, codes);
    // The loop below takes the first time with front() and steps back from the current one, so a
    // CSV with a heading but no rows must count as none.
    if (csvTimes && csvTimes->empty())
        csvTimes.reset();
    std::size_t valueRows = 0;
    bool csvFits = true;

    std::vector<TStoredRow> &rows = Store->Rows;
    std::vector<uint8_t> &arena = Store->Arena;
    TBoard board(ValueCount, Troubles);
    TDecodedRow row;
    bool cancelled = false;
    Sum = DecodeLog(log, values, codes, lengths, [&](const TLogReply &r) {
        // Asked at the first reply and then every 4096 rows. Returning false ends the decoding,
        // and the exception is thrown once DecodeLog has returned.
        if (progress && rows.size() % 4096 == 0 && r.Source && !progress(r.Source->Offset, total)) {
            cancelled = true;
            return false;
        }
        // A row keeps its length in 16 bits, so a longer reply would be cut short without this
        // test.
        if (r.Parts.Data.size() > UINT16_MAX)
            throw EDriveRefused("a reply of " + std::to_string(r.Parts.Data.size()) + " bytes is too long for a drive");
        TStoredRow &s = rows.emplace_back();
        s.Entry = r.Entry;
        // The offset is taken before the bytes are appended, so it points at this reply's first
        // byte. Offsets, unlike pointers, stay right when the arena grows.
        s.Offset = arena.size();
        s.Length = static_cast<uint16_t>(r.Parts.Data.size());
        s.Mode = r.Parts.Mode;
        s.HasMessage = r.Parts.Message.has_value();
        s.Message = r.Parts.Message.value_or(0);
        s.HasValues = r.HasRow;
        s.HasCodes = r.HasCodes;
        arena.insert(arena.end(), r.Parts.Data.begin(), r.Parts.Data.end());
        // The first reply of each kind works out which values read it. Row then tries those alone,
        // and may use at() because every stored row's kind was entered here.
        if (const uint32_t kind = TStore::Kind(s); !Store->Matching.contains(kind)) {
            std::vector<uint32_t> &reads = Store->Matching[kind];
            for (std::size_t i = 0; i < values.Size(); ++i)
                if (ReadsReply(values.Defs()[i].Mode, values.Defs()[i].Message, s.Mode, r.Parts.Message))
                    reads.push_back(static_cast<uint32_t>(i));
        }

        double at = static_cast<double>(r.Entry);
        if (csvTimes && csvFits) {
            // A row of codes alone stands where the row of values before it
            // stood (the first rows' where the first row of values did).
            if (r.HasRow) {
                // The CSV has a line per row of values, so valueRows is the index into it. With
                // times 0.1 and 0.3, the replies values, codes, values stand at 0.1, 0.1 and 0.3;
                // a third row of values shows that the CSV does not fit.
                if (valueRows < csvTimes->size())
                    at = (*csvTimes)[valueRows];
                else
                    csvFits = false;
                ++valueRows;
            } else {
                at = valueRows == 0 ? csvTimes->front() : (*csvTimes)[std::min(valueRows, csvTimes->size()) - 1];
            }
        }
        Times->push_back(at);

        // The boards kept every CoarseStep rows, while the rows are decoded anyway.
        const std::size_t k = rows.size() - 1;
        // The board is stored before this row is added, so Coarse[n] holds the rows before n *
        // CoarseStep and Coarse[0] holds none. Advance relies on that.
        if (k % CoarseStep == 0)
            Coarse.push_back(board);
        row.At = at;
        row.Mode = s.Mode;
        row.Message = r.Parts.Message;
        row.HasValues = r.HasRow;
        row.HasCodes = r.HasCodes;
        if (r.HasCodes)
            row.Data.assign(r.Parts.Data.begin(), r.Parts.Data.end());
        if (r.HasRow) {
            row.Values = *r.Row;
            row.Carried = *r.Carried;
        } else {
            // `row` is reused from reply to reply, so the values of the one before have to be
            // cleared.
            row.Values.assign(ValueCount, std::nullopt);
            row.Carried.assign(ValueCount, false);
        }
        board.Add(row);
        return true;
    });
    if (cancelled)
        throw EDriveCancelled();
    if (csvTimes) {
        // The counts must agree exactly: a CSV with lines left over is turned down like one that
        // ran out.
        if (csvFits && valueRows == csvTimes->size()) {
            Clocked = true;
        } else {
            // Another drive's CSV, or one cut short: the time line counts entries.
            for (std::size_t k = 0; k < rows.size(); ++k)
                (*Times)[k] = static_cast<double>(rows[k].Entry);
            // These boards were fed rows at the CSV's times, which no longer hold.
            Coarse.clear();   // made again on the way to the first far row
        }
    }
    rows.shrink_to_fit();
    arena.shrink_to_fit();
    Times->shrink_to_fit();

    // A series per value over the rows' shared positions, its numbers decoded
    // the first time it is asked for.
    Plots.clear();
    Plots.reserve(values.Size());
    // The series hold the store by shared pointer, so its rows and bytes last as long as any
    // series that may still decode a column.
    const std::shared_ptr<const TStore> store = Store;
    for (std::size_t i = 0; i < values.Size(); ++i)
        Plots.push_back(TSeries::OverRows(Times, [store, i] { return store->Column(i); }));
}

// Gives one number per row, NaN where the row has none, so that index k matches the shared times
// at k.
std::vector<double> TDrive::TStore::Column(std::size_t index) const
{
    std::vector<double> ys(Rows.size(), std::nan(""));
    const TValueDef &def = Named->Defs().at(index);
    for (std::size_t k = 0; k < Rows.size(); ++k) {
        const TStoredRow &r = Rows[k];
        if (!r.HasValues ||
            !ReadsReply(def.Mode, def.Message, r.Mode, r.HasMessage ? std::optional<uint8_t>(r.Message) : std::nullopt))
            continue;
        if (const std::optional<double> raw = def.Raw(Data(r))) {
            const double v = Named->Scale(index, *raw);
            if (std::isfinite(v))
                ys[k] = v;
        }
    }
    return ys;
}

// Does not check `k`; TDriveRows::at is the checked way in.
TDecodedRow TDrive::Row(std::size_t k) const
{
    const TStoredRow &s = Store->Rows[k];
    const std::span<const uint8_t> data = Store->Data(s);
    TDecodedRow row;
    row.At = (*Times)[k];
    row.Mode = s.Mode;
    if (s.HasMessage)
        row.Message = s.Message;
    row.Data.assign(data.begin(), data.end());
    row.HasValues = s.HasValues;
    row.HasCodes = s.HasCodes;
    row.Values.assign(ValueCount, std::nullopt);
    row.Carried.assign(ValueCount, false);
    if (!s.HasValues)
        return row;
    // As TValues::Decode, over the values this kind of reply carries only.
    const TValues &values = *Store->Named;
    for (const uint32_t i : Store->Matching.at(TStore::Kind(s))) {
        const std::optional<double> raw = values.Defs()[i].Raw(data);
        if (!raw)
            continue;
        // Set before the number is tested: a value that was carried but does not scale to a finite
        // number is marked as carried and left empty.
        row.Carried[i] = true;
        if (const double v = values.Scale(i, *raw); std::isfinite(v))
            row.Values[i] = v;
    }
    return row;
}

std::size_t TDriveRows::size() const { return Drive->Size(); }
TDecodedRow TDriveRows::operator[](std::size_t k) const { return Drive->Row(k); }
TDecodedRow TDriveRows::at(std::size_t k) const
{
    if (k >= Drive->Size())
        throw std::out_of_range("row " + std::to_string(k) + " of a drive of " + std::to_string(Drive->Size()));
    return Drive->Row(k);
}
// Each dereference decodes the row and returns it by value, so a loop that needs a row more than
// once should keep a copy.
TDecodedRow TDriveRows::iterator::operator*() const { return Drive->Row(K); }

std::optional<std::vector<double>> TDrive::CsvTimesOf(const std::string &csvPath, const TValues &values,
                                                      const TCodes &codes)
{
    // The heading's line end is stripped because the lines it is compared with have lost theirs.
    // SIZE_MAX stands for no limit, as the number of rows is not known before the log is decoded.
    std::string heading = CsvHeader(values, codes);
    while (!heading.empty() && (heading.back() == '\n' || heading.back() == '\r'))
        heading.pop_back();
    return ReadCsvTimesUpTo(csvPath, heading, SIZE_MAX);
}

namespace {

// The CSV's times, at most `rows` of them (none when there are more).
std::optional<std::vector<double>> ReadCsvTimesUpTo(const std::string &path, const std::string &heading,
                                                    std::size_t rows)
{
    std::ifstream in(PathOfUtf8(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    const auto next = [&] {
        if (!std::getline(in, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    };
    // Times are taken only under exactly the heading this profile's values and codes would give.
    if (!next() || line != heading)
        return std::nullopt;
    std::vector<double> times;
    // Without a limit there is no size to reserve, and asking for SIZE_MAX numbers would throw.
    if (rows != SIZE_MAX)
        times.reserve(rows);
    double last = 0;
    while (next()) {
        // One empty line at the very end is let pass; anywhere else its empty field is no number
        // and the whole file is refused.
        if (line.empty() && in.peek() == std::char_traits<char>::eof())
            break;
        const std::string_view field = std::string_view(line).substr(0, line.find(','));
        const std::optional<double> t = Number(field);
        // Times never go back: the recording's clock is steady.
        if (!t || *t < last || times.size() == rows)
            return std::nullopt;
        times.push_back(last = *t);
    }
    return times;
}

} // namespace

// Fewer times than `rows` are refused here, and more already while reading, so the result has
// exactly `rows` or is none.
std::optional<std::vector<double>> ReadCsvTimes(const std::string &path, const std::string &heading, std::size_t rows)
{
    std::optional<std::vector<double>> times = ReadCsvTimesUpTo(path, heading, rows);
    if (times && times->size() != rows)
        return std::nullopt;
    return times;
}

// Takes one to three parts between colons, each multiplying what came before by 60: "1:02:03.5"
// runs through 1, 62 and 3723.5. The first part has no upper bound, so "90" is 90 seconds, while
// "1:75" is refused.
std::optional<double> ParseClock(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t colon = text.find(':', at);
        parts.push_back(text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        if (colon == std::string_view::npos)
            break;
        at = colon + 1;
    }
    if (parts.size() > 3)
        return std::nullopt;
    double seconds = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const bool last = k + 1 == parts.size();
        const std::string_view p = parts[k];
        // Whole numbers but for the seconds; minutes and seconds after a colon below 60.
        if (p.empty() || p.front() == '+' || p.front() == '-' || (!last && p.find('.') != std::string_view::npos))
            return std::nullopt;
        const std::optional<double> v = Number(p);
        if (!v || (k > 0 && *v >= 60))
            return std::nullopt;
        seconds = seconds * 60 + *v;
    }
    return seconds;
}

// Cuts the decimals off rather than rounding, so 59.96 with one decimal is "0:59.9" and not yet a
// minute. Hours appear from 3600 on: 3725.5 gives "1:02:05.5". Times below zero show as zero.
std::string ClockText(double seconds, int decimals)
{
    seconds = std::max(0.0, seconds);
    const double scale = std::pow(10.0, decimals);
    // The small addition makes up for products that fall just short of a whole number: 0.29 * 100
    // comes out slightly below 29 and would be cut to 28.
    const auto units = static_cast<long long>(std::floor(seconds * scale + 1e-6));
    const long long whole = units / static_cast<long long>(scale);
    const long long part = units % static_cast<long long>(scale);
    char text[64];
    int n = whole >= 3600 ? std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60)
                          : std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    if (decimals > 0)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%0*lld", decimals, part);
    return text;
}

// Finds the last row at or before `x`, and row 0 when `x` lies before them all. With times 0, 1,
// 1, 3, an `x` of 1 gives row 2, the later of the two. The search needs times that never go back.
std::optional<std::size_t> TDrive::RowAt(double x) const
{
    if (Times->empty())
        return std::nullopt;
    const auto after = std::upper_bound(Times->begin(), Times->end(), x);
    return after == Times->begin() ? 0 : static_cast<std::size_t>(after - Times->begin()) - 1;
}

// Leaves `board` holding rows 0 up to and with `row`; `from` is the row it already stands at, if
// any. Though const, it fills Coarse and Fine on the way.
void TDrive::Advance(TBoard &board, std::optional<std::size_t> from, std::size_t row) const
{
    if (Size() == 0)
        return;
    row = std::min(row, Size() - 1);
    // A short step forward just adds the rows in between. Going back, or further than FineStep,
    // starts from a kept board, since rows are added to a board here and not taken out.
    if (from && *from <= row && row - *from <= FineStep) {
        for (std::size_t k = *from + 1; k <= row; ++k)
            board.Add(Row(k));
        return;
    }
    const std::size_t block = row / CoarseStep;
    if (Coarse.empty())
        Coarse.emplace_back(ValueCount, Troubles);
    // Each new board is the one before plus a full block of rows. Such a block ends at or before
    // the block of `row`, so the loop does not run past the drive's end.
    while (Coarse.size() <= block) {   // made once, on the way to the first far row
        TBoard next = Coarse.back();
        const std::size_t start = (Coarse.size() - 1) * CoarseStep;
        for (std::size_t k = start; k < start + CoarseStep; ++k)
            next.Add(Row(k));
        Coarse.push_back(std::move(next));
    }
    // Fine boards are kept for one block at a time, each taken before the row it stands for is
    // added. The drive's last block may be short, hence `end`.
    if (FineBlock != block) {
        Fine.clear();
        TBoard at = Coarse[block];
        const std::size_t start = block * CoarseStep, end = std::min(start + CoarseStep, Size());
        for (std::size_t k = start; k < end; ++k) {
            if ((k - start) % FineStep == 0)
                Fine.push_back(at);
            at.Add(Row(k));
        }
        FineBlock = block;
    }
    // Were CoarseStep 1000 and FineStep 100, row 2345 would lie in block 2, start from Fine[3],
    // which holds the rows before 2300, and then add rows 2300 to 2345.
    const std::size_t start = block * CoarseStep + (row % CoarseStep) / FineStep * FineStep;
    board = Fine[(row % CoarseStep) / FineStep];
    for (std::size_t k = start; k <= row; ++k)
        board.Add(Row(k));
}
